/*
 * Shows the events in a list on the left and, for the chosen one, a table of members with their
 * attendance status, which can be changed for one row or for all. refresh() fills the list and
 * selects an event; the selection signal then loads the table. Changes to one member, from the
 * buttons, the menu or a double click, meet in _apply_status, which writes to the store first and
 * then updates the row, the counts and the panel in place. The table is rebuilt only when its rows
 * no longer match the members. Rows, counts and the selected event's identifier are shared state
 * that these steps have to keep in agreement.
 */
#include "frames/attendance_frame.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "frames/widgets/flow_row.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/kana.h"
#include "store/member_store.h"

namespace kestrova {

// Steps through the options in order and wraps from the last to the first. A status that is not
// among them, such as one from a hand-edited document, starts again at the first.
QString next_status(const QString& status) {
    const qsizetype i = STATUS_OPTIONS.indexOf(status);
    if (i < 0) return STATUS_OPTIONS[0];
    return STATUS_OPTIONS[(i + 1) % STATUS_OPTIONS.size()];
}

// Needs the dates oldest first and in the same yyyy-MM-dd form as `today`, so that comparing text
// compares dates. With 2024-04-01 and 2024-05-10 and today 2024-05-01 the result is 1. When all
// are past it is the last row, and with no dates it is -1, which the caller must check.
int starting_event_row(const QStringList& dates, const QString& today) {
    for (int i = 0; i < dates.size(); ++i) {
        if (dates[i] >= today) return i;
    }
    return int(dates.size()) - 1;
}

namespace {

constexpr int kEventColumnWidth = 190;
// Date and title are kept apart from the entry's text, so the delegate can draw them on separate
// lines without parsing that text.
constexpr int kDateRole = Qt::UserRole + 1;
constexpr int kTitleRole = Qt::UserRole + 2;

// An event list entry on two lines, the date small above the title, so that the
// title has the column's whole width; a title still too long is cut with "…" and
// shown whole as the tool tip. The entry's text (for screen readers) stays
// "  {date} {title}".
class EventEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height has to hold both lines as title_rect places them. With a 10 pixel date and a text
    // height of 18 it is 10 + 4 + 18 + 10 = 42; the title then starts at 4 + 10 + 2 = 16 and gets
    // 41 - 3 - 16 = 22 pixels, enough for its 18.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const auto* list = qobject_cast<const QListView*>(parent());
        const int width = list ? list->viewport()->width() : 100;
        return {width, date_font(option.font).pixelSize() + 4 + QFontMetrics(option.font).height() + 10};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // With the text emptied the style draws only the background and the selection; otherwise
        // the one-line text would show under the two lines painted below.
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const QRect r = title_rect(opt);
        painter->save();
        const QFont small = date_font(opt.font);
        painter->setFont(small);
        painter->setPen(selected ? QColor(Qt::white) : theme::color(theme::SECONDARY_TEXT));
        // The date's box ends at 4 + pixel size + 2 below the top of the entry, exactly where
        // title_rect starts. Change the two together.
        painter->drawText(QRect(r.left(), opt.rect.top() + 4, r.width(), small.pixelSize() + 2),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(kDateRole).toString());
        painter->setFont(opt.font);
        painter->setPen(selected ? QColor(Qt::white) : opt.palette.color(QPalette::Text));
        const QString title = index.data(kTitleRole).toString();
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(opt.font).elidedText(title, Qt::ElideRight, r.width()));
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            if (is_cut(option, index)) {
                QToolTip::showText(event->globalPos(), index.data(kTitleRole).toString(), view->viewport(),
                                   view->visualRect(index));
            } else {
                // Moving from a cut title to one that fits would otherwise leave the earlier tip
                // standing. Returning true in both cases keeps the default tool tip handling out.
                QToolTip::hideText();
            }
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

