/*
 * Runs the event screen: a switch between a month calendar and a year list, and the dialogs that
 * add, edit and delete events. Both views send their requests as signals to the same handlers
 * here, which look the event up in the store by id. After a save or a deletion, refresh() redraws
 * the view in front and the calendar's detail panel. The year and month shown are kept in this
 * class and passed to the calendar at each draw.
 */
#include "frames/events/event_frame.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "frames/events/event_dialog.h"
#include "frames/events/event_rows.h"
#include "frames/events/month_view.h"
#include "frames/events/year_list.h"
#include "frames/theme.h"
#include "frames/widgets/dark_accents.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/event_store.h"

namespace kestrova {

// These texts are both the button labels and the values of view_mode_. refresh() and
// _switch_view() look for "カレンダー" in them, so a calendar label without that word would lead to the
// list.
const QString EventFrame::CALENDAR = QStringLiteral("📅 カレンダー");
const QString EventFrame::LIST = QStringLiteral("📋 リスト");

namespace {

// One segment of the view switch: the chosen one in the dark accent blue.
QPushButton* segment(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCheckable(true);
    b->setFont(theme::font(13));
    b->setFixedHeight(30);
    b->setMinimumWidth(120);
    b->setCursor(Qt::PointingHandCursor);
    look::no_default(b);
    // A hovered and a checked button match rules of equal weight, and Qt then takes the later one,
    // so the order matters: the checked rule follows the hover rule. The last rule names both
    // states and gives the chosen segment a hover colour of its own.
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; padding: 2px 12px; }"
                                    "QPushButton:hover { background-color: %3; }"
                                    "QPushButton:checked { background-color: %4; color: white; }"
                                    "QPushButton:checked:hover { background-color: %5; }")
                         .arg(theme::css("gray80"), theme::css("gray10"), theme::css("gray75"),
                              theme::css(accent::BLUE), theme::css(accent::BLUE_HOVER)));
    return b;
}

}  // namespace

// _build() has to come before _draw_calendar(), which uses the month view made there. The year
// list is first refreshed from here when _switch_view() brings it to the front.
EventFrame::EventFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) {
    const QDate today = platform::today();
    current_year_ = today.year();
    current_month_ = today.month();
    view_mode_ = CALENDAR;
    _build();
    _draw_calendar();
}

void EventFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(0);

    QHBoxLayout* header = look::header_row(this, QStringLiteral("📅 イベント管理"));
    auto* reload = look::button(this, QStringLiteral("🔄 更新"), QStringLiteral("refresh_button"), QSize(70, 32),
                                look::ButtonKind::Secondary);
    connect(reload, &QPushButton::clicked, this, &EventFrame::refresh);
    header->addWidget(reload);
    auto* add = look::button(this, QStringLiteral("＋ イベント追加"), QStringLiteral("add_button"), QSize(120, 32));
    connect(add, &QPushButton::clicked, this, &EventFrame::_open_add_dialog);
    header->addWidget(add);
    col->addLayout(header);
    col->addSpacing(8);

    // The view switch: two segments side by side.
    auto* switch_row = new QHBoxLayout;
    switch_row->setSpacing(0);
    calendar_button_ = segment(this, CALENDAR, "view_calendar");
    list_button_ = segment(this, LIST, "view_list");
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(calendar_button_);
    group->addButton(list_button_);
    // Checked before the signals are connected: _switch_view() would otherwise run here, while the
    // views do not exist yet.
    calendar_button_->setChecked(true);
    // On toggled, not clicked: a screen reader's toggle action checks the button
    // without clicking it.
    connect(calendar_button_, &QPushButton::toggled, this, [this](bool on) {
        // The exclusive group also unchecks the other button, which sends toggled(false); that
        // signal is ignored so that one change of view leads to one switch.
        if (on) _switch_view(CALENDAR);
    });
    connect(list_button_, &QPushButton::toggled, this, [this](bool on) {
        if (on) _switch_view(LIST);
    });
    switch_row->addWidget(calendar_button_);
    switch_row->addWidget(list_button_);
    switch_row->addStretch(1);
    col->addLayout(switch_row);
    col->addSpacing(8);

    views_ = new QStackedWidget(this);
    views_->setObjectName(QStringLiteral("view_area"));
    month_view_ = new MonthView(views_, dm);
    year_list_ = new YearList(views_, dm);
    views_->addWidget(month_view_);
    views_->addWidget(year_list_);
    col->addWidget(views_, 1);

    connect(month_view_, &MonthView::prev_requested, this, &EventFrame::_prev_month);
    connect(month_view_, &MonthView::next_requested, this, &EventFrame::_next_month);
    connect(month_view_, &MonthView::today_requested, this, &EventFrame::_go_today);
    // The date of the day arrives as text and becomes the new event's preset date.
    connect(month_view_, &MonthView::day_double_clicked, this, &EventFrame::_open_add_dialog_with_date);
    connect(month_view_, &MonthView::edit_requested, this, &EventFrame::_open_edit_dialog);
    connect(month_view_, &MonthView::delete_requested, this, &EventFrame::_delete_event);
    connect(year_list_, &YearList::edit_requested, this, &EventFrame::_open_edit_dialog);
    connect(year_list_, &YearList::delete_requested, this, &EventFrame::_delete_event);

    shortcuts::on_screen(this, QKeySequence::New, [this] { _open_add_dialog(); });
}

