// The event screen: the month grid as drawn, clicks and double clicks on days and
// chips, the detail panel, navigation, deleting, the list view and the smallest window.
#include <QAccessible>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app.h"
#include "frames/events/event_dialog.h"
#include "frames/events/event_frame.h"
#include "frames/events/month_view.h"
#include "frames/events/year_list.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/click_label.h"
#include "frames/widgets/dark_accents.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;

// Drives the event screen through a real application window on a temporary store: events go into
// the store, open() shows the frame, synthetic mouse input is sent to its widgets, and the results
// are read back from the widgets or the store. Qt Test calls init() before and cleanup() after
// each test and each data row, so no events, dialogs or faked answers carry over. The small
// helpers reach everything through frame and the month it currently shows, so they work only after
// open().
class TestEventFrame : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // The tests use it to fix today's date, to queue answers to confirmation questions and to read
    // back the messages shown.
    std::unique_ptr<FakeDesktop> fake;
    // Refers to *fake, so it has to go before fake does; cleanup() keeps that order.
    std::unique_ptr<FakeDesktop::Scope> scope;
    std::unique_ptr<DataManager> dm;
    // Runs on *dm, so it is destroyed before the store.
    std::unique_ptr<PTAApp> app;
    // Borrowed from app, not owned. It is null until open(), and cleanup() nulls it again once app
    // is gone.
    EventFrame* frame = nullptr;

    // Returns the new event's id, for tests that later look the event up or attach things to it.
    // The date may be empty, which stores an event without a date.
    QString add(const char* title, const char* date, const QStringList& assignees = {}) {
        return dm->events().add_event(QString::fromUtf8(title), QString::fromUtf8(date), {}, assignees).id();
    }
    // Events added beforehand are in the first drawing. A test that adds more afterwards refreshes
    // the frame or list, or leaves the screen and comes back. A changed fixed_today is also set
    // before this call.
    void open() {
        app = kestrova::testing::open_app_on(*dm, QStringLiteral("event"));
        frame = qobject_cast<EventFrame*>(app->frame_if_created(QStringLiteral("event")));
        QVERIFY(frame);
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
    }
    MonthView* view() const { return frame->month_view(); }
    // The day is taken in the month on display, so cell(12) means another date after navigation.
    // The day must exist in that month, as callers use the result without a null check.
    DayCellWidget* cell(int day) const {
        return view()->cell_for(QDate(frame->current_year(), frame->current_month(), day));
    }
    // The whole text of each chip, bullet included, whether or not the chip is cut short or hidden
    // for lack of room. Use chips_shown() to learn how many are drawn.
    QStringList chips(int day) const {
        QStringList out;
        for (ClickLabel* c : cell(day)->chips()) out << c->full_text();
        return out;
    }
    // The titles on the detail panel's cards, or its no-event line.
    QStringList detail() const {
        // The result is empty when the panel has neither cards nor the no-event line, as before
        // the first click. That differs from clicking a day without events, which gives one entry
        // such as "2025-04-13 — イベントなし".
        QStringList out;
        for (QFrame* card : view()->detail_content()->findChildren<QFrame*>(QStringLiteral("event_card")))
            out << card->findChild<ElidedLabel*>(QStringLiteral("card_title"))->full_text();
        if (auto* none = view()->detail_content()->findChild<QLabel*>(QStringLiteral("no_event_line")))
            out << none->text();
        return out;
    }
    // Looks the card up afresh on each call, so a test need not hold a pointer across a rebuild of
    // the panel. The index must be in range, since at() asserts on it.
    QFrame* card(int i) const {
        return view()->detail_content()->findChildren<QFrame*>(QStringLiteral("event_card")).at(i);
    }
    // Aims at the middle of the width, 4 px above the bottom edge: y = 66 in a cell 70 px high.
    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() - 4)); }
    // The name is the button's object name, searched for at any depth below the given widget.
    void click_button(QWidget* in, const char* name) {
        QTest::mouseClick(in->findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
    }
    // What the window system delivers for a double click: press, release, then the double click.
    static void double_click(QWidget* w, QPoint pos = QPoint()) {
        // QPoint(0, 0) also counts as null, so the top left corner cannot be asked for; it turns
        // into the centre.
        if (pos.isNull()) pos = w->rect().center();
        // The widget is used again after this click, so whatever the click triggers must leave it
        // alive. The panel is therefore already filled when the double click opens a dialog.
        QTest::mouseClick(w, Qt::LeftButton, {}, pos);
        QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    }
    // Hidden dialogs are passed over and the first visible one is returned, so a test deletes the
    // dialog it has finished with before it looks for the next.
    static EventDialog* shown_dialog() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<EventDialog*>(w); d && d->isVisible()) return d;
        return nullptr;
    }
    // One column from top to bottom, in row order. The tests read 0 as the date, 1 as the title
    // and 3 as the assignees.
    QStringList list_column(int c) const {
        QStringList out;
        QTreeWidget* t = frame->year_list()->table();
        for (int i = 0; i < t->topLevelItemCount(); ++i) out << t->topLevelItem(i)->text(c);
        return out;
    }

