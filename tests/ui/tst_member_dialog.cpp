// The member dialog: child rows, validation order, saving, and what an edit keeps.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "app.h"
#include "frames/members/member_dialog.h"
#include "frames/members/member_frame.h"
#include "frames/members/service_history_list.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

// Drives the member dialog through its own widgets and checks three outcomes: what the store
// holds, which messages the fake desktop recorded, and how often the dialog's callback ran. `init`
// builds a fresh directory, fake desktop and store for each test, and `open_dialog` then sets
// `dialog`, which the small widget lookups below it search, so they must not be called earlier. A
// test that needs a special document calls `load_document` before `open_dialog`, because that
// replaces the store the dialog is given. Some results are also read from the saved file, and the
// last test goes through the whole main window instead.
class TestMemberDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Stands in for the user at message boxes: what was shown is recorded in `messages` with kind,
    // title and text, and `answers` is filled beforehand with the replies to questions.
    std::unique_ptr<FakeDesktop> fake;
    // Built on `*fake`, so it has to be destroyed before it.
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    // Turns null by itself when the dialog is deleted. The tests use this to tell a dialog that is
    // gone from one that was kept open.
    QPointer<MemberDialog> dialog;
    // Runs of the function handed to the dialog: 1 after a save, 0 after a refused save or a
    // discarded edit.
    int callbacks = 0;

    // A store read from a hand-written document, for record forms the dialogs never write.
    void load_document(const QByteArray& json) {
        QVERIFY(kestrova::testing::write_document(tmp->path(), json));
        // The file must be written before this store is made from it. The store from `init` is
        // destroyed here, so nothing may still refer to it.
        dm = kestrova::testing::make_store(tmp->path());
    }

    // A default `Member` opens the dialog for adding; one fetched from the store opens it for
    // editing.
    void open_dialog(const Member& m = Member()) {
        // There is no parent widget to delete the dialog, so one that a test leaves open is
        // deleted by `cleanup`.
        dialog = new MemberDialog(nullptr, *dm, m, [this] { ++callbacks; });
        dialog->show();
    }
    QLineEdit* parent_name() const { return dialog->findChild<QLineEdit*>(QStringLiteral("parent_name")); }
    QLineEdit* note() const { return dialog->findChild<QLineEdit*>(QStringLiteral("note")); }
    QComboBox* position() const { return dialog->findChild<QComboBox*>(QStringLiteral("position_menu")); }
    QComboBox* department() const { return dialog->findChild<QComboBox*>(QStringLiteral("department_menu")); }
    // Takes the first button of that name, so it suits only names that occur once in the dialog.
    // The remove buttons share one name in every child row and go through `click_remove`.
    void click(const char* name) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
    // `row` counts from 0 among the rows present now: once row 0 is removed, the former row 1
    // answers to 0.
    void click_remove(int row) {
        QTest::mouseClick(dialog->child_rows()[size_t(row)].frame->findChild<QPushButton*>(QStringLiteral("child_remove")),
                          Qt::LeftButton);
    }

