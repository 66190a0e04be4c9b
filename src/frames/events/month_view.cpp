/*
 * Shows one month as a grid of day cells with a panel of event cards below it. draw() works out
 * the month from the store, hands each day to a kept or new DayCellWidget and sets the heights;
 * the cell then places its own number, chips and "+N" button. Clicks in a cell come back as
 * signals to show_day or show_event, which fill the panel and remember what it shows, so that
 * redraw_detail can rebuild it. draw() leaves the panel alone, so changed data needs both calls.
 * Month changes, editing and deleting leave the view as signals.
 */
#include "frames/events/month_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "frames/widgets/click_label.h"
#include "frames/widgets/dark_accents.h"
#include "frames/widgets/look.h"
#include "store/data_manager.h"
#include "store/event_store.h"

namespace kestrova {

namespace {

const char* const kWeekdays[7] = {"月", "火", "水", "木", "金", "土", "日"};

// Text colour of a day number or weekday heading; Qt numbering, 1 = Monday.
const char* day_colour(int day_of_week) {
    if (day_of_week == Qt::Saturday) return "#2255CC";
    if (day_of_week == Qt::Sunday) return "#CC2222";
    return "gray20";
}

// Takes a widget out of sight at once and frees it later: it may be the one whose
// click is being delivered (a card's 🗑️ 削除).
void discard(QWidget* w) {
    w->hide();
    w->setParent(nullptr);
    w->deleteLater();
}

QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// What a screen reader sees of a day: its name (the date and its events) and two
// actions, set focus (the click: the day's cards) and press (the double click).
class DayCellAccessible : public QAccessibleWidget {
public:
    explicit DayCellAccessible(DayCellWidget* cell) : QAccessibleWidget(cell, QAccessible::Cell) {}