    // Measures against the same width that paint() elides to, so the tool tip appears just for the
    // titles drawn with "…".
    bool is_cut(const QStyleOptionViewItem& option, const QModelIndex& index) const {
        return QFontMetrics(option.font).horizontalAdvance(index.data(kTitleRole).toString()) >
               title_rect(option).width();
    }

private:
    // Three pixels smaller than the entry's font but not below 10: a base of 16 gives 13, a base
    // of 11 gives 10. QFontInfo is asked because a font set in points reports -1 as its own pixel
    // size.
    static QFont date_font(const QFont& base) {
        QFont f = base;
        f.setPixelSize(std::max(10, QFontInfo(base).pixelSize() - 3));
        return f;
    }
    // Leaves 8 pixels on the left and 6 on the right. The width stays at least 1, so a very narrow
    // list still gives a valid box to elide into.
    QRect title_rect(const QStyleOptionViewItem& opt) const {
        const int top = opt.rect.top() + 4 + date_font(opt.font).pixelSize() + 2;
        return QRect(opt.rect.left() + 8, top, std::max(opt.rect.width() - 14, 1), opt.rect.bottom() - 3 - top);
    }
};

const QString kPickEvent = QStringLiteral("イベントを選択してください");
const QString kIndivPrompt = QStringLiteral("↓ 行を選択して個別に出欠を設定できます");

// A status button: the status colour at rest and under the pointer; a faded form
// while disabled, so the panel still reads as the four statuses; the black border
// marks the row's current status.
QString status_button_css(const QString& colour, bool border) {
    const QColor c(colour);
    // The first call fills %1 and %2 together; each later one fills the lowest number left, so
    // red, green and blue have to follow in that order for rgba().
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: %2; border-radius: 6px;"
                          " padding: 0px; }"
                          "QPushButton:hover { background-color: %1; }"
                          "QPushButton:disabled { background-color: rgba(%3, %4, %5, 110); color: #F2F2F2; }")
        .arg(colour, border ? QStringLiteral("3px solid black") : QStringLiteral("none"))
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue());
}

// The button starts without the border. The bulk buttons stay that way, while the individual ones
// are restyled by _style_indiv_buttons.
QPushButton* status_button(QWidget* parent, const QString& status, const QString& object_name) {
    auto* b = new QPushButton(status, parent);
    b->setObjectName(object_name);
    b->setFixedSize(72, 28);
    b->setFont(theme::font(11));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(status_button_css(look::status_color(status), false));
    return b;
}

}  // namespace

// Only builds the widgets; the list and the table stay empty until refresh() runs.
AttendanceFrame::AttendanceFrame(QWidget* parent, DataManager& dm, ScreenHost& app) : Screen(parent, dm, app) {
    _build();
}

