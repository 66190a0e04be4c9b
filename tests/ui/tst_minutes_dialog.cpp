// The minutes dialog: files copied into the record's folder the moment they are
// chosen, what a save keeps and deletes, what every way of closing without a save
// leaves (nothing of this opening), captions across redraws, the event choice, a
// failed copy, and the window's place on a low screen.
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "frames/minutes/minutes_dialog.h"
#include "frames/widgets/attachment_cards.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/click_label.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/minutes_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

// Works a real MinutesDialog with mouse clicks and key presses over a store in a fresh temporary
// folder. FakeDesktop stands in for the file chooser and the message boxes: a test queues the
// answer before the click that needs it and reads the recorded requests and messages afterwards.
// What happened on disk is judged by comparing data_files() with an earlier listing or a known
// count, and what was stored by reading the record back through dm.
class TestMinutesDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Must outlive scope, which is built from a reference to it.
    std::unique_ptr<FakeDesktop> fake;
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    // Both are QPointers because a dialog destroys itself after a save or a close, and deleting
    // the owner takes the dialog with it. The pointer then turns null, which is how the tests
    // recognise that a dialog is gone.
    QPointer<QWidget> owner;
    QPointer<MinutesDialog> dialog;
    // Counts calls of the function handed to the dialog: one for a completed save, none for a
    // refused save or a close without saving.
    int callbacks = 0;

    // Returns an empty path when the image cannot be written. The format is given explicitly
    // because QImage would otherwise take it from the suffix, and Photo.JPG is meant to hold PNG
    // bytes.
    QString picture(const QString& name, QSize size = QSize(64, 32)) {
        const QString path = QDir(tmp->path()).filePath(name);
        QImage img(size, QImage::Format_RGB32);
        img.fill(QColor("#3080c0"));
        return img.save(path, "PNG") ? path : QString();  // whatever the name says, the bytes are PNG
    }
    // Sources lie directly in the temporary folder, outside the data folder that data_files()
    // walks, so a listing of attachments counts the copies and not the files they came from. An
    // existing file of the same name is overwritten.
    QString file(const QString& name, const QByteArray& bytes = "data") {
        const QString path = QDir(tmp->path()).filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
        return path;
    }
    // Lists folders rather than files so that an empty folder left behind by a new record shows up
    // too; data_files() would miss it.
    QStringList minutes_folders() const {
        return QDir(get_data_dir(tmp->path()) + QStringLiteral("/minutes_attachments"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Every file below the data folder except the document itself.
    QStringList data_files() const {
        QStringList out;
        // Hidden files are included so that a leftover with a leading dot would also spoil a
        // comparison.
        QDirIterator it(get_data_dir(tmp->path()), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // Attachments only: not the document, nor this computer's copy of its last one.
            if (!p.endsWith(QStringLiteral("pta_data.json")) && !p.contains(QStringLiteral("/computers/"))) out << p;
        }
        // The iterator gives no fixed order, so the list is sorted; a list compared with it has to
        // be sorted as well.
        out.sort();
        return out;
    }
    // A stored record with files copied into its folder as the dialog would have.
    QString stored_record(const QStringList& sources, const QStringList& captions, QStringList* paths = nullptr) {
        // The id is made first because the folder for the copies is named by it, and the files
        // must lie there before the record that lists them is added.
        const QString id = new_identifier();
        std::vector<Attachment> atts;
        for (int i = 0; i < sources.size(); ++i) {
            const QString p = *copy_into_folder(sources[i], dm->minutes().minutes_attachments_dir(id));
            // A captions list shorter than the sources is fine: value(i) gives an empty caption
            // past its end. No original file name is stored here, unlike what the dialog does on a
            // save.
            atts.push_back({p, captions.value(i)});
            if (paths) *paths << p;
        }
        dm->minutes().add_minutes(QStringLiteral("定例会"), QStringLiteral("2025-04-01"), QStringLiteral("本文"),
                                  QString(), atts, id);
        return id;
    }

    // An empty id hands the dialog a default Minutes, which makes it a new record; otherwise the
    // stored one is edited. A test may call this again once the earlier dialog has closed, and
    // owner and dialog then point to the new pair.
    void open_dialog(const QString& id = QString()) {
        owner = new QWidget;
        owner->resize(400, 300);
        owner->show();
        dialog = new MinutesDialog(owner, *dm, id.isEmpty() ? Minutes() : dm->minutes().get_minutes_by_id(id),
                                   [this] { ++callbacks; });
        dialog->show();
        // Clicks and geometry checks follow at once, so the window has to be on the screen before
        // this returns.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }
    CardStrip* strip() const { return dialog->attachment_strip(); }
    // Looked up afresh on every call, so an index means the place on the strip at that moment.
    // After card 1 of three is removed, card(1) is the former third one.
    QWidget* card(int i) const { return strip()->cards().at(size_t(i)); }
    QPlainTextEdit* caption(int i) const { return card(i)->findChild<QPlainTextEdit*>(QStringLiteral("caption_box")); }
    // Paths in card order. New files are appended, so right after a choose() of one file the last
    // entry is its copy.
    QStringList shown_paths() const {
        QStringList out;
        for (const AttachmentItem& it : strip()->shown_items()) out << it.path;
        return out;
    }
    // The answer is queued before the click because the dialog asks for files while the click is
    // handled. An empty list plays a cancelled file dialog.
    void choose(const QStringList& paths) {
        fake->open_answers.push_back(paths);
        click("add_file_button");
    }
    // Later cards move up by one after a removal, so a test that removes several starts with the
    // highest index.
    void remove_card(int i) {
        QTest::mouseClick(card(i)->findChild<QPushButton*>(QStringLiteral("remove_button")), Qt::LeftButton);
    }
    // Buttons are found by object name, not by their text, so a changed label does not break the
    // tests.
    void click(const char* name) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
    QLineEdit* title() const { return dialog->findChild<QLineEdit*>(QStringLiteral("title_entry")); }
    QComboBox* event_choice() const { return dialog->findChild<QComboBox*>(QStringLiteral("event_choice")); }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDesktop>();
        // Built after fake, which it refers to, and released before it in cleanup().
        scope = std::make_unique<FakeDesktop::Scope>(*fake);
        dm = kestrova::testing::make_store(tmp->path());
        callbacks = 0;
    }
    // The dialog goes before dm because it was given a reference to the store. Where a test has
    // already closed it the QPointer is null, and deleting null does nothing. The folder is
    // removed last, after the store that works in it.
    void cleanup() {
        delete dialog.data();
        delete owner.data();
        dm.reset();
        scope.reset();
        fake.reset();
        tmp.reset();
    }

    // Takes a new record through one whole opening: window place, copying, cards, opening the
    // files, then the save. The order matters, since the checks before the click on save_button
    // show what exists on disk while the store still has no record.
    void chosen_files_are_copied_at_once_and_saved_with_their_captions() {
        open_dialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("議事録追加"));
        // The screen (see main) is 600 px high, lower than the window wants: its top stays on it.
        const QRect avail = dialog->screen()->availableGeometry();
        // Makes sure the low screen from main() is in force. On a taller screen the window would
        // fit anyway and the next checks would prove nothing.
        QVERIFY(avail.height() < 750);
        QCOMPARE(dialog->y(), avail.y());
        QVERIFY(dialog->height() <= avail.height());
        QCOMPARE(dialog->width(), 660);

        // A new record has its id, a 36-character UUID text, before it is stored, because the
        // copies need a folder at once. It is read now since the dialog is gone after the save.
        const QString id = dialog->minutes_id();
        QCOMPARE(id.size(), 36);
        // The empty strip carries a notice in place of cards.
        QVERIFY(strip()->notice());
        const QString photo = picture(QStringLiteral("Photo.JPG"), QSize(400, 100));
        const QString doc = file(QStringLiteral("資料.pdf"));
        choose({photo, doc});
        QCOMPARE(fake->open_requests.back().title, QStringLiteral("添付ファイルを選択"));
        QVERIFY(fake->open_requests.back().filter.startsWith(
            QStringLiteral("対応ファイル (*.jpg *.jpeg *.png *.gif *.bmp *.webp *.pdf")));
        // A file without a dot can be chosen: the last entry takes every name.
        QCOMPARE(kestrova::testing::filter_entries_taking(fake->open_requests.back().filter, QStringLiteral("README")),
                 QStringList{QStringLiteral("すべてのファイル (*)")});

        // Copied before anything is saved, under new names in the record's folder.
        const QStringList copies = shown_paths();
        QCOMPARE(copies.size(), 2);
        QStringList sorted = copies;
        sorted.sort();
        // Equality, not just inclusion: the two copies are there and no other file has appeared
        // beside them.
        QCOMPARE(data_files(), sorted);
        for (const QString& c : copies) {
            QVERIFY(is_inside_folder(c, dm->minutes().minutes_attachments_dir(id, false)));
            QVERIFY(QFile::exists(c));
        }
        // The suffix is lowered in the copy's name, from .JPG to .jpg.
        QVERIFY(copies[0].endsWith(QStringLiteral(".jpg")));
        // The sources are copied, not moved.
        QVERIFY(QFile::exists(photo) && QFile::exists(doc));
        // Named on their cards as they were chosen, not as copied.
        QCOMPARE(card(1)->toolTip(), QStringLiteral("資料.pdf"));
        QCOMPARE(strip()->face(0)->accessibleName(), QStringLiteral("Photo.JPG"));
        QVERIFY(dm->minutes().get_minutes().empty());

        // The 4:1 picture stays 4:1 inside the 90 x 90 square; the PDF shows its icon.
        QTRY_COMPARE(strip()->thumbnails_loading(), 0);
        QCOMPARE(strip()->face(0)->objectName(), QStringLiteral("picture"));
        // 400 x 100 fitted into 90 x 90 is limited by the width: the height becomes 100 * 90 / 400
        // = 22.5, cut to 22. The label around it keeps the full square.
        QCOMPARE(strip()->face(0)->pixmap().size(), QSize(90, 22));
        QCOMPARE(strip()->face(0)->size(), QSize(90, 90));
        QCOMPARE(strip()->face(1)->text(), QStringLiteral("📄"));
        // A click on the card or its picture opens the copy; a failure to open says nothing.
        QTest::mouseClick(card(1), Qt::LeftButton, {}, QPoint(2, card(1)->height() / 2));
        QTest::mouseClick(strip()->face(0), Qt::LeftButton);
        // The first click lands two pixels from the card's left edge, the second on the picture
        // itself; both must open a file, in that order.
        QCOMPARE(fake->opened_paths.size(), size_t(2));
        QVERIFY(kestrova::testing::opened_as(fake->opened_paths[0], copies[1], QStringLiteral("資料.pdf")));
        QVERIFY(kestrova::testing::opened_as(fake->opened_paths[1], copies[0], QStringLiteral("Photo.JPG")));
        fake->open_path_works = false;
        QTest::mouseClick(strip()->face(0), Qt::LeftButton);
        QVERIFY(fake->messages.empty());

        // Title, content and caption are typed with blanks or line breaks around them, and the
        // saved record is expected without them. The space inside the title has to stay.
        title()->setText(QStringLiteral("  第1回 定例会  "));
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("content_box"))->setPlainText(QStringLiteral("\n 議題 \n\n"));
        caption(0)->setPlainText(QStringLiteral(" 集合写真 "));
        click("save_button");

        // The callback has run by the time the click returns, whereas the dialog may need further
        // turns of the event loop to disappear.
        QCOMPARE(callbacks, 1);
        QTRY_VERIFY(!dialog);
        const Minutes m = dm->minutes().get_minutes_by_id(id);
        QVERIFY(m);
        QCOMPARE(m.title(), QStringLiteral("第1回 定例会"));
        QCOMPARE(m.date(), QStringLiteral("2025-04-15"));
        QCOMPARE(m.year(), std::optional<int>(2025));
        QCOMPARE(m.content(), QStringLiteral("議題"));
        QCOMPARE(m.event_id(), QString());
        // The third member is the name the file had when chosen, the first the path of its copy. A
        // caption left blank is stored as an empty string.
        QCOMPARE(m.attachments(),
                 (std::vector<Attachment>{{copies[0], QStringLiteral("集合写真"), QStringLiteral("Photo.JPG")},
                                          {copies[1], QString(), QStringLiteral("資料.pdf")}}));
        // Closed after the save: nothing of it is taken back.
        QVERIFY(QFile::exists(copies[0]) && QFile::exists(copies[1]));
    }

    void closing_without_saving_leaves_nothing_of_this_opening_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("キャンセル") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("owner closed") << "owner";
    }
    // Each way of closing is tried on a new record and on a stored one. Both must end at the
    // listing taken before the first opening, which contains the stored record's own old.pdf, so
    // deleting too much fails just as deleting too little does.
    void closing_without_saving_leaves_nothing_of_this_opening() {
        QFETCH(QString, how);
        QStringList stored;
        const QString id = stored_record({file(QStringLiteral("old.pdf"))}, {QStringLiteral("旧")}, &stored);
        const QStringList before = data_files();
        // The count shows that the document was not written again, which comparing its contents
        // alone would not reveal.
        const int writes = dm->write_count();
        for (const bool existing : {false, true}) {
            open_dialog(existing ? id : QString());
            choose({picture(QStringLiteral("a.png")), file(QStringLiteral("b.xlsx"))});
            QCOMPARE(data_files().size(), before.size() + 2);
            title()->setText(QStringLiteral("変更"));
            // Assigned rather than appended, so an answer left unused in the first pass cannot
            // reach the second.
            fake->answers = {true};  // 入力内容を破棄しますか？ はい
            if (how == QLatin1String("cancel")) {
                click("cancel_button");
            } else if (how == QLatin1String("close")) {
                dialog->close();
            } else if (how == QLatin1String("escape")) {
                QTest::keyClick(dialog, Qt::Key_Escape);
            } else {
                // No button, key or close() is involved here: the dialog is destroyed together
                // with its owner, and the copies must be deleted on that path as well.
                delete owner.data();
            }
            QTRY_VERIFY(!dialog);
            QCOMPARE(data_files(), before);
            // A new record never stored leaves no empty folder; the stored one keeps its own.
            QCOMPARE(minutes_folders(), QStringList{id});
        }
        QCOMPARE(dm->write_count(), writes);
        QCOMPARE(dm->minutes().get_minutes().size(), size_t(1));
        QCOMPARE(dm->minutes().get_minutes_by_id(id).attachments(),
                 (std::vector<Attachment>{{stored[0], QStringLiteral("旧")}}));
        QCOMPARE(callbacks, 0);
    }

    // キャンセル, the close button and Escape: a question only when something was
    // changed since the dialog opened; いいえ keeps the dialog and its copies, はい
    // closes it, saves nothing and deletes the copies made in this opening.
    void closing_asks_only_when_something_was_changed_data() {
        // An empty change means the dialog is closed as it was opened. The answer is the reply
        // queued for the question, and asked tells whether that question is expected at all.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::newRow("unchanged, キャンセル") << "" << "cancel" << false << false;
        QTest::newRow("unchanged, close button") << "" << "close" << false << false;
        QTest::newRow("content, Escape, いいえ") << "content" << "escape" << false << true;
        QTest::newRow("file added, キャンセル, いいえ") << "add" << "cancel" << false << true;
        QTest::newRow("file added, close button, はい") << "add" << "close" << true << true;
        QTest::newRow("file removed, Escape, はい") << "remove" << "escape" << true << true;
        QTest::newRow("caption, キャンセル, はい") << "caption" << "cancel" << true << true;
        QTest::newRow("event, close button, はい") << "event" << "close" << true << true;
    }
    // Makes one change at most, closes in the given way and then splits: after いいえ the dialog must
    // still be open with its copies, in the other cases it must be gone with store and files as
    // before.
    void closing_asks_only_when_something_was_changed() {
        QFETCH(QString, change);
        QFETCH(QString, how);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        // Gives the event choice an entry besides "(なし)" at index 0, so that index 1 below is a
        // real change.
        dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-10"));
        QStringList stored;
        const QString id = stored_record({file(QStringLiteral("old.pdf"))}, {QStringLiteral("旧")}, &stored);
        const Minutes before = dm->minutes().get_minutes_by_id(id);
        const QStringList files_before = data_files();
        const int writes = dm->write_count();
        open_dialog(id);
        if (change == QLatin1String("content")) {
            dialog->findChild<QPlainTextEdit*>(QStringLiteral("content_box"))->setPlainText(QStringLiteral("追記"));
        } else if (change == QLatin1String("add")) {
            choose({picture(QStringLiteral("a.png"))});
        } else if (change == QLatin1String("remove")) {
            remove_card(0);
        } else if (change == QLatin1String("caption")) {
            caption(0)->setPlainText(QStringLiteral("新しい説明"));
        } else if (change == QLatin1String("event")) {
            event_choice()->setCurrentIndex(1);
        }
        // Taken after the change: for "add" it holds one file more than files_before, for the
        // other changes the same ones. This is the state an いいえ has to preserve.
        const QStringList files_open = data_files();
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
            // A close could still be waiting in the event loop; the short wait lets it happen, so
            // the visibility check means something.
            QTest::qWait(20);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(data_files(), files_open);  // the copies stay while it is open
            QCOMPARE(dm->write_count(), writes);
            return;
        }
        QTRY_VERIFY(!dialog);
        QCOMPARE(callbacks, 0);
        QCOMPARE(dm->write_count(), writes);
        // For "remove" this also shows that taking a card away has not deleted the stored file.
        QCOMPARE(data_files(), files_before);
        QCOMPARE(dm->minutes().get_minutes_by_id(id).attachments(), before.attachments());
        QCOMPARE(dm->minutes().get_minutes_by_id(id).content(), before.content());
    }

    void removed_attachments_data() {
        QTest::addColumn<bool>("save");
        QTest::newRow("then cancel") << false;
        QTest::newRow("then save") << true;
    }
    // Mixes the possible fates in one opening: a stored file kept, a stored file removed, an entry
    // outside the folder removed, a new copy removed and a new copy kept. The same steps then end
    // in a cancel or a save, and what is left must differ accordingly.
    void removed_attachments() {
        QFETCH(bool, save);
        QStringList stored;
        const QString id =
            stored_record({file(QStringLiteral("a.pdf")), file(QStringLiteral("b.docx"))}, {"一", "二"}, &stored);
        // An entry an earlier document left pointing outside the record's folder.
        const QString outside = file(QStringLiteral("mine.pdf"));
        // Written straight to the store because stored_record() can only list copies inside the
        // record's own folder.
        MinutesFields f;
        f.attachments = std::vector<Attachment>{{stored[0], "一"}, {stored[1], "二"}, {outside, "外"}};
        dm->minutes().update_minutes(id, f);

        open_dialog(id);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("議事録編集"));
        QCOMPARE(shown_paths(), (QStringList{stored[0], stored[1], outside}));
        choose({file(QStringLiteral("x.pdf"))});
        const QString dropped_copy = shown_paths().last();
        // Highest index first, so the lower ones stay valid. The cards are a.pdf, b.docx, mine.pdf
        // and x.pdf; taking away 3, 2 and 0 leaves b.docx alone, and y.pdf is then added behind
        // it.
        remove_card(3);  // chosen, then removed in the same opening
        remove_card(2);  // the one outside
        remove_card(0);  // a stored one
        choose({file(QStringLiteral("y.pdf"))});
        const QString kept_copy = shown_paths().last();
        QCOMPARE(shown_paths(), (QStringList{stored[1], kept_copy}));
        // Removing deletes nothing yet.
        QVERIFY(QFile::exists(stored[0]) && QFile::exists(dropped_copy));

        // Queued for the cancel alone, as a save puts no question.
        if (!save) fake->answers = {true};  // 入力内容を破棄しますか？ はい
        click(save ? "save_button" : "cancel_button");
        QTRY_VERIFY(!dialog);
        QVERIFY(!QFile::exists(dropped_copy));  // never left behind, either way
        QVERIFY(QFile::exists(stored[1]));
        QVERIFY(QFile::exists(outside));  // not the program's to delete
        const std::vector<Attachment> now = dm->minutes().get_minutes_by_id(id).attachments();
        if (save) {
            // A stored file is deleted by the save, not by the removal of its card, which is why
            // the cancel below still finds it.
            QVERIFY(!QFile::exists(stored[0]));
            QVERIFY(QFile::exists(kept_copy));
            QCOMPARE(now, (std::vector<Attachment>{{stored[1], "二"}, {kept_copy, "", "y.pdf"}}));
        } else {
            QVERIFY(QFile::exists(stored[0]));
            QVERIFY(!QFile::exists(kept_copy));
            // After a cancel the record lists its three original entries again, the one outside
            // its folder included.
            QCOMPARE(now, f.attachments.value());
        }
        QCOMPARE(callbacks, save ? 1 : 0);
    }

    // Adding and removing files redraws the strip, and text typed but not yet saved must follow
    // its own file to the new place. Captions are checked after an addition, a removal and a
    // cancelled choice, then in the saved record.
    void typed_captions_survive_redraws() {
        const QString id =
            stored_record({file(QStringLiteral("a.pdf")), file(QStringLiteral("b.pdf"))}, {"旧1", "旧2"});
        open_dialog(id);
        caption(0)->setPlainText(QStringLiteral("打ち直し"));
        choose({file(QStringLiteral("n.xlsx"))});
        QCOMPARE(caption(0)->toPlainText(), QStringLiteral("打ち直し"));
        QCOMPARE(caption(1)->toPlainText(), QStringLiteral("旧2"));
        QCOMPARE(caption(2)->toPlainText(), QString());
        // The blank at the end is there to be trimmed when the next redraw carries the text over.
        caption(2)->setPlainText(QStringLiteral("新しい表 "));
        remove_card(1);
        QCOMPARE(caption(0)->toPlainText(), QStringLiteral("打ち直し"));
        QCOMPARE(caption(1)->toPlainText(), QStringLiteral("新しい表"));  // carried over trimmed
        choose({});                                                       // a cancelled choice redraws too
        QCOMPARE(caption(1)->toPlainText(), QStringLiteral("新しい表"));
        // No redraw follows this edit, so the trimming seen in the saved caption is done by the
        // save itself.
        caption(1)->setPlainText(QStringLiteral(" 新しい表\n"));
        click("save_button");
        QStringList saved;
        // Read without waiting for the dialog to go, since the record is stored before the click
        // returns.
        for (const Attachment& a : dm->minutes().get_minutes_by_id(id).attachments()) saved << a.caption;
        QCOMPARE(saved, (QStringList{"打ち直し", "新しい表"}));
    }

    // Two events share date and title, so their labels are equal and cannot tell them apart. The
    // link has to go from index to event id on a save and from event id back to index on the next
    // opening.
    void the_event_choice_links_by_place() {
        const QString gone = dm->events().add_event(QStringLiteral("中止"), QStringLiteral("2025-06-01")).id();
        const QString first = dm->events().add_event(QStringLiteral("総会"), QStringLiteral("2025-05-10")).id();
        const QString second = dm->events().add_event(QStringLiteral("総会"), QStringLiteral("2025-05-10")).id();
        // Deleted before the record is made, which leaves the record with the id of an event that
        // does not exist.
        dm->events().delete_event(gone);
        const QString id =
            dm->minutes().add_minutes(QStringLiteral("議事録"), QStringLiteral("2025-05-10"), QString(), gone).id();

        open_dialog(id);
        // "(なし)" and the two remaining events.
        QCOMPARE(event_choice()->count(), 3);
        QCOMPARE(event_choice()->itemText(1), QStringLiteral("2025-05-10 総会"));
        QCOMPARE(event_choice()->itemText(2), event_choice()->itemText(1));
        // The event is gone: "(なし)", saved as no event.
        QCOMPARE(event_choice()->currentText(), QStringLiteral("(なし)"));
        click("save_button");
        // The save clears the dangling id although nothing was edited in the dialog.
        QCOMPARE(dm->minutes().get_minutes_by_id(id).event_id(), QString());

        // Of two identical labels, the one chosen is the one linked.
        open_dialog(id);
        event_choice()->setCurrentIndex(2);
        click("save_button");
        QCOMPARE(dm->minutes().get_minutes_by_id(id).event_id(), second);
        open_dialog(id);
        // A search by label would stop at index 1, the first of the equal texts.
        QCOMPARE(event_choice()->currentIndex(), 2);
        event_choice()->setCurrentIndex(1);
        click("save_button");
        QCOMPARE(dm->minutes().get_minutes_by_id(id).event_id(), first);
    }

    // The missing file stands between two good ones, so b.pdf arriving shows that the copying goes
    // on after the failure.
    void a_failed_copy_is_told_and_the_other_files_go_in() {
        open_dialog();
        const QString missing = QDir(tmp->path()).filePath(QStringLiteral("消えた.pdf"));
        choose({file(QStringLiteral("a.pdf")), missing, file(QStringLiteral("b.pdf"))});
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("error"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("エラー"));
        QVERIFY(fake->messages[0].text.startsWith(QStringLiteral("ファイルの追加に失敗しました:\n")));
        QVERIFY(fake->messages[0].text.contains(missing));
        QCOMPARE(strip()->cards().size(), size_t(2));
        // Two files on disk for two cards: the failed copy leaves nothing half made.
        QCOMPARE(data_files().size(), 2);
    }

    void a_record_whose_id_is_no_plain_name_copies_nothing() {
        // A hand-edited id that would climb out of the data folder.
        QVERIFY(kestrova::testing::write_document(
            tmp->path(), R"({"minutes": [{"id": "../../escape", "title": "手書き", "date": "2025-04-01",
                              "year": 2025, "attachments": []}]})"));
        // Built anew so that the store reads the document just written. No dialog is open yet that
        // would refer to the one replaced.
        dm = kestrova::testing::make_store(tmp->path());
        open_dialog(QStringLiteral("../../escape"));
        choose({file(QStringLiteral("a.pdf"))});
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].title, QStringLiteral("エラー"));
        QVERIFY(strip()->cards().empty());
        // A folder made from this id would end up above the attachments folder, so the temporary
        // folder and the one above it are both searched for it.
        QVERIFY(!QFileInfo::exists(QDir(tmp->path()).filePath(QStringLiteral("escape"))));
        QVERIFY(!QFileInfo::exists(QDir(tmp->path()).filePath(QStringLiteral("../escape"))));
        QVERIFY(data_files().isEmpty());
    }

    // A date that names no day is refused and the copies stay; corrected, the
    // record is filed under the school year of its date (20 March 2026: 2025年度).
    void a_date_that_does_not_exist_is_refused_then_filed_by_school_year() {
        open_dialog();
        choose({file(QStringLiteral("a.pdf"))});
        title()->setText(QStringLiteral("卒業式反省会"));
        auto* field = dialog->findChild<DateEntry*>(QStringLiteral("date_entry"));
        // February 2026 has 28 days, so the text has the right form but names no day.
        field->entry()->setText(QStringLiteral("2026-02-30"));
        click("save_button");
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].title, QStringLiteral("入力エラー"));
        QCOMPARE(fake->messages[0].text, date_error_text(QStringLiteral("2026-02-30")));
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(field->invalid());
        // The wrong text stays in the field for the user to correct, and the field is marked
        // invalid.
        QCOMPARE(field->entry()->text(), QStringLiteral("2026-02-30"));
        QCOMPARE(data_files().size(), 1);
        QVERIFY(dm->minutes().get_minutes().empty());

        // Full-width digits and hyphens are accepted and stored as plain 2026-03-20.
        field->entry()->setText(QStringLiteral("２０２６－０３－２０"));
        click("save_button");
        // One call in all, so the refused attempt made none.
        QCOMPARE(callbacks, 1);
        const std::vector<Minutes> all = dm->minutes().get_minutes();
        QCOMPARE(all.size(), size_t(1));
        QCOMPARE(all[0].date(), QStringLiteral("2026-03-20"));
        QCOMPARE(all[0].year(), std::optional<int>(2025));
    }

    void a_blank_title_is_refused_and_the_copies_stay() {
        open_dialog();
        choose({file(QStringLiteral("a.pdf"))});
        // Ordinary spaces around an ideographic one: the title counts as blank although it is not
        // empty.
        title()->setText(QStringLiteral(" \u3000 "));
        click("save_button");
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].kind, QStringLiteral("warning"));
        QCOMPARE(fake->messages[0].title, QStringLiteral("入力エラー"));
        QCOMPARE(fake->messages[0].text, QStringLiteral("タイトルを入力してください"));
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(strip()->cards().size(), size_t(1));
        QCOMPARE(data_files().size(), 1);
        QVERIFY(dm->minutes().get_minutes().empty());
        QCOMPARE(callbacks, 0);
    }
};

// The platform setting is read when QApplication is created, so the screen description must be
// written and the variable set before that. dir is declared first and therefore removed last,
// after the application.
int main(int argc, char** argv) {
    // A screen lower than the dialog, 1024 x 600, as a small laptop's.
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    // A configuration that cannot be written ends the run with code 2, rather than testing on a
    // screen of another size.
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(R"({"screens": [{"name": "low", "x": 0, "y": 0, "width": 1024, "height": 600,
                         "logicalDpi": 96, "logicalBpi": 96, "dpr": 1}]})") <= 0)
        return 2;
    // Closing flushes the text to disk before the platform plugin reads it.
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    QApplication app(argc, argv);
    TestMinutesDialog test;
    // Tells Qt Test where this source lies, as QTEST_MAIN would, since main() is written by hand
    // here.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_minutes_dialog.moc"