    QStringList actionNames() const override {
        if (day()->cell().blank()) return {};
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString& action) override {
        if (day()->cell().blank()) return;
        if (action == pressAction()) {
            emit day()->day_double_clicked(iso(day()->cell().date));
        } else {
            // The base class answers the focus action by giving the cell focus with
            // OtherFocusReason, which focusInEvent takes as choosing the day.
            QAccessibleWidget::doAction(action);
        }
    }

private:
    DayCellWidget* day() const { return static_cast<DayCellWidget*>(widget()); }
};

// Qt calls this with the class name of an object that needs an accessible interface; null lets it
// go on looking elsewhere. The name is compared in full, namespace included.
QAccessibleInterface* day_cell_accessible(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(DayCellWidget::staticMetaObject.className()) && object->isWidgetType())
        return new DayCellAccessible(static_cast<DayCellWidget*>(object));
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- DayCellWidget

DayCellWidget::DayCellWidget(QWidget* parent, const DayCell& cell) : QFrame(parent) {
    // The look comes from the grid's one style sheet (MonthView::_build): a style
    // sheet per cell, number and chip made a month's redraw several times slower.
    static const bool accessible_installed = [] {
        QAccessible::installFactory(day_cell_accessible);
        return true;
    }();
    Q_UNUSED(accessible_installed);
    // Ignoring the width hint leaves the width to the equal column stretches alone, so a long chip
    // text cannot widen its day.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumHeight(kMinHeight);
    setFixedHeight(kMaxHeight);
    number_ = new QLabel(this);
    number_->setObjectName(QStringLiteral("day_number"));
    number_->setAlignment(Qt::AlignCenter);
    // A real button, so that the hidden events can be reached by Tab and by a
    // screen reader's press as well as by the mouse.
    more_ = new QPushButton(this);
    more_->setObjectName(QStringLiteral("more_chips"));
    more_->setFont(theme::font(9, true));
    more_->setCursor(Qt::PointingHandCursor);
    more_->hide();
    // The lambda reads cell_ when clicked, not when connected, so the button reports the right day
    // after set_cell has given the widget another one.
    connect(more_, &QPushButton::clicked, this,
            [this] { emit day_pressed(cell_.date.toString(QStringLiteral("yyyy-MM-dd"))); });
    set_cell(cell);
}

// Makes this widget show another day, or a blank place, without rebuilding its children. cell_ is
// replaced first, as _place() at the end reads it. On return chips_ and cell_.chips have the same
// length and order, which _chip_event and _place() rely on.
void DayCellWidget::set_cell(const DayCell& cell) {
    cell_ = cell;
    setObjectName(cell.blank() ? QStringLiteral("blank_cell") : QStringLiteral("day_cell"));
    setAccessibleName(cell.blank() ? QString() : day_cell_name(cell));
    setFocusPolicy(cell.blank() ? Qt::NoFocus : Qt::StrongFocus);
    number_->setVisible(!cell.blank());

    if (!cell.blank()) {
        const int dow = cell.date.dayOfWeek();
        const char* day = cell.today ? "today" : dow == Qt::Saturday ? "saturday" : dow == Qt::Sunday ? "sunday" : "weekday";
        number_->setText(QString::number(cell.date.day()));
        // Selectors such as [day="today"] are evaluated when a widget is polished, so a changed
        // property shows only after unpolish and polish. That is costly, hence only when the kind
        // differs: a cell going from one weekday to another is not restyled. A new label has no
        // property yet and is styled on its first real day.
        if (number_->property("day").toByteArray() != day) {
            number_->setProperty("day", day);
            number_->style()->unpolish(number_);
            number_->style()->polish(number_);
            number_->setFont(theme::font(11, cell.today));
        }
        if (cell.today) {
            // A 22-px square with the 11-px radius of the style sheet makes a circle.
            number_->setFixedSize(22, 22);
        } else {
            // Measured after the font is set, as the text width depends on it; the label is kept
            // tight so that _place() can align it to the right edge.
            number_->setFixedSize(number_->fontMetrics().horizontalAdvance(number_->text()) + 4, 22);
        }
    }

    // Chips are kept between months and only their texts change; the spare ones wait hidden.
    const size_t wanted = cell.blank() ? 0 : cell.chips.size();
    // Going from five chips to two puts three in spare_chips_; a later day with four takes two
    // back and creates none.
    while (chips_.size() > wanted) {
        chips_.back()->hide();
        spare_chips_.push_back(chips_.back());
        chips_.pop_back();
    }
    while (chips_.size() < wanted) {
        ClickLabel* c = nullptr;
        if (!spare_chips_.empty()) {
            c = spare_chips_.back();
            spare_chips_.pop_back();
        } else {
            c = new ClickLabel(QString(), this, Qt::ElideRight);
            c->setObjectName(QStringLiteral("event_chip"));
            c->setFont(theme::font(9));
            c->setContentsMargins(3, 0, 2, 0);
            // The chip is captured, not its event: the same label stands for another event after
            // the next set_cell, so _chip_event looks up the id at the moment of the click.
            connect(c, &ClickLabel::pressed, this, [this, c](Qt::MouseButton b) {
                if (b == Qt::LeftButton) emit chip_pressed(_chip_event(c));
            });
            connect(c, &ClickLabel::double_clicked, this, [this, c] { emit chip_double_clicked(_chip_event(c)); });
        }
        chips_.push_back(c);
    }
    for (size_t i = 0; i < wanted; ++i) {
        // The whole title: the chip cuts it with "…" at its width and names it whole
        // in its tool tip and to screen readers. _place() shows those that fit.
        chips_[i]->set_full_text(cell.chips[i].text);
        chips_[i]->set_fixed_name(cell.chips[i].title);
    }
    // Needed even at an unchanged size, when no resizeEvent comes: the number of chips and the
    // width of the day number may have changed.
    _place();
}

// Finds the event by the chip's position in chips_. A label that is not in use gives an empty id.
QString DayCellWidget::_chip_event(const ClickLabel* chip) const {
    for (size_t i = 0; i < chips_.size(); ++i) {
        if (chips_[i] == chip) return cell_.chips[i].event_id;
    }
    return {};
}

int DayCellWidget::chips_shown() const { return chip_room(int(chips_.size()), height()).shown; }

void DayCellWidget::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    _place();
}

// Positions the children by hand, as the cell has no layout; it runs after a change of content and
// after a change of size. At 70 px with five chips, three are shown, the last ending at 25 + 3 *
// 15 - 1 = 69, and the button reads "+2".
void DayCellWidget::_place() {
    if (cell_.blank()) {
        setToolTip(QString());
        more_->hide();
        return;
    }
    number_->move(width() - 4 - number_->width(), 2);
    for (size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setGeometry(2, kChipTop + int(i) * (kChipHeight + 1), std::max(width() - 4, 1), kChipHeight);
    // Chips past the bottom are cut off: "+N" beside the number counts them, its tool
    // tip names them, and the day's tool tip names all.
    const ChipRoom room = chip_room(int(chips_.size()), height());
    // A chip that would show only in part is hidden whole: "+N" counts it.
    for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setVisible(int(i) < room.shown);
    if (room.hidden > 0) {
        QStringList hidden;
        for (size_t i = size_t(room.shown); i < cell_.chips.size(); ++i) hidden << cell_.chips[i].title;
        more_->setText(more_text(room.hidden));
        more_->setToolTip(hidden.join(QLatin1Char('\n')));
        more_->setAccessibleName(QStringLiteral("%1 %2").arg(cell_.date.toString(QStringLiteral("yyyy-MM-dd")),
                                                             more_text(room.hidden)));
        more_->setAccessibleDescription(hidden.join(QStringLiteral("、")));
        const int w = more_->fontMetrics().horizontalAdvance(more_->text()) + 8;
        // The width stops 2 px short of the number: in a 100-px cell with a 22-px number the
        // button may be 70 wide, ending at 72, and the number starts at 74.
        more_->setGeometry(2, 4, std::min(w, std::max(width() - 8 - number_->width(), 1)), 18);
        more_->show();
    } else {
        more_->hide();
    }
    setToolTip(room.hidden > 0 ? accessibleName() : QString());
}

void DayCellWidget::focusInEvent(QFocusEvent* e) {
    QFrame::focusInEvent(e);
    // Tab and a screen reader's set-focus choose the day here. A click reports
    // its own press; focus coming back with the window or from a menu chooses nothing.
    const Qt::FocusReason r = e->reason();
    const bool chosen = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::OtherFocusReason;
    if (!cell_.blank() && chosen) emit day_pressed(iso(cell_.date));
}

void DayCellWidget::keyPressEvent(QKeyEvent* e) {
    // Enter on the number pad carries KeypadModifier, so that one is let through; with Ctrl, Alt
    // or Shift the key goes to the base class, which leaves it to the parent widget.
    if (cell_.blank() || (e->modifiers() & ~Qt::KeypadModifier)) {
        QFrame::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit day_double_clicked(iso(cell_.date));
        return;
    case Qt::Key_Space:
        emit day_pressed(iso(cell_.date));
        return;
    default:
        QFrame::keyPressEvent(e);
    }
}

void DayCellWidget::mousePressEvent(QMouseEvent* e) {
    if (cell_.blank() || e->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(e);
        return;
    }
    emit day_pressed(cell_.date.toString(QStringLiteral("yyyy-MM-dd")));
}

// Qt delivers the first press of a double click to mousePressEvent, so day_pressed has already
// gone out when this signal follows.
void DayCellWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (cell_.blank() || e->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(e);
        return;
    }
    emit day_double_clicked(cell_.date.toString(QStringLiteral("yyyy-MM-dd")));
}

// ---------------------------------------------------------------- MonthView

MonthView::MonthView(QWidget* parent, const DataManager& dm) : QWidget(parent), dm_(dm) { _build(); }

void MonthView::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Navigation.
    auto* nav = new QHBoxLayout;
    nav->setSpacing(0);
    auto* prev = look::button(this, QStringLiteral("◀"), QStringLiteral("prev_month"), QSize(40, 30));
    connect(prev, &QPushButton::clicked, this, &MonthView::prev_requested);
    nav->addWidget(prev);
    month_label_ = theme::label(this, QString(), 16, true, nullptr, Qt::AlignCenter);
    month_label_->setObjectName(QStringLiteral("month_label"));
    nav->addWidget(month_label_, 1);
    nav->addSpacing(4);
    auto* today = look::button(this, QStringLiteral("今月"), QStringLiteral("this_month"), QSize(60, 30));
    connect(today, &QPushButton::clicked, this, &MonthView::today_requested);
    nav->addWidget(today);
    nav->addSpacing(4);
    // draw() finds a button by the name next_month and starts the tab order of the days from it,
    // so a new name here must be changed there too.
    auto* next = look::button(this, QStringLiteral("▶"), QStringLiteral("next_month"), QSize(40, 30));
    connect(next, &QPushButton::clicked, this, &MonthView::next_requested);
    nav->addWidget(next);
    col->addLayout(nav);
    col->addSpacing(8);