void AttendanceFrame::_build() {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header_row = new QHBoxLayout;
    header_row->setContentsMargins(24, 20, 24, 8);
    auto* header = new QLabel(QStringLiteral("✅ 出欠管理"), this);
    header->setObjectName(QStringLiteral("attendance_header"));
    header->setFont(theme::font(20, true));
    header_row->addWidget(header);
    header_row->addStretch(1);
    col->addLayout(header_row);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(24, 0, 24, 16);
    content->setSpacing(8);
    col->addLayout(content, 1);

    // Left column: the events.
    QFrame* left = look::panel(this, QStringLiteral("event_panel"), "gray86", 6);
    auto* lcol = new QVBoxLayout(left);
    lcol->setContentsMargins(8, 12, 8, 8);
    lcol->setSpacing(4);
    auto* pick = new QLabel(QStringLiteral("イベント選択"), left);
    pick->setFont(theme::font(13, true));
    pick->setAlignment(Qt::AlignHCenter);
    lcol->addWidget(pick);
    event_list_ = new QListWidget(left);
    event_list_->setObjectName(QStringLiteral("event_list"));
    event_list_->setAccessibleName(QStringLiteral("イベント一覧"));
    event_list_->setFont(theme::table_font());
    event_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    event_list_->setFrameShape(QFrame::NoFrame);
    event_list_->setStyleSheet(QStringLiteral("QListWidget { border: none; outline: 0; background: white; }"
                                              "QListWidget::item:selected { background: %1; color: white; }")
                                   .arg(theme::css(theme::BLUE)));
    // The list is passed as the parent for two reasons: sizeHint() finds the viewport's width
    // through it, and a view does not own its delegate, so the parent is what deletes it.
    event_list_->setItemDelegate(new EventEntryDelegate(event_list_));
    event_list_->setResizeMode(QListView::Adjust);
    event_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    event_list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets eventFilter see the list being shown or resized, which is when a pending scroll can be
    // finished.
    event_list_->installEventFilter(this);
    lcol->addWidget(event_list_, 1);
    // Wide enough for a date and a title of some twelve characters at the smallest
    // window, where the member side keeps the rest.
    left->setMinimumWidth(kEventColumnWidth);
    content->addWidget(left, 1);

    // Right column: title, bulk row, individual panel, table.
    QFrame* right = look::panel(this, QStringLiteral("attendance_panel"), "gray86", 6);
    auto* rcol = new QVBoxLayout(right);
    rcol->setContentsMargins(0, 0, 0, 0);
    rcol->setSpacing(0);
    content->addWidget(right, 3);

    auto* title_row = new QHBoxLayout;
    title_row->setContentsMargins(12, 12, 12, 2);
    // A long title is cut with "…" before the summary (whole in the tool tip)
    // rather than widening the screen past the window.
    event_title_ = new ElidedLabel(kPickEvent, right);
    event_title_->setObjectName(QStringLiteral("event_title"));
    event_title_->setFont(theme::font(13, true));
    title_row->addWidget(event_title_);
    title_row->addStretch(1);
    title_row->addSpacing(8);
    summary_ = theme::label(right, QString(), 11, false, theme::SECONDARY_TEXT);
    summary_->setObjectName(QStringLiteral("summary"));
    title_row->addWidget(summary_);
    rcol->addLayout(title_row);

    auto* bulk_wrap = new QHBoxLayout;
    bulk_wrap->setContentsMargins(12, 4, 12, 2);
    QFrame* bulk = look::panel(right, QStringLiteral("bulk_row"), "gray90", 8);
    auto* brow = new QHBoxLayout(bulk);
    brow->setContentsMargins(10, 6, 6, 6);
    brow->setSpacing(3);
    auto* bulk_label = new QLabel(QStringLiteral("全員一括:"), bulk);
    bulk_label->setFont(theme::font(11, true));
    brow->addWidget(bulk_label);
    brow->addSpacing(6);
    // The first three statuses get a bulk button. The fourth can be set only row by row, through
    // the panel, the menu or a double click.
    for (int i = 0; i < 3; ++i) {
        const QString status = STATUS_OPTIONS[i];
        QPushButton* b = status_button(bulk, status, QStringLiteral("bulk_%1").arg(i));
        connect(b, &QPushButton::clicked, this, [this, status] { _set_all(status); });
        brow->addWidget(b);
    }
    brow->addStretch(1);
    bulk_wrap->addWidget(bulk);
    rcol->addLayout(bulk_wrap);

    auto* indiv_wrap = new QHBoxLayout;
    indiv_wrap->setContentsMargins(12, 2, 12, 4);
    QFrame* indiv = look::panel(right, QStringLiteral("indiv_panel"), "gray85", 8);
    // The line and the buttons side by side where the width holds both, else the
    // buttons under the line: at the smallest window the event list keeps room for
    // its titles. The line's width is fixed (what the prompt needs, at least room for
    // a short name), so that choosing a row never moves the buttons or the table.
    auto* irow = new FlowRow(indiv, 10, 4);
    irow->setContentsMargins(10, 6, 6, 6);
    indiv_label_ = new ElidedLabel(kIndivPrompt, indiv);
    indiv_label_->setFont(theme::font(11));
    theme::set_text_colour(indiv_label_, theme::SECONDARY_TEXT);
    indiv_label_->setObjectName(QStringLiteral("indiv_label"));
    const QFontMetrics fm = indiv_label_->fontMetrics();
    // Takes the wider of the prompt and a sample line with a short name. Longer names are cut by
    // the label.
    indiv_label_->setFixedWidth(std::max(
        fm.horizontalAdvance(kIndivPrompt) + 4,
        fm.horizontalAdvance(QStringLiteral("選択中: 山田 花子…　現在: %1　→ 変更:").arg(STATUS_OPTIONS[2]))));
    irow->addWidget(indiv_label_);
    auto* buttons = new QWidget(indiv);
    buttons->setObjectName(QStringLiteral("indiv_buttons"));
    auto* brow2 = new QHBoxLayout(buttons);
    brow2->setContentsMargins(0, 0, 0, 0);
    brow2->setSpacing(3);
    for (int i = 0; i < STATUS_OPTIONS.size(); ++i) {
        const QString status = STATUS_OPTIONS[i];
        QPushButton* b = status_button(buttons, status, QStringLiteral("indiv_%1").arg(i));
        // Disabled until a row is chosen, since _set_individual acts on the selected row.
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, status] { _set_individual(status); });
        brow2->addWidget(b);
        // Keyed by status, so that _style_indiv_buttons can compare each key with the status of
        // the chosen row.
        indiv_buttons_[status] = b;
    }
    irow->addWidget(buttons);
    indiv_wrap->addWidget(indiv);
    rcol->addLayout(indiv_wrap);

    auto* table_wrap = new QHBoxLayout;
    table_wrap->setContentsMargins(12, 0, 0, 8);
    tree_ = new QTreeWidget(right);
    tree_->setObjectName(QStringLiteral("member_table"));
    tree_->setAccessibleName(QStringLiteral("出欠一覧"));
    tree_->setColumnCount(4);
    tree_->setHeaderLabels({QStringLiteral("保護者名"), QStringLiteral("児童名（学年）"), QStringLiteral("役職"),
                            QStringLiteral("出欠")});
    look::setup_table(tree_, {130, 180, 100, 80}, 50);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    table_wrap->addWidget(tree_);
    rcol->addLayout(table_wrap, 1);

    connect(event_list_, &QListWidget::itemSelectionChanged, this, &AttendanceFrame::_on_event_select);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &AttendanceFrame::_on_row_select);
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { _on_double_click(); });
    shortcuts::on_rows(tree_, [this] { _on_double_click(); }, {});
    connect(tree_, &QWidget::customContextMenuRequested, this, &AttendanceFrame::_show_context_menu);

    menu_ = new QMenu(tree_);
    menu_->setObjectName(QStringLiteral("attendance_menu"));
    menu_->setTearOffEnabled(false);
    for (const QString& status : STATUS_OPTIONS) {
        QAction* a = menu_->addAction(QStringLiteral("  %1  に設定").arg(status));
        // The action does not know which row was clicked; it acts on the selection, which
        // _show_context_menu has moved to that row before the menu opens.
        connect(a, &QAction::triggered, this, [this, status] { _set_individual(status); });
    }
}