// Redraws just the view in front. The other one may go out of date meanwhile, which does no harm
// because _switch_view() redraws a view whenever it shows it.
void EventFrame::refresh() {
    if (view_mode_.contains(QStringLiteral("カレンダー"))) {
        _draw_calendar();
    } else {
        _refresh_list();
    }
    // An event edited or deleted is never left on the panel as it was.
    month_view_->redraw_detail();
}

// Reached from the buttons' toggled signals, or by a direct call. In a direct call setChecked()
// sends toggled and enters this method a second time; there the button is already checked, no
// signal follows, and the nesting ends.
void EventFrame::_switch_view(const QString& segment_text) {
    view_mode_ = segment_text;
    if (segment_text.contains(QStringLiteral("カレンダー"))) {
        calendar_button_->setChecked(true);
        views_->setCurrentWidget(month_view_);
        _draw_calendar();
    } else {
        list_button_->setChecked(true);
        views_->setCurrentWidget(year_list_);
        _refresh_list();
    }
}

// Today's date is read again for each draw, so a screen left open past midnight does not pass on
// yesterday's.
void EventFrame::_draw_calendar() { month_view_->draw(current_year_, current_month_, platform::today()); }

// Going back from January 2025 makes the month 0, which is below 1, so it becomes December 2024.
void EventFrame::_prev_month() {
    if (--current_month_ < 1) {
        current_month_ = 12;
        --current_year_;
    }
    _draw_calendar();
}

// Going on from December 2024 makes the month 13, which is above 12, so it becomes January 2025.
void EventFrame::_next_month() {
    if (++current_month_ > 12) {
        current_month_ = 1;
        ++current_year_;
    }
    _draw_calendar();
}

void EventFrame::_go_today() {
    const QDate today = platform::today();
    current_year_ = today.year();
    current_month_ = today.month();
    _draw_calendar();
}

void EventFrame::_refresh_list() { year_list_->refresh_list(); }

// show() returns at once, so the redraw cannot follow here and is passed as the callback that runs
// after a save. The dialog is a child of this frame and is destroyed with it, so the captured
// `this` outlives the dialog.
void EventFrame::_open_add_dialog() {
    auto* dialog = new EventDialog(this, dm, Event(), [this] { refresh(); });
    dialog->show();
}

void EventFrame::_open_add_dialog_with_date(const QString& date) {
    auto* dialog = new EventDialog(this, dm, Event(), [this] { refresh(); }, date);
    dialog->show();
}

// The id comes from a view drawn earlier. If the event has gone from the store since then, no
// dialog opens; an invalid event would otherwise open it as a new one.
void EventFrame::_open_edit_dialog(const QString& event_id) {
    const Event e = dm.events().get_event_by_id(event_id);
    if (!e) return;
    auto* dialog = new EventDialog(this, dm, e, [this] { refresh(); });
    dialog->show();
}

void EventFrame::_delete_event(const QString& event_id) {
    const Event e = dm.events().get_event_by_id(event_id);
    if (!e) return;
    // The preview is taken before the deletion, while the event is still there to be described,
    // and goes into the question. Nothing is deleted unless the answer is yes.
    const QString question = event_deletion_question(e.title(), dm.events().preview_delete_event(event_id));
    if (!platform::ask_yes_no(this, QStringLiteral("確認"), question)) return;
    dm.events().delete_event(event_id);
    refresh();
}

}  // namespace kestrova