    // Weekday headings, Monday first, sharing the width as the day columns do.
    auto* heads = new QHBoxLayout;
    heads->setSpacing(1);
    for (int i = 0; i < 7; ++i) {
        QLabel* h = theme::label(this, QString::fromUtf8(kWeekdays[i]), 12, true, day_colour(i + 1), Qt::AlignCenter);
        h->setObjectName(QStringLiteral("weekday_heading"));
        h->setFixedHeight(28);
        // With the width hint ignored, equal stretches and a 1-px gap as in the grid, each heading
        // stands over its column.
        h->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        heads->addWidget(h, 1);
    }
    col->addLayout(heads);
    col->addSpacing(1);

    // The grid.
    grid_area_ = new QScrollArea(this);
    grid_area_->setObjectName(QStringLiteral("month_grid"));
    grid_area_->setFrameShape(QFrame::NoFrame);
    grid_area_->setWidgetResizable(true);
    grid_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_area_->setFocusPolicy(Qt::NoFocus);  // the days are the stops; it scrolls to the focused one
    grid_area_->setStyleSheet(QStringLiteral("QScrollArea#month_grid { background: transparent; }"));
    grid_host_ = new QWidget;
    grid_host_->setObjectName(QStringLiteral("grid_host"));
    // The selectors depend on the object names and the "day" values that DayCellWidget sets;
    // renaming one there loses its style without any error. The four colours go through a single
    // arg() call and are filled in together.
    grid_host_->setStyleSheet(
        QStringLiteral("QFrame#day_cell, QFrame#blank_cell { background-color: white; border-radius: 4px; }"
                       "QFrame#day_cell:focus { border: 2px solid %4; }"
                       "QLabel#day_number { background: transparent; color: %1; }"
                       "QLabel#day_number[day=\"saturday\"] { color: %2; }"
                       "QLabel#day_number[day=\"sunday\"] { color: %3; }"
                       "QLabel#day_number[day=\"today\"] { color: white; background-color: %4; border-radius: 11px; }"
                       "QLabel#event_chip { color: white; background-color: %4; border-radius: 4px; }"
                       "QPushButton#more_chips { color: %4; background: transparent; border: 1px solid transparent;"
                       " border-radius: 4px; padding: 0px; text-align: left; }"
                       "QPushButton#more_chips:hover { text-decoration: underline; }"
                       "QPushButton#more_chips:focus { border: 1px solid %4; }")
            .arg(theme::css(day_colour(Qt::Monday)), theme::css(day_colour(Qt::Saturday)),
                 theme::css(day_colour(Qt::Sunday)), theme::css(accent::BLUE)));
    grid_host_->setAutoFillBackground(false);
    grid_layout_ = new QGridLayout(grid_host_);
    grid_layout_->setContentsMargins(0, 0, 0, 0);
    grid_layout_->setSpacing(1);
    grid_layout_->setAlignment(Qt::AlignTop);
    for (int c = 0; c < 7; ++c) grid_layout_->setColumnStretch(c, 1);
    grid_area_->setWidget(grid_host_);
    grid_area_->viewport()->setAutoFillBackground(false);
    // Cell heights follow the viewport, whose size can change apart from this widget's, so its
    // resize events are watched.
    grid_area_->viewport()->installEventFilter(this);
    col->addWidget(grid_area_, 1);
    col->addSpacing(8);