// The order matters: the list is emptied, entries and identifiers are added in step, the old table
// is cleared, and only then is a row chosen, because choosing it looks up event_ids_ by row
// number.
void AttendanceFrame::refresh() {
    {
        // Emptying the list can change its selection, and the handler would then run while
        // event_ids_ still holds the old identifiers.
        const QSignalBlocker block(event_list_);
        event_list_->clear();
    }
    event_ids_.clear();
    QStringList dates;
    for (const Event& e : dm.events().get_events()) {
        auto* item = new QListWidgetItem(QStringLiteral("  %1 %2").arg(e.date(), e.title()));
        item->setData(kDateRole, e.date());
        item->setData(kTitleRole, e.title());
        event_list_->addItem(item);
        event_ids_ << e.id();
        dates << e.date();
    }
    _clear_attendance();
    // The list stays oldest first; the screen starts on this week's event rather
    // than at the top of years of past ones.
    const int start = starting_event_row(dates, platform::today().toString(QStringLiteral("yyyy-MM-dd")));
    // Without events the screen stays as _clear_attendance left it, with the prompt as its title.
    if (start < 0) return;
    event_list_->setCurrentRow(start);  // chooses it through the selection signal
    // Set before the call, as _scroll_to_chosen clears it once the list is visible with a real
    // height. In the opposite order the flag would stay set and a later resize would scroll the
    // list again.
    scroll_pending_ = true;
    _scroll_to_chosen();
}