private slots:
    // Qt Test calls this before every test function and again for every data row, so records,
    // messages and counts never carry over.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDesktop>();
        scope = std::make_unique<FakeDesktop::Scope>(*fake);
        dm = kestrova::testing::make_store(tmp->path());
        callbacks = 0;
    }
    void cleanup() {
        // Takes things down in the reverse order of `init`: the dialog was given `*dm` and goes
        // before the store, the scope before its fake, and the directory last, as the store's file
        // is in it. Deleting a null pointer does nothing, which covers tests whose dialog has
        // already gone.
        delete dialog.data();
        dm.reset();
        scope.reset();
        fake.reset();
        tmp.reset();
    }

    void service_history_is_shown_newest_first_and_edited_in_place() {
        load_document(R"({"settings": {"current_year": 2025}, "departments": [{"id": "d1", "name": "広報部"}],
          "members": [{"id": "m", "parent_name": "P", "children": [{"name": "c", "grade": "2年"}],
            "service_history": [
              {"id": "old", "year": 2022, "position": "一般会員", "department_id": "d1", "note": "", "created_at": "t", "updated_at": "t"},
              {"id": "new", "year": 2024, "position": "会計", "department_id": "", "note": "", "created_at": "t", "updated_at": "t"}]}]})");
        open_dialog(dm->members().get_member_by_id("m"));
        auto* list = dialog->findChild<ServiceHistoryList*>();
        QVERIFY(list);
        QList<QSpinBox*> years = list->findChildren<QSpinBox*>(QStringLiteral("history_year"));
        QCOMPARE(years.size(), 2);
        QCOMPARE(years[0]->value(), 2024);  // newest first
        // The document lists 2022 before 2024, and the dialog turns that round, so index 1 is the
        // 2022 entry, whose "d1" is shown by the department's name.
        QCOMPARE(list->findChildren<QComboBox*>(QStringLiteral("history_department"))[1]->currentText(),
                 QStringLiteral("広報部"));

        // Remove 2024, add a row (the year before the current one) as 書記 written by hand.
        QTest::mouseClick(list->findChildren<QPushButton*>(QStringLiteral("history_remove"))[0], Qt::LeftButton);
        click("add_history_button");
        // Two rows loaded, one removed and one added make two again.
        QTRY_COMPARE(list->row_count(), 2);
        const std::vector<ServiceEntry> shown = list->entries();
        // The added row starts at 2025 - 1 = 2024, the same year as the row just removed. Only the
        // position tells them apart: the removed entry was 会計, a new one starts as 一般会員.
        QCOMPARE(shown[1].year, 2024);
        QCOMPARE(shown[1].position, QStringLiteral("一般会員"));
        // The spaces at both ends are there to be trimmed: the note is stored as 旧名簿.
        list->findChildren<QLineEdit*>(QStringLiteral("history_note")).last()->setText(QStringLiteral(" 旧名簿 "));
        click("save_button");
        const std::vector<ServiceEntry> stored = dm->members().get_member_by_id("m").service_history();
        QCOMPARE(stored.size(), size_t(2));
        QCOMPARE(stored[0].id, QStringLiteral("old"));
        // The document holds "t" in place of a real time, so a save that stamped every entry anew
        // would show up here.
        QCOMPARE(stored[0].updated_at, QStringLiteral("t"));  // unchanged
        QCOMPARE(stored[1].year, 2024);
        QCOMPARE(stored[1].note, QStringLiteral("旧名簿"));
        // The added entry has an id of its own and does not take over that of the removed 2024
        // entry.
        QVERIFY(stored[1].id != QStringLiteral("new"));
    }

    void member_without_history_is_saved_without_the_key() {
        open_dialog();
        parent_name()->setText(QStringLiteral("新規"));
        // A child's name is needed as well, or the checks would stop the save and no member would
        // be stored.
        dialog->child_rows()[0].name->setText(QStringLiteral("子"));
        click("save_button");
        QCOMPARE(dm->members().get_members().size(), size_t(1));
        // Whether the key is absent can be seen only in the file itself, since `service_history()`
        // hands back a list in either case.
        QFile saved(dm->path());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(!saved.readAll().contains("service_history"));
    }

    void new_member_starts_with_one_empty_child() {
        dm->departments().add_department(QStringLiteral("広報部"));
        open_dialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("会員追加"));
        QCOMPARE(dialog->child_rows().size(), size_t(1));
        QCOMPARE(dialog->child_rows()[0].name->text(), QString());
        QCOMPARE(dialog->child_rows()[0].grade->currentText(), QStringLiteral("1年"));
        QCOMPARE(position()->currentText(), QStringLiteral("一般会員"));
        QCOMPARE(department()->currentText(), QStringLiteral("(なし)"));
        // (なし) and the one department. The entry for no department comes first, so departments
        // start at index 1, which other tests rely on when they choose by index.
        QCOMPARE(department()->count(), 2);
    }

    void validation_order_data() {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("children");
        QTest::addColumn<QString>("warning");
        // Both checks would fail here, yet one message is expected: the first failure ends the
        // save.
        QTest::newRow("both empty: the parent name first")
            << QString() << QStringList{"", ""} << QStringLiteral("保護者名を入力してください");
        // U+3000 is the full-width space of Japanese input; it has to count as blank just as the
        // ordinary space does.
        QTest::newRow("parent of spaces only")
            << QStringLiteral(" \u3000 ") << QStringList{"花子"} << QStringLiteral("保護者名を入力してください");
        // Two rows, neither with a name once trimmed, count as no child at all.
        QTest::newRow("children of spaces only")
            << QStringLiteral("山田") << QStringList{"", "  "} << QStringLiteral("お子さんの情報を最低1件入力してください");
    }
    void validation_order() {
        QFETCH(QString, parent);
        QFETCH(QStringList, children);
        QFETCH(QString, warning);
        open_dialog();
        // Starts at 1 because a new dialog already has one child row: two names need one click.
        for (int i = 1; i < children.size(); ++i) click("add_child_button");
        for (int i = 0; i < children.size(); ++i) dialog->child_rows()[size_t(i)].name->setText(children[i]);
        parent_name()->setText(parent);
        // Counted just before the click, so that any write by the refused save shows as a
        // difference.
        const int writes = dm->write_count();
        click("save_button");

        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("入力エラー"));
        QCOMPARE(fake->messages[0].text, warning);
        QVERIFY(dialog && dialog->isVisible());
        // Compared with the text as typed: the name of spaces stays as it was, since trimming must
        // not reach the field.
        QCOMPARE(parent_name()->text(), parent);  // the input is kept
        QCOMPARE(dm->write_count(), writes);
        QVERIFY(dm->members().get_members().empty());
        QCOMPARE(callbacks, 0);
    }

    void save_collects_named_rows_in_order_trimmed() {
        const QString dep = dm->departments().add_department(QStringLiteral("学年部")).id();
        open_dialog();
        click("add_child_button");
        click("add_child_button");
        const auto& rows = dialog->child_rows();
        rows[0].name->setText(QStringLiteral("  花子 "));
        rows[0].grade->setCurrentText(QStringLiteral("3年"));
        // A grade alone does not make a row count as a child.
        rows[1].grade->setCurrentText(QStringLiteral("2年"));  // no name: skipped
        rows[2].name->setText(QStringLiteral("太郎"));
        rows[2].grade->setCurrentText(QStringLiteral("5年"));
        parent_name()->setText(QStringLiteral(" 山田 花 "));
        position()->setCurrentText(QStringLiteral("会計"));
        // Index 0 is (なし), so 1 is 学年部, the only department.
        department()->setCurrentIndex(1);
        note()->setText(QStringLiteral("  メモ "));
        click("save_button");

        QVERIFY(fake->messages.empty());
        // The callback has run by the time the click returns, while the dialog's deletion may need
        // further turns of the event loop and is waited for.
        QCOMPARE(callbacks, 1);
        QTRY_VERIFY(!dialog);  // closed and gone
        const auto members = dm->members().get_members();
        QCOMPARE(members.size(), size_t(1));
        const Member m = members[0];
        QCOMPARE(m.parent_name(), QStringLiteral("山田 花"));
        // Three rows give two children: the unnamed middle row leaves no gap, and 花子 stays ahead
        // of 太郎.
        QCOMPARE(m.children(), (std::vector<Child>{{QStringLiteral("花子"), QStringLiteral("3年")},
                                                   {QStringLiteral("太郎"), QStringLiteral("5年")}}));
        QCOMPARE(m.position(), QStringLiteral("会計"));
        QCOMPARE(m.department_id(), dep);
        QCOMPARE(m.note(), QStringLiteral("メモ"));
    }

    void at_least_one_child_row_stays() {
        open_dialog();
        // The only row: the removal is refused with a message, and the row stays.
        click_remove(0);
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("info"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("確認"));
        QCOMPARE(fake->messages[0].text, QStringLiteral("お子さんの情報は最低1件必要です"));
        QCOMPARE(dialog->child_rows().size(), size_t(1));

        click("add_child_button");
        dialog->child_rows()[1].name->setText(QStringLiteral("次郎"));
        click_remove(0);
        QCOMPARE(dialog->child_rows().size(), size_t(1));
        // 次郎 was in the second row, so this shows that the clicked row went and not simply the
        // last one.
        QCOMPARE(dialog->child_rows()[0].name->text(), QStringLiteral("次郎"));
        click_remove(0);
        // Two refusals make two messages; the removal between them was allowed and said nothing.
        QCOMPARE(fake->messages.size(), size_t(2));
        QCOMPARE(dialog->child_rows().size(), size_t(1));
    }

    void editing_an_older_record_keeps_what_the_user_did_not_change() {
        // The earlier single-child form, a position outside the list, a department
        // that no longer exists, a retired member and a key this program does not know.
        load_document(R"({"members": [{"id": "m1", "parent_name": "旧形式", "child_name": "花子", "grade": "3年",
            "position": "顧問", "department_id": "gone", "note": "", "active": false, "extra": 7}]})");
        // The id is the only link to the record: the member is read from the store just loaded,
        // and the save must find the same one again.
        open_dialog(dm->members().get_member_by_id(QStringLiteral("m1")));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("会員編集"));
        QCOMPARE(dialog->child_rows().size(), size_t(1));
        QCOMPARE(dialog->child_rows()[0].name->text(), QStringLiteral("花子"));
        QCOMPARE(dialog->child_rows()[0].grade->currentText(), QStringLiteral("3年"));
        // 顧問 has to be offered for this record although it is not among the usual positions, or
        // the save would replace it with another.
        QCOMPARE(position()->currentText(), QStringLiteral("顧問"));
        QCOMPARE(department()->currentText(), QStringLiteral("(なし)"));
        click("save_button");

        QCOMPARE(callbacks, 1);
        const Member m = dm->members().get_member_by_id(QStringLiteral("m1"));
        QCOMPARE(m.children(), (std::vector<Child>{{QStringLiteral("花子"), QStringLiteral("3年")}}));
        QCOMPARE(m.child_name(), QStringLiteral("花子"));
        QCOMPARE(m.position(), QStringLiteral("顧問"));
        // The exception to keeping things: "gone" matches no department, the dialog shows (なし),
        // and saving stores that as an empty id.
        QCOMPARE(m.department_id(), QString());
        QCOMPARE(m.grade(), QStringLiteral("3年"));
        // The test changes neither this flag nor the unknown key in the dialog, so both must be
        // carried over from the stored record.
        QVERIFY(!m.active());
        QFile saved(dm->path());
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The search text includes the space after the colon, so it also depends on how the store
        // lays out its JSON.
        QVERIFY(saved.readAll().contains("\"extra\": 7"));
    }

    void departments_sharing_a_name_keep_their_own_members() {
        const QString first = dm->departments().add_department(QStringLiteral("広報部")).id();
        const QString second = dm->departments().add_department(QStringLiteral("広報部")).id();
        const QString id = dm->members()
                               .add_member(QStringLiteral("山田"), {{QStringLiteral("花子"), QStringLiteral("1年")}},
                                           QStringLiteral("一般会員"), second)
                               .id();
        // An edit that does not touch the department leaves it where it was.
        open_dialog(dm->members().get_member_by_id(id));
        // The entries are (なし), first, second. Both departments read 広報部, so only the index can
        // show which one is selected.
        QCOMPARE(department()->currentIndex(), 2);
        note()->setText(QStringLiteral("メモ"));
        click("save_button");
        QCOMPARE(dm->members().get_member_by_id(id).department_id(), second);

        // Choosing either entry stores that entry's department.
        open_dialog(dm->members().get_member_by_id(id));
        // The visible text stays the same with this choice, so a save that looked the department
        // up by name could not tell the two apart.
        department()->setCurrentIndex(1);
        click("save_button");
        QCOMPARE(dm->members().get_member_by_id(id).department_id(), first);
    }

    // キャンセル, the close button and Escape: a question only when something was
    // changed since the dialog opened; いいえ keeps the dialog, はい closes it unsaved.
    void closing_asks_only_when_something_was_changed_data() {
        // `change` is the edit made, `how` the way of closing, `answer` the reply to the question
        // and `asked` whether the question is expected. Where `asked` is false, `answer` plays no
        // part.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("unchanged, キャンセル") << "" << "cancel" << false << false;
        QTest::newRow("unchanged, Escape") << "" << "escape" << false << false;
        // What counts is the difference from the opening contents, not that a field was touched:
        // 山田 to 別人 and back to 山田 is no change.
        QTest::newRow("typed and typed back") << "back" << "close" << false << false;
        QTest::newRow("name, キャンセル, いいえ") << "name" << "cancel" << false << true;
        QTest::newRow("child added, close button, いいえ") << "add child" << "close" << false << true;
        QTest::newRow("child removed, Escape, はい") << "remove child" << "escape" << true << true;
        QTest::newRow("department, キャンセル, はい") << "department" << "cancel" << true << true;
        QTest::newRow("child's grade, close button, はい") << "grade" << "close" << true << true;
    }
    void closing_asks_only_when_something_was_changed() {
        QFETCH(QString, change);
        QFETCH(QString, how);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        dm->departments().add_department(QStringLiteral("広報部"));
        const QString id = dm->members()
                               .add_member(QStringLiteral("山田"),
                                           {{QStringLiteral("花子"), QStringLiteral("1年")},
                                            {QStringLiteral("次郎"), QStringLiteral("3年")}},
                                           QStringLiteral("一般会員"))
                               .id();
        // Kept as it was before the dialog, for the comparison with the stored record at the end.
        const Member before = dm->members().get_member_by_id(id);
        const int writes = dm->write_count();
        open_dialog(before);
        if (change == QLatin1String("back")) {
            parent_name()->setText(QStringLiteral("別人"));
            parent_name()->setText(QStringLiteral("山田"));
        } else if (change == QLatin1String("name")) {
            parent_name()->setText(QStringLiteral("別人"));
        } else if (change == QLatin1String("add child")) {
            click("add_child_button");
        } else if (change == QLatin1String("remove child")) {
            // Row 1 is 次郎. The member has two children so that this removal is not refused as that
            // of the last row would be.
            click_remove(1);
        } else if (change == QLatin1String("department")) {
            department()->setCurrentIndex(1);
        } else if (change == QLatin1String("grade")) {
            // 花子 starts at 1年, so moving to another entry is a real change.
            dialog->child_rows()[0].grade->setCurrentIndex(4);
        }
        // The reply has to be in place before the dialog is closed, because the question comes up
        // during the closing.
        fake->answers = {answer};
        if (how == QLatin1String("cancel")) {
            click("cancel_button");
        } else if (how == QLatin1String("close")) {
            dialog->close();
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        if (asked) {
            QCOMPARE(fake->messages.size(), size_t(1));
            QCOMPARE(fake->messages[0].kind, QStringLiteral("question"));
            QCOMPARE(fake->messages[0].title, QStringLiteral("確認"));
            QCOMPARE(fake->messages[0].text, QStringLiteral("入力内容を破棄しますか？"));
        } else {
            QVERIFY(fake->messages.empty());
        }
        if (asked && !answer) {
            // There is no event to wait for when nothing should happen, so the event loop gets 20
            // ms in which a wrongly started close would take effect.
            QTest::qWait(20);
            QVERIFY(dialog && dialog->isVisible());  // kept open, what was typed still there
            QCOMPARE(dm->write_count(), writes);
            return;
        }
        // Reached by the cases with no question and by those answered はい; in both the dialog goes,
        // without a callback or a write.
        QTRY_VERIFY(!dialog);
        QCOMPARE(callbacks, 0);
        QCOMPARE(dm->write_count(), writes);
        const Member m = dm->members().get_member_by_id(id);
        QCOMPARE(m.parent_name(), before.parent_name());
        QCOMPARE(m.children(), before.children());
        QCOMPARE(m.department_id(), before.department_id());
    }

    void a_save_closes_without_a_question() {
        open_dialog();
        parent_name()->setText(QStringLiteral("山田"));
        dialog->child_rows()[0].name->setText(QStringLiteral("花子"));
        click("save_button");
        QTRY_VERIFY(!dialog);
        // The fields differ from their opening state, which on キャンセル would bring up the question;
        // a save must not.
        QVERIFY(fake->messages.empty());
        QCOMPARE(callbacks, 1);
        QCOMPARE(dm->members().get_members().size(), size_t(1));
    }

    // Return in a field is 保存, with its checks: a missing child name is said and
    // nothing is stored; once whole, Enter (the keypad's) saves and closes.
    void return_in_a_field_saves_with_the_checks() {
        open_dialog();
        parent_name()->setText(QStringLiteral("山田"));
        const int writes = dm->write_count();
        // The parent's name is filled in and the child's is not, so this stops at the check for
        // children.
        QTest::keyClick(parent_name(), Qt::Key_Return);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dm->write_count(), writes);
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        dialog->child_rows()[0].name->setText(QStringLiteral("花子"));
        // Qt reports the keypad's Enter as its own key with the keypad modifier, distinct from
        // `Key_Return` above.
        QTest::keyClick(dialog->child_rows()[0].name, Qt::Key_Enter, Qt::KeypadModifier);
        QTRY_VERIFY(!dialog);
        // One call in all: the refused first attempt did not count.
        QCOMPARE(callbacks, 1);
        QCOMPARE(dm->members().get_members().size(), size_t(1));
    }

    void double_click_edits_and_the_list_shows_the_save_at_once() {
        dm->members().add_member(QStringLiteral("楓"), {{QStringLiteral("x"), QStringLiteral("2年")}},
                                 QStringLiteral("一般会員"));
        dm->members().add_member(QStringLiteral("椿"), {{QStringLiteral("x"), QStringLiteral("1年")}},
                                 QStringLiteral("一般会員"));
        // The window works on the same store as the test. Being local, it is destroyed before
        // `cleanup` releases that store.
        PTAApp app(*dm);
        app.resize(1100, 700);
        app.show();
        app._show_frame(QStringLiteral("member"));
        QWidget* frame = app.frame_if_created(QStringLiteral("member"));
        auto* table = frame->findChild<QTreeView*>(QStringLiteral("member_table"));
        // `visualRect` gives viewport coordinates, which is why the clicks below go to the
        // viewport and not to the table. Row 1 is 椿, the second member added.
        const QPoint second = table->visualRect(table->model()->index(1, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, second);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, second);
        // The search is repeated until the dialog exists. Its result goes into `dialog`, so that
        // the lookups and `click` work on a dialog that `open_dialog` did not make.
        QTRY_VERIFY((dialog = frame->findChild<MemberDialog*>()));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("会員編集"));
        QCOMPARE(parent_name()->text(), QStringLiteral("椿"));
        QVERIFY(dialog->isModal());

        note()->setText(QStringLiteral("平日午後可"));
        click("save_button");
        // Compared without waiting: the list must already show the new note, in column 4, when the
        // click returns, and 椿 must still be in row 1.
        QCOMPARE(table->model()->index(1, 4).data().toString(), QStringLiteral("平日午後可"));
        QTRY_VERIFY(!dialog);
    }
};

// Supplies a `main` that creates the `QApplication` the widgets need and runs the private slots as
// tests, apart from `init`, `cleanup` and the `_data` functions, which it calls around them.
QTEST_MAIN(TestMemberDialog)
#include "tst_member_dialog.moc"
