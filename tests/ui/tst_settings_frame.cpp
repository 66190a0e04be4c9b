// The settings screen: password checks, basic information, the school-year advance
// with its copy beforehand, restoring a copy, saving now, the data folder, links
// and the member list PDF.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "files/crypto.h"
#include "app.h"
#include "frames/settings/settings_frame.h"
#include "frames/settings/settings_page.h"
#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "output/pdf_tools.h"
#include "store/backups.h"
#include "store/committee_store.h"
#include "store/data_manager.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"
#include "support/window_fit.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

namespace {

// Seven families leave (their youngest child is in 6年), stored out of name order;
// one leaves next year; one continues with a child in 3年; one retired long ago.
// By code point the leaving names order 井上 佐藤 加藤 小林 斎藤 木村 青木.
const char* const kAdvanceDocument = R"({
 "settings": {"pta_name": "青空小PTA", "school_name": "青空小学校", "password_hash": "", "password_enabled": false,
              "current_year": 2025},
 "departments": [{"id": "d1", "name": "広報部", "description": ""}],
 "members": [
  {"id": "m1", "parent_name": "青木", "children": [{"name": "蓮", "grade": "6年"}], "position": "PTA会長",
   "department_id": "d1", "note": ""},
  {"id": "m2", "parent_name": "佐藤", "children": [{"name": "陽", "grade": "6年"}, {"name": "凛", "grade": "6年"}],
   "position": "一般会員", "department_id": "", "note": ""},
  {"id": "m3", "parent_name": "木村", "children": [{"name": "葵", "grade": "6年"}], "position": "一般会員",
   "department_id": "", "note": ""},
  {"id": "m4", "parent_name": "山田", "children": [{"name": "翔", "grade": "6年"}, {"name": "結衣", "grade": "3年"}],
   "position": "会計", "department_id": "d1", "note": ""},
  {"id": "m5", "parent_name": "井上", "children": [{"name": "樹", "grade": "6年"}], "position": "一般会員",
   "department_id": "", "note": ""},
  {"id": "m6", "parent_name": "斎藤", "children": [{"name": "芽依", "grade": "6年"}], "position": "一般会員",
   "department_id": "", "note": ""},
  {"id": "m7", "parent_name": "田中", "children": [{"name": "湊", "grade": "5年"}], "position": "一般会員",
   "department_id": "", "note": ""},
  {"id": "m8", "parent_name": "加藤", "children": [{"name": "紬", "grade": "6年"}], "position": "一般会員",
   "department_id": "", "note": ""},
  {"id": "m9", "parent_name": "小林", "children": [{"name": "律", "grade": "6年"}], "position": "一般会員",
   "department_id": "", "note": ""},
  {"id": "m10", "parent_name": "退会済", "children": [], "position": "一般会員", "department_id": "",
   "note": "", "active": false, "retired_at": "2024-03-31T10:00:00"}],
 "events": [], "minutes": []})";

// A desktop whose shell can be made to fail.
struct ShellDesktop : FakeDesktop {
    // With a flag set to false, the matching call is still recorded by FakeDesktop but reports
    // failure. A test can then check both what was attempted and what the screen did next.
    bool open_path_works = true;
    bool start_works = true;
    bool open_url_works = true;
    // The base call stands on the left of && on purpose. The other way round, a false flag would
    // skip it, and the attempt would be missing from opened_paths.
    bool open_path(const QString& p) override { return FakeDesktop::open_path(p) && open_path_works; }
    bool start_program(const QString& p, const QStringList& a) override {
        return FakeDesktop::start_program(p, a) && start_works;
    }
    bool open_url(const QUrl& u) override { return FakeDesktop::open_url(u) && open_url_works; }
};

// A file that cannot be opened gives an empty array. Compared with the bytes of a real document
// that is a plain mismatch, so callers need no check of their own.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The main window on the settings screen over a store in a temporary folder.
// Writes go through the store's writer seam and can be made to fail.
struct Env {
    // The order of the members matters, since C++ destroys them in reverse: the folder comes first
    // and outlives the store that writes into it, and the fake desktop comes before the scope that
    // refers to it.
    QTemporaryDir tmp;
    ShellDesktop fake;
    FakeDesktop::Scope scope{fake};
    QString base;
    std::unique_ptr<DataManager> dm;
    std::unique_ptr<PTAApp> app;
    // Counts attempts to write, including those made to fail. Tests compare it before and after an
    // action to show that nothing was written, or that one save was enough.
    int writes = 0;
    bool fail_writes = false;

    // Without a document no file is written, and the store starts from its defaults. The sub
    // folder puts the data deeper inside the temporary folder, for the test of a long path.
    explicit Env(const QByteArray& document = QByteArray(), const QString& sub_folder = QString()) {
        base = sub_folder.isEmpty() ? tmp.path() : tmp.filePath(sub_folder);
        QDir().mkpath(base);
        // The document is written before the store is made, so that the store finds it there. It
        // does not pass through the writer below and leaves the count of writes at 0.
        if (!document.isEmpty() && !kestrova::testing::write_document(base, document)) qFatal("cannot write");
        dm = kestrova::testing::make_store(base);
        // The writer holds a pointer to this Env, so the object has to stay where it is while the
        // store lives. A failure fills in the error text when the caller wants one and leaves the
        // file alone.
        dm->set_writer([this](const QString& p, const QByteArray& b, QString* e) {
            ++writes;
            if (fail_writes) {
                if (e) *e = QStringLiteral("disk full");
                return false;
            }
            return write_file_atomically(p, b, e);
        });
    }
    // The window goes first because it works on the store. Doing this in the destructor's body
    // also means that the counter and the flag used by the writer still exist if closing causes a
    // save.
    ~Env() {
        app.reset();
        dm.reset();
    }
    // Creates the window on the settings screen. Until then app is null, so frame(), w() and
    // click() may be used only after this call, while changes made straight to the store can come
    // before it.
    SettingsFrame* open() {
        app = kestrova::testing::open_app_on(*dm, QStringLiteral("settings"));
        return frame();
    }
    SettingsFrame* frame() const {
        return qobject_cast<SettingsFrame*>(app->frame_if_created(QStringLiteral("settings")));
    }
    template <typename T>
    T* w(const char* name) const {
        // The search stays within the settings screen; widgets of other screens are looked up from
        // their own frames. A wrong type counts as not found too, and the run is aborted rather
        // than continued with a null pointer.
        T* found = frame()->findChild<T*>(QLatin1String(name));
        if (!found) qFatal("widget %s not found", name);
        return found;
    }
    // Sends a mouse click through Qt to the button. Questions raised during the click are answered
    // from fake.answers, so the answers have to be set beforehand.
    void click(const char* name) { QTest::mouseClick(w<QPushButton>(name), Qt::LeftButton); }
    QString backups_dir() const { return backups::backups_dir(base); }
    // Sorted by name, a daily copy comes before one made ahead of an advance, because "-" sorts
    // before "." right after pta_data. Tests that use index 0 and 1 rely on this. A missing folder
    // gives an empty list.
    QStringList backup_files() const {
        return QDir(backups_dir()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }
    // Selects the listed copy whose kind column reads `kind`.
    bool select_copy(const QString& kind) const {
        auto* list = w<QTreeWidget>("backup_list");
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            // The first match from the top is taken. When no copy is of that kind, the result is
            // false and the selection stays as it was, so callers wrap the call in QVERIFY.
            if (list->topLevelItem(i)->text(1) == kind) {
                list->setCurrentItem(list->topLevelItem(i));
                return true;
            }
        }
        return false;
    }
};