// Rebuilds the style option a view would hand to the delegate, so the answer rests on the same
// measure as the tool tip. A row outside the list gives false.
bool AttendanceFrame::event_title_cut(int row) const {
    const auto* d = dynamic_cast<const EventEntryDelegate*>(event_list_->itemDelegate());
    QListWidgetItem* item = event_list_->item(row);
    if (!d || !item) return false;
    QStyleOptionViewItem opt;
    opt.initFrom(event_list_->viewport());
    opt.font = event_list_->font();
    opt.rect = event_list_->visualItemRect(item);
    return d->is_cut(opt, event_list_->indexFromItem(item));
}

void AttendanceFrame::_scroll_to_chosen() {
    QListWidgetItem* item = event_list_->currentItem();
    if (!item) return;
    event_list_->scrollToItem(item, QAbstractItemView::PositionAtCenter);
    // Before the list is first shown its size is not final: scroll again then.
    if (event_list_->isVisible() && event_list_->viewport()->height() > 0) scroll_pending_ = false;
}

// A filter runs before the widget handles its event, so the scroll is queued until the list has
// its new size. Several events can queue several calls, hence the second look at the flag inside.
// The event itself is passed on to the base class in either case.
bool AttendanceFrame::eventFilter(QObject* watched, QEvent* e) {
    if (watched == event_list_ && scroll_pending_ && (e->type() == QEvent::Show || e->type() == QEvent::Resize))
        QMetaObject::invokeMethod(this, [this] { if (scroll_pending_) _scroll_to_chosen(); }, Qt::QueuedConnection);
    return Screen::eventFilter(watched, e);
}

void AttendanceFrame::_on_event_select() {
    const QList<QListWidgetItem*> sel = event_list_->selectedItems();
    // A selection that becomes empty leaves the shown event as it is; only _clear_attendance drops
    // it.
    if (sel.isEmpty()) return;
    const int row = event_list_->row(sel.first());
    // Row numbers and event_ids_ run in parallel, so the row is the index. The check covers a row
    // without an identifier.
    if (row < 0 || row >= event_ids_.size()) return;
    selected_event_id_ = event_ids_[row];
    if (const Event e = dm.events().get_event_by_id(selected_event_id_)) {
        event_title_->setText(QStringLiteral("📅 %1 (%2)").arg(e.title(), e.date()));
    }
    _load_attendance();
}

// Rebuilds the table, the counts and the row index together from the store. The chosen row is
// lost, so the panel goes back to its prompt, and the columns are filled in the order of the
// header labels.
void AttendanceFrame::_load_attendance() {
    {
        // Deleting a selected row would signal a selection change in the middle of the rebuild;
        // the panel is reset explicitly below instead.
        const QSignalBlocker block(tree_);
        tree_->clear();
    }
    // The rows it pointed to were deleted by clear().
    row_of_.clear();
    _reset_indiv_panel();
    if (selected_event_id_.isEmpty()) return;

    // The store changes the first entry of a member (`set_attendance`), so the first
    // is the one shown: with a later duplicate shown instead, a change would never
    // appear. The document holds one entry per member; only hand edits make two.
    QHash<QString, QString> status_of;
    for (const AttendanceEntry& a : dm.events().get_attendance(selected_event_id_)) {
        if (!status_of.contains(a.member_id)) status_of.insert(a.member_id, a.status);
    }

    // All four keys start at zero, so a status nobody has is still shown as 0 and counts from an
    // earlier event do not carry over.
    counts_ = {{STATUS_OPTIONS[0], 0}, {STATUS_OPTIONS[1], 0}, {STATUS_OPTIONS[2], 0}, {STATUS_OPTIONS[3], 0}};
    QList<QTreeWidgetItem*> rows;
    // Those with a reading in 五十音順, the others after them in the store's order.
    std::vector<Member> members = dm.members().get_members(true);
    sort_by_reading(members);
    for (const Member& m : members) {
        // A member without an entry for this event still gets a row, with STATUS_NONE as the
        // status.
        const QString status = status_of.value(m.id(), STATUS_NONE);
        ++counts_[status];
        auto* item = new QTreeWidgetItem(
            QStringList{m.parent_name(), MemberStore::get_children_display(m), m.position(), status});
        // The identifier travels with the row, so the handlers can name the member to the store
        // without relying on the displayed name or the row's position.
        item->setData(COL_NAME, MemberIdRole, m.id());
        item->setSizeHint(COL_NAME, QSize(0, 30));
        const QColor bg = look::status_row_color(status);
        // An invalid colour means the status has none, and the row keeps the table's own
        // background.
        if (bg.isValid()) {
            for (int c = 0; c < 4; ++c) item->setBackground(c, bg);
        }
        rows << item;
        row_of_.insert(m.id(), item);
    }
    {
        const QSignalBlocker block(tree_);
        // The rows are added in one call once complete, which spares the view an update for each
        // member.
        tree_->addTopLevelItems(rows);
    }
    _show_counts();
}

