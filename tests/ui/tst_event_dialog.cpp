// The event dialog: validation, what a save stores and in which order, what a
// cancel leaves, the photo strip and file list (captions kept across redraws,
// removal, kinds, opening), thumbnails, and the print and PDF buttons.
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "frames/events/event_dialog.h"
#include "frames/events/photo_viewer.h"
#include "frames/widgets/attachment_view.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/click_label.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

// Drives a real EventDialog by mouse, keyboard and setters over a DataManager that lives in a
// temporary folder, while FakeDesktop stands in for message boxes, file choosers and opened files.
// A test fills the store, opens the dialog through open_dialog, queues the answers it will need,
// clicks, and then reads the fake's records, the dialog's widgets and the store. Answers must be
// queued before the click that uses them, because the click runs the whole exchange before it
// returns. init builds the shared fixtures afresh for each test and data row, and cleanup takes
// them down in dependency order, so no test sees another's files or messages.
class TestEventDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Plays the user's side of the desktop: tests put answers in and read back the messages,
    // chooser requests and opened paths it recorded.
    std::unique_ptr<FakeDesktop> fake;
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    // Turns null by itself when the dialog is destroyed. Tests wait on that to learn that it
    // really went away, and cleanup can delete through it whether or not the dialog is still
    // there.
    QPointer<EventDialog> dialog;
    int callbacks = 0;
    // Whether the dialog was still visible when its save callback ran. The callback is the only
    // place where that moment can be caught.
    bool shown_at_callback = false;

    // A picture of `size` as stored (before any rotation the file asks for).
    QString picture(const QString& name, QSize size = QSize(64, 48),
                    QImageIOHandler::Transformation turn = QImageIOHandler::TransformationNone) {
        // The image format follows from the extension in `name`, so "a.png" and "b.jpg" give real
        // files of two kinds.
        const QString path = QDir(tmp->path()).filePath(name);
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor("#3080c0"));
        QImageWriter w(path);
        // The writer records the turn beside the pixels instead of moving them, as a camera does.
        // A 400x200 picture with a quarter turn is thus stored lying down and asks to be shown as
        // 200x400.
        w.setTransformation(turn);
        // An empty path stands for a failed write, which the test then meets as a picture that is
        // not there.
        return w.write(img) ? path : QString();
    }
    // The bytes need not suit the extension: the tests that use this look at names, copies and
    // records, or want a file that cannot be read as a picture.
    QString file(const QString& name, const QByteArray& bytes = "data") {
        const QString path = QDir(tmp->path()).filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return path;
    }
    // Every file under the data folder except the document itself.
    QStringList data_files() const {
        // Compared before and after a cancel, so that a copy left behind in any subfolder shows up
        // as an extra path.
        QStringList out;
        QDirIterator it(get_data_dir(tmp->path()), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (!p.endsWith(QStringLiteral("pta_data.json"))) out << p;
        }
        // A directory iterator promises no order, and two lists of the same files must compare
        // equal.
        out.sort();
        return out;
    }

    // With no id the dialog gets a default Event and works as "add"; with an id it edits the
    // stored one. The QVERIFY at the end leaves only this helper when it fails, so the calling
    // test runs on with the failure already recorded.
    void open_dialog(const QString& event_id = QString(), const QString& date = QString()) {
        const Event e = event_id.isEmpty() ? Event() : dm->events().get_event_by_id(event_id);
        dialog = new EventDialog(nullptr, *dm, e, [this] {
            // Reads the dialog through the QPointer, so the callback stays valid even if the
            // dialog is already gone; it then counts as not shown.
            ++callbacks;
            shown_at_callback = dialog && dialog->isVisible();
        }, date);
        // Clicks, focus and visibility checks need a window that is really on screen, hence the
        // wait that follows.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }
    PhotoStrip* strip() const { return dialog->photo_strip(); }
    FileList* files() const { return dialog->file_list(); }
    // Looked up anew on each call, because adding or removing redraws the strip and a box pointer
    // kept from before could dangle. Card numbers count the stored photos first, then the pending
    // ones.
    QPlainTextEdit* caption(int card) const {
        return strip()->cards().at(card)->findChild<QPlainTextEdit*>(QStringLiteral("caption_box"));
    }
    QLineEdit* memo(int card) const {
        return files()->cards().at(card)->findChild<QLineEdit*>(QStringLiteral("memo_box"));
    }
    ClickLabel* file_line(int card) const {
        return files()->cards().at(card)->findChild<ClickLabel*>(QStringLiteral("file_name"));
    }
    // The pending cards, by their badge (which reads "新規").
    int badges(AttachmentView* v) const {
        // Counts a card only when the label both exists and carries the text, so an empty or
        // reused label does not pass for a pending mark.
        int n = 0;
        for (QWidget* c : v->cards()) {
            const QLabel* badge = c->findChild<QLabel*>(QStringLiteral("new_badge"));
            if (badge && badge->text() == QStringLiteral("新規")) ++n;
        }
        return n;
    }
    // Queues the chooser's answer, then presses the real button. An empty list plays a cancelled
    // chooser. Each path in the list becomes a card of its own, even when the same path comes
    // twice.
    void choose_photos(const QStringList& paths) {
        fake->open_answers.push_back(paths);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("add_photo_button")), Qt::LeftButton);
    }
    void choose_files(const QStringList& paths) {
        fake->open_answers.push_back(paths);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("add_file_button")), Qt::LeftButton);
    }
    void click(const char* name) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
    QLineEdit* title() const { return dialog->findChild<QLineEdit*>(QStringLiteral("title_entry")); }
    // Serves photos and files alike, since a file's memo is stored in the same `caption` field as
    // a photo's text.
    QStringList captions(const std::vector<Attachment>& list) const {
        QStringList out;
        for (const Attachment& a : list) out << a.caption;
        return out;
    }