    // The detail panel.
    detail_panel_ = new QScrollArea(this);
    detail_panel_->setObjectName(QStringLiteral("detail_panel"));
    detail_panel_->setFixedHeight(120);
    detail_panel_->setFrameShape(QFrame::NoFrame);
    detail_panel_->setWidgetResizable(true);
    detail_panel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    detail_panel_->setStyleSheet(QStringLiteral("QScrollArea#detail_panel { background-color: %1; border-radius: 8px; }")
                               .arg(theme::css("gray90")));
    detail_content_ = new QWidget;
    detail_content_->setObjectName(QStringLiteral("detail_content"));
    detail_content_->setStyleSheet(QStringLiteral("QWidget#detail_content { background: transparent; }"));
    detail_layout_ = new QVBoxLayout(detail_content_);
    detail_layout_->setContentsMargins(4, 4, 4, 4);
    detail_layout_->setSpacing(2);
    // Keeps the content at the top. _clear_detail removes the stretch with everything else, so
    // each refill adds one again at the end.
    detail_layout_->addStretch(1);
    detail_panel_->setWidget(detail_content_);
    detail_panel_->viewport()->setAutoFillBackground(false);
    col->addWidget(detail_panel_);
}

// Can be called again for the same month to take up changed events. The whole year is read and
// month_grid picks the month. grid_ is set before the cells and their heights, as both are worked
// out from its weeks. An invalid month has no weeks and leaves no cells.
void MonthView::draw(int year, int month, const QDate& today) {
    month_label_->setText(kestrova::month_label(year, month));
    grid_ = month_grid(year, month, calendar_events(dm_, year), today);

    // The cells are kept from month to month (a month has four to six weeks); only
    // what they show changes.
    const size_t wanted = grid_.weeks.size() * 7;
    // From six weeks to five, 42 cells become 35. Only the tail is dropped, so a cell's index goes
    // on matching its week and weekday in the layout.
    while (cells_.size() > wanted) {
        discard(cells_.back());
        cells_.pop_back();
    }
    for (size_t i = 0; i < wanted; ++i) {
        const DayCell& content = grid_.weeks[i / 7][i % 7];
        if (i < cells_.size()) {
            cells_[i]->set_cell(content);
            continue;
        }
        auto* cell = new DayCellWidget(grid_host_, content);
        // Tab goes through the days after the navigation, before the detail panel.
        // Blank places take their place too (a later month may make them days);
        // setTabOrder passes over a widget without focus, so they have it meanwhile.
        QWidget* before = cells_.empty() ? static_cast<QWidget*>(findChild<QPushButton*>(QStringLiteral("next_month")))
                                         : cells_.back();
        const Qt::FocusPolicy before_policy = before->focusPolicy();
        const Qt::FocusPolicy cell_policy = cell->focusPolicy();
        before->setFocusPolicy(Qt::StrongFocus);
        cell->setFocusPolicy(Qt::StrongFocus);
        QWidget::setTabOrder(before, cell);
        before->setFocusPolicy(before_policy);
        cell->setFocusPolicy(cell_policy);
        // Connected once, when the cell is made; a reused cell keeps its connections, and
        // connecting again would deliver each signal twice.
        connect(cell, &DayCellWidget::day_pressed, this, &MonthView::show_day);
        connect(cell, &DayCellWidget::day_double_clicked, this, &MonthView::day_double_clicked);
        connect(cell, &DayCellWidget::chip_pressed, this, &MonthView::show_event);
        connect(cell, &DayCellWidget::chip_double_clicked, this, &MonthView::edit_requested);
        grid_layout_->addWidget(cell, int(i / 7), int(i % 7));
        cells_.push_back(cell);
    }
    _fit_cells();
}