// Reads a cell of the member table as displayed. The row is the first whose first column contains
// the name, which allows for other text beside it, and a missing row gives a marker that equals no
// expected cell.
QString member_cell(QWidget* member_frame, const QString& parent_name, int column) {
    auto* table = member_frame->findChild<QTreeView*>(QStringLiteral("member_table"));
    QAbstractItemModel* model = table->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString().contains(parent_name)) return model->index(r, column).data().toString();
    }
    return QStringLiteral("<none>");
}

}  // namespace

// The tests work on the real window and store with a faked desktop, so the message boxes, dialogs
// and clock are under their control. They start on 2025-04-15 at 10:30 unless they change the date
// or time, which is where the expected dates and file names come from.
class TestSettingsFrame : public QObject {
    Q_OBJECT

private slots:
    // Each stored password would cost half a second at the chosen limits.
    void initTestCase() { crypto::override_default_limits(crypto::fastest_limits()); }
    // Runs after each test and each data row, also after a failed one. The Env of that row is gone
    // by then, so this closes whatever top-level window is still open before the next row starts.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    }

    // One row is one click on the save button: what was typed, the answer to a possible question,
    // and the last message expected. Several rows break two rules at once, to fix which check
    // comes first.
    void password_checks_run_in_order_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("answer");  // to the question about removing protection
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled_after");
        const QString mismatch = QStringLiteral("パスワードが一致しません");
        const QString too_short = QStringLiteral("パスワードは4文字以上にしてください");
        const QString set = QStringLiteral(
            "パスワードを設定しました。\n次回起動時から認証が必要です。\n"
            "※パスワードだけでは、dataフォルダの記録は守られません。\nファイルも守るには「🔐 データの暗号化」を有効にしてください。");
        const QString wrong = QStringLiteral("現在のパスワードが正しくありません。\nパスワードは変わっていません。");
        const QString none = QStringLiteral("現在のパスワードを入力してください");
        // The store starts with the password "start" set.
        QTest::newRow("both empty, yes") << "start" << "" << "" << true << "info" << "パスワード保護を解除しました" << false;
        // Answering no ends the matter, so the question itself is the last message and the
        // protection stays on.
        QTest::newRow("both empty, no") << "start" << "" << "" << false << "question" << "パスワード保護を解除しますか？" << true;
        // Removal needs both new fields to be empty. With one of them filled, the input is treated
        // as a mistyped new password and the protection is kept.
        QTest::newRow("first empty") << "start" << "" << "abcd" << true << "warning" << mismatch << true;
        QTest::newRow("mismatch before length") << "start" << "abc" << "abd" << true << "warning" << mismatch << true;
        QTest::newRow("three characters") << "start" << "abc" << "abc" << true << "warning" << too_short << true;
        // Each of these emoji takes two UTF-16 units, so QString::size() would give 6 and let the
        // password pass. The length has to be counted in whole characters, which gives 3.
        QTest::newRow("three emoji are three characters") << "start" << "🔑🔑🔑" << "🔑🔑🔑" << true << "warning" << too_short << true;
        QTest::newRow("exactly four") << "start" << "abcd" << "abcd" << true << "info" << set << true;
        // One letter and three spaces make four characters. If the input were trimmed first, a
        // single character would be left and the password refused as too short.
        QTest::newRow("spaces count, kept as typed") << "start" << " a  " << " a  " << true << "info" << set << true;
        QTest::newRow("four kana") << "start" << "ぱすわど" << "ぱすわど" << true << "info" << set << true;
        // The current password is asked for while one is set, after the free checks.
        QTest::newRow("wrong current") << "stars" << "abcd" << "abcd" << true << "warning" << wrong << true;
        QTest::newRow("no current") << "" << "abcd" << "abcd" << true << "warning" << none << true;
        // Two checks would fail here, and the length is reported: a password that cannot be
        // accepted anyway is refused before the current one is asked for.
        QTest::newRow("no current, short") << "" << "abc" << "abc" << true << "warning" << too_short << true;
        QTest::newRow("removal, wrong current") << "stars" << "" << "" << true << "warning" << wrong << true;
        // With the current password missing, the warning comes without the question about removal.
        // In the row above, something was typed, so the question is asked first and the password
        // is found wrong after the yes.
        QTest::newRow("removal, no current") << "" << "" << "" << true << "warning" << none << true;
    }
    void password_checks_run_in_order() {
        QFETCH(QString, current);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, answer);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, enabled_after);
        Env env(kAdvanceDocument);
        // The password is set before the window opens, so the screen starts with protection on.
        // Its acceptance is checked again at the end for the rows in which the change is refused.
        env.dm->settings().set_password(QStringLiteral("start"));
        env.open();
        auto* p1 = env.w<QLineEdit>("password_entry");
        auto* p2 = env.w<QLineEdit>("password_confirm_entry");
        auto* name = env.w<QLineEdit>("pta_name_entry");
        QCOMPARE(p1->echoMode(), QLineEdit::Password);
        QCOMPARE(env.w<QLabel>("password_status")->text(), QStringLiteral("✅ パスワード保護: 有効"));

        // An unsaved name is typed into an unrelated field. Whether it is still there afterwards
        // shows if the screen read its fields again from the store.
        name->setText(QStringLiteral("未保存の名前"));
        env.w<QLineEdit>("current_password_entry")->setText(current);
        p1->setText(first);
        p2->setText(second);
        env.fake.answers = {answer};
        env.click("save_password_button");

        QVERIFY(!env.fake.messages.empty());
        const auto& last = env.fake.messages.back();
        QCOMPARE(last.kind, kind);
        QCOMPARE(last.text, text);
        // The question about removal comes up when both new fields are empty and something was
        // typed as the current password. In those rows it is the first message; in the others the
        // first message is also the final one.
        const bool asked = first.isEmpty() && second.isEmpty() && !current.isEmpty();
        QCOMPARE(env.fake.messages.front().kind, asked ? QStringLiteral("question") : kind);
        QCOMPARE(env.dm->settings().is_password_enabled(), enabled_after);
        // A message of kind "info" appears in this table just for a change that went through,
        // whether a new password or the removal. Warnings and the declined question leave the
        // store as it was.
        const bool changed = kind == QLatin1String("info");
        if (changed && enabled_after) {
            QVERIFY(env.dm->settings().check_password(first));
            // The trimmed form must not open the store. This catches a password that was shortened
            // both when stored and when checked, which the check above would let through.
            if (first.trimmed() != first) QVERIFY(!env.dm->settings().check_password(first.trimmed()));
        } else if (enabled_after) {
            QVERIFY(env.dm->settings().check_password(QStringLiteral("start")));
        }
        // A change re-reads every field; a refusal keeps what was typed.
        QCOMPARE(name->text(), changed ? QStringLiteral("青空小PTA") : QStringLiteral("未保存の名前"));
        QCOMPARE(p1->text(), changed ? QString() : first);
        QCOMPARE(p2->text(), changed ? QString() : second);
        auto* status = env.w<QLabel>("password_status");
        QCOMPARE(status->text(), enabled_after ? QStringLiteral("✅ パスワード保護: 有効")
                                               : QStringLiteral("🔓 パスワード保護: 無効"));
        // The colour has to follow the state along with the words: green while protection is on
        // and the theme's gray once it is off.
        QVERIFY(status->styleSheet().contains(enabled_after ? QStringLiteral("#196f3d") : theme::css("gray35")));
    }

    // Changes the name, the school and the year in one save and follows them into the store and
    // the window title. Afterwards the name alone is emptied.
    void basic_information_is_trimmed_and_retitles_the_window() {
        Env env(kAdvanceDocument);
        env.open();
        QCOMPARE(env.app->windowTitle(), QStringLiteral("🏫 青空小PTA"));
        auto* year = env.w<QComboBox>("year_menu");
        // The menu offers 2025 with two years on either side. A stored year outside this span is
        // handled in a later test.
        const QStringList choices{"2023", "2024", "2025", "2026", "2027"};
        QCOMPARE(env.frame()->year_choices(), choices);
        QCOMPARE(year->currentText(), QStringLiteral("2025"));

        env.w<QLineEdit>("pta_name_entry")->setText(QStringLiteral("  緑丘小PTA \t"));
        env.w<QLineEdit>("school_name_entry")->setText(QStringLiteral(" 緑丘小学校 "));
        year->setCurrentText(QStringLiteral("2026"));
        env.click("save_basic_button");
        QCOMPARE(env.dm->settings().get_settings().pta_name(), QStringLiteral("緑丘小PTA"));
        QCOMPARE(env.dm->settings().get_settings().school_name(), QStringLiteral("緑丘小学校"));
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2026));
        QCOMPARE(env.app->windowTitle(), QStringLiteral("🏫 緑丘小PTA"));
        QCOMPARE(env.fake.messages.back().title, QStringLiteral("完了"));
        QCOMPARE(env.fake.messages.back().text, QStringLiteral("基本情報を保存しました"));

        // A name of spaces alone is trimmed to nothing and stored as empty. The window title then
        // falls back to the program's own name, so it is not left with just the icon.
        env.w<QLineEdit>("pta_name_entry")->setText(QStringLiteral("   "));
        env.click("save_basic_button");
        QCOMPARE(env.dm->settings().get_settings().pta_name(), QString());
        QCOMPARE(env.app->windowTitle(), QStringLiteral("🏫 Kestrova"));
    }

    // April is the default and is not written: a document of an April school keeps
    // its form; another month is stored and read back on the next visit.
    void the_first_month_of_the_school_year_is_written_only_once_changed() {
        Env env(kAdvanceDocument);
        env.open();
        auto* month = env.w<QComboBox>("start_month_menu");
        QCOMPARE(month->count(), 12);
        QCOMPARE(month->itemText(0), QStringLiteral("1月"));
        QCOMPARE(month->currentText(), QStringLiteral("4月"));
        // Reads the file again on each call, so the checks see what is on disk after the latest
        // save and not what the store holds in memory.
        const auto stored = [&env] {
            QFile f(env.dm->path());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const int writes = env.writes;
        env.click("save_basic_button");
        // The save does take place, as the count shows. What is left out is the key for the month,
        // and without this check the test would also pass if nothing had been written.
        QCOMPARE(env.writes, writes + 1);
        QVERIFY(!stored().contains("school_year_start_month"));

        month->setCurrentText(QStringLiteral("9月"));
        env.click("save_basic_button");
        QCOMPARE(env.dm->settings().get_settings().school_year_start_month(), 9);
        QVERIFY(stored().contains("\"school_year_start_month\": 9"));
        month->setCurrentText(QStringLiteral("1月"));
        env.frame()->refresh();  // unsaved choices give way to the stored month
        QCOMPARE(month->currentText(), QStringLiteral("9月"));
    }

    void a_stored_year_outside_the_menu_is_shown_and_kept() {
        QByteArray doc(kAdvanceDocument);
        // The sample document contains this text once, so the replacement changes the year and
        // nothing else. 2031 lies beyond the menu's last regular entry, 2027.
        doc.replace("\"current_year\": 2025", "\"current_year\": 2031");
        Env env(doc);
        env.open();
        auto* year = env.w<QComboBox>("year_menu");
        QCOMPARE(year->currentText(), QStringLiteral("2031"));
        // Saving without touching the menu must write 2031 back. Were the menu to fall back to one
        // of its regular years, pressing save for any other change would silently move the school
        // year.
        env.click("save_basic_button");
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2031));

        // Once the stored year is back among the choices, the extra entry goes.
        SettingsFields f;
        f.current_year = 2024;
        env.dm->settings().update_settings(f);
        env.frame()->refresh();
        // The five regular years are left. A sixth entry would mean that 2031 had stayed in the
        // menu after it stopped being the stored year.
        QCOMPARE(year->count(), 5);
        QCOMPARE(year->currentText(), QStringLiteral("2024"));
    }

    // Checks the whole text of the question and that a no leaves everything untouched: the store's
    // file, the folder of copies, the year and the members.
    void advance_asks_about_seven_leaving_families_and_no_writes_nothing() {
        Env env(kAdvanceDocument);
        env.open();
        env.fake.answers = {false};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].kind, QStringLiteral("question"));
        QCOMPARE(env.fake.messages[0].title, QStringLiteral("年度更新の確認"));
        // Nine of the ten members are active. Seven have their youngest child in 6年; the family
        // with children in 6年 and 3年 stays, and the one with a child in 5年 is counted for next
        // year. Five leaving families are named, sorted by name, which leaves 7 - 5 = 2 for the
        // closing line.
        QCOMPARE(env.fake.messages[0].text,
                 QStringLiteral("【年度更新の確認】\n\n"
                                "2025年度 → 2026年度\n\n"
                                "現在の在籍会員数: 9名\n\n"
                                "🎓 退会予定（末子が6年）: 7名\n"
                                "  ・井上（樹(6年)）\n"
                                "  ・佐藤（陽(6年)、凛(6年)）\n"
                                "  ・加藤（紬(6年)）\n"
                                "  ・小林（律(6年)）\n"
                                "  ・斎藤（芽依(6年)）\n"
                                "  …他2名\n\n"
                                "⚠️ 来年度退会予定（末子が5年→6年）: 1名\n\n"
                                "役職は一般会員に戻り、所属専門部は解除されます（委員選出で決まった家庭は、その専門部に所属）。\n"
                                "前年度の役職と所属専門部は、各会員の「役員・委員の履歴」に残ります。\n\n"
                                "年度更新を実行しますか？\n"
                                "（実行前のデータはコピーとして保存され、設定画面の「バックアップと復元」から元に戻せます）"));
        QCOMPARE(env.writes, 0);
        QVERIFY(env.backup_files().isEmpty());
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2025));
        QVERIFY(env.dm->members().get_member_by_id(QStringLiteral("m1")).active());
    }

    // Runs the advance and its undoing in one go, since the restore depends on the copy made by
    // the advance. Memory, file, copies and the three screens are compared at each stage.
    void advance_then_restore_the_copy_made_before_it() {
        Env env(kAdvanceDocument);
        env.open();
        // A screen is created on its first visit. Home and the member list have to exist before
        // the advance, or the test could not tell whether screens already open are brought up to
        // date.
        env.app->_show_frame(QStringLiteral("home"));
        env.app->_show_frame(QStringLiteral("member"));
        env.app->_show_frame(QStringLiteral("settings"));
        QWidget* home = env.app->frame_if_created(QStringLiteral("home"));
        QWidget* members = env.app->frame_if_created(QStringLiteral("member"));
        auto* home_count = home->findChild<QLabel*>(QStringLiteral("count_total_members"));
        QCOMPARE(home_count->text(), QStringLiteral("9"));
        // Saving first puts the file into the store's own layout, so the copy made before the
        // advance can be compared with it byte by byte. As the first save of the day, it also
        // keeps the handwritten document as the daily copy.
        QVERIFY(env.dm->save());
        const QByteArray before = read_file(env.dm->path());

        env.fake.answers = {true};
        env.click("advance_button");
        // The first message is the question answered with yes, the second the report.
        QCOMPARE(env.fake.messages.size(), size_t(2));
        QCOMPARE(env.fake.messages[1].kind, QStringLiteral("info"));
        QCOMPARE(env.fake.messages[1].title, QStringLiteral("年度更新完了"));
        // Retired in the order of the stored list; seven names need no details.
        QCOMPARE(env.fake.messages[1].text,
                 QStringLiteral("✅ 年度更新が完了しました\n\n継続会員: 2名\n退会処理: 7名\n\n退会した会員:\n"
                                "  ・青木\n  ・佐藤\n  ・木村\n  ・井上\n  ・斎藤\n  ・加藤\n  ・小林\n\n"
                                "実行前のデータはコピー「2025-04-15 10:30（年度更新前）」として保存されています。\n"
                                "元に戻すときは、設定画面の「バックアップと復元」でこのコピーを選んでください。"));
        QCOMPARE(env.fake.messages[1].details, QString());
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2026));
        QCOMPARE(env.w<QComboBox>("year_menu")->currentText(), QStringLiteral("2026"));
        const Member yamada = env.dm->members().get_member_by_id(QStringLiteral("m4"));
        // The elder child was in 6年 and leaves the record, while the younger moves from 3年 to 4年.
        // The family itself stays because one child remains at the school.
        QCOMPARE(yamada.children(), (std::vector<Child>{{QStringLiteral("結衣"), QStringLiteral("4年")}}));
        QCOMPARE(yamada.position(), QStringLiteral("一般会員"));
        QCOMPARE(yamada.department_id(), QString());
        // A member retired in an earlier year keeps that date. The advance must not retire the
        // family again just because it has no children.
        QCOMPARE(env.dm->members().get_member_by_id(QStringLiteral("m10")).retired_at(),
                 QStringLiteral("2024-03-31T10:00:00"));
        const QByteArray advanced = read_file(env.dm->path());
        QVERIFY(advanced.contains("\"current_year\": 2026"));
        // The two other screens show the advance at once.
        QCOMPARE(home_count->text(), QStringLiteral("2"));
        QCOMPARE(member_cell(members, QStringLiteral("山田"), 1), QStringLiteral("結衣(4年)"));

        // The copy made before the advance is the document as it stood; the day's
        // first save had kept the file as it was then.
        QCOMPARE(env.backup_files(),
                 (QStringList{QStringLiteral("pta_data-20250415.json"),
                              QStringLiteral("pta_data.before-advance-20250415-103000.json")}));
        QCOMPARE(read_file(QDir(env.backups_dir()).filePath(env.backup_files()[1])), before);
        QCOMPARE(read_file(QDir(env.backups_dir()).filePath(env.backup_files()[0])), QByteArray(kAdvanceDocument));
        auto* list = env.w<QTreeWidget>("backup_list");
        QCOMPARE(list->topLevelItemCount(), 2);
        // The newest copy is at the top. Its year and number of members are those inside the copy,
        // 2025 and 9, not the 2026 and 2 now in the store.
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("2025-04-15 10:30"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("2025年度"));
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("9名"));

        // A name saved after the advance must give way to the restored one in the title.
        env.w<QLineEdit>("pta_name_entry")->setText(QStringLiteral("別の名前"));
        env.click("save_basic_button");
        QCOMPARE(env.app->windowTitle(), QStringLiteral("🏫 別の名前"));
        auto* home_title = home->findChild<QLabel*>(QStringLiteral("home_title"));
        env.app->refresh_frame(QStringLiteral("home"));  // as a visit does
        QCOMPARE(home_title->text(), QStringLiteral("別の名前"));
        // The file as it stands right before the restore, with the advance and the new name in it.
        // The copy kept by the restore must later equal these bytes.
        const QByteArray renamed = read_file(env.dm->path());

        env.fake.messages.clear();
        // Without a selection a single notice appears and no question is asked. The list has been
        // filled anew since the advance, and no row of it is selected by itself.
        env.click("restore_button");  // nothing chosen yet
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(env.fake.messages[0].text, QStringLiteral("復元するコピーを選択してください"));
        env.fake.messages.clear();
        QVERIFY(env.select_copy(QStringLiteral("年度更新前")));
        env.fake.answers = {true};
        env.click("restore_button");
        QCOMPARE(env.fake.messages.size(), size_t(2));
        QCOMPARE(env.fake.messages[0].title, QStringLiteral("復元の確認"));
        QVERIFY(env.fake.messages[0].text.contains(QStringLiteral("2025-04-15 10:30（年度更新前）")));
        QVERIFY(env.fake.messages[0].text.contains(QStringLiteral("2025年度・在籍会員 9名・イベント 0件")));
        QVERIFY(env.fake.messages[0].text.contains(QStringLiteral("「復元前」のコピーとして残ります")));
        QCOMPARE(env.fake.messages[1].kind, QStringLiteral("info"));
        QCOMPARE(env.fake.messages[1].title, QStringLiteral("完了"));

        // Members and year as they were, in memory, on disk and on every screen.
        QCOMPARE(read_file(env.dm->path()), before);
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2025));
        QVERIFY(env.dm->members().get_member_by_id(QStringLiteral("m1")).active());
        QCOMPARE(env.dm->members().get_member_by_id(QStringLiteral("m4")).position(), QStringLiteral("会計"));
        QCOMPARE(env.app->windowTitle(), QStringLiteral("🏫 青空小PTA"));
        // Unlike after the rename, the test does not refresh the home screen here. The old name
        // can only be back because the restore updated the other screens.
        QCOMPARE(home_title->text(), QStringLiteral("青空小PTA"));
        QCOMPARE(env.w<QComboBox>("year_menu")->currentText(), QStringLiteral("2025"));
        QCOMPARE(env.w<QLineEdit>("pta_name_entry")->text(), QStringLiteral("青空小PTA"));
        QCOMPARE(home_count->text(), QStringLiteral("9"));
        QCOMPARE(member_cell(members, QStringLiteral("山田"), 1), QStringLiteral("翔(6年)、結衣(3年)"));

        // The replaced records were kept as a copy, and the list shows it first.
        const QStringList files = env.backup_files();
        QCOMPARE(files.size(), 3);
        // value(0) gives an empty string when no such copy exists, so the next check fails cleanly
        // instead of reading past the end of the list.
        const QString kept = files.filter(QStringLiteral("before-restore")).value(0);
        QVERIFY(!kept.isEmpty());
        // The kept copy is named as the list names it, not by its file.
        QCOMPARE(env.fake.messages[1].text,
                 QStringLiteral("データを復元しました。\n復元前のデータはコピー「2025-04-15 10:30（復元前）」に残してあります。"));
        QCOMPARE(read_file(QDir(env.backups_dir()).filePath(kept)), renamed);
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("復元前"));
        // The copy holds the records that the restore replaced. Two families were left after the
        // advance, so a wrong restore could itself be undone from here.
        QCOMPARE(list->topLevelItem(0)->text(3), QStringLiteral("2名"));

        // With the advance undone, running it again is no second run.
        env.fake.messages.clear();
        env.fake.answers = {false};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QVERIFY(env.fake.messages[0].text.startsWith(QStringLiteral("【年度更新の確認】")));
    }

    void advance_with_no_members_still_raises_the_year() {
        // Without a document the store has no members and the year 2025. The question leaves out
        // the sections on leaving families and the report its list of names, instead of showing
        // empty headings.
        Env env;
        env.open();
        env.fake.answers = {true};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(2));
        QCOMPARE(env.fake.messages[0].text,
                 QStringLiteral("【年度更新の確認】\n\n2025年度 → 2026年度\n\n現在の在籍会員数: 0名\n\n"
                                "役職は一般会員に戻り、所属専門部は解除されます（委員選出で決まった家庭は、その専門部に所属）。\n"
                                "前年度の役職と所属専門部は、各会員の「役員・委員の履歴」に残ります。\n\n"
                                "年度更新を実行しますか？\n"
                                "（実行前のデータはコピーとして保存され、設定画面の「バックアップと復元」から元に戻せます）"));
        QCOMPARE(env.fake.messages[1].text,
                 QStringLiteral("✅ 年度更新が完了しました\n\n継続会員: 0名\n退会処理: 0名\n\n"
                                "実行前のデータはコピー「2025-04-15 10:30（年度更新前）」として保存されています。\n"
                                "元に戻すときは、設定画面の「バックアップと復元」でこのコピーを選んでください。"));
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2026));
        // A copy is kept even though the test had put no file there: the promise in the question
        // to keep the earlier data holds for an empty store as well.
        QCOMPARE(env.backup_files().size(), 1);
    }

    // A family chosen for next year's committee that leaves at this advance: the
    // report says which reserve moved up into its seat, or that the seat is empty.
    void the_report_names_the_seats_a_leaving_family_opened() {
        // The members leave out the fields that do not matter here. Two of the three families have
        // their only child in 6年 and leave; the middle one stays.
        Env env(R"({"settings": {"current_year": 2025},
 "departments": [{"id": "d1", "name": "広報部"}, {"id": "d2", "name": "図書部"}],
 "members": [
  {"id": "a", "parent_name": "柴田 明美", "children": [{"name": "陸", "grade": "6年"}]},
  {"id": "b", "parent_name": "山田 花子", "children": [{"name": "蓮", "grade": "3年"}]},
  {"id": "c", "parent_name": "森 和子", "children": [{"name": "葵", "grade": "6年"}]}]})");
        SelectionContent s;
        // The selection is for 2026, the year this advance leads to from 2025, so its seats are
        // the ones the report has to speak of.
        s.year = 2026;
        s.seed = 20260310;
        // Both chosen families leave. d1 has a reserve who moves up, while d2 has none and its
        // seat falls vacant, so one advance shows both outcomes.
        s.chosen = {{QStringLiteral("a"), QStringLiteral("d1")}, {QStringLiteral("c"), QStringLiteral("d2")}};
        s.reserves = {{QStringLiteral("b"), QStringLiteral("d1")}};
        QVERIFY(env.dm->committee().save_committee_selection(s));
        // The selection is saved and then confirmed, both before the advance. It has to be in the
        // store by then, since the report is built from what the advance finds there.
        QVERIFY(env.dm->committee().confirm_committee_selection(2026));
        env.open();
        env.fake.answers = {true};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(2));
        const QString done = env.fake.messages[1].text;
        QVERIFY2(done.contains(QStringLiteral("2026年度の委員選出")), qPrintable(done));
        QVERIFY2(done.contains(QStringLiteral("広報部：柴田 明美（退会）→ 補欠 山田 花子 が委員に")), qPrintable(done));
        QVERIFY2(done.contains(QStringLiteral("図書部：森 和子（退会）→ 補欠がいないため欠員")), qPrintable(done));
    }

    void a_busy_schools_report_names_ten_and_keeps_the_whole_list_in_its_details() {
        QString members;
        QStringList names;
        // Builds 72 leaving families as JSON. The placeholder occurs twice in the pattern, and one
        // call to arg() fills both places, so id and name share the number. Each entry ends in a
        // comma.
        for (int i = 1; i <= 72; ++i) {
            names << QStringLiteral("保護者%1").arg(i);
            members += QStringLiteral(R"({"id": "r%1", "parent_name": "保護者%1", "children": [{"name": "子", "grade": "6年"}]},)")
                           .arg(i);
        }
        // The one family that stays is appended last and without a comma, which closes the array
        // properly. It also gives the report a count other than zero for those who continue.
        members += QStringLiteral(R"({"id": "c1", "parent_name": "継続", "children": [{"name": "子", "grade": "2年"}]})");
        Env env(QStringLiteral(R"({"settings": {"current_year": 2026}, "members": [%1]})").arg(members).toUtf8());
        env.open();
        env.fake.answers = {true};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(2));
        QVERIFY(env.fake.messages[0].text.contains(QStringLiteral("\n2026年度 → 2027年度\n")));
        const auto& done = env.fake.messages[1];
        QCOMPARE(done.title, QStringLiteral("年度更新完了"));
        QString listed;
        // The message names the first ten and counts the others, 72 - 10 = 62, so that the box
        // does not outgrow the screen.
        for (const QString& n : names.mid(0, 10)) listed += QStringLiteral("  ・%1\n").arg(n);
        QVERIFY(done.text.startsWith(QStringLiteral("✅ 年度更新が完了しました\n\n継続会員: 1名\n退会処理: 72名\n\n"
                                                    "退会した会員:\n") +
                                     listed + QStringLiteral("  …他62名\n（全員の名前は「詳細を表示」で見られます）\n\n実行前のデータは")));
        // The eleventh name is the first that must be missing. It would be there if the limit were
        // off by one.
        QVERIFY(!done.text.contains(QStringLiteral("保護者11")));
        QString all = QStringLiteral("退会した会員（72名）:\n");
        for (const QString& n : names) all += QStringLiteral("・%1\n").arg(n);
        // The details hold the full list in stored order with a single bullet per line, the ten
        // from the message included, so they can be read on their own.
        QCOMPARE(done.details, all);
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2027));
    }

    void a_second_advance_on_the_same_day_is_warned_first() {
        Env env(kAdvanceDocument);
        QVERIFY(env.dm->save());
        const QByteArray never_advanced = read_file(env.dm->path());
        // A document that has not been through an advance has no such key. The advance adds it,
        // and the warning about a second run depends on it.
        QVERIFY(!never_advanced.contains("last_advance_at"));
        env.open();
        env.fake.answers = {true};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(2));  // no warning before the first run
        QCOMPARE(env.dm->settings().get_settings().last_advance_at(), QStringLiteral("2025-04-15T10:30:00"));
        QVERIFY(read_file(env.dm->path()).contains("\"last_advance_at\": \"2025-04-15T10:30:00\""));

        // Later the same day: the warning comes first, and "no" stops everything.
        env.fake.fixed_time = QTime(14, 5);
        env.fake.messages.clear();
        // The count of writes and the list of copies are noted before the second attempt. A
        // refusal at the warning must change neither, so not even the copy for an advance is made
        // yet.
        const int writes = env.writes;
        const QStringList copies = env.backup_files();
        env.fake.answers = {false};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].kind, QStringLiteral("question"));
        QCOMPARE(env.fake.messages[0].title, QStringLiteral("年度更新の確認"));
        QCOMPARE(env.fake.messages[0].text,
                 QStringLiteral("⚠️ 年度更新は本日 10:30 にすでに実行されています（現在 2026年度）。\n\n"
                                "もう一度実行すると、全児童の学年がさらに1つ上がり、年度は 2027年度 になります。\n"
                                "誤って実行した年度更新を取り消すには、設定画面の「バックアップと復元」で"
                                "年度更新前のコピーを復元してください。\n\n"
                                "それでも、もう一度年度更新を実行しますか？"));
        QCOMPARE(env.writes, writes);
        QCOMPARE(env.backup_files(), copies);
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2026));

        // "yes" leads on to the usual question.
        env.fake.messages.clear();
        // The first answer accepts the warning and the second declines the usual question. Two
        // messages show that agreeing to the warning does not start the advance by itself.
        env.fake.answers = {true, false};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(2));
        QVERIFY(env.fake.messages[1].text.startsWith(QStringLiteral("【年度更新の確認】\n\n2026年度 → 2027年度\n\n")));

        // The next day the advance is an ordinary one again.
        env.fake.fixed_today = QDate(2025, 4, 16);
        env.fake.messages.clear();
        env.fake.answers = {false};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QVERIFY(env.fake.messages[0].text.startsWith(QStringLiteral("【年度更新の確認】")));
    }

    void a_family_retired_today_is_no_advance_today() {
        // An imported roster row stored as retired today leaves the year as it was.
        QByteArray doc(kAdvanceDocument);
        // The retired family now has today's date, as the advance would have left it. The warning
        // must rest on the recorded advance and not be inferred from such dates.
        doc.replace("\"retired_at\": \"2024-03-31T10:00:00\"", "\"retired_at\": \"2025-04-15T09:12:00\"");
        Env env(doc);
        env.open();
        env.fake.answers = {false};
        env.click("advance_button");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QVERIFY(env.fake.messages[0].text.startsWith(QStringLiteral("【年度更新の確認】")));
    }

    void advance_stops_when_the_copy_cannot_be_made() {
        Env env(kAdvanceDocument);
        // A file where the folder of copies belongs: the folder cannot be made.
        QFile blocker(env.backups_dir());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        env.open();
        env.fake.answers = {true};
        env.click("advance_button");
        // The question is still asked, since the copy is tried only after the yes. The error takes
        // the place of the report, and nothing has been written by then: without a copy there
        // would be no way back.
        QCOMPARE(env.fake.messages.size(), size_t(2));
        QCOMPARE(env.fake.messages[1].kind, QStringLiteral("error"));
        QVERIFY(env.fake.messages[1].text.startsWith(QStringLiteral("年度更新の前にデータのコピーを作れなかったため")));
        QCOMPARE(env.writes, 0);
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2025));
        QVERIFY(env.dm->members().get_member_by_id(QStringLiteral("m1")).active());
    }

    // Covers two ways in which a restore can fail: a copy that cannot be read and so cannot be
    // chosen, and a good copy whose records cannot be written.
    void a_failed_restore_keeps_the_records_and_shows_one_box() {
        Env env(kAdvanceDocument);
        // Brings the file into the store's own layout for the comparisons below. It also makes the
        // day's copy, which is the third entry in the list.
        QVERIFY(env.dm->save());
        const QByteArray before = read_file(env.dm->path());
        QDir().mkpath(env.backups_dir());
        // An earlier copy with another year, and one that cannot be read.
        QByteArray older(kAdvanceDocument);
        // The year differs from the current one, so it would be noticed if the failed restore had
        // left the older records in memory.
        older.replace("\"current_year\": 2025", "\"current_year\": 2024");
        QFile a(QDir(env.backups_dir()).filePath(QStringLiteral("pta_data.before-advance-20240401-090000.json")));
        QVERIFY(a.open(QIODevice::WriteOnly) && a.write(older) == older.size());
        a.close();
        QFile b(QDir(env.backups_dir()).filePath(QStringLiteral("pta_data-20250414.json")));
        // The JSON breaks off in the middle. The copy is still listed with its date and marked as
        // unreadable, so the user can see that it exists.
        QVERIFY(b.open(QIODevice::WriteOnly) && b.write("{\"members\": ") > 0);
        b.close();
        env.open();

        auto* list = env.w<QTreeWidget>("backup_list");
        QCOMPARE(list->topLevelItemCount(), 3);  // with the day's copy made by the save above
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("2025-04-15"));
        QTreeWidgetItem* broken = list->topLevelItem(1);  // 2025-04-14
        QCOMPARE(broken->text(1), QStringLiteral("毎日"));
        QCOMPARE(broken->text(2), QStringLiteral("読み込めません"));
        QVERIFY(!(broken->flags() & Qt::ItemIsSelectable));
        // The row becomes the current one but cannot be selected. The restore has to go by the
        // selection; if it used the current row, it would try to load the broken copy.
        list->setCurrentItem(broken);
        env.click("restore_button");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].text, QStringLiteral("復元するコピーを選択してください"));
        env.fake.messages.clear();

        QVERIFY(env.select_copy(QStringLiteral("年度更新前")));
        // Writing starts to fail only now, with the readable copy selected, so the failure occurs
        // in the restore itself after the question was answered.
        env.fail_writes = true;
        env.fake.answers = {true};
        env.click("restore_button");
        QCoreApplication::processEvents();  // a queued window box would show now
        QCOMPARE(env.fake.messages.size(), size_t(2));
        QCOMPARE(env.fake.messages[1].kind, QStringLiteral("error"));
        QVERIFY(env.fake.messages[1].text.startsWith(QStringLiteral("復元できませんでした。今のデータはそのまま残っています。")));
        QVERIFY(env.fake.messages[1].text.contains(QStringLiteral("disk full")));
        QCOMPARE(env.dm->settings().get_settings().current_year(), std::optional<int>(2025));
        QCOMPARE(read_file(env.dm->path()), before);
        env.fail_writes = false;
        // A later save must write the same bytes as before. This shows that the records in memory
        // were not swapped either, since otherwise the save would bring in the older year.
        QVERIFY(env.dm->save());
        QCOMPARE(read_file(env.dm->path()), before);
    }

    // A failed save can be reported by the screen and by the window. For the button that saves now
    // the screen speaks alone, and the user must not get two boxes for one failure.
    void manual_save_tells_of_a_failure_in_one_box() {
        Env env(kAdvanceDocument);
        env.open();
        env.click("save_now_button");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].text, QStringLiteral("データを保存しました"));

        env.fake.messages.clear();
        env.fail_writes = true;
        env.click("save_now_button");
        // The window's own box would come through the event queue. The events are processed before
        // counting, so that a second box would be seen and not just come too late for the check.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].kind, QStringLiteral("error"));
        QCOMPARE(env.fake.messages[0].title, QStringLiteral("エラー"));
        QCOMPARE(env.fake.messages[0].text, QStringLiteral("保存に失敗しました"));

        // Saves the screen does not report itself still reach the window's box.
        env.fake.messages.clear();
        env.click("save_basic_button");
        // Writing still fails. The screen shows its usual message, and the window's box follows a
        // little later, which is why the check waits for the second one.
        QTRY_COMPARE(env.fake.messages.size(), size_t(2));
        QVERIFY(env.fake.messages[1].text.startsWith(QStringLiteral("データを保存できませんでした。")));
    }

    // The columns say whether the desktop opens the folder, whether the open command starts, how
    // many programs are tried and whether a box with the path appears. The three rows walk down
    // the chain one failure at a time.
    void data_folder_falls_back_to_open_then_to_its_path_data() {
        QTest::addColumn<bool>("desktop_opens");
        QTest::addColumn<bool>("open_command_starts");
        QTest::addColumn<int>("started");
        QTest::addColumn<bool>("box");
        QTest::newRow("file manager") << true << true << 0 << false;
        QTest::newRow("open command") << false << true << 1 << false;
        QTest::newRow("path box") << false << false << 1 << true;
    }
    void data_folder_falls_back_to_open_then_to_its_path() {
        QFETCH(bool, desktop_opens);
        QFETCH(bool, open_command_starts);
        QFETCH(int, started);
        QFETCH(bool, box);
        Env env;
        // Both switches are set before the click. The desktop is asked first in all rows, and the
        // command is tried only after that has failed.
        env.fake.open_path_works = desktop_opens;
        env.fake.start_works = open_command_starts;
        env.open();
        env.click("open_folder_button");
        const QString folder = get_data_dir(env.base);
        QCOMPARE(env.fake.opened_paths, std::vector<QString>{folder});
        QCOMPARE(int(env.fake.started.size()), started);
        // The command gets the same folder as the desktop did. The first row starts no program,
        // and reading the first entry there would run past the end of an empty vector.
        if (started) QCOMPARE(env.fake.started[0], (QStringList{QStringLiteral("open"), folder}));
        QCOMPARE(env.fake.messages.size(), size_t(box ? 1 : 0));
        if (box) {
            // As a last resort the path is shown with the separators of the platform, ready to be
            // pasted into a file manager.
            QCOMPARE(env.fake.messages[0].title, QStringLiteral("フォルダパス"));
            QCOMPARE(env.fake.messages[0].text, QDir::toNativeSeparators(folder));
        }
    }

    void contact_links_open_mail_and_web() {
        Env env;
        env.open();
        QCOMPARE(env.w<QPushButton>("mail_link")->text(), QStringLiteral("contact@brindlemoor.example"));
        env.click("mail_link");
        env.click("web_link");
        // The addresses are compared in the order of the clicks, and as long as they open, no box
        // appears.
        QCOMPARE(env.fake.opened_urls,
                 (std::vector<QUrl>{QUrl(QStringLiteral("mailto:contact@brindlemoor.example")),
                                    QUrl(QStringLiteral("https://brindlemoor.example/"))}));
        QVERIFY(env.fake.messages.empty());
        // When the browser cannot be opened, the address is shown in a box, so that it can still
        // be copied by hand.
        env.fake.open_url_works = false;
        env.click("web_link");
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].title, QStringLiteral("リンク"));
        QCOMPARE(env.fake.messages[0].text, QStringLiteral("https://brindlemoor.example/"));
    }

    void member_list_pdf_leaves_retired_members_out() {
        Env env(kAdvanceDocument);
        env.open();
        const QString pdf = env.tmp.filePath(QStringLiteral("list.pdf"));
        // The answers are used in order: the first is the path for sharing, the second cancels the
        // dialog of the print button below.
        env.fake.save_answers = {pdf, QString()};
        env.click("pdf_share_button");
        QVERIFY(QFileInfo::exists(pdf));
        // The text is read back from the finished PDF, so the check covers the document itself.
        // The two active families must be found and the retired one must not.
        const QString text = kestrova::testing::pdf_text(pdf);
        QVERIFY2(text.contains(QStringLiteral("山田")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("青木")));
        QVERIFY(!text.contains(QStringLiteral("退会済")));
        QCOMPARE(env.fake.opened_paths, std::vector<QString>{pdf});  // the share mode opens it

        // Cancelling the save dialog shows nothing.
        env.fake.messages.clear();
        env.click("pdf_print_button");
        QVERIFY(env.fake.messages.empty());
    }

    // Each entry of the list shows its own page, and only it, whole at the smallest
    // window and at the usual one; a page scrolls only when taller than the room.
    void each_entry_shows_its_page_whole_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("last");  // the page's last widget
        QTest::addColumn<QSize>("size");
        // The order must match the list on the screen, because the position in this array is used
        // as the row to select. The second name is the last widget on the page, which shows
        // whether its end can be reached.
        const std::pair<const char*, const char*> pages[] = {
            {"基本情報", "save_basic_button"},       {"パスワードと暗号化", "encrypt_check"},
            {"年度更新", "advance_button"},          {"委員選出のルール", "save_rules_button"},
            {"会費", "fee_per_child_entry"},         {"バックアップと復元", "open_folder_button"},
            {"他のファイルから統合", "merge_section"}, {"出力", "pdf_share_button"},
            {"このソフトについて", "web_link"}};
        // Nine pages at two window sizes give 18 rows, each named after its page and size.
        for (QSize size : {QSize(900, 600), QSize(1100, 700)}) {
            for (int i = 0; i < int(std::size(pages)); ++i)
                QTest::addRow("%s %dx%d", pages[i].first, size.width(), size.height())
                    << i << QString::fromUtf8(pages[i].first) << QString::fromLatin1(pages[i].second) << size;
        }
    }
    void each_entry_shows_its_page_whole() {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, last);
        QFETCH(QSize, size);
        Env env(kAdvanceDocument);
        env.open();
        env.app->resize(size);
        auto* list = env.w<QListWidget>("settings_sections");
        QCOMPARE(list->count(), 9);
        QCOMPARE(list->item(row)->text(), name);
        list->setCurrentRow(row);
        QCoreApplication::processEvents();
        // The window must keep the size it was given. If a page needed more room than the smallest
        // window offers, Qt would enlarge the window and the later checks would measure the wrong
        // size.
        QCOMPARE(env.app->size(), size);

        SettingsPage* page = env.frame()->current_page();
        QVERIFY(page);
        QCOMPARE(page->name(), name);
        // isVisibleTo asks whether a page would be shown along with the window. It has to hold for
        // the chosen page and for no other.
        for (SettingsPage* p : env.frame()->pages()) QCOMPARE(p->isVisibleTo(env.app.get()), p == page);
        const QStringList problems = kestrova::testing::window_fit_problems(env.app.get());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));

        // A widget placed in a QScrollArea becomes a child of its viewport, and the viewport is a
        // child of the area. That makes two steps up from the page; an extra container between
        // them would make the cast fail.
        auto* scroll = qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget());
        QVERIFY(scroll);
        // A scroll bar must appear exactly when the page needs more height than the area has. A
        // bar without need and a page cut off without one are both errors.
        const bool taller = page->minimumSizeHint().height() > scroll->height();
        QCOMPARE(scroll->verticalScrollBar()->isVisibleTo(env.app.get()), taller);
        // Scrolled or not, the page's last part can be brought whole into view.
        QWidget* end = env.w<QWidget>(last.toLatin1().constData());
        QVERIFY(end->isVisibleTo(env.app.get()));
        scroll->ensureWidgetVisible(end, 0, 0);
        QCoreApplication::processEvents();
        // The last widget's rectangle is translated into the viewport's coordinates after
        // scrolling. It must lie wholly inside, so a button cut by a few pixels fails the test.
        const QRect shown(end->mapTo(scroll->viewport(), QPoint(0, 0)), end->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(name));
    }

    // The list of pages is reached and used with the keyboard alone.
    void the_page_list_is_used_by_keyboard() {
        Env env;
        env.open();
        env.app->activateWindow();
        // Focus moves only in an active window. The test waits for that, since the key presses and
        // the check of the focus widget further down depend on it.
        QVERIFY(QTest::qWaitForWindowActive(env.app.get()));
        auto* list = env.w<QListWidget>("settings_sections");
        QCOMPARE(list->accessibleName(), QStringLiteral("設定の項目"));
        // The first stop of the screen.
        QWidget* first = nullptr;
        // Goes through the children in the order of the widget tree and stops at the first visible
        // one that accepts Tab. Hidden pages have fields too, hence the check for visibility.
        for (QWidget* w : env.frame()->findChildren<QWidget*>()) {
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                first = w;
                break;
            }
        }
        QCOMPARE(first, list);
        list->setFocus(Qt::TabFocusReason);
        // Two steps down from the first entry lead to the third, 年度更新. The page changes with the
        // current row, without Enter or a click.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(env.frame()->current_page()->name(), QStringLiteral("年度更新"));
        QTest::keyClick(list, Qt::Key_End);
        QCOMPARE(env.frame()->current_page()->name(), QStringLiteral("このソフトについて"));
        QTest::keyClick(list, Qt::Key_Home);
        // Home returns to the first page, and Tab then moves from the list into it. The first
        // field must get the focus, not a widget of a page that is hidden.
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), env.w<QWidget>("pta_name_entry"));
    }

    // The copies list is as high as its rows where the window has room, and takes
    // the room there is when they are many.
    void the_copies_list_takes_the_height_its_rows_need_data() {
        // The rows combine few and many copies with both window sizes. The last column is a lower
        // limit: with 30 copies at the smaller size, at least 5 rows must be visible whole.
        QTest::addColumn<int>("copies");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("rows_shown");  // at least
        QTest::newRow("4 copies, 1100x700") << 4 << QSize(1100, 700) << 4;
        QTest::newRow("8 copies, 900x600") << 8 << QSize(900, 600) << 5;
        QTest::newRow("30 copies, 1100x700") << 30 << QSize(1100, 700) << 8;
        QTest::newRow("30 copies, 900x600") << 30 << QSize(900, 600) << 5;
    }
    void the_copies_list_takes_the_height_its_rows_need() {
        QFETCH(int, copies);
        QFETCH(QSize, size);
        QFETCH(int, rows_shown);
        Env env(kAdvanceDocument);
        QDir().mkpath(env.backups_dir());
        for (int i = 0; i < copies; ++i) {
            // The copies are dated from 2025-03-01 on, one a day, so 30 of them end on 2025-03-30.
            // They are complete documents, so their rows carry a year and a number of members like
            // real ones.
            QFile f(QDir(env.backups_dir()).filePath(backups::daily_copy_name(QDate(2025, 3, 1).addDays(i))));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kAdvanceDocument);
        }
        env.open();
        env.app->resize(size);
        // Rows count from 0, so 5 is the sixth entry, the page with the copies. The layout has
        // settled once the events are processed, and measuring earlier would give old sizes.
        env.w<QListWidget>("settings_sections")->setCurrentRow(5);
        QCoreApplication::processEvents();
        auto* list = env.w<QTreeWidget>("backup_list");
        QCOMPARE(list->topLevelItemCount(), copies);
        // Every column within the list's width; rows counted whole from top to bottom.
        QVERIFY2(list->header()->length() <= list->viewport()->width(),
                 qPrintable(QStringLiteral("%1 in %2").arg(list->header()->length()).arg(list->viewport()->width())));
        int whole_rows = 0;
        for (int i = 0; i < copies; ++i) {
            // The rectangle is relative to the viewport: a row scrolled off the top has a negative
            // top, and one cut at the lower edge ends below the viewport's height. Neither is
            // counted.
            const QRect r = list->visualItemRect(list->topLevelItem(i));
            if (r.top() >= 0 && r.bottom() <= list->viewport()->height()) ++whole_rows;
        }
        // With fewer copies than the limit, the number of copies is what can be asked for. On
        // failure the message gives the heights of the list, the page and its viewport, which tell
        // where the room was lost.
        QVERIFY2(whole_rows >= std::min(rows_shown, copies),
                 qPrintable(QStringLiteral("%1 rows in %2 px (page %3 in %4)")
                                .arg(whole_rows)
                                .arg(list->height())
                                .arg(env.w<QWidget>("backup_page")->height())
                                .arg(env.w<QScrollArea>("backup_page_scroll")->viewport()->height())));
        if (copies <= rows_shown) QCOMPARE(whole_rows, copies);  // no room left unused below the rows
        // The page itself never scrolls at these sizes: the list does.
        auto* scroll = env.w<QScrollArea>("backup_page_scroll");
        QVERIFY(!scroll->verticalScrollBar()->isVisibleTo(env.app.get()));
    }

    void a_deep_data_folder_is_cut_in_the_middle() {
        // A deep data folder: its path is far wider than the page.
        const QString deep = QStringLiteral("とても長いフォルダ名のデータ置き場/") + QString(120, QLatin1Char('x'));
        // Two folder levels are created below the temporary folder, the second with 120
        // characters. Each name stays within the usual limits of file systems, while the whole
        // path is too wide for the page.
        Env env(QByteArray(), deep);
        env.open();
        env.app->resize(900, 600);
        env.w<QListWidget>("settings_sections")->setCurrentRow(5);
        QCoreApplication::processEvents();
        auto* scroll = env.w<QScrollArea>("backup_page_scroll");
        auto* path = env.w<QLabel>("data_path");
        const QString full = QDir::toNativeSeparators(env.dm->path());
        QCOMPARE(path->toolTip(), full);
        // The widget is found as a QLabel and has to be the kind that shortens its text. The full
        // path remains its text and tooltip, and shown_text() gives what is painted.
        auto* cut = qobject_cast<ElidedLabel*>(path);
        QVERIFY(cut);
        QCOMPARE(cut->text(), full);  // the whole path for a screen reader
        QVERIFY(cut->shown_text().contains(QStringLiteral("…")));
        // The file name at the end must survive the cut. Shortening on the right would hide the
        // very part that tells which file it is.
        QVERIFY(cut->shown_text().endsWith(QStringLiteral("pta_data.json")));
        // The shortened text is measured with the label's own font and must fit its width. The
        // next check makes sure that the label itself does not reach past the right edge of the
        // page.
        QVERIFY(path->fontMetrics().horizontalAdvance(cut->shown_text()) <= path->width());
        QVERIFY(path->mapTo(scroll->viewport(), QPoint(path->width(), 0)).x() <= scroll->viewport()->width());
    }

    // What the advance does, in the words of the other screens: the offices as the
    // member dialog names them, departments cleared and kept in the history.
    void the_advance_note_names_offices_and_departments() {
        Env env;
        env.open();
        const QString note = env.w<QLabel>("advance_note")->text();
        QVERIFY(note.contains(QStringLiteral("役職（PTA会長・PTA副会長・専門部部長など）を一般会員にリセット")));
        QVERIFY(note.contains(QStringLiteral("所属専門部を解除")));
        QVERIFY(note.contains(QStringLiteral("「役員・委員の履歴」に残ります")));
        // The short forms in a row must not appear. The full wording above does not contain this
        // text, because PTA and 専門部 stand between the parts.
        QVERIFY(!note.contains(QStringLiteral("会長・副会長・部長")));
    }
};

// This defines a main() of its own, as the roster tests do, so the two sources have to be built as
// separate programs.
QTEST_MAIN(TestSettingsFrame)
#include "tst_settings_frame.moc"