void AttendanceFrame::_show_counts() {
    summary_->setText(QStringLiteral("出席: %1人　欠席: %2人　委任状: %3人　未入力: %4人")
                          .arg(counts_[STATUS_OPTIONS[0]])
                          .arg(counts_[STATUS_OPTIONS[1]])
                          .arg(counts_[STATUS_OPTIONS[2]])
                          .arg(counts_[STATUS_OPTIONS[3]]));
}

// Forgetting the event also disables editing: the handlers that change a status return early, or
// show a prompt, while the identifier is empty.
void AttendanceFrame::_clear_attendance() {
    selected_event_id_.clear();
    {
        const QSignalBlocker block(tree_);
        tree_->clear();
    }
    event_title_->setText(kPickEvent);
    summary_->setText(QString());
    _reset_indiv_panel();
}

void AttendanceFrame::_on_row_select() {
    const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    if (sel.isEmpty() || selected_event_id_.isEmpty()) {
        _reset_indiv_panel();
        return;
    }
    QTreeWidgetItem* item = sel.first();
    // The row's text serves as the current status, which is why _apply_status has to update it
    // before it calls this method.
    const QString status = item->text(COL_STATUS);
    // Short of room the end of "{name}　現在: {status}" gives way (the current status
    // is also the button with the border); "→ 変更:" before the buttons stays.
    indiv_label_->set_parts(QStringLiteral("選択中: "), QStringLiteral("%1　現在: %2").arg(item->text(COL_NAME), status),
                            QStringLiteral("　→ 変更:"));
    // The colour is set only on the way from prompt to chosen row; going from one row to another
    // leaves it alone.
    if (!indiv_active_) {
        theme::set_text_colour(indiv_label_, "gray10");
        indiv_active_ = true;
    }
    _style_indiv_buttons(status, true);
}

void AttendanceFrame::_reset_indiv_panel() {
    indiv_label_->setText(kIndivPrompt);
    if (indiv_active_) {
        theme::set_text_colour(indiv_label_, theme::SECONDARY_TEXT);
        indiv_active_ = false;
    }
    _style_indiv_buttons(QString(), false);
}

// Remembers the look last given to each button and skips those that would not change, as setting a
// style sheet makes Qt work the style out again. Moving from a row with the first status to one
// with the second touches just those two buttons: one loses the border, the other gains it.
void AttendanceFrame::_style_indiv_buttons(const QString& current, bool enabled) {
    for (auto& [status, b] : indiv_buttons_) {
        // A disabled panel shows no border, whatever status is passed.
        const bool bordered = enabled && status == current;
        auto seen = button_look_.find(status);
        if (seen != button_look_.end() && seen->second == std::make_pair(bordered, enabled)) continue;
        b->setStyleSheet(status_button_css(look::status_color(status), bordered));
        b->setEnabled(enabled);
        button_look_[status] = {bordered, enabled};
    }
}

// Advances the selected row by one status. The same action is handed to shortcuts::on_rows.
void AttendanceFrame::_on_double_click() {
    const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    if (sel.isEmpty() || selected_event_id_.isEmpty()) return;
    QTreeWidgetItem* item = sel.first();
    _apply_status(item->data(COL_NAME, MemberIdRole).toString(), next_status(item->text(COL_STATUS)));
}