// A valid date outside the drawn month gives null; blank places hold an invalid date and so do not
// match a valid one.
DayCellWidget* MonthView::cell_for(const QDate& date) const {
    for (DayCellWidget* c : cells_) {
        if (c->cell().date == date) return c;
    }
    return nullptr;
}

bool MonthView::eventFilter(QObject* watched, QEvent* e) {
    if (watched == grid_area_->viewport() && e->type() == QEvent::Resize) _fit_cells();
    return QWidget::eventFilter(watched, e);
}

void MonthView::_fit_cells() {
    const int rows = int(grid_.weeks.size());
    // Before the first draw() there are no rows to divide by, and the viewport can be resized that
    // early.
    if (rows == 0) return;
    // 70 px where it fits; otherwise what the height allows, down to a number and one chip.
    const int room = grid_area_->viewport()->height();
    // The 1-px gaps between rows are taken off first: five rows in 304 px get (304 - 4) / 5 = 60
    // px each if the limits allow it, and the host below becomes 5 * 60 + 4 = 304. At the minimum
    // height the host can be taller than the viewport, and the grid scrolls.
    cell_height_ = std::clamp((room - (rows - 1)) / rows, int(DayCellWidget::kMinHeight), int(DayCellWidget::kMaxHeight));
    // A cell whose height changes gets a resizeEvent and works out again which chips fit.
    for (DayCellWidget* c : cells_) c->setFixedHeight(cell_height_);
    grid_host_->setFixedHeight(rows * cell_height_ + rows - 1);
}

// ---- the detail panel ----

void MonthView::_clear_detail() {
    // Takes out the stretch too, so the caller must add it again after the new content. takeAt
    // gives up ownership of the item, hence the delete; a widget is not freed with its item and
    // goes through discard.
    while (QLayoutItem* item = detail_layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) discard(w);
        delete item;
    }
}

