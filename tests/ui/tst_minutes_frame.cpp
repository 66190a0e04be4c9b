// The minutes screen: the year filter, the preview with the files that exist and
// how they open, editing from a double click or the row menu, deleting, printing,
// the PDF to share, and the refresh after a save.
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "frames/minutes/minutes_dialog.h"
#include "frames/minutes/minutes_frame.h"
#include "frames/widgets/attachment_cards.h"
#include "frames/widgets/click_label.h"
#include "frames/widgets/elided_text.h"
#include "store/data_manager.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::ScreenEnv;

namespace {

// The dialog is looked for among the application's top-level windows. One that is hidden but not
// yet destroyed is passed over, so null means that none is open for the user.
MinutesDialog* shown_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<MinutesDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

}  // namespace

// Runs the whole application window on its minutes screen through ScreenEnv, which brings the
// temporary folder, the store and the faked desktop. A test first puts its records, settings and
// date in place, then calls open(), and from there acts through clicks, menu actions and the year
// filter. Results are read from the widgets, from env->fake and from the store.
class TestMinutesFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<ScreenEnv> env;
    // Borrowed from the application window: set by open(), and cleared in cleanup() once env has
    // destroyed the widget.
    MinutesFrame* frame = nullptr;

    // The prefix keeps the sources apart from other files a test puts in the same folder, such as
    // the PDF it exports.
    QString scratch(const QString& name) const { return env->tmp.filePath(QStringLiteral("src_") + name); }
    // Gives an empty path unless the four bytes of "data" were written.
    QString file(const QString& name) const {
        QFile f(scratch(name));
        return f.open(QIODevice::WriteOnly) && f.write("data") == 4 ? f.fileName() : QString();
    }
    // Here the suffix decides the format, so a .png name gets PNG bytes and a .jpg name JPEG
    // bytes. The 100 x 40 shape lets the tests notice a distorted thumbnail.
    QString picture(const QString& name) const {
        QImage img(100, 40, QImage::Format_RGB32);
        img.fill(QColor("#c03080"));
        return img.save(scratch(name)) ? scratch(name) : QString();
    }
    // A record whose files lie in its own folder, as the dialog copies them.
    QString with_files(const char* title, const char* date, const QStringList& sources, QStringList* copies = nullptr) {
        // Made before the record because the folder its files are copied into is named by it.
        const QString id = new_identifier();
        std::vector<Attachment> atts;
        for (const QString& s : sources) {
            // Neither a caption nor an original name is given, so the preview has to name such a
            // file after its copy.
            atts.push_back({*copy_into_folder(s, env->dm->minutes().minutes_attachments_dir(id)), QString()});
            if (copies) *copies << atts.back().path;
        }
        env->dm->minutes().add_minutes(QString::fromUtf8(title), QString::fromUtf8(date), QStringLiteral("本文"),
                                       QString(), atts, id);
        return id;
    }
    // Called after the records are added, so the first drawing of the list already includes them.
    void open() {
        frame = qobject_cast<MinutesFrame*>(env->open());
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(env->app.get()));
    }
    QTreeWidget* list() const { return frame->minutes_list(); }
    // Column 1 holds the title and column 0 the date. The order is that of the rows on the screen.
    QStringList titles() const {
        QStringList out;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) out << list()->topLevelItem(i)->text(1);
        return out;
    }
    // Uses a real click on the row instead of setting the selection, so the preview is filled the
    // way it is for a user. With equal titles the first match is taken.
    void select(const QString& title) {
        const auto found = list()->findItems(title, Qt::MatchExactly, 1);
        QVERIFY(!found.isEmpty());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(found[0]).center());
    }
    QString preview_title() const { return env->w<ElidedLabel>("preview_title")->text(); }
    QString line() const { return env->w<QLabel>("attachment_line")->text(); }
    void click(const char* name) { QTest::mouseClick(env->w<QPushButton>(name), Qt::LeftButton); }