private slots:
    // Each step uses the one before: the scope takes the fake and the store takes the directory.
    // The window is left to open(), so that a test can first set the date and add its events.
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        fake = std::make_unique<FakeDesktop>();
        scope = std::make_unique<FakeDesktop::Scope>(*fake);
        dm = kestrova::testing::make_store(tmp->path());
    }
    // The list opens on this school year; when it is empty and others are not, it
    // says where they are, and すべて lists every event.
    void the_year_list_offers_all_years_and_points_to_them() {
        // With today in school year 2025, this event falls in 2024 and the next has no date at
        // all, so the list opens empty although the store holds two events.
        add("運動会", "2024-10-05");
        add("日付なし", "");
        open();
        frame->_switch_view(EventFrame::LIST);
        YearList* list = frame->year_list();
        QCOMPARE(list->year_menu()->itemText(0), QStringLiteral("すべて"));
        QCOMPARE(list->year(), QStringLiteral("2025"));
        auto* table = list->findChild<QTreeWidget*>(QStringLiteral("event_table"));
        auto* hint = list->findChild<QLabel*>(QStringLiteral("empty_year_hint"));
        QCOMPARE(table->topLevelItemCount(), 0);
        QVERIFY(hint->isVisible());
        list->year_menu()->setCurrentText(QStringLiteral("すべて"));
        QCOMPARE(table->topLevelItemCount(), 2);
        QVERIFY(!hint->isVisible());
        add("総会", "2025-04-20");
        // Adding to the store does not redraw the list by itself. The refresh has to rebuild the
        // rows, now three, without resetting the chosen entry.
        list->refresh_list();  // keeps すべて
        QCOMPARE(list->year(), QStringLiteral("すべて"));
        QCOMPARE(table->topLevelItemCount(), 3);
        list->year_menu()->setCurrentText(QStringLiteral("2025"));
        QCOMPARE(table->topLevelItemCount(), 1);
        QVERIFY(!hint->isVisible());
    }

    void cleanup() {
        // Guarded pointers, because deleting one dialog could take another with it; deleting one
        // that is already null does nothing. A test that stops at a failed check can leave its
        // dialog open, and this clears it away before the window and the store go.
        QList<QPointer<QWidget>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<EventDialog*>(w)) dialogs << w;
        for (const auto& d : dialogs) delete d.data();
        // The reverse of the order of creation: the window before the store it runs on, the scope
        // before the fake it refers to, and the directory last, once nothing uses its files.
        app.reset();
        frame = nullptr;
        dm.reset();
        scope.reset();
        fake.reset();
        tmp.reset();
    }

    void month_grid_as_drawn() {
        // The three events of the 12th are added in an order that sorting by title would change,
        // and the one on 12 May shares only the day number, so it must not appear in April.
        add("夕方の会", "2025-04-12");
        add("第1回PTA運営委員会", "2025-04-12");
        add("朝の会", "2025-04-12");
        add("入学式", "2025-04-05");
        add("翌月", "2025-05-12");
        open();
        QCOMPARE(view()->month_label()->text(), QStringLiteral("2025年 4月"));
        // Five weeks of seven days give the 35 cells checked next, of which April fills 30.
        QCOMPARE(view()->grid().weeks.size(), size_t(5));
        QCOMPARE(view()->cells().size(), size_t(35));
        QCOMPARE(view()->cell_height(), 70);  // fits at the starting window size
        // Chips in stored order, with whole titles; a chip cuts its own at its width.
        QCOMPARE(chips(12), (QStringList{"• 夕方の会", "• 第1回PTA運営委員会", "• 朝の会"}));
        QCOMPARE(cell(12)->chips_shown(), 3);
        QVERIFY(!cell(12)->more_button()->isVisible());  // nothing hidden, no "+N"
        QVERIFY(chips(13).isEmpty());
        // Screen readers get the day with its events and the chip's whole title.
        QAccessibleInterface* day = QAccessible::queryAccessibleInterface(cell(12));
        // The name is the ISO date, a dash and the bare titles joined with "、", without the chips'
        // bullets.
        QCOMPARE(day->text(QAccessible::Name),
                 QStringLiteral("2025-04-12 — 夕方の会、第1回PTA運営委員会、朝の会"));
        QAccessibleInterface* chip = QAccessible::queryAccessibleInterface(cell(12)->chips()[1]);
        QCOMPARE(chip->text(QAccessible::Name), QStringLiteral("第1回PTA運営委員会"));
        QCOMPARE(cell(12)->chips()[1]->toolTip(), QStringLiteral("第1回PTA運営委員会"));
        // Blank positions before the 1st (a Tuesday) and after the 30th.
        QVERIFY(view()->cells()[0]->cell().blank());
        // A blank position has no number widget, so code that walks all the cells tests blank()
        // before it uses number(), as todays_badge() does.
        QVERIFY(!view()->cells()[0]->number());
        QVERIFY(view()->cells()[34]->cell().blank());
    }

    void todays_badge_data() {
        // One weekday and both weekend days, each run as a test of its own with a fresh window.
        QTest::addColumn<QDate>("today");
        QTest::newRow("Tuesday") << QDate(2025, 4, 15);
        QTest::newRow("Saturday") << QDate(2025, 4, 19);
        QTest::newRow("Sunday") << QDate(2025, 4, 20);
    }
    void todays_badge() {
        QFETCH(QDate, today);
        fake->fixed_today = today;
        open();
        // Drawn on the blue badge: the top of the 22-px circle, above the digits.
        auto on_badge = [](DayCellWidget* c) {
            // Renders the label and reads one pixel, so it checks what is painted and not just a
            // property. In a label 22 px wide, x = 11 is the middle and y = 3 lies just inside the
            // top of the circle.
            return c->number()->grab().toImage().pixelColor(11, 3) == QColor(QLatin1String(accent::BLUE));
        };
        auto check = [&] {
            for (DayCellWidget* c : view()->cells()) {
                if (c->cell().blank()) continue;
                // Compares whole dates, so a day with the same number in another month does not
                // count as today.
                const bool is_today = c->cell().date == today;
                QCOMPARE(c->number()->font().bold(), is_today);
                QCOMPARE(on_badge(c), is_today);
            }
            QCOMPARE(cell(today.day())->number()->size(), QSize(22, 22));
        };
        check();
        // The cells are kept between months: the badge must not stay on a day of another month.
        click_button(view(), "next_month");
        for (DayCellWidget* c : view()->cells()) {
            if (!c->cell().blank()) QVERIFY(!on_badge(c));
        }
        // Coming back has to put the badge on again, not only have taken it off in May.
        click_button(view(), "prev_month");
        check();
    }

    void clicks_fill_the_detail_panel() {
        add("総会", "2025-04-12");
        add("広報部会", "2025-04-12");
        // Added between events of the 12th, with another on the same day a year earlier below, so
        // the panel has to pick by the full date and still keep the stored order.
        add("前の日", "2025-04-11");
        add("役員会", "2025-04-12");
        add("前年の同じ日", "2024-04-12");
        open();
        QVERIFY(detail().isEmpty());

        click(cell(12));
        QCOMPARE(detail(), (QStringList{"総会", "広報部会", "役員会"}));

        // A chip alone: its press is not also a press on its day.
        QTest::mouseClick(cell(12)->chips()[1], Qt::LeftButton);
        QCOMPARE(detail(), QStringList{"広報部会"});
        QCOMPARE(card(0)->accessibleName(), QStringLiteral("広報部会"));

        // The day number belongs to its day.
        QTest::mouseClick(cell(13)->number(), Qt::LeftButton);
        QCOMPARE(detail(), QStringList{"2025-04-13 — イベントなし"});

        // Blank positions and the right button do nothing.
        click(view()->cells()[0]);
        // Had the right button counted, the three cards of the 12th would replace the line for the
        // 13th.
        QTest::mouseClick(cell(12), Qt::RightButton, {}, QPoint(10, 60));
        QCOMPARE(detail(), QStringList{"2025-04-13 — イベントなし"});
        QVERIFY(!shown_dialog());
    }

    void double_clicks_open_the_dialog() {
        const QString id = add("第1回PTA運営委員会", "2025-04-12");
        open();
        // A day: its events on the panel first, then a new event on that date.
        double_click(cell(20), QPoint(10, 60));
        QCOMPARE(detail(), QStringList{"2025-04-20 — イベントなし"});
        EventDialog* d = shown_dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("イベント追加"));
        // The date comes from the cell, the 20th, and not from today, the 15th.
        QCOMPARE(d->findChild<DateEntry*>(QStringLiteral("date_entry"))->get(), QStringLiteral("2025-04-20"));
        // Deleted so that the next shown_dialog() can only find the dialog opened after it.
        delete d;

        double_click(cell(12)->chips()[0]);
        QCOMPARE(detail(), QStringList{"第1回PTA運営委員会"});
        d = shown_dialog();
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("イベント編集"));
        // The double click on a chip edits that very event; it must not reach the day beneath,
        // which would offer a new one.
        QCOMPARE(d->event_id(), id);
        QCOMPARE(d->findChild<QLineEdit*>(QStringLiteral("title_entry"))->text(), QStringLiteral("第1回PTA運営委員会"));
        delete d;

        click_button(frame, "add_button");
        d = shown_dialog();
        QVERIFY(d);
        // The toolbar button starts from today, although the panel still shows an event of the
        // 12th.
        QCOMPARE(d->findChild<DateEntry*>(QStringLiteral("date_entry"))->get(), QStringLiteral("2025-04-15"));
    }

    void navigation_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("buttons");  // p = ◀, n = ▶, t = 今月
        QTest::addColumn<QString>("label");
        QTest::newRow("back from January") << QDate(2025, 1, 10) << "p" << "2024年 12月";
        QTest::newRow("on from December") << QDate(2024, 12, 3) << "n" << "2025年 1月";
        // Passes through earlier months and then beyond April, so only the final t brings the grid
        // back.
        QTest::newRow("far and back to this month") << QDate(2025, 4, 15) << "pppnnnnnnnnnnnnt" << "2025年 4月";
        QTest::newRow("a year back") << QDate(2025, 4, 15) << "pppppppppppp" << "2024年 4月";
    }
    void navigation() {
        QFETCH(QDate, today);
        QFETCH(QString, buttons);
        QFETCH(QString, label);
        fake->fixed_today = today;
        add("前年末", "2024-12-05");
        add("年明け", "2025-01-05");
        open();
        // Fills the panel before navigating. No event falls on today in any row, so it holds a
        // no-event line such as "2025-01-10 — イベントなし", which must outlast the button presses.
        click(cell(today.day()));
        const QStringList panel = detail();
        for (QChar b : buttons) {
            const char* name = b == QLatin1Char('p') ? "prev_month" : b == QLatin1Char('n') ? "next_month" : "this_month";
            click_button(view(), name);
        }
        QCOMPARE(view()->month_label()->text(), label);
        // This check and the next apply only to the rows that end in those months; the others are
        // judged by label and panel alone.
        if (label == QStringLiteral("2024年 12月")) QCOMPARE(chips(5), QStringList{"• 前年末"});
        if (label == QStringLiteral("2025年 1月")) QCOMPARE(chips(5), QStringList{"• 年明け"});
        QCOMPARE(detail(), panel);  // navigation leaves the panel alone
    }

    void deleting_from_a_card_refreshes_grid_and_panel() {
        add("総会", "2025-04-12");
        const QString doomed = add("広報部会", "2025-04-12");
        // Its photo, its file and its minutes go with it, and the question says so.
        QFile src(tmp->filePath(QStringLiteral("src.jpg")));
        QVERIFY(src.open(QIODevice::WriteOnly) && src.write("jpg") == 3);
        src.close();
        // The returned path is kept to check later that the stored file is gone. The dereference
        // relies on the attachment having succeeded.
        const QString photo = *dm->events().add_photo_to_event(doomed, src.fileName());
        const QString file = *dm->events().add_pdf_to_event(doomed, src.fileName());
        dm->minutes().add_minutes(QStringLiteral("第3回運営委員会"), QStringLiteral("2025-04-13"), {}, doomed);
        open();
        click(cell(12));
        // Cards follow the stored order, so index 1 is 広報部会. No answer is queued yet, and the
        // question counts as refused.
        QTest::mouseClick(card(1)->findChild<QPushButton*>(QStringLiteral("card_delete")), Qt::LeftButton);
        QCOMPARE(fake->messages.size(), size_t(1));
        QCOMPARE(fake->messages[0].title, QStringLiteral("確認"));
        QCOMPARE(fake->messages[0].text,
                 QStringLiteral("「広報部会」を削除しますか？\n"
                                "このイベントの写真 1枚・ファイル 1件・関連する議事録 1件（第3回運営委員会）も削除されます。"));
        QCOMPARE(chips(12).size(), 2);  // "no" changes nothing
        QCOMPARE(detail().size(), 2);
        QVERIFY(QFileInfo::exists(photo));
        QCOMPARE(dm->minutes().get_minutes().size(), size_t(1));

        // Queues a yes for the coming question; it is set anew before each confirmed deletion.
        fake->answers = {true};
        QTest::mouseClick(card(1)->findChild<QPushButton*>(QStringLiteral("card_delete")), Qt::LeftButton);
        QVERIFY(!dm->events().get_event_by_id(doomed));
        QVERIFY(dm->minutes().get_minutes().empty());
        // Checks the folder that held the photo, not just the file, so an empty folder left behind
        // would fail.
        QVERIFY(!QFileInfo::exists(QFileInfo(photo).path()));
        QVERIFY(!QFileInfo::exists(QFileInfo(file).path()));
        QCOMPARE(chips(12), QStringList{"• 総会"});
        QCOMPARE(detail(), QStringList{"総会"});

        // A single event's card is cleared once its event is gone.
        QTest::mouseClick(cell(12)->chips()[0], Qt::LeftButton);
        fake->answers = {true};
        QTest::mouseClick(card(0)->findChild<QPushButton*>(QStringLiteral("card_delete")), Qt::LeftButton);
        QVERIFY(dm->events().get_events().empty());
        // Nothing at all remains, not even a no-event line, because the panel was showing a single
        // event and not a day.
        QVERIFY(detail().isEmpty());
        QVERIFY(chips(12).isEmpty());
    }

    void an_edit_saved_from_a_card_is_redrawn() {
        add("総会", "2025-04-12");
        open();
        QTest::mouseClick(cell(12)->chips()[0], Qt::LeftButton);
        click_button(card(0), "card_edit");
        EventDialog* d = shown_dialog();
        QVERIFY(d);
        d->findChild<QLineEdit*>(QStringLiteral("title_entry"))->setText(QStringLiteral("臨時総会"));
        d->findChild<DateEntry*>(QStringLiteral("date_entry"))->set(QStringLiteral("2025-04-13"));
        click_button(d, "save_button");
        // The panel stays with the edited event although its date has moved to the 13th, while the
        // grid takes the chip off the 12th.
        QCOMPARE(detail(), QStringList{"臨時総会"});
        QVERIFY(chips(12).isEmpty());
        QCOMPARE(chips(13), QStringList{"• 臨時総会"});
    }

    // Today is 2025-04-15, in 2025年度; 2025-03-20 still belongs to 2024年度.
    void list_view_by_school_year() {
        const QString m = dm->members()
                              .add_member(QStringLiteral("山田 花子"),
                                          {{QStringLiteral("太郎"), QStringLiteral("2年")}}, POSITIONS.last())
                              .id();
        // Stored before the event of December 2024, so the date order expected further down cannot
        // come from the order of adding.
        add("卒業式", "2025-03-20", {m});
        add("前年", "2024-12-01");
        add("運動会", "2025-05-10");
        open();
        click_button(frame, "view_list");
        QCOMPARE(frame->view_mode(), EventFrame::LIST);
        QComboBox* years = frame->year_list()->year_menu();
        const auto entries = [years] {
            QStringList out;
            for (int i = 0; i < years->count(); ++i) out << years->itemText(i);
            return out;
        };
        QCOMPARE(entries(), (QStringList{"すべて", "2024", "2025"}));
        QCOMPARE(years->currentText(), QStringLiteral("2025"));
        QCOMPARE(list_column(1), QStringList{"運動会"});
        years->setCurrentText(QStringLiteral("2024"));
        QCOMPARE(list_column(0), (QStringList{"2024-12-01", "2025-03-20"}));
        QCOMPARE(list_column(3), (QStringList{"", "山田 花子"}));

        // The view and year stay across visits; a new year of events joins the menu.
        app->_show_frame(QStringLiteral("home"));
        // Falls in school year 2024 and so joins the year on display, while the next event brings
        // 2022 into the menu. No entry appears for 2023, which has no events.
        add("追加", "2024-06-01");
        add("昔", "2022-05-01");
        app->_show_frame(QStringLiteral("event"));
        QCOMPARE(frame->view_mode(), EventFrame::LIST);
        QCOMPARE(entries(), (QStringList{"すべて", "2022", "2024", "2025"}));
        // The choice has to be kept by its text: 2024 moved from index 1 to index 2 when 2022 came
        // in.
        QCOMPARE(years->currentText(), QStringLiteral("2024"));
        QCOMPARE(list_column(1), (QStringList{"追加", "前年", "卒業式"}));

        // A PTA whose year begins in January sees calendar years.
        SettingsFields january;
        // With a start in January, 2024 runs from January to December, so 卒業式 on 2025-03-20 moves
        // to 2025 and drops out of the rows below.
        january.school_year_start_month = 1;
        dm->settings().update_settings(january);
        frame->refresh();
        QCOMPARE(years->currentText(), QStringLiteral("2024"));
        QCOMPARE(list_column(1), (QStringList{"追加", "前年"}));
    }

    void list_double_click_and_row_menu() {
        add("入学式", "2025-04-08");
        const QString second = add("運動会", "2025-05-10");
        open();
        frame->_switch_view(EventFrame::LIST);
        YearList* list = frame->year_list();
        QTreeWidget* table = list->table();
        // Taken once the list is shown, as the rectangle depends on the layout. It is in viewport
        // coordinates, which is why the mouse and menu events below go to the viewport.
        const QRect row1 = table->visualItemRect(table->topLevelItem(1));

        double_click(table->viewport(), row1.center());
        EventDialog* d = shown_dialog();
        QVERIFY(d);
        QCOMPARE(d->event_id(), second);
        delete d;

        // The double click may have left its row selected; the menu actions work on the selection,
        // so it is emptied to try them without one.
        table->clearSelection();
        QStringList labels;
        for (QAction* a : list->row_menu()->actions()) labels << a->text();
        QCOMPARE(labels, (QStringList{"✏️ 編集", "🗑️ 削除"}));
        list->row_menu()->actions()[0]->trigger();  // nothing selected: nothing happens
        QVERIFY(!shown_dialog());

        QContextMenuEvent e(QContextMenuEvent::Mouse, row1.center(), table->viewport()->mapToGlobal(row1.center()));
        QApplication::sendEvent(table->viewport(), &e);
        QTRY_VERIFY(list->row_menu()->isVisible());
        // The right click has to select the row under the pointer first, or the menu would act on
        // another row or on none.
        QCOMPARE(list->selected_id(), second);
        fake->answers = {true};
        list->row_menu()->actions()[1]->trigger();
        // Triggering an action from code does not close an open menu, so it is hidden by hand.
        list->row_menu()->hide();
        // An event without photos, files or minutes gets the bare question, with no second line.
        QCOMPARE(fake->messages.back().text, QStringLiteral("「運動会」を削除しますか？"));
        QCOMPARE(list_column(1), QStringList{"入学式"});
    }

    // Five events on a day: three chips, "+2" beside the number; its click (and a
    // screen reader's press) shows the day's cards as a click on the day does.
    // Long titles are cut with "…" at the chip's width, whole in the tool tip.
    void a_crowded_day_shows_how_many_are_hidden() {
        const QString long_title = QStringLiteral("令和7年度 第1回 PTA運営委員会 兼 学年委員長会議");
        add("総会", "2025-04-12");
        dm->events().add_event(long_title, QStringLiteral("2025-04-12"));
        add("広報部会", "2025-04-12");
        add("役員会", "2025-04-12");
        add("反省会", "2025-04-12");
        open();
        QCOMPARE(view()->cell_height(), 70);
        QCOMPARE(cell(12)->chips_shown(), 3);
        QPushButton* more = cell(12)->more_button();
        QVERIFY(more->isVisible());
        QCOMPARE(more->text(), QStringLiteral("+2"));
        // Only the titles without a visible chip, here the fourth and fifth, one to a line.
        QCOMPARE(more->toolTip(), QStringLiteral("役員会\n反省会"));
        // Beside the number, not over it, and inside the cell.
        QVERIFY(more->geometry().right() < cell(12)->number()->geometry().left());
        QVERIFY(cell(12)->rect().contains(more->geometry()));

        ClickLabel* chip = cell(12)->chips()[1];
        QVERIFY(chip->is_elided());
        QVERIFY(chip->shown_text().endsWith(QStringLiteral("…")));
        QVERIFY(chip->shown_text().startsWith(QStringLiteral("• 令和7年度")));
        // Measures the cut text in the chip's own font, so the ellipsis must fit inside the width
        // too.
        QVERIFY(chip->fontMetrics().horizontalAdvance(chip->shown_text()) <= chip->contentsRect().width());
        QCOMPARE(chip->toolTip(), long_title);
        QVERIFY(!cell(12)->chips()[0]->is_elided());

        const QStringList all{"総会", long_title, "広報部会", "役員会", "反省会"};
        QTest::mouseClick(more, Qt::LeftButton);
        QCOMPARE(detail(), all);

        // Puts another day on the panel first; otherwise the cards left by the mouse click would
        // let the next check pass without any press.
        QTest::mouseClick(cell(5)->number(), Qt::LeftButton);
        QCOMPARE(detail(), QStringList{"2025-04-05 — イベントなし"});
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(more);
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(detail(), all);  // the press is an animated click
        QVERIFY(more->focusPolicy() & Qt::TabFocus);  // reachable by Tab

        // A day with four: "+1"; removing events until three fit hides it.
        add("追加", "2025-04-13");
        add("追加2", "2025-04-13");
        add("追加3", "2025-04-13");
        add("追加4", "2025-04-13");
        frame->refresh();
        // Four events less the three chips that fit leave one hidden.
        QCOMPARE(cell(13)->more_button()->text(), QStringLiteral("+1"));
        QVERIFY(cell(13)->more_button()->isVisible());
        // Cells are reused from month to month, so leaving and returning shows that the button is
        // worked out again for the day its cell now holds.
        frame->_next_month();
        frame->_prev_month();
        QVERIFY(cell(12)->more_button()->isVisible());
        dm->events().delete_event(dm->events().get_events().back().id());  // the 13th's fourth
        frame->refresh();
        QVERIFY(!cell(13)->more_button()->isVisible());
    }

    void whole_at_the_smallest_window() {
        fake->fixed_today = QDate(2025, 3, 15);  // March 2025 takes six weeks
        add("総会", "2025-03-01");
        add("広報部会", "2025-03-01");
        add("長い長い長い長い長い長い長い長い長い長い長い長い長い長い長い長い長い長い名前の行事", "2025-03-20");
        open();
        app->resize(900, 600);
        QTRY_COMPARE(app->size(), QSize(900, 600));
        QCOMPARE(view()->grid().weeks.size(), size_t(6));
        // Six rows have to share the smaller height, so cells shrink below 70 px but not under the
        // minimum. The wait allows the new layout to settle after the resize.
        QTRY_VERIFY(view()->cell_height() < 70);
        QVERIFY(view()->cell_height() >= DayCellWidget::kMinHeight);
        QVERIFY(cell(1)->chips_shown() >= 1);
        // A chip that does not fit whole is not drawn in part; "+N" counts it.
        for (size_t i = 0; i < cell(1)->chips().size(); ++i)
            QCOMPARE(cell(1)->chips()[i]->isVisible(), int(i) < cell(1)->chips_shown());
        // The day has two events: with one chip drawn the button shows, and with both drawn it
        // stays hidden.
        QCOMPARE(cell(1)->more_button()->isVisible(), cell(1)->chips_shown() < 2);
        // The grid fits its area without scrolling and the panel ends inside the screen.
        QVERIFY(view()->grid_area()->widget()->height() <= view()->grid_area()->viewport()->height());
        QWidget* panel = view()->findChild<QScrollArea*>(QStringLiteral("detail_panel"));
        // Maps the panel's lower edge into the frame's coordinates to compare it with the frame's
        // height; the next line does the same for the right edge.
        QVERIFY(panel->mapTo(frame, QPoint(0, panel->height())).y() <= frame->height());
        QVERIFY(panel->mapTo(frame, QPoint(panel->width(), 0)).x() <= frame->width());
        QCOMPARE(panel->height(), 120);

        frame->_switch_view(EventFrame::LIST);
        QTreeWidget* table = frame->year_list()->table();
        QTRY_VERIFY(table->isVisible());
        // The columns must fit the narrow window even with the very long title among this year's
        // or last year's events in the store.
        QVERIFY(!table->horizontalScrollBar()->isVisible());
        QVERIFY(table->mapTo(frame, QPoint(table->width(), 0)).x() <= frame->width());

        // Back at the starting size, day cells are 70 px again.
        frame->_switch_view(EventFrame::CALENDAR);
        // Returns to March, the month of the fixed date, so that the step forward surely lands on
        // April.
        frame->_go_today();
        frame->_next_month();  // April: five weeks
        app->resize(1100, 700);
        QTRY_COMPARE(view()->cell_height(), 70);
    }
};

// Supplies main() with a QApplication and runs the private slots. The moc include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestEventFrame)
#include "tst_event_frame.moc"