void MonthView::show_day(const QString& date) {
    detail_kind_ = Detail::day;
    // redraw_detail passes detail_key_ itself as `date`, so the member must not be cleared before
    // this line.
    detail_key_ = date;
    _clear_detail();
    QStringList ids;
    for (const Event& e : dm_.events().get_events()) {
        // The stored text is compared as it is, so only an exact "YYYY-MM-DD" matches, as in the
        // grid. All years are searched, since the panel can still show a day after the grid has
        // moved on.
        if (e.date() == date) ids << e.id();
    }
    if (ids.isEmpty()) {
        QLabel* none = theme::label(detail_content_, QStringLiteral("%1 — イベントなし").arg(date), 12, false, "gray35");
        none->setObjectName(QStringLiteral("no_event_line"));
        detail_layout_->addWidget(none);
    }
    for (const QString& id : ids) detail_layout_->addWidget(_event_card(id));
    detail_layout_->addStretch(1);
}

void MonthView::show_event(const QString& event_id) {
    detail_kind_ = Detail::event;
    detail_key_ = event_id;
    _clear_detail();
    // An id without an event leaves the panel empty; _event_card itself does not check.
    if (dm_.events().get_event_by_id(event_id)) detail_layout_->addWidget(_event_card(event_id));
    detail_layout_->addStretch(1);
}

// For use after the store has changed: refills the panel from the remembered kind and key. A day
// that has lost its last event gets the no-event line.
void MonthView::redraw_detail() {
    switch (detail_kind_) {
    case Detail::none:
        return;
    case Detail::day:
        show_day(detail_key_);
        return;
    case Detail::event:
        if (dm_.events().get_event_by_id(detail_key_)) {
            show_event(detail_key_);
        } else {
            // Deleted: the panel shows nothing rather than an event that is gone.
            detail_kind_ = Detail::none;
            _clear_detail();
            detail_layout_->addStretch(1);
        }
        return;
    }
}

// The caller has to make sure that the event exists. The card is a snapshot: later changes to the
// event show only when the panel is refilled.
QFrame* MonthView::_event_card(const QString& event_id) {
    const Event e = dm_.events().get_event_by_id(event_id);
    QFrame* card = look::panel(detail_content_, QStringLiteral("event_card"), "white", 8);
    card->setAccessibleName(e.title());
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* title = new ElidedLabel(e.title(), card);
    title->setObjectName(QStringLiteral("card_title"));
    title->setFont(theme::font(13, true));
    title->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css("gray10")));
    text->addWidget(title);
    // Collects place and description for the screen reader; an empty field gets neither a widget
    // nor a line.
    QStringList about;
    if (!e.location().isEmpty()) {
        auto* place = new ElidedLabel(QStringLiteral("📍 ") + e.location(), card);
        place->setObjectName(QStringLiteral("card_location"));
        place->setFont(theme::font(11));
        place->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css("gray35")));
        text->addWidget(place);
        about << place->full_text();
    }
    if (!e.description().isEmpty()) {
        QLabel* desc = theme::label(card, e.description(), 11, false, "gray10");
        desc->setObjectName(QStringLiteral("card_description"));
        desc->setWordWrap(true);
        desc->setMaximumWidth(400);
        // Aligned, so that its 400-px limit does not narrow and centre the whole column.
        text->addWidget(desc, 0, Qt::AlignLeft);
        about << e.description();
    }
    card->setAccessibleDescription(about.join(QLatin1Char('\n')));
    text->addStretch(1);
    row->addLayout(text, 1);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    auto* edit = look::button(card, QStringLiteral("✏️ 編集"), QStringLiteral("card_edit"), QSize(70, 28));
    auto* remove = look::button(card, QStringLiteral("🗑️ 削除"), QStringLiteral("card_delete"), QSize(70, 28),
                                look::ButtonKind::Secondary);
    // The id is captured by value, as the card lives on after this call. The view only asks;
    // whoever takes delete_requested may refill the panel during the click, which discard() allows
    // for.
    connect(edit, &QPushButton::clicked, this, [this, event_id] { emit edit_requested(event_id); });
    connect(remove, &QPushButton::clicked, this, [this, event_id] { emit delete_requested(event_id); });
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    row->addLayout(buttons);
    return card;
}

}  // namespace kestrova