void AttendanceFrame::_show_context_menu(const QPoint& pos) {
    QTreeWidgetItem* item = tree_->itemAt(pos);
    // A click below the last row has no member to act on, so no menu opens.
    if (!item) return;
    tree_->clearSelection();
    tree_->setCurrentItem(item);
    item->setSelected(true);
    // Called directly so that the panel matches the row even when it was selected already. The
    // menu is then placed from viewport coordinates, which is what a scrolling view reports.
    _on_row_select();
    // popup() rather than exec(): the menu releases its grab when it closes and
    // the event loop keeps running.
    menu_->popup(tree_->viewport()->mapToGlobal(pos));
}

// Shared by the panel's buttons and the context menu. Without a selected row or an event it does
// nothing.
void AttendanceFrame::_set_individual(const QString& status) {
    const QList<QTreeWidgetItem*> sel = tree_->selectedItems();
    if (sel.isEmpty() || selected_event_id_.isEmpty()) return;
    _apply_status(sel.first()->data(COL_NAME, MemberIdRole).toString(), status);
}

void AttendanceFrame::_apply_status(const QString& member_id, const QString& status) {
    dm.events().set_attendance(selected_event_id_, member_id, status);
    QTreeWidgetItem* item = row_of_.value(member_id);
    // A member without a row means the table is out of step with the store, so it is rebuilt; the
    // change is already written and appears in the new rows.
    if (!item) {
        _load_attendance();
        return;
    }
    // Only this row and the counts change.
    --counts_[item->text(COL_STATUS)];
    ++counts_[status];
    item->setText(COL_STATUS, status);
    const QColor bg = look::status_row_color(status);
    // An empty QVariant removes a background set earlier, so a status without a colour does not
    // keep the previous one's.
    for (int c = 0; c < 4; ++c) item->setData(c, Qt::BackgroundRole, bg.isValid() ? QVariant(QBrush(bg)) : QVariant());
    _show_counts();
    tree_->setCurrentItem(item);  // selects it; the selection signal fills the panel
    tree_->scrollToItem(item);
    // If the row was already selected, setCurrentItem signals nothing and the panel would go on
    // showing the old status; this call covers that case.
    _on_row_select();
}

// Asks before overwriting, since every listed member's status is replaced, including those entered
// one by one. Nothing is written unless an event is chosen and the question is answered with yes.
void AttendanceFrame::_set_all(const QString& status) {
    if (selected_event_id_.isEmpty()) {
        platform::show_info(this, QStringLiteral("確認"), kPickEvent);
        return;
    }
    const Event e = dm.events().get_event_by_id(selected_event_id_);
    const QString title = e ? e.title() : QString();
    if (!platform::ask_yes_no(this, QStringLiteral("確認"),
                              QStringLiteral("「%1」の全員を「%2」に設定しますか？").arg(title, status))) {
        return;
    }
    {
        // One write for the whole action instead of one per member; the document
        // ends the same.
        QStringList ids;
        for (const Member& m : dm.members().get_members(true)) ids << m.id();  // views die at the first change
        dm.events().set_attendance_many(selected_event_id_, ids, status);
        // The rows shown are these members: only their status changes, in place.
        const bool same_rows = ids.size() == row_of_.size() &&
                               std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return row_of_.contains(id); });
        if (!same_rows) {
            _load_attendance();
            return;
        }
    }
    const QColor bg = look::status_row_color(status);
    const QVariant brush = bg.isValid() ? QVariant(QBrush(bg)) : QVariant();
    // as_const keeps the loop from detaching the Qt container, which would copy it if it were
    // shared.
    for (QTreeWidgetItem* item : std::as_const(row_of_)) {
        item->setText(COL_STATUS, status);
        for (int c = 0; c < 4; ++c) item->setData(c, Qt::BackgroundRole, brush);
    }
    // Every row now has this status, so its count is the number of rows and the others drop to
    // zero: with 12 rows the summary shows 12 once and 0 three times.
    for (auto& [key, count] : counts_) count = key == status ? int(row_of_.size()) : 0;
    _show_counts();
    // As after a reload: no row chosen.
    {
        // The selection signal is held back while both the selection and the current row are
        // dropped; the one explicit reset below then brings back the prompt and disables the
        // buttons.
        const QSignalBlocker block(tree_);
        tree_->clearSelection();
        tree_->setCurrentItem(nullptr);
    }
    _reset_indiv_panel();
}

}  // namespace kestrova
