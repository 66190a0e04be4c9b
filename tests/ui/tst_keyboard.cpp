// Keyboard and screen-reader paths through the screens: the Tab order, Ctrl+N,
// Ctrl+F and Ctrl+S, Enter and Delete on list rows, and the accessible actions of
// the event screen's view switch and day cells.
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app.h"
#include "frames/attendance_frame.h"
#include "frames/events/event_frame.h"
#include "frames/events/month_view.h"
#include "frames/events/year_list.h"
#include "frames/members/kana_suggest.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/elided_text.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/reading_dictionary.h"
#include "support/ui_env.h"

using namespace kestrova;

namespace {

// The main window on one screen, shown and active (shortcuts go to the active
// window only), with a member, a department, two events and minutes in it.
struct Env : kestrova::testing::ScreenEnv {
    explicit Env(const QString& key) : ScreenEnv(key) {
        const QString department = dm->departments().add_department(QStringLiteral("広報部")).id();
        dm->members().add_member(QStringLiteral("青木 一郎"), {{QStringLiteral("青木 花"), QStringLiteral("3年")}},
                                 QStringLiteral("一般会員"), department);
        dm->events().add_event(QStringLiteral("総会"), QStringLiteral("2025-04-12"));
        dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-05-24"));
        dm->minutes().add_minutes(QStringLiteral("4月定例会"), QStringLiteral("2025-04-20"));
    }
    QWidget* show() {
        QWidget* f = open();
        app->activateWindow();
        if (!QTest::qWaitForWindowActive(app.get())) qFatal("the window did not become active");
        return f;
    }
    // Puts the focus on the first widget of the screen that Tab reaches.
    QWidget* focus_screen() const {
        for (QWidget* w : frame()->findChildren<QWidget*>()) {
            if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::TabFocusReason);
                return w;
            }
        }
        return nullptr;
    }
};

QWidget* focused() { return QApplication::focusWidget(); }

// The offscreen platform leaves the main window active under a new dialog.
void activate(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window)) qFatal("the dialog did not become active");
}

// The names of the first `count` named widgets Tab stops at, from `first` on.
// Unnamed stops (the inner parts of a scroll area) are passed over.
QStringList tab_path(QWidget* first, qsizetype count) {
    first->setFocus(Qt::TabFocusReason);
    QStringList path;
    for (int i = 0; i < 80 && path.size() < count; ++i) {
        QWidget* f = focused();
        if (!f) break;
        if (!f->objectName().isEmpty() && (path.isEmpty() || path.back() != f->objectName())) path << f->objectName();
        QTest::keyClick(f, Qt::Key_Tab);
    }
    return path;
}

QDialog* shown_dialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

EventFrame* event_frame(const Env& env) { return qobject_cast<EventFrame*>(env.frame()); }