private slots:
    // Runs before each test function and again for each data row. The fake is put in place through
    // its scope before the store and dialog exist, so nothing they do can reach the real desktop.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDesktop>();
        // Only a path, not created here. The print test later finds its output folder beneath it.
        fake->desktop_folder = tmp->filePath(QStringLiteral("Desktop"));
        scope = std::make_unique<FakeDesktop::Scope>(*fake);
        dm = kestrova::testing::make_store(tmp->path());
        callbacks = 0;
        shown_at_callback = false;
    }
    void cleanup() {
        // The dialog holds a reference to the store, so it goes first. The scope refers to the
        // fake and must end before it, and the temporary folder is removed last, once nothing uses
        // its files. Deleting a null pointer does nothing, which covers tests whose dialog has
        // already closed.
        delete dialog.data();
        dm.reset();
        scope.reset();
        fake.reset();
        tmp.reset();
    }

    void empty_title_is_refused_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << QString();
        // U+3000 is the full-width space a Japanese keyboard types. A check that trims only ASCII
        // blanks would take this title as filled in.
        QTest::newRow("blanks only") << QStringLiteral("  \u3000 ");
    }
    void empty_title_is_refused() {
        QFETCH(QString, typed);
        open_dialog();
        // A pending photo is added so that the test can show a refusal keeps what was already
        // chosen.
        choose_photos({picture(QStringLiteral("a.png"))});
        title()->setText(typed);
        // The count is taken just before the click, so only writes made by the save itself can
        // change it.
        const int writes = dm->write_count();
        click("save_button");
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("入力エラー"));
        QCOMPARE(fake->messages[0].text, QStringLiteral("タイトルを入力してください"));
        QVERIFY(dialog && dialog->isVisible());
        // The refused text stays exactly as typed, blanks included; trimming applies to what is
        // stored, not to the field.
        QCOMPARE(title()->text(), typed);
        QCOMPARE(strip()->cards().size(), size_t(1));
        QCOMPARE(dm->write_count(), writes);
        QVERIFY(dm->events().get_events().empty());
        QCOMPARE(callbacks, 0);
    }

    // A typed date that names no day is refused with the field marked and the text
    // kept; the same dialog then saves the date once it is corrected.
    void a_date_that_does_not_exist_is_refused_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("30 February") << QStringLiteral("2025-02-30");
        // 2025 is not a leap year, so this has the form of a date but names no day. It also uses
        // slashes and a one-digit month, forms that are accepted for real days.
        QTest::newRow("29 February 2025") << QStringLiteral("2025/2/29");
        // An emptied field is refused like any other text that is no date; it does not fall back
        // to today.
        QTest::newRow("empty") << QString();
        QTest::newRow("garbage") << QStringLiteral("来週の金曜");
    }
    void a_date_that_does_not_exist_is_refused() {
        QFETCH(QString, typed);
        open_dialog();
        // A valid title, so that the date is the only thing left to refuse.
        title()->setText(QStringLiteral("運動会"));
        auto* field = dialog->findChild<DateEntry*>(QStringLiteral("date_entry"));
        field->entry()->setText(typed);
        const int writes = dm->write_count();
        click("save_button");
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("入力エラー"));
        // The expected text comes from the same function as the field's own wording, which depends
        // on what was typed.
        QCOMPARE(fake->messages[0].text, date_error_text(typed));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(field->entry()->text(), typed);
        // The mark is checked twice, as the field's own state and as the property on the line edit
        // inside it, so the two cannot drift apart.
        QVERIFY(field->invalid());
        QCOMPARE(field->entry()->property("invalid").toBool(), true);
        QCOMPARE(dm->write_count(), writes);
        QVERIFY(dm->events().get_events().empty());
        QCOMPARE(callbacks, 0);

        // An empty field has nothing to select, so that row is let through.
        QVERIFY(field->entry()->hasSelectedText() || typed.isEmpty());  // ready to be typed over
        // With the old text selected, the commit string replaces it. Without this it would be
        // inserted beside the refused text and the result would still be no date.
        field->entry()->selectAll();
        // Typed through the input method, as a Japanese keyboard sends it.
        QInputMethodEvent typing;
        typing.setCommitString(QStringLiteral("２０２５／６／１"));
        QApplication::sendEvent(field->entry(), &typing);
        // The field keeps the full-width characters as they were entered. Only the stored value is
        // normalised: full-width 2025/6/1 becomes 2025-06-01, with half-width digits, hyphens and
        // leading zeros.
        QCOMPARE(field->entry()->text(), QStringLiteral("２０２５／６／１"));
        QVERIFY(!field->invalid());  // the mark goes as soon as the text is a date
        click("save_button");
        // The refused attempt left the count at 0, so exactly 1 shows that the second save alone
        // reported back.
        QCOMPARE(callbacks, 1);
        QCOMPARE(dm->events().get_events().size(), size_t(1));
        QCOMPARE(dm->events().get_events()[0].date(), QStringLiteral("2025-06-01"));
    }

    void a_new_event_is_stored_trimmed_with_its_assignees() {
        // Two children in one family, so that the row text has to join both of them behind the
        // parent's name.
        const QString a = dm->members()
                              .add_member(QStringLiteral("山田"),
                                          {{QStringLiteral("花子"), QStringLiteral("3年")},
                                           {QStringLiteral("太郎"), QStringLiteral("1年")}},
                                          POSITIONS.last())
                              .id();
        const QString b =
            dm->members()
                .add_member(QStringLiteral("佐藤"), {{QStringLiteral("陽菜"), QStringLiteral("2年")}}, POSITIONS.last())
                .id();
        // The date passed in fills the field. It is not touched again, so the same day must come
        // out of the store at the end.
        open_dialog(QString(), QStringLiteral("2025-05-01"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("イベント追加"));
        // Print and PDF work from the stored record, and a new event has none yet.
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("print_button")));
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("pdf_button")));
        QListWidget* list = dialog->assignee_list();
        QCOMPARE(list->count(), 2);
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);
            texts << list->item(i)->text();
        }
        // Only the presence of this row is checked. These members have no reading, so the test
        // does not tie itself to their order.
        QVERIFY(texts.contains(QStringLiteral("山田（花子(3年)、太郎(1年)）")));

        // The four fields cover different trims: blanks around a title, blanks around a place, a
        // description of nothing but line breaks that must end up empty, and a log whose inner
        // line break must survive while its edges go.
        title()->setText(QStringLiteral("  総会 "));
        dialog->findChild<QLineEdit*>(QStringLiteral("location_entry"))->setText(QStringLiteral(" 体育館 "));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("description_box"))->setPlainText(QStringLiteral("\n\n\n"));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("activity_log_box"))->setPlainText(QStringLiteral("  記録\n2行目\n "));
        // The ids are noted in the order of the rows, as that is the order the saved event must
        // hold, whichever member was added first.
        QStringList in_list_order;
        for (int i = 0; i < list->count(); ++i) {
            list->item(i)->setCheckState(Qt::Checked);
            in_list_order << list->item(i)->data(Qt::UserRole).toString();
        }
        click("save_button");

        QVERIFY(fake->messages.empty());
        QCOMPARE(callbacks, 1);
        QVERIFY(!shown_at_callback);  // closed before the screen redraws
        // The dialog is destroyed by the event loop some time after it closes, so the check has to
        // keep the loop running until the pointer clears.
        QTRY_VERIFY(!dialog);
        QCOMPARE(dm->events().get_events().size(), size_t(1));
        const Event e = dm->events().get_events()[0];
        QCOMPARE(e.title(), QStringLiteral("総会"));
        QCOMPARE(e.date(), QStringLiteral("2025-05-01"));
        QCOMPARE(e.location(), QStringLiteral("体育館"));
        QCOMPARE(e.description(), QString());
        QCOMPARE(e.activity_log(), QStringLiteral("記録\n2行目"));
        QCOMPARE(e.assignee_ids(), in_list_order);
        QVERIFY(in_list_order.contains(a) && in_list_order.contains(b));
    }

    // Hundreds of families: the list is one Tab stop, in 五十音順, and the search
    // above it hides rows without unticking them.
    void assignees_are_found_by_name_or_reading_and_are_one_tab_stop() {
        // The reading is the last argument of add_member; the sort order and the kana search below
        // both depend on it.
        const auto add = [this](const char* name, const char* kana) {
            return dm->members()
                .add_member(QString::fromUtf8(name), {{QStringLiteral("子"), QStringLiteral("2年")}},
                            POSITIONS.last(), {}, {}, QString::fromUtf8(kana))
                .id();
        };
        // Added in an order that differs from the expected one. Sorting by reading gives あ, さ, や,
        // so 阿部, 佐藤, 山田, while sorting the kanji by code point would give 佐藤, 山田, 阿部.
        const QString yamada = add("山田 一郎", "やまだ いちろう");
        add("佐藤 二郎", "さとう じろう");
        const QString abe = add("阿部 三郎", "あべ さぶろう");
        open_dialog(QString(), QStringLiteral("2025-05-01"));
        QListWidget* list = dialog->assignee_list();
        QStringList order;
        // U+FF08 is the full-width opening bracket before the children, so the part ahead of it is
        // the name alone.
        for (int i = 0; i < list->count(); ++i) order << list->item(i)->text().section(QChar(0xFF08), 0, 0);
        QCOMPARE(order, (QStringList{QStringLiteral("阿部 三郎"), QStringLiteral("佐藤 二郎"), QStringLiteral("山田 一郎")}));

        // Returns the ids of the rows a user can see. Rows are hidden and not removed, so row
        // numbers stay the same while a search is on.
        const auto shown = [list] {
            QStringList out;
            for (int i = 0; i < list->count(); ++i)
                if (!list->item(i)->isHidden()) out << list->item(i)->data(Qt::UserRole).toString();
            return out;
        };
        // Typed in katakana while the reading is stored in hiragana, so the search has to treat
        // the two scripts as one.
        dialog->assignee_search()->setText(QStringLiteral("ヤマダ"));
        QCOMPARE(shown(), QStringList{yamada});
        dialog->assignee_search()->setText(QStringLiteral("阿部"));
        QCOMPARE(shown(), QStringList{abe});
        // Row 0 is 阿部, ticked while the search hides the others. The tick must outlive the
        // clearing of the search and reach the stored event.
        list->item(0)->setCheckState(Qt::Checked);
        dialog->assignee_search()->clear();
        QCOMPARE(shown().size(), 3);

        dialog->assignee_search()->setFocus();
        // One Tab goes from the search field into the list, and one more, further down, has to
        // leave it. If Tab moved from row to row, a keyboard user would have to step through every
        // family.
        QTest::keyClick(dialog->assignee_search(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(list));
        list->setCurrentRow(2);
        // Space toggles the current row, which is how a tick is set without a mouse.
        QTest::keyClick(list, Qt::Key_Space);
        QCOMPARE(list->item(2)->checkState(), Qt::Checked);
        QTest::keyClick(list, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != list);

        title()->setText(QStringLiteral("総会"));
        click("save_button");
        QTRY_VERIFY(!dialog);
        // Row 0 was ticked during a search and row 2 by the keyboard; both are stored, in row
        // order.
        QCOMPARE(dm->events().get_events()[0].assignee_ids(), (QStringList{abe, yamada}));
    }

    // Three kinds of assignee are set up: one who is no longer active, one who is, and one whose
    // member record is deleted. Only the active one gets a row, yet saving must not drop the other
    // two.
    void an_edit_keeps_assignees_that_have_no_check_box() {
        const QString retired =
            dm->members()
                .add_member(QStringLiteral("吉田"), {{QStringLiteral("翔"), QStringLiteral("6年")}}, POSITIONS.last())
                .id();
        // Moves the family with a sixth-year child out of the active list. The other members are
        // added afterwards, so that the change of year does not touch them.
        dm->advance_year();
        const QString active =
            dm->members()
                .add_member(QStringLiteral("山田"), {{QStringLiteral("花子"), QStringLiteral("3年")}}, POSITIONS.last())
                .id();
        const QString other =
            dm->members()
                .add_member(QStringLiteral("佐藤"), {{QStringLiteral("陽菜"), QStringLiteral("2年")}}, POSITIONS.last())
                .id();
        const QString gone =
            dm->members()
                .add_member(QStringLiteral("鈴木"), {{QStringLiteral("結衣"), QStringLiteral("2年")}}, POSITIONS.last())
                .id();
        // Deleted before the event is made, so the event holds an id that no member answers to.
        dm->members().delete_member(gone);
        const QString id =
            dm->events()
                .add_event(QStringLiteral("前年度の会"), QStringLiteral("2024-03-01"), {}, {retired, active, gone})
                .id();

        open_dialog(id);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("イベント編集"));
        QListWidget* list = dialog->assignee_list();
        QCOMPARE(list->count(), 2);  // active members only
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            const QString member = item->data(Qt::UserRole).toString();
            // Each row's tick is compared with the stored assignees before it is changed, then the
            // active member is swapped for another.
            QCOMPARE(item->checkState() == Qt::Checked, member == active);
            if (member == active) item->setCheckState(Qt::Unchecked);
            if (member == other) item->setCheckState(Qt::Checked);
        }
        click("save_button");
        // The ticked rows come first, then the ids without a row in their stored order: {retired,
        // active, gone} with active unticked and other ticked becomes {other, retired, gone}.
        QCOMPARE(dm->events().get_event_by_id(id).assignee_ids(), (QStringList{other, retired, gone}));
    }

    void a_stored_date_that_is_no_date_becomes_today() {
        // Month 13 and day 40 do not exist, but the store takes the text as given, so the dialog
        // has to cope with it on opening.
        const QString id = dm->events().add_event(QStringLiteral("日付なし"), QStringLiteral("2025-13-40")).id();
        open_dialog(id);
        // The day that counts as today in this test environment. The field shows it at once, and a
        // save without touching the date writes it over the bad value.
        QCOMPARE(dialog->findChild<DateEntry*>(QStringLiteral("date_entry"))->get(), QStringLiteral("2025-04-15"));
        click("save_button");
        QCOMPARE(dm->events().get_event_by_id(id).date(), QStringLiteral("2025-04-15"));
    }

    void save_stores_all_in_order_in_one_write_and_reports_each_failure() {
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        dm->events().add_photo_to_event(id, picture(QStringLiteral("s1.png")), QStringLiteral("旧1"));
        dm->events().add_photo_to_event(id, picture(QStringLiteral("s2.png")), QStringLiteral("旧2"));
        dm->events().add_pdf_to_event(id, file(QStringLiteral("s.pdf")), QStringLiteral("旧メモ"));
        const QString fine = picture(QStringLiteral("fine.png"));
        // Chosen while it exists and deleted before the save, which makes the copy fail at the
        // very moment the files are stored.
        const QString vanishing = picture(QStringLiteral("vanishing.jpg"));
        const QString report = file(QStringLiteral("report.pdf"));
        const QString lost = file(QStringLiteral("lost.xlsx"));

        open_dialog(id);
        choose_photos({fine, vanishing});
        choose_files({report, lost});
        // Cards 0 and 1 are the stored photos, 2 and 3 the new ones. Among the files, card 0 is
        // the stored one and card 1 is report.pdf.
        caption(0)->setPlainText(QStringLiteral(" 新1 "));
        caption(1)->setPlainText(QString());  // an emptied box clears the caption
        caption(2)->setPlainText(QStringLiteral("新しい写真"));
        memo(1)->setText(QStringLiteral(" 報告 "));
        // The sources go only after the dialog has taken them in; had they been missing earlier,
        // the save would not be what fails.
        QVERIFY(QFile::remove(vanishing));
        QVERIFY(QFile::remove(lost));

        const int writes = dm->write_count();
        // Holds the write count at the moment each message appears, which shows whether the data
        // was on disk before the user was told of a failure.
        std::vector<int> writes_at_box;
        fake->on_message = [&](const FakeDesktop::Message&) { writes_at_box.push_back(dm->write_count()); };
        click("save_button");

        // One write for everything, done before the failures are shown; photo failures first.
        QCOMPARE(dm->write_count(), writes + 1);
        QCOMPARE(fake->messages.size(), size_t(2));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("写真保存エラー"));
        QVERIFY(fake->messages[0].text.startsWith(QStringLiteral("vanishing.jpg の保存に失敗:\n")));
        QCOMPARE(fake->messages[1].title, QStringLiteral("PDF保存エラー"));
        QVERIFY(fake->messages[1].text.startsWith(QStringLiteral("lost.xlsx の保存に失敗:\n")));
        // Both boxes see the same count, so the single write came before the first one and none
        // came between them.
        QCOMPARE(writes_at_box, (std::vector<int>{writes + 1, writes + 1}));
        // A failed attachment does not hold the dialog open: the event is saved without it and the
        // screen is told as usual.
        QCOMPARE(callbacks, 1);
        QTRY_VERIFY(!dialog);

        const Event e = dm->events().get_event_by_id(id);
        // Three captions for four cards: the vanished photo leaves no entry, and the good one
        // still follows the stored two.
        QCOMPARE(captions(e.photos()), (QStringList{"新1", "", "新しい写真"}));
        QCOMPARE(captions(e.pdfs()), (QStringList{"旧メモ", "報告"}));
        const QString photos = dm->events().photos_dir(id);
        // Photos are copied into the event's own folder, so the record does not depend on where
        // they were chosen from.
        for (const Attachment& a : e.photos()) QVERIFY(a.path.startsWith(photos) && QFile::exists(a.path));
        QVERIFY(e.pdfs()[1].path.endsWith(QStringLiteral(".pdf")));
        // The document on disk holds the same.
        DataManager again(tmp->path());
        QCOMPARE(captions(again.events().get_event_by_id(id).photos()), (QStringList{"新1", "", "新しい写真"}));
    }

    void cancel_leaves_no_new_file_and_calls_nothing() {
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        dm->events().add_photo_to_event(id, picture(QStringLiteral("kept.png")), QStringLiteral("旧"));
        const QStringList before = data_files();
        const int writes = dm->write_count();
        // The first round cancels a new event and the second an edit of a stored one. Both must
        // leave the same files, the same write count and no callback.
        for (const QString& event : {QString(), id}) {
            open_dialog(event);
            choose_photos({picture(QStringLiteral("a.png")), picture(QStringLiteral("b.jpg"))});
            choose_files({file(QStringLiteral("c.pdf"))});
            // Card 0 is a stored photo only in the second round; in the first it would be one of
            // the pending ones.
            if (!event.isEmpty()) caption(0)->setPlainText(QStringLiteral("変更"));
            title()->setText(QStringLiteral("新しい題"));
            // Set again for each round, since each cancel asks once and uses its answer up.
            fake->answers = {true};  // 入力内容を破棄しますか？ はい
            click("cancel_button");
            QTRY_VERIFY(!dialog);
        }
        QCOMPARE(data_files(), before);
        QCOMPARE(dm->write_count(), writes);
        QCOMPARE(dm->events().get_events().size(), size_t(1));
        QCOMPARE(captions(dm->events().get_event_by_id(id).photos()), QStringList{"旧"});
        QCOMPARE(callbacks, 0);
    }

    // キャンセル, the close button and Escape: a question only when something was
    // changed since the dialog opened; いいえ keeps the dialog, はい closes it unsaved.
    void closing_asks_only_when_something_was_changed_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("unchanged, キャンセル") << "" << "cancel" << false << false;
        QTest::newRow("unchanged, Escape") << "" << "escape" << false << false;
        // The state is compared with what was there on opening, so text that is changed and then
        // restored counts as no change.
        QTest::newRow("caption typed and typed back") << "caption back" << "close" << false << false;
        QTest::newRow("title, キャンセル, いいえ") << "title" << "cancel" << false << true;
        QTest::newRow("date, close button, いいえ") << "date" << "close" << false << true;
        QTest::newRow("log, Escape, はい") << "log" << "escape" << true << true;
        QTest::newRow("assignee, キャンセル, はい") << "assignee" << "cancel" << true << true;
        QTest::newRow("photo added, close button, はい") << "photo" << "close" << true << true;
        QTest::newRow("caption, Escape, はい") << "caption" << "escape" << true << true;
        QTest::newRow("file memo, キャンセル, はい") << "memo" << "cancel" << true << true;
    }
    void closing_asks_only_when_something_was_changed() {
        QFETCH(QString, change);
        QFETCH(QString, how);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        dm->members().add_member(QStringLiteral("山田"), {{QStringLiteral("花子"), QStringLiteral("1年")}},
                                 QStringLiteral("一般会員"));
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        dm->events().add_photo_to_event(id, picture(QStringLiteral("kept.png")), QStringLiteral("旧"));
        dm->events().add_pdf_to_event(id, file(QStringLiteral("a.pdf")), QStringLiteral("資料"));
        // Taken after the fixtures are stored, so the later comparison covers only what the dialog
        // itself adds or removes.
        const QStringList files_before = data_files();
        const int writes = dm->write_count();
        open_dialog(id);
        if (change == QLatin1String("caption back")) {
            caption(0)->setPlainText(QStringLiteral("別"));
            caption(0)->setPlainText(QStringLiteral("旧"));
        } else if (change == QLatin1String("title")) {
            title()->setText(QStringLiteral("新しい題"));
        } else if (change == QLatin1String("date")) {
            dialog->findChild<DateEntry*>(QStringLiteral("date_entry"))->entry()->setText(QStringLiteral("2025-05-11"));
        } else if (change == QLatin1String("log")) {
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("activity_log_box"))->setPlainText(QStringLiteral("晴れ"));
        } else if (change == QLatin1String("assignee")) {
            dialog->assignee_list()->item(0)->setCheckState(Qt::Checked);
        } else if (change == QLatin1String("photo")) {
            choose_photos({picture(QStringLiteral("new.png"))});
        } else if (change == QLatin1String("caption")) {
            caption(0)->setPlainText(QStringLiteral("新しい説明"));
        } else if (change == QLatin1String("memo")) {
            memo(0)->setText(QStringLiteral("新しいメモ"));
        }
        // Queued even for rows that expect no question; for those the empty message list proves
        // that none was asked.
        fake->answers = {answer};
        if (how == QLatin1String("cancel")) {
            click("cancel_button");
        } else if (how == QLatin1String("close")) {
            // Takes the same route as the window's close button, so the question has to hang on
            // the closing itself and not only on the cancel button.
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
            // Destruction happens later in the event loop. A short wait gives a wrongly closed
            // dialog time to disappear before it is checked as still open.
            QTest::qWait(20);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dm->write_count(), writes);
            return;
        }
        QTRY_VERIFY(!dialog);
        QCOMPARE(callbacks, 0);
        QCOMPARE(dm->write_count(), writes);
        // A photo that was chosen but not saved must leave no copy in the data folder.
        QCOMPARE(data_files(), files_before);
        const Event e = dm->events().get_event_by_id(id);
        QCOMPARE(e.title(), QStringLiteral("運動会"));
        QCOMPARE(captions(e.photos()), QStringList{"旧"});
        QCOMPARE(captions(e.pdfs()), QStringList{"資料"});
    }

    void typed_captions_survive_adding_and_removing() {
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        dm->events().add_photo_to_event(id, picture(QStringLiteral("s1.png")), QStringLiteral("旧1"));
        dm->events().add_photo_to_event(id, picture(QStringLiteral("s2.png")), QStringLiteral("旧2"));
        open_dialog(id);
        // Typed before the next add, which redraws the strip. The text exists only in the box at
        // this point, so the redraw has to carry it over.
        caption(0)->setPlainText(QStringLiteral("打ち直し"));
        choose_photos({picture(QStringLiteral("n.png"))});
        QCOMPARE(caption(0)->toPlainText(), QStringLiteral("打ち直し"));
        QCOMPARE(caption(1)->toPlainText(), QStringLiteral("旧2"));
        // An empty box differs from one never touched: falling back to the stored caption would
        // bring 旧2 back.
        caption(1)->setPlainText(QString());  // an emptied box stays empty
        caption(2)->setPlainText(QStringLiteral("新"));

        fake->answers = {true};
        // The path is read before the click, as the card is gone afterwards and its neighbour
        // takes its number.
        const QString removed = strip()->shown_items()[1].path;
        QTest::mouseClick(strip()->thumbnail(1), Qt::RightButton);
        QTRY_VERIFY(!QFile::exists(removed));
        QCOMPARE(strip()->cards().size(), size_t(2));
        QCOMPARE(caption(0)->toPlainText(), QStringLiteral("打ち直し"));
        // The pending photo moves from card 2 to card 1, and its text has to move with it.
        // Captions matched by position would show the removed card's empty text here.
        QCOMPARE(caption(1)->toPlainText(), QStringLiteral("新"));
        choose_photos({});  // a cancelled choice redraws too
        QCOMPARE(caption(1)->toPlainText(), QStringLiteral("新"));

        choose_files({file(QStringLiteral("a.pdf"))});
        memo(0)->setText(QStringLiteral("配布用"));
        choose_files({file(QStringLiteral("b.pdf"))});
        QCOMPARE(memo(0)->text(), QStringLiteral("配布用"));
        QCOMPARE(memo(1)->text(), QString());
    }

    void the_same_file_chosen_twice() {
        const QString x = picture(QStringLiteral("x.png"));
        open_dialog();
        // One path chosen twice gives two cards. They are pending entries in their own right, so
        // the strip must not merge them.
        choose_photos({x, x});
        QCOMPARE(strip()->cards().size(), size_t(2));
        QCOMPARE(badges(strip()), 2);
        fake->answers = {true};
        QTest::mouseClick(strip()->thumbnail(0), Qt::RightButton);
        QCOMPARE(fake->messages.back().title, QStringLiteral("削除確認"));
        QCOMPARE(fake->messages.back().text, QStringLiteral("「x.png」を削除しますか？"));
        // Only the clicked entry goes. Removing by path alone would take both cards.
        QCOMPARE(strip()->cards().size(), size_t(1));
        QCOMPARE(dialog->photo_policy().pending(), QStringList{x});

        // Brings the strip back to two cards with the same path, this time to follow them through
        // a save.
        choose_photos({x});
        caption(1)->setPlainText(QStringLiteral("同じ写真"));  // both cards share the path: the last box wins
        title()->setText(QStringLiteral("二度"));
        click("save_button");
        const Event e = dm->events().get_events().at(0);
        QCOMPARE(e.photos().size(), size_t(2));
        // Each entry gets its own copy under its own name; with a shared file, removing one photo
        // later would also take the other's picture.
        QVERIFY(e.photos()[0].path != e.photos()[1].path);
        QCOMPARE(captions(e.photos()), (QStringList{"同じ写真", "同じ写真"}));
    }

    void stored_items_are_removed_at_once() {
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        // The path of the copy inside the data folder, not of the picture it was made from.
        const QString photo = *dm->events().add_photo_to_event(id, picture(QStringLiteral("p.png")));
        const QString pdf = *dm->events().add_pdf_to_event(id, file(QStringLiteral("d.pdf")));
        open_dialog(id);

        // No answer is queued here, which the fake takes as a refusal, so the card, the file and
        // the record must all remain.
        QTest::mouseClick(strip()->thumbnail(0), Qt::RightButton);  // answered "no"
        QCOMPARE(fake->messages.back().text, QStringLiteral("「p.png」を削除しますか？"));  // the name it was chosen by
        QCOMPARE(strip()->cards().size(), size_t(1));
        QVERIFY(QFile::exists(photo));
        QCOMPARE(dm->events().get_event_by_id(id).photos().size(), size_t(1));

        // One answer for the photo and one for the file; each removal asks for itself.
        fake->answers = {true, true};
        QTest::mouseClick(strip()->thumbnail(0), Qt::RightButton);
        QTest::mouseClick(file_line(0), Qt::RightButton);
        QVERIFY(!QFile::exists(photo));
        QVERIFY(!QFile::exists(pdf));
        // Already gone from the record although nothing has been saved. Removing a stored item
        // acts at once, unlike captions and pending files.
        QVERIFY(dm->events().get_event_by_id(id).photos().empty());
        QVERIFY(dm->events().get_event_by_id(id).pdfs().empty());
        QCOMPARE(strip()->notice()->text(), QStringLiteral("写真がありません。「＋ 追加」で追加してください。"));
        QCOMPARE(files()->notice()->text(), QStringLiteral("PDFがありません。「＋ 追加」で追加してください。"));

        // The removals have asked their own questions, so the number is noted to see that the
        // cancel adds none.
        const size_t asked = fake->messages.size();
        click("cancel_button");  // removed stays removed: nothing left to discard, no question
        QTRY_VERIFY(!dialog);
        QCOMPARE(fake->messages.size(), asked);
        // A second store reads the document from disk and shows that the removal was written, not
        // only held in memory.
        QVERIFY(DataManager(tmp->path()).events().get_event_by_id(id).photos().empty());
    }

    void a_new_event_strip_waits_for_its_first_add() {
        open_dialog();
        // On a new event the photo strip stays undrawn and has no notice at all, while the file
        // list shows its notice from the start.
        QVERIFY(!strip()->drawn());
        QVERIFY(!strip()->notice());
        QCOMPARE(files()->notice()->text(), QStringLiteral("PDFがありません。「＋ 追加」で追加してください。"));

        // A cancelled choice is enough to draw the strip, and it then says that there are no
        // photos.
        choose_photos({});
        QCOMPARE(fake->open_requests.back().title, QStringLiteral("写真・画像を選択"));
        QCOMPARE(fake->open_requests.back().filter, QStringLiteral("画像ファイル (*.png *.jpg *.jpeg *.gif *.bmp *.webp)"));
        QCOMPARE(strip()->notice()->text(), QStringLiteral("写真がありません。「＋ 追加」で追加してください。"));

        choose_files({});
        QCOMPARE(fake->open_requests.back().title, QStringLiteral("添付ファイルを選択"));
        QCOMPARE(fake->open_requests.back().filter,
                 QStringLiteral("対応ファイル (*.pdf *.xlsx *.xls *.xlsm *.docx *.doc *.docm);;PDFファイル (*.pdf);;"
                                "Excelファイル (*.xlsx *.xls *.xlsm);;Wordファイル (*.docx *.doc *.docm);;"
                                "すべてのファイル (*)"));
        // A file without a dot is still a file the user may choose.
        const QString any = QStringLiteral("すべてのファイル (*)");
        // Pairs a file name with the filter entries that would list it. A sheet appears under the
        // combined entry, the Excel entry and the last one; names without a dot appear only under
        // the last, because its pattern is a bare star and not "*.*".
        const std::pair<QString, QStringList> taken[] = {
            {QStringLiteral("README"), {any}},
            {QStringLiteral("議事録メモ"), {any}},
            {QStringLiteral("予定表.xlsx"),
             {QStringLiteral("対応ファイル (*.pdf *.xlsx *.xls *.xlsm *.docx *.doc *.docm)"),
              QStringLiteral("Excelファイル (*.xlsx *.xls *.xlsm)"), any}},
        };
        for (const auto& [name, entries] : taken)
            QCOMPARE(kestrova::testing::filter_entries_taking(fake->open_requests.back().filter, name), entries);
    }

    void file_cards_show_kind_and_name_and_open() {
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        open_dialog(id);
        // Kept in a variable since the opened path is compared with it below.
        const QString sheet = file(QStringLiteral("予定表.xlsx"));
        // The upper-case endings show that the kind is found regardless of case: .PDF gets the
        // page icon, while .TXT is none of the known kinds and gets the paper clip.
        choose_files({sheet, file(QStringLiteral("memo.TXT")), file(QStringLiteral("報告.PDF"))});
        QCOMPARE(file_line(0)->full_text(), QStringLiteral("📊  予定表.xlsx"));
        QCOMPARE(file_line(1)->full_text(), QStringLiteral("📎  memo.TXT"));
        QCOMPARE(file_line(2)->full_text(), QStringLiteral("📄  報告.PDF"));
        QCOMPARE(badges(files()), 3);

        QTest::mouseClick(file_line(0), Qt::LeftButton);  // a pending file opens from where it is
        QCOMPARE(fake->opened_paths, std::vector<QString>{sheet});
        // Saves the three files so that the second half can check the same cards as stored ones.
        click("save_button");

        open_dialog(id);
        const std::vector<Attachment> stored = dm->events().get_event_by_id(id).pdfs();
        QCOMPARE(stored.size(), size_t(3));
        QVERIFY(stored[0].path.endsWith(QStringLiteral(".xlsx")));
        // The chosen file ended in .PDF; the stored copy carries the ending in lower case.
        QVERIFY(stored[2].path.endsWith(QStringLiteral(".pdf")));
        QCOMPARE(file_line(0)->full_text(), QStringLiteral("📊  予定表.xlsx"));  // the copy's own name is fresh
        // Four UTF-16 units: the emoji takes two as a surrogate pair, and the two spaces take one
        // each.
        QCOMPARE(file_line(2)->full_text().left(4), QStringLiteral("📄  "));
        QCOMPARE(badges(files()), 0);
        QTest::mouseClick(file_line(0), Qt::LeftButton);
        // A stored file opens from its copy but under the name it was chosen by, so both the
        // stored path and that name go into the check.
        QVERIFY(kestrova::testing::opened_as(fake->opened_paths.back(), stored[0].path, QStringLiteral("予定表.xlsx")));

        // The copy disappears behind the dialog's back. Its card is still there, and a click has
        // to report the failure.
        QVERIFY(QFile::remove(stored[1].path));
        QTest::mouseClick(file_line(1), Qt::LeftButton);
        QCOMPARE(fake->messages.back().kind, QStringLiteral("error"));
        QCOMPARE(fake->messages.back().title, QStringLiteral("エラー"));
        QVERIFY(fake->messages.back().text.startsWith(QStringLiteral("ファイルを開けませんでした:\n")));
    }

    void thumbnails_stand_upright_fit_the_box_and_mark_unreadable_files() {
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        open_dialog(id);
        // Named like a photo, so it passes the chooser, but its content cannot be decoded.
        const QString broken = file(QStringLiteral("broken.jpg"), "not a picture");
        choose_photos({picture(QStringLiteral("phone.jpg"), QSize(400, 200), QImageIOHandler::TransformationRotate90),
                       picture(QStringLiteral("wide.png"), QSize(1000, 500)), picture(QStringLiteral("small.png"), QSize(50, 40)),
                       broken});
        // Thumbnails are loaded in the background, so the sizes mean nothing until the count
        // reaches zero.
        QTRY_COMPARE(strip()->thumbnails_loading(), 0);
        // Stored as 400x200 with a quarter turn, it stands upright as 200x400 and is scaled to fit
        // 130x130: 400 becomes 130 and 200 becomes 65. Ignoring the turn would give 130x65, the
        // same as the next picture.
        QCOMPARE(strip()->thumbnail(0)->pixmap().size(), QSize(65, 130));  // the phone's portrait
        QCOMPARE(strip()->thumbnail(1)->pixmap().size(), QSize(130, 65));
        QCOMPARE(strip()->thumbnail(2)->pixmap().size(), QSize(50, 40));  // never enlarged

        ClickLabel* bad = strip()->thumbnail(3);
        // An unreadable picture keeps its place as a card with its own object name, so the card
        // numbers still match the photos.
        QCOMPARE(bad->objectName(), QStringLiteral("thumbnail_error"));
        QCOMPARE(bad->text(), QStringLiteral("⚠️\n読込\nエラー"));
        QTest::mouseClick(bad, Qt::LeftButton);  // nothing to view
        QVERIFY(fake->messages.empty());
        QVERIFY(!dialog->findChild<PhotoViewer*>());
        QTest::mouseClick(bad, Qt::RightButton);  // but it can be removed; answered "no"
        QCOMPARE(fake->messages.back().text, QStringLiteral("「broken.jpg」を削除しますか？"));
        QCOMPARE(strip()->cards().size(), size_t(4));
        caption(3)->setPlainText(QStringLiteral("読めない写真"));  // its caption is still saved

        // A redraw takes the kept thumbnails at once.
        choose_photos({});
        // Checked straight after the redraw with no waiting, so a thumbnail that had to be loaded
        // again would still be counted.
        QCOMPARE(strip()->thumbnails_loading(), 0);
        QCOMPARE(strip()->thumbnail(0)->pixmap().size(), QSize(65, 130));
        click("save_button");
        // A save copies files without needing to read them as pictures, so the broken one is
        // stored too, in its place and with its caption.
        QCOMPARE(captions(dm->events().get_event_by_id(id).photos()), (QStringList{"", "", "", "読めない写真"}));
    }

    void a_moved_folder_shows_its_files_and_a_missing_photo_can_be_removed() {
        // A document written in another folder: the paths name that folder, and the
        // copies lie in this one. One photo did not come along.
        const QString data = get_data_dir(tmp->path());
        // The folders are built by hand to look like a copied data folder, with one photo
        // deliberately left out.
        QVERIFY(QDir().mkpath(data + QStringLiteral("/photos/E1")));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/event_attachments/E1")));
        QVERIFY(QFile::copy(picture(QStringLiteral("src.png")), data + QStringLiteral("/photos/E1/a1.png")));
        QVERIFY(QFile::copy(file(QStringLiteral("src.pdf")), data + QStringLiteral("/event_attachments/E1/d1.pdf")));
        // In a raw string the doubled backslashes stay doubled, which is the escaped form; the
        // JSON reader turns each pair into a single one.
        const QString old = QStringLiteral(R"(C:\\Users\\pta\\kestrova\\data\\)");  // as JSON writes it
        QFile doc(data + QStringLiteral("/pta_data.json"));
        QVERIFY(doc.open(QIODevice::WriteOnly));
        // The old folder is put in at each %1, so the photos and the file all point to a place
        // that does not exist here. Only the part after it, such as photos, E1 and a1.png, can
        // lead to the copies.
        doc.write(QStringLiteral(R"({"events": [{"id": "E1", "title": "運動会", "date": "2025-05-10",
            "photos": [{"path": "%1photos\\E1\\a1.png", "caption": "", "original_name": "ゴール.png"},
                       {"path": "%1photos\\E1\\gone.jpg", "caption": "", "original_name": "消えた写真.jpg"}],
            "pdfs": [{"path": "%1event_attachments\\E1\\d1.pdf", "caption": "", "original_name": "案内.pdf"}]}]})")
                      .arg(old)
                      .toUtf8());
        // Closing flushes the text to disk before the store below reads it.
        doc.close();
        // The store made in init was loaded before this document existed, so a new one is needed
        // to read it.
        dm = kestrova::testing::make_store(tmp->path());
        // Keeps the attachments as loaded, to show later that displaying them did not rewrite
        // their paths.
        const std::vector<Attachment> before = dm->events().get_event_by_id(QStringLiteral("E1")).photos();
        open_dialog(QStringLiteral("E1"));
        QTRY_COMPARE(strip()->thumbnails_loading(), 0);
        // The picture was found in this folder and is smaller than the 130 pixel box, so it keeps
        // its own size.
        QCOMPARE(strip()->thumbnail(0)->pixmap().size(), QSize(64, 48));
        // Shows the original name and not a1.png, the name of the copy.
        QCOMPARE(strip()->thumbnail(0)->toolTip(), QStringLiteral("ゴール.png"));
        QCOMPARE(strip()->thumbnail(1)->objectName(), QStringLiteral("thumbnail_error"));
        QCOMPARE(file_line(0)->full_text(), QStringLiteral("📄  案内.pdf"));
        QTest::mouseClick(file_line(0), Qt::LeftButton);
        QVERIFY(kestrova::testing::opened_as(fake->opened_paths.back(), data + QStringLiteral("/event_attachments/E1/d1.pdf"),
                                             QStringLiteral("案内.pdf")));

        QTest::mouseClick(strip()->thumbnail(0), Qt::LeftButton);
        auto* viewer = dialog->findChild<PhotoViewer*>();
        QVERIFY(viewer);
        // The missing photo counts in the total, so the viewer's numbers agree with the strip's
        // cards.
        QCOMPARE(viewer->index_text(), QStringLiteral("1 / 2  ゴール.png"));
        // The viewer gets the path that was found here, while the record keeps the old one.
        QCOMPARE(viewer->path_text(), data + QStringLiteral("/photos/E1/a1.png"));
        QVERIFY(!viewer->shown().isNull());
        viewer->close();

        fake->answers = {true};
        // There is no file to delete for this photo, and the removal still has to go through and
        // drop the entry.
        QTest::mouseClick(strip()->thumbnail(1), Qt::RightButton);
        QCOMPARE(fake->messages.back().text, QStringLiteral("「消えた写真.jpg」を削除しますか？"));
        QCOMPARE(strip()->cards().size(), size_t(1));
        // Out of the record; the photo left keeps its path as written.
        QCOMPARE(DataManager(tmp->path()).events().get_event_by_id(QStringLiteral("E1")).photos(),
                 (std::vector<Attachment>{before[0]}));
        // Removing the missing photo must not touch the file of the one that stays.
        QVERIFY(QFile::exists(data + QStringLiteral("/photos/E1/a1.png")));
    }

    void a_thumbnail_click_opens_the_viewer_on_the_strip() {
        const QString id = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10")).id();
        const QString stored = *dm->events().add_photo_to_event(id, picture(QStringLiteral("s.png")));
        open_dialog(id);
        const QString pending = picture(QStringLiteral("n.png"));
        choose_photos({pending});
        // Card 1 is the pending photo. The viewer has to show it from where it lies, before any
        // copy exists.
        QTest::mouseClick(strip()->thumbnail(1), Qt::LeftButton);
        auto* viewer = dialog->findChild<PhotoViewer*>();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        // The same order as the strip, stored photos before pending ones, so the zero-based card
        // number serves as the viewer's index too.
        QCOMPARE(viewer->all_paths(), (QStringList{stored, pending}));
        QCOMPARE(viewer->current_idx(), 1);
        QVERIFY(viewer->windowFlags() & Qt::WindowStaysOnTopHint);
    }

    void print_and_pdf_use_the_stored_record() {
        const QString id = dm->events().add_event(QStringLiteral("保存済みの題"), QStringLiteral("2025-05-10")).id();
        open_dialog(id);
        // Changed only in the field, so the two titles tell which source the printed page was made
        // from.
        title()->setText(QStringLiteral("未保存の題"));

        click("print_button");
        QVERIFY(dialog->isVisible());
        // Printing writes an HTML page into this folder below the desktop, which the click creates
        // if needed.
        const QDir pages(fake->desktop_folder + QStringLiteral("/PTA印刷"));
        const QStringList written = pages.entryList(QDir::Files);
        // Checked before the first entry is read, and it shows that one click makes one page.
        QCOMPARE(written.size(), 1);
        QFile page(pages.filePath(written[0]));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QVERIFY(html.contains(QStringLiteral("保存済みの題")));
        QVERIFY(!html.contains(QStringLiteral("未保存の題")));

        const QString pdf = tmp->filePath(QStringLiteral("report.pdf"));
        // Queued for the save chooser, which the PDF button opens to ask where the report goes.
        fake->save_answers = {pdf};
        click("pdf_button");
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(fake->opened_paths.back(), pdf);  // the shared copy opens at once
        QVERIFY(dialog->isVisible());

        // A print folder that cannot be made: "印刷エラー".
        fake->desktop_folder = file(QStringLiteral("not_a_folder"));
        click("print_button");
        QCOMPARE(fake->messages.back().kind, QStringLiteral("error"));
        QCOMPARE(fake->messages.back().title, QStringLiteral("印刷エラー"));
        // A failed print is reported but leaves the dialog open, with the typed text still in it.
        QVERIFY(dialog->isVisible());
    }

    void whole_in_a_low_window_with_long_names_cut() {
        // Eleven characters repeated six times make 66, far wider than the row can show at this
        // window size.
        const QString long_name = QStringLiteral("とても長い名前の保護者").repeated(6);
        dm->members().add_member(long_name, {{QStringLiteral("花子"), QStringLiteral("3年")}}, POSITIONS.last());
        open_dialog();
        dialog->resize(620, 560);
        // Also fails if the dialog's minimum height is above 560, since the resize would then stop
        // short.
        QTRY_COMPARE(dialog->height(), 560);
        for (const char* name : {"save_button", "cancel_button"}) {
            auto* b = dialog->findChild<QPushButton*>(QLatin1String(name));
            // The button's position is relative to its own parent, so it is mapped to the dialog's
            // coordinates before asking whether it lies wholly inside.
            const QRect r(b->mapTo(dialog, QPoint(0, 0)), b->size());
            QVERIFY(dialog->rect().contains(r));
        }
        QListWidget* list = dialog->assignee_list();
        QCOMPARE(list->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // With no horizontal scroll bar, a long name ends in an ellipsis. The tool tip is then the
        // place where it can be read in full.
        QCOMPARE(list->textElideMode(), Qt::ElideRight);
        QVERIFY(list->item(0)->toolTip().startsWith(long_name));
        auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("event_scroll"));
        // The content may not be wider than the visible area, or the long name would have
        // stretched the form sideways.
        QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
        // Maps the list's right edge into the scrolled content, to catch a list that sticks out
        // even though the content itself fits.
        QVERIFY(list->mapTo(scroll->widget(), QPoint(list->width(), 0)).x() <= scroll->widget()->width());
    }
};

// Supplies main with an application object and runs the private slots as tests. The moc include
// after it is needed because the class is declared in this source file and not in a header.
QTEST_MAIN(TestEventDialog)
#include "tst_event_dialog.moc"