private slots:
    void init() { env = std::make_unique<ScreenEnv>(QStringLiteral("minutes")); }
    // Dialogs still open are deleted first, as they work on the store that env owns.
    void cleanup() {
        while (MinutesDialog* d = shown_dialog()) delete d;
        env.reset();
        frame = nullptr;
    }

    // A new school year with nothing in it yet says where last year's records are.
    void an_empty_year_points_to_the_year_menu_data() {
        // An empty choice leaves the filter where the screen starts, on the 2025 school year. The
        // hint is expected when that year has no record but the one before it does, and not when
        // すべて is chosen.
        QTest::addColumn<QStringList>("dates");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("hint");
        QTest::newRow("only last year's") << QStringList{QStringLiteral("2024-06-01")} << QString() << true;
        QTest::newRow("this year's") << QStringList{QStringLiteral("2024-06-01"), QStringLiteral("2025-04-10")} << QString() << false;
        QTest::newRow("none at all") << QStringList{} << QString() << false;
        QTest::newRow("すべて") << QStringList{QStringLiteral("2024-06-01")} << QStringLiteral("すべて") << false;
    }
    void an_empty_year_points_to_the_year_menu() {
        QFETCH(QStringList, dates);
        QFETCH(QString, choice);
        QFETCH(bool, hint);
        for (const QString& d : dates) env->dm->minutes().add_minutes(QStringLiteral("定例会"), d);
        open();
        if (!choice.isEmpty()) frame->year_filter()->setCurrentText(choice);
        auto* line = frame->findChild<QLabel*>(QStringLiteral("empty_year_hint"));
        QCOMPARE(line->isVisible(), hint);
        // The text is checked in every row, also where the label is hidden; it is the visibility
        // that changes.
        QCOMPARE(line->text(), QStringLiteral("前年度の記録は「年度」で選べます"));
    }

    // Today is 2025-04-15: 2025年度. A record is filed under the school year of its
    // date when it is made, and keeps that year when its date moves.
    void the_year_filter_lists_by_stored_year_and_keeps_its_choice() {
        env->dm->minutes().add_minutes(QStringLiteral("前年"), QStringLiteral("2024-06-01"));
        env->dm->minutes().add_minutes(QStringLiteral("今年"), QStringLiteral("2025-04-20"));
        env->dm->minutes().add_minutes(QStringLiteral("三月"), QStringLiteral("2026-03-01"));
        // Filed under 2025 by its first date. The update below moves the date to 2026-05-01, which
        // would belong to 2026 if the year were worked out again.
        const QString moved = env->dm->minutes().add_minutes(QStringLiteral("移動"), QStringLiteral("2025-05-10")).id();
        MinutesFields f;
        f.date = QStringLiteral("2026-05-01");
        env->dm->minutes().update_minutes(moved, f);
        open();
        QComboBox* years = frame->year_filter();
        QStringList choices;
        for (int i = 0; i < years->count(); ++i) choices << years->itemText(i);
        // Years without any record are offered too: the range runs from three years before the
        // current school year, 2025, to one after it.
        QCOMPARE(choices, (QStringList{"すべて", "2022", "2023", "2024", "2025", "2026"}));
        QCOMPARE(years->currentText(), QStringLiteral("2025"));
        // Latest date first: 2026-05-01, 2026-03-01, 2025-04-20. The March record counts as 2025
        // because the school year starts in April.
        QCOMPARE(titles(), (QStringList{"移動", "三月", "今年"}));
        QCOMPARE(list()->topLevelItem(0)->text(0), QStringLiteral("2026-05-01"));
        years->setCurrentText(QStringLiteral("2026"));
        // Empty although two dates lie in 2026, since the filter goes by the stored year.
        QVERIFY(titles().isEmpty());
        years->setCurrentText(QStringLiteral("すべて"));
        QCOMPARE(titles(), (QStringList{"移動", "三月", "今年", "前年"}));
        // Another visit keeps the choice.
        env->app->_show_frame(QStringLiteral("home"));
        // Leaving and returning shows the same frame again, so the combo box held in years is
        // still the one on the screen.
        env->app->_show_frame(QStringLiteral("minutes"));
        QCOMPARE(years->currentText(), QStringLiteral("すべて"));
        QCOMPARE(titles().size(), 4);
    }

    // The filter starts on today's school year, where minutes made today are filed.
    void the_filter_starts_on_the_school_year_of_today_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("first_month");
        QTest::addColumn<QString>("expected");
        // March comes before the start month 4, so the year is 2026 - 1 = 2025; from 1 April on it
        // is 2026. The last two rows show the same step at a start in September.
        QTest::newRow("20 March") << QDate(2026, 3, 20) << 4 << "2025";
        QTest::newRow("1 April") << QDate(2026, 4, 1) << 4 << "2026";
        QTest::newRow("August, September start") << QDate(2026, 8, 31) << 9 << "2025";
        QTest::newRow("September, September start") << QDate(2026, 9, 1) << 9 << "2026";
    }
    void the_filter_starts_on_the_school_year_of_today() {
        QFETCH(QDate, today);
        QFETCH(int, first_month);
        QFETCH(QString, expected);
        // Set before the records are made and before the screen opens, since both the filing and
        // the first choice of the filter depend on it.
        env->fake.fixed_today = today;
        // With April nothing is written, so those rows run on the setting a new store starts with.
        if (first_month != 4) {
            SettingsFields f;
            f.school_year_start_month = first_month;
            env->dm->settings().update_settings(f);
        }
        env->dm->minutes().add_minutes(QStringLiteral("今日の会議"), today.toString(Qt::ISODate));
        // Without a date the record is filed under the school year of today, which is why it
        // appears beside the dated one, after it.
        env->dm->minutes().add_minutes(QStringLiteral("日付なし"), QString());
        open();
        QCOMPARE(frame->year_filter()->currentText(), expected);
        QCOMPARE(titles(), (QStringList{"今日の会議", "日付なし"}));
    }

    // Follows the preview from nothing selected, through a record with pictures and documents, to
    // one without attachments. On the way it makes the ways of opening a file fail one after the
    // other.
    void the_preview_shows_the_files_that_exist() {
        QStringList copies;
        with_files("総会", "2025-04-12",
                   {picture(QStringLiteral("p.png")), file(QStringLiteral("a.pdf")), file(QStringLiteral("b.xlsx")),
                    picture(QStringLiteral("gone.jpg"))},
                   &copies);
        // The record still lists four attachments, but the count line and the strip are expected
        // to show the three whose files exist.
        QVERIFY(QFile::remove(copies[3]));
        env->dm->minutes().add_minutes(QStringLiteral("添付なし"), QStringLiteral("2025-04-01"),
                                       QStringLiteral("なし"));
        open();
        QCOMPARE(preview_title(), QStringLiteral("議事録を選択してください"));
        QCOMPARE(line(), QString());

        select(QStringLiteral("総会"));
        QCOMPARE(preview_title(), QStringLiteral("総会"));
        QCOMPARE(env->w<QLabel>("preview_date")->text(), QStringLiteral("2025-04-12"));
        auto* content = env->w<QPlainTextEdit>("preview_content");
        QCOMPARE(content->toPlainText(), QStringLiteral("本文"));
        QVERIFY(content->isReadOnly());
        QCOMPARE(line(), QStringLiteral("📎 添付ファイル 3件（クリックで開く）"));
        CardStrip* strip = frame->preview_strip();
        QCOMPARE(strip->cards().size(), size_t(3));
        for (QWidget* c : strip->cards()) QCOMPARE(c->size(), QSize(80, 80));
        // The picture is loaded in the background. Fitted into 62 x 62 it becomes 62 wide and 40 *
        // 62 / 100 = 24.8, cut to 24, high.
        QTRY_COMPARE(strip->thumbnails_loading(), 0);
        // 100 x 40 fitted into the 62-px square: its shape kept, centred on the card.
        QCOMPARE(strip->face(0)->pixmap().size(), QSize(100, 40).scaled(62, 62, Qt::KeepAspectRatio));
        QCOMPARE(strip->face(0)->size(), QSize(62, 62));
        QCOMPARE(strip->face(0)->alignment(), Qt::AlignCenter);
        // Files that are not pictures get an icon chosen by kind, one for the PDF and another for
        // the spreadsheet.
        QCOMPARE(strip->face(1)->text(), QStringLiteral("📄"));
        QCOMPARE(strip->face(2)->text(), QStringLiteral("📊"));
        auto* name = strip->cards()[1]->findChild<ClickLabel*>(QStringLiteral("file_name"));
        // No original name was stored, so the label falls back to the name of the copy, shortened
        // to fit.
        QCOMPARE(name->text(), shortened_name(QFileInfo(copies[1]).fileName()));

        // Opened with the default application, else with "open", else the path is shown.
        QTest::mouseClick(name, Qt::LeftButton);
        QCOMPARE(env->fake.opened_paths, std::vector<QString>{copies[1]});
        env->fake.open_path_works = false;
        // The point is near the lower left corner of the 80 x 80 card, away from the picture, so
        // the card itself has to react.
        QTest::mouseClick(strip->cards()[2], Qt::LeftButton, {}, QPoint(4, 76));
        QCOMPARE(env->fake.started.back(), (QStringList{"open", copies[2]}));
        QVERIFY(env->fake.messages.empty());
        // With both ways of opening failing, the last resort is a box with the path, so the user
        // can find the file by hand.
        env->fake.start_program_works = false;
        QTest::mouseClick(strip->face(0), Qt::LeftButton);
        QCOMPARE(env->fake.messages.size(), size_t(1));
        QCOMPARE(env->fake.messages[0].title, QStringLiteral("ファイルパス"));
        QCOMPARE(env->fake.messages[0].text, QDir::toNativeSeparators(copies[0]));

        select(QStringLiteral("添付なし"));
        QCOMPARE(line(), QString());
        QVERIFY(strip->cards().empty());
        // The preview strip stays blank without attachments, whereas the dialog's strip shows a
        // notice.
        QVERIFY(!strip->notice());
    }

    void actions_without_a_selection_data() {
        // Except for edit and delete, the action is the object name of the button to click. An
        // empty text means that the action must stay silent.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("text");
        QTest::newRow("edit") << "edit"
                              << "編集する議事録を選択してください";
        QTest::newRow("print") << "print_button"
                               << "印刷する議事録を選択してください";
        QTest::newRow("pdf") << "pdf_button"
                             << "PDFにする議事録を選択してください";
        QTest::newRow("delete") << "delete"
                                << "";
    }
    // Whatever the action, nothing may follow beyond the message: no dialog, no request for a file
    // name, no write, and the record still there.
    void actions_without_a_selection() {
        QFETCH(QString, action);
        QFETCH(QString, text);
        env->dm->minutes().add_minutes(QStringLiteral("総会"), QStringLiteral("2025-04-12"));
        open();
        const int writes = env->writes;
        if (action == QLatin1String("edit")) {
            // The actions are triggered directly because the menu does not open without a row
            // under the pointer. Index 0 is edit and index 1 delete.
            frame->row_menu()->actions()[0]->trigger();
        } else if (action == QLatin1String("delete")) {
            frame->row_menu()->actions()[1]->trigger();
        } else {
            click(action.toLatin1().constData());
        }
        if (text.isEmpty()) {
            QVERIFY(env->fake.messages.empty());
        } else {
            QCOMPARE(env->fake.messages.size(), size_t(1));
            QCOMPARE(env->fake.messages[0].kind, QStringLiteral("info"));
            QCOMPARE(env->fake.messages[0].title, QStringLiteral("確認"));
            QCOMPARE(env->fake.messages[0].text, text);
        }
        QVERIFY(!shown_dialog());
        QVERIFY(env->fake.save_requests.empty());
        QCOMPARE(env->writes, writes);
        QCOMPARE(env->dm->minutes().get_minutes().size(), size_t(1));
    }

    // Goes through the rows' own ways in: a double click to edit, the context menu on and off a
    // row, and deleting with first a refusal and then a consent.
    void double_click_and_row_menu_edit_and_delete() {
        QStringList copies;
        const QString id = with_files("総会", "2025-04-12", {file(QStringLiteral("a.pdf"))}, &copies);
        env->dm->minutes().add_minutes(QStringLiteral("部会"), QStringLiteral("2025-04-01"));
        open();
        // 総会 has the later date, so it is in row 0 and 部会 in row 1.
        const QRect row0 = list()->visualItemRect(list()->topLevelItem(0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row0.center());
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, row0.center());
        MinutesDialog* d = shown_dialog();
        QVERIFY(d);
        QCOMPARE(d->minutes_id(), id);
        QCOMPARE(d->windowTitle(), QStringLiteral("議事録編集"));
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("title_entry"))->text(), QStringLiteral("総会"));
        // Cancelling redraws nothing: the preview still shows the record.
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancel_button")), Qt::LeftButton);
        QTRY_VERIFY(!shown_dialog());
        // An unchanged dialog closes without a question, and the selection in the list survives
        // it.
        QCOMPARE(frame->selected_id(), id);

        // A right click below the rows opens no menu; on a row it selects it first.
        const QPoint below(10, list()->viewport()->height() - 5);
        QContextMenuEvent none(QContextMenuEvent::Mouse, below, list()->viewport()->mapToGlobal(below));
        QApplication::sendEvent(list()->viewport(), &none);
        QVERIFY(!frame->row_menu()->isVisible());
        const QPoint row1 = list()->visualItemRect(list()->topLevelItem(1)).center();
        QContextMenuEvent on_row(QContextMenuEvent::Mouse, row1, list()->viewport()->mapToGlobal(row1));
        QApplication::sendEvent(list()->viewport(), &on_row);
        QTRY_VERIFY(frame->row_menu()->isVisible());
        // The right click has moved the selection to 部会, so the menu acts on the row under the
        // pointer and not on the one selected before.
        QCOMPARE(preview_title(), QStringLiteral("部会"));
        frame->row_menu()->hide();

        select(QStringLiteral("総会"));
        QStringList labels;
        for (QAction* a : frame->row_menu()->actions()) labels << a->text();
        QCOMPARE(labels, (QStringList{"✏️ 編集", "🗑️ 削除"}));
        // The path is taken while the record exists, to look for the folder after the deletion.
        const QString folder = env->dm->minutes().minutes_attachments_dir(id, false);
        // Used up in order: いいえ for the first attempt, which must leave record and file alone, はい
        // for the second.
        env->fake.answers = {false, true};
        frame->row_menu()->actions()[1]->trigger();
        QCOMPARE(env->fake.messages.size(), size_t(1));
        QCOMPARE(env->fake.messages[0].kind, QStringLiteral("question"));
        QCOMPARE(env->fake.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(env->fake.messages[0].text,
                 QStringLiteral("「総会」を削除しますか？\n添付ファイルも一緒に削除されます。"));
        QVERIFY(env->dm->minutes().get_minutes_by_id(id));
        QVERIFY(QFile::exists(copies[0]));
        frame->row_menu()->actions()[1]->trigger();
        QCOMPARE(env->fake.messages.size(), size_t(2));
        QVERIFY(!env->dm->minutes().get_minutes_by_id(id));
        // The folder goes with the record, not just the files in it.
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(titles(), QStringList{"部会"});
        QCOMPARE(preview_title(), QStringLiteral("議事録を選択してください"));
        QVERIFY(frame->selected_id().isEmpty());
    }

    // Unlike a cancel, a save rebuilds the list, so the selection is dropped and the preview
    // returns to its prompt.
    void a_save_in_the_dialog_redraws_the_list_and_clears_the_preview() {
        env->dm->minutes().add_minutes(QStringLiteral("総会"), QStringLiteral("2025-04-12"));
        open();
        select(QStringLiteral("総会"));
        frame->row_menu()->actions()[0]->trigger();
        MinutesDialog* d = shown_dialog();
        QVERIFY(d);
        d->findChild<QLineEdit*>(QStringLiteral("title_entry"))->setText(QStringLiteral("臨時総会"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("save_button")), Qt::LeftButton);
        QTRY_VERIFY(!shown_dialog());
        QCOMPARE(titles(), QStringList{"臨時総会"});
        QVERIFY(list()->selectedItems().isEmpty());
        QCOMPARE(preview_title(), QStringLiteral("議事録を選択してください"));

        // Opens a dialog for a new record although nothing is selected. It is left open and
        // removed by cleanup().
        click("add_button");
        d = shown_dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("議事録追加"));
    }

    void a_moved_folder_previews_prints_and_names_its_files() {
        // Written in another folder; the copies lie in this one.
        const QString id = new_identifier();
        // The files are put here by hand under short names, so the stored paths can name another
        // folder while the file names still match.
        const QString folder = env->dm->minutes().minutes_attachments_dir(id);
        QVERIFY(QFile::copy(picture(QStringLiteral("p.png")), folder + QStringLiteral("/f1.png")));
        QVERIFY(QFile::copy(file(QStringLiteral("a.pdf")), folder + QStringLiteral("/f2.pdf")));
        // A place that does not exist on this computer but ends in the same record id. The files
        // have to be found by their names in the record's present folder.
        const QString old = QStringLiteral("/media/usb/kestrova/data/minutes_attachments/") + id;
        env->dm->minutes().add_minutes(
            QStringLiteral("総会"), QStringLiteral("2025-04-12"), QStringLiteral("本文"), QString(),
            {{old + QStringLiteral("/f1.png"), QStringLiteral("集合"), QStringLiteral("集合写真.png")},
             {old + QStringLiteral("/f2.pdf"), QString(), QStringLiteral("総会資料.pdf")}},
            id);
        env->fake.desktop_folder = env->tmp.filePath(QStringLiteral("Desktop"));
        open();
        select(QStringLiteral("総会"));
        QCOMPARE(line(), QStringLiteral("📎 添付ファイル 2件（クリックで開く）"));
        CardStrip* strip = frame->preview_strip();
        QTRY_COMPARE(strip->thumbnails_loading(), 0);
        QCOMPARE(strip->face(0)->pixmap().size(), QSize(100, 40).scaled(62, 62, Qt::KeepAspectRatio));
        QCOMPARE(strip->cards()[0]->toolTip(), QStringLiteral("集合写真.png"));
        auto* name = strip->cards()[1]->findChild<ClickLabel*>(QStringLiteral("file_name"));
        // The name stored with the attachment is shown, not f2.pdf, the name of the copy.
        QCOMPARE(name->text(), QStringLiteral("総会資料.pdf"));
        QTest::mouseClick(name, Qt::LeftButton);
        QVERIFY(kestrova::testing::opened_as(env->fake.opened_paths.back(), folder + QStringLiteral("/f2.pdf"),
                                             QStringLiteral("総会資料.pdf")));

        click("print_button");
        const QDir pages(env->fake.desktop_folder + QStringLiteral("/PTA印刷"));
        // value(0) gives an empty string when no page was written; opening it then fails and the
        // next check reports it.
        QFile page(pages.filePath(pages.entryList(QDir::Files).value(0)));
        QVERIFY(page.open(QIODevice::ReadOnly));
        // The picture is opaque: embedded as JPEG.
        QVERIFY(QString::fromUtf8(page.readAll()).contains(QStringLiteral("<img src=\"data:image/jpeg;base64,")));
    }

    // Covers success and failure of both outputs in turn. Each later check reads the last message,
    // since earlier ones stay in the list.
    void print_and_the_pdf_to_share() {
        env->fake.desktop_folder = env->tmp.filePath(QStringLiteral("Desktop"));
        env->dm->minutes().add_minutes(QStringLiteral("総会"), QStringLiteral("2025-04-12"), QStringLiteral("議題"));
        open();
        select(QStringLiteral("総会"));
        click("print_button");
        // A print that works shows no box, while the PDF export below reports 完了.
        QVERIFY(env->fake.messages.empty());
        const QDir pages(env->fake.desktop_folder + QStringLiteral("/PTA印刷"));
        QCOMPARE(pages.entryList(QDir::Files).size(), 1);

        const QString pdf = env->tmp.filePath(QStringLiteral("総会.pdf"));
        // Two answers for two clicks: the first path can be written, the second lies in a folder
        // that does not exist.
        env->fake.save_answers = {pdf, env->tmp.filePath(QStringLiteral("no/such/folder/x.pdf"))};
        click("pdf_button");
        QVERIFY(QFile::exists(pdf));
        QCOMPARE(env->fake.opened_paths.back(), pdf);  // shared: opened at once
        QCOMPARE(env->fake.messages.back().title, QStringLiteral("完了"));
        click("pdf_button");
        QCOMPARE(env->fake.messages.back().kind, QStringLiteral("error"));
        QCOMPARE(env->fake.messages.back().title, QStringLiteral("エラー"));
        QVERIFY(env->fake.messages.back().text.startsWith(QStringLiteral("PDF出力エラー:\n")));

        // A print folder that cannot be made is told in a "印刷エラー" box.
        QDir(env->fake.desktop_folder).removeRecursively();
        QDir().mkpath(env->fake.desktop_folder);
        QFile blocker(env->fake.desktop_folder + QStringLiteral("/PTA印刷"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        click("print_button");
        QCOMPARE(env->fake.messages.back().title, QStringLiteral("印刷エラー"));
        QVERIFY(env->fake.messages.back().text.contains(QStringLiteral("印刷用フォルダ")));
    }
};

// Supplies main() with the application object the widgets need. The screen's size does not matter
// to these tests, so nothing is set up before it.
QTEST_MAIN(TestMinutesFrame)
#include "tst_minutes_frame.moc"