QAccessibleActionInterface* actions_of(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->actionInterface() : nullptr;
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        // A dialog takes its own popups with it: collect first, then delete what is left.
        QList<QPointer<QDialog>> dialogs;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w)) dialogs << d;
        for (const QPointer<QDialog>& d : dialogs) delete d.data();
    }

    // Tab from the screen's first widget visits its named controls in reading
    // order: the header's buttons, the filters left to right, then the list.
    void tab_follows_reading_order_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("names");
        // The suggested readings are offered only where a reading dictionary is installed.
        const bool readings = reading_dictionary().available();
        QStringList member{"add_button", "csv_button", "import_button", "search_entry", "position_filter",
                           "department_filter", "order_menu", "status_filter", "member_table"};
        if (readings) member.insert(3, QStringLiteral("kana_batch_button"));
        QTest::newRow("member") << QStringLiteral("member") << member;
        QTest::newRow("department") << QStringLiteral("department")
                                    << QStringList{"add_button", "department_list", "edit_button", "delete_button",
                                                   "department_members"};
        QTest::newRow("event") << QStringLiteral("event")
                               << QStringList{"refresh_button", "add_button", "view_calendar", "prev_month",
                                              "this_month", "next_month", "day_cell"};
        QTest::newRow("minutes") << QStringLiteral("minutes")
                                 << QStringList{"add_button", "year_filter", "minutes_list"};
    }
    void tab_follows_reading_order() {
        QFETCH(QString, key);
        QFETCH(QStringList, names);
        Env env(key);
        env.show();
        QWidget* first = env.focus_screen();
        QVERIFY(first);
        QCOMPARE(tab_path(first, names.size()), names);
    }

    // A child row added in the member dialog is reached where it stands.
    void tab_reaches_added_child_rows_in_place() {
        Env env(QStringLiteral("member"));
        env.show();
        QTest::keyClick(env.focus_screen(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(shown_dialog());
        QDialog* dialog = shown_dialog();
        activate(dialog);
        dialog->findChild<QPushButton*>(QStringLiteral("add_child_button"))->click();
        QApplication::processEvents();  // the new row is shown by its layout
        QCOMPARE(dialog->findChildren<QFrame*>(QStringLiteral("child_row")).size(), 2);
        QStringList names{"parent_name", "parent_kana", "add_child_button", "child_name", "child_kana",
                          "child_grade", "child_remove", "child_name", "child_kana", "child_grade",
                          "child_remove", "position_menu", "department_menu", "note", "add_history_button",
                          "cancel_button", "save_button"};
        if (reading_dictionary().available()) names.insert(1, QStringLiteral("fill_kana_button"));
        QCOMPARE(tab_path(dialog->findChild<QLineEdit*>(QStringLiteral("parent_name")), names.size()), names);
    }

    // Ctrl+N is the add button of the screen in view, and nothing where there is none.
    void ctrl_n_adds_on_the_screen_in_view_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("home") << QStringLiteral("home") << QString();
        QTest::newRow("member") << QStringLiteral("member") << QStringLiteral("member_dialog");
        QTest::newRow("department") << QStringLiteral("department") << QStringLiteral("department_dialog");
        QTest::newRow("event") << QStringLiteral("event") << QStringLiteral("event_dialog");
        QTest::newRow("attendance") << QStringLiteral("attendance") << QString();
        QTest::newRow("committee") << QStringLiteral("committee") << QString();
        QTest::newRow("minutes") << QStringLiteral("minutes") << QStringLiteral("minutes_dialog");
        QTest::newRow("settings") << QStringLiteral("settings") << QString();
    }
    void ctrl_n_adds_on_the_screen_in_view() {
        QFETCH(QString, key);
        QFETCH(QString, dialog);
        Env env(key);
        env.show();
        QVERIFY(env.focus_screen());
        QTest::keyClick(focused(), Qt::Key_N, Qt::ControlModifier);
        if (dialog.isEmpty()) {
            QVERIFY(!shown_dialog());
            return;
        }
        QTRY_VERIFY(shown_dialog());
        QCOMPARE(shown_dialog()->objectName(), dialog);
        QCOMPARE(shown_dialog()->windowTitle().right(2), QStringLiteral("追加"));
        // Typing starts in the dialog's first field.
        activate(shown_dialog());
        const QMap<QString, QString> first{{QStringLiteral("member_dialog"), QStringLiteral("parent_name")},
                                           {QStringLiteral("department_dialog"), QStringLiteral("name")},
                                           {QStringLiteral("event_dialog"), QStringLiteral("title_entry")},
                                           {QStringLiteral("minutes_dialog"), QStringLiteral("title_entry")}};
        QVERIFY(focused());
        QCOMPARE(focused()->objectName(), first.value(dialog));
    }

    // Ctrl+N also reaches the screen in view while the focus is on the sidebar
    // (just after choosing the screen there).
    void ctrl_n_from_the_sidebar() {
        Env env(QStringLiteral("event"));
        env.show();
        QPushButton* nav = env.app->nav_button(QStringLiteral("event"));
        nav->setFocus();
        QTest::keyClick(nav, Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(shown_dialog());
        QCOMPARE(shown_dialog()->objectName(), QStringLiteral("event_dialog"));
    }

    // Return is 保存 in each record dialog (not in a multi-line text, not on another
    // button); Escape is キャンセル and asks first when something was changed.
    void return_saves_and_escape_asks_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("multi_line");
        QTest::newRow("member") << QStringLiteral("member") << QStringLiteral("member_table")
                                << QStringLiteral("parent_name") << QString();
        QTest::newRow("department") << QStringLiteral("department") << QStringLiteral("department_list")
                                    << QStringLiteral("name") << QString();
        QTest::newRow("event") << QStringLiteral("event") << QStringLiteral("event_table")
                               << QStringLiteral("title_entry") << QStringLiteral("description_box");
        QTest::newRow("minutes") << QStringLiteral("minutes") << QStringLiteral("minutes_list")
                                 << QStringLiteral("title_entry") << QStringLiteral("content_box");
    }
    void return_saves_and_escape_asks() {
        QFETCH(QString, key);
        QFETCH(QString, list);
        QFETCH(QString, field);
        QFETCH(QString, multi_line);
        Env env(key);
        env.show();
        if (key == QLatin1String("event")) event_frame(env)->_switch_view(EventFrame::LIST);
        auto* view = env.w<QAbstractItemView>(qPrintable(list));
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(shown_dialog());
        QPointer<QDialog> dialog = shown_dialog();
        activate(dialog);
        auto* entry = dialog->findChild<QLineEdit*>(field);
        QVERIFY(entry);
        entry->setFocus();
        entry->setText(QStringLiteral("改名した名前"));

        env.fake.answers = {false};  // 入力内容を破棄しますか？ いいえ
        QTest::keyClick(entry, Qt::Key_Escape);
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].kind, QStringLiteral("question"));
        QVERIFY(dialog && dialog->isVisible());

        if (!multi_line.isEmpty()) {
            auto* box = dialog->findChild<QPlainTextEdit*>(multi_line);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(box->toPlainText().count(QLatin1Char('\n')), 1);
            box->clear();
        }
        // On another button Return presses that button: キャンセル asks, いいえ keeps the dialog.
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("cancel_button"));
        cancel->setFocus();
        env.fake.answers = {false};
        QTest::keyClick(cancel, Qt::Key_Return);
        QTRY_COMPARE(env.fake.messages.size(), size_t(2));
        QVERIFY(dialog && dialog->isVisible());

        entry->setFocus();
        QTest::keyClick(entry, Qt::Key_Return);
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(env.fake.messages.size(), size_t(2));  // saved without a word
        const QStringList names{env.dm->members().get_members().front().parent_name(),
                                env.dm->departments().get_departments().front().name(),
                                env.dm->events().get_events().front().title(),
                                env.dm->minutes().get_minutes().front().title()};
        QVERIFY2(names.contains(QStringLiteral("改名した名前")), qPrintable(names.join(QLatin1Char(','))));
    }

    void ctrl_f_focuses_the_member_search() {
        Env env(QStringLiteral("member"));
        env.show();
        auto* search = env.w<QLineEdit>("search_entry");
        search->setText(QStringLiteral("青木"));
        env.w<QTreeView>("member_table")->setFocus();
        QTest::keyClick(focused(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(focused(), search);
        QCOMPARE(search->selectedText(), QStringLiteral("青木"));  // typing replaces the last search
    }

    // Enter on a selected row is its double click (edit); Delete asks the screen's
    // deletion question and deletes nothing when the answer is no.
    void enter_opens_and_delete_asks_on_rows_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("asked_about");
        QTest::newRow("member") << QStringLiteral("member") << QStringLiteral("member_table")
                                << QStringLiteral("member_dialog") << QStringLiteral("青木 一郎");
        QTest::newRow("department") << QStringLiteral("department") << QStringLiteral("department_list")
                                    << QStringLiteral("department_dialog") << QStringLiteral("広報部");
        QTest::newRow("event list") << QStringLiteral("event") << QStringLiteral("event_table")
                                    << QStringLiteral("event_dialog") << QStringLiteral("総会");
        QTest::newRow("minutes") << QStringLiteral("minutes") << QStringLiteral("minutes_list")
                                 << QStringLiteral("minutes_dialog") << QStringLiteral("4月定例会");
    }
    void enter_opens_and_delete_asks_on_rows() {
        QFETCH(QString, key);
        QFETCH(QString, list);
        QFETCH(QString, dialog);
        QFETCH(QString, asked_about);
        Env env(key);
        env.show();
        if (key == QLatin1String("event")) event_frame(env)->_switch_view(EventFrame::LIST);
        auto* view = env.w<QAbstractItemView>(qPrintable(list));
        QVERIFY(view->model()->rowCount() > 0);
        view->setFocus();

        // Nothing selected: nothing is asked and nothing opens (a screen may say
        // to choose a row first, as its delete button does).
        view->clearSelection();
        QTest::keyClick(view, Qt::Key_Delete);
        QTest::keyClick(view, Qt::Key_Return);
        for (const auto& m : env.fake.messages) QVERIFY(m.kind != QLatin1String("question"));
        QVERIFY(!shown_dialog());
        env.fake.messages.clear();

        view->setCurrentIndex(view->model()->index(0, 0));
        const size_t records = env.dm->members().get_members().size() + env.dm->departments().get_departments().size() +
                               env.dm->events().get_events().size() + env.dm->minutes().get_minutes().size();
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].kind, QStringLiteral("question"));
        QVERIFY2(env.fake.messages[0].text.contains(asked_about), qPrintable(env.fake.messages[0].text));
        QCOMPARE(env.dm->members().get_members().size() + env.dm->departments().get_departments().size() +
                     env.dm->events().get_events().size() + env.dm->minutes().get_minutes().size(),
                 records);

        QTest::keyClick(view, Qt::Key_Enter);  // the keypad's Enter as Return
        QTRY_VERIFY(shown_dialog());
        QCOMPARE(shown_dialog()->objectName(), dialog);
        QCOMPARE(shown_dialog()->windowTitle().right(2), QStringLiteral("編集"));
    }

    // On the attendance list Enter steps the status as a double click does.
    void enter_steps_the_attendance_status() {
        Env env(QStringLiteral("attendance"));
        env.show();
        auto* events = env.w<QListWidget>("event_list");
        events->setFocus();
        events->setCurrentRow(0);
        auto* table = env.w<QTreeWidget>("member_table");
        QCOMPARE(table->topLevelItemCount(), 1);
        table->setFocus();
        table->setCurrentItem(table->topLevelItem(0));
        const int status_column = AttendanceFrame::COL_STATUS;
        const QString before = table->topLevelItem(0)->text(status_column);
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(table->topLevelItem(0)->text(status_column), next_status(before));
        QCOMPARE(env.dm->events().get_events()[0].attendance().size(), size_t(1));
    }

    // Ctrl+S writes the document now and says so; in a dialog it is the dialog's 保存.
    void ctrl_s_saves_at_once() {
        Env env(QStringLiteral("department"));
        env.show();
        const int writes = env.writes;
        QTest::keyClick(env.app.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(env.writes, writes + 1);
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].text, QStringLiteral("データを保存しました"));

        QVERIFY(env.focus_screen());
        QTest::keyClick(focused(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(shown_dialog());
        QDialog* dialog = shown_dialog();
        activate(dialog);
        dialog->findChild<QLineEdit*>(QStringLiteral("name"))->setText(QStringLiteral("図書部"));
        QTest::keyClick(dialog, Qt::Key_S, Qt::ControlModifier);
        QStringList names;
        for (const Department& d : env.dm->departments().get_departments()) names << d.name();
        QVERIFY2(names.contains(QStringLiteral("図書部")) && names.size() == 2, qPrintable(names.join(',')));
        QTRY_VERIFY(!shown_dialog());
        QCOMPARE(env.fake.messages.size(), size_t(1));  // the main window's save did not run as well
    }

    // The view switch answers the screen reader's toggle action and the keyboard's
    // Space, not only the mouse's click.
    void view_switch_by_toggle_action_and_space() {
        Env env(QStringLiteral("event"));
        env.show();
        EventFrame* frame = event_frame(env);
        auto* views = env.w<QStackedWidget>("view_area");
        auto* list = env.w<QPushButton>("view_list");
        auto* calendar = env.w<QPushButton>("view_calendar");

        QAccessibleActionInterface* to_list = actions_of(list);
        QVERIFY(to_list);
        QVERIFY(to_list->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        to_list->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(frame->view_mode(), EventFrame::LIST);
        QCOMPARE(views->currentWidget(), frame->year_list());
        QVERIFY(!calendar->isChecked());

        actions_of(calendar)->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(frame->view_mode(), EventFrame::CALENDAR);
        QCOMPARE(views->currentWidget(), frame->month_view());

        // Tab stops at the chosen segment; the arrow key chooses the other.
        calendar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(calendar, Qt::Key_Right);
        QTRY_COMPARE(frame->view_mode(), EventFrame::LIST);
        QCOMPARE(views->currentWidget(), frame->year_list());
    }

    // A day cell is a Tab stop: its focus shows the day's cards, Enter adds an
    // event on it. A screen reader reads its name and has the same two actions.
    void day_cells_by_keyboard_and_accessible_actions() {
        Env env(QStringLiteral("event"));
        env.show();
        MonthView* month = event_frame(env)->month_view();
        auto cards = [month] {
            QStringList titles;
            for (auto* t : month->detail_content()->findChildren<ElidedLabel*>(QStringLiteral("card_title")))
                titles << t->full_text();
            return titles;
        };
        auto dialog_date = [] {
            QDialog* d = shown_dialog();
            return d ? d->findChild<DateEntry*>(QStringLiteral("date_entry"))->get() : QString();
        };

        DayCellWidget* meeting = month->cell_for(QDate(2025, 4, 12));
        QVERIFY(meeting);
        meeting->setFocus(Qt::TabFocusReason);
        QCOMPARE(cards(), QStringList{QStringLiteral("総会")});
        QTest::keyClick(meeting, Qt::Key_Return);
        QTRY_COMPARE(dialog_date(), QStringLiteral("2025-04-12"));
        QCOMPARE(shown_dialog()->windowTitle().right(2), QStringLiteral("追加"));
        cleanup();

        DayCellWidget* free_day = month->cell_for(QDate(2025, 4, 20));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(free_day);
        QCOMPARE(a->role(), QAccessible::Cell);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("2025-04-20 — イベントなし"));
        QVERIFY(a->state().focusable);
        QCOMPARE(a->actionInterface()->actionNames(),
                 (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()}));
        a->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QVERIFY(free_day->hasFocus());
        QVERIFY(cards().isEmpty());
        QVERIFY(month->detail_content()->findChild<QLabel*>(QStringLiteral("no_event_line")));
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(dialog_date(), QStringLiteral("2025-04-20"));
        cleanup();

        // A blank position (before 1 April, a Tuesday) is no stop and has no actions.
        DayCellWidget* blank = month->cells().front();
        QVERIFY(blank->cell().blank());
        QCOMPARE(blank->focusPolicy(), Qt::NoFocus);
        QVERIFY(actions_of(blank)->actionNames().isEmpty());
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
