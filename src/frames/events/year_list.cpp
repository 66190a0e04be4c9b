/*
 * Lists the events of one school year, or of all years, in a table and turns the row menu, double
 * clicks and row shortcuts into edit and delete signals that carry the event id. It changes
 * nothing in the store; the receiver of the signals does that and then calls refresh_list(). The
 * choice is kept in chosen_ and all_years_: the user's pick in the menu sets them and refills the
 * table, while a refresh rebuilds the menu from them. The constructor fills only the menu, so the
 * table stays empty until the first refresh or pick.
 */
#include "frames/events/year_list.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "frames/events/event_rows.h"
#include "frames/minutes/minutes_rows.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "frames/widgets/shortcuts.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/school_year.h"
#include "store/settings_store.h"

namespace kestrova {

YearList::YearList(QWidget* parent, const DataManager& dm) : QWidget(parent), dm_(dm) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* filter = new QHBoxLayout;
    filter->setSpacing(0);
    filter->addSpacing(4);
    filter->addWidget(theme::label(this, QStringLiteral("年度:"), 13));
    filter->addSpacing(4);
    year_menu_ = new QComboBox(this);
    year_menu_->setObjectName(QStringLiteral("year_menu"));
    year_menu_->setFixedWidth(100);
    year_menu_->setFont(theme::font(13));
    year_menu_->setAccessibleName(QStringLiteral("年度"));
    connect(year_menu_, &QComboBox::currentIndexChanged, this, [this] {
        // ALL_YEARS is not a number, so chosen_ keeps the last year picked, and _fill_menu goes on
        // offering that year.
        all_years_ = year_menu_->currentText() == ALL_YEARS;
        if (!all_years_) chosen_ = year_menu_->currentText().toInt();
        _fill_table();
    });
    filter->addWidget(year_menu_);
    // table_ does not exist yet. This works because _fill_menu blocks the menu's signals, so the
    // handler above does not reach _fill_table.
    _fill_menu();
    filter->addStretch(1);
    col->addLayout(filter);
    col->addSpacing(4);
    // After a hand-over the list opens on a new school year with nothing in it yet.
    empty_hint_ = theme::label(this, QStringLiteral("前年度の記録は「年度」で選べます"), 12, false, theme::SECONDARY_TEXT);
    empty_hint_->setObjectName(QStringLiteral("empty_year_hint"));
    empty_hint_->hide();
    col->addWidget(empty_hint_);
    col->addSpacing(4);

    table_ = new QTreeWidget(this);
    table_->setObjectName(QStringLiteral("event_table"));
    table_->setColumnCount(4);
    table_->setHeaderLabels({QStringLiteral("日付"), QStringLiteral("タイトル"), QStringLiteral("場所"),
                             QStringLiteral("担当者")});
    look::setup_table(table_, {100, 200, 140, 200}, 60);
    table_->setTextElideMode(Qt::ElideRight);
    // 担当者 takes what the three columns before it leave, so that the table never
    // needs a sideways scroll bar; long names are cut with "…".
    table_->header()->setStretchLastSection(false);
    table_->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &YearList::_show_row_menu);
    // In Qt's item views the mouse events go to the viewport, so a filter on the table itself
    // would not see the double clicks.
    table_->viewport()->installEventFilter(this);
    col->addWidget(table_, 1);

    row_menu_ = new QMenu(this);
    row_menu_->setObjectName(QStringLiteral("row_menu"));
    row_menu_->setFont(theme::font(13));
    // The id is read when the action is chosen. If the table was refilled while the menu was open,
    // no row is selected and nothing is emitted.
    row_menu_->addAction(QStringLiteral("✏️ 編集"), this, [this] {
        const QString id = selected_id();
        if (!id.isEmpty()) emit edit_requested(id);
    });
    row_menu_->addAction(QStringLiteral("🗑️ 削除"), this, [this] {
        const QString id = selected_id();
        if (!id.isEmpty()) emit delete_requested(id);
    });

    // The first callback asks for editing, the second for deletion, each for the row selected when
    // it runs.
    shortcuts::on_rows(
        table_,
        [this] {
            const QString id = selected_id();
            if (!id.isEmpty()) emit edit_requested(id);
        },
        [this] {
            const QString id = selected_id();
            if (!id.isEmpty()) emit delete_requested(id);
        });
}

// This can be the text of ALL_YEARS, so a caller must not take it for a number.
QString YearList::year() const { return year_menu_->currentText(); }

// The menu is refilled without signals, so the table needs its own call, after the menu has
// settled chosen_.
void YearList::refresh_list() {
    _fill_menu();
    _fill_table();
}

void YearList::_fill_menu() {
    // Read on every fill: the first month can change in the settings, and events
    // can come into a year that had none.
    const int first_month = dm_.settings().get_settings().school_year_start_month();
    const QDate today = platform::today();
    const int current = school_year(today.year(), today.month(), first_month);
    // Only the first fill takes the current school year. Later the choice stays, even when today
    // has moved into a new school year.
    if (!chosen_) chosen_ = current;
    std::vector<int> years = event_school_years(dm_, first_month, current);
    // A chosen year without events is still offered, at its place: 2023 goes between 2022 and
    // 2024. upper_bound needs the years in ascending order.
    if (std::find(years.begin(), years.end(), chosen_) == years.end()) {
        years.insert(std::upper_bound(years.begin(), years.end(), chosen_), chosen_);
    }
    // Without this the steps below would overwrite the choice: clear() leaves an empty text, which
    // reads as year 0, and the first item added becomes current, which would switch to all years.
    const QSignalBlocker quiet(year_menu_);
    year_menu_->clear();
    year_menu_->addItem(ALL_YEARS);
    for (int y : years) year_menu_->addItem(QString::number(y));
    // The text is sure to be in the menu, as a missing chosen year was inserted above.
    year_menu_->setCurrentText(all_years_ ? ALL_YEARS : QString::number(chosen_));
}

void YearList::_fill_table() {
    // Deletes the old items and the selection with them, so selected_id() is "" until a row is
    // selected again.
    table_->clear();
    const int first_month = dm_.settings().get_settings().school_year_start_month();
    QList<QTreeWidgetItem*> items;
    const std::vector<EventListRow> rows =
        event_list_rows(dm_, all_years_ ? std::nullopt : std::optional<int>(chosen_), first_month);
    for (const EventListRow& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.date, r.title, r.location, r.assignees});
        // Column 0 carries the id, and selected_id() reads it from there.
        item->setData(0, IdRole, r.id);
        item->setSizeHint(0, QSize(0, 30));
        // Cut cells show their whole text when the pointer rests on them.
        for (int c = 0; c < 4; ++c) item->setToolTip(c, item->text(c));
        items << item;
    }
    // From here on the table owns the items; until now they had no parent.
    table_->addTopLevelItems(items);
    // The hint shows only if another year can have something to offer: not in the view of all
    // years, and not while the store holds no events.
    empty_hint_->setVisible(rows.empty() && !all_years_ && !dm_.events().get_events().empty());
}

QString YearList::selected_id() const {
    const QList<QTreeWidgetItem*> sel = table_->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->data(0, IdRole).toString();
}

void YearList::_show_row_menu(const QPoint& pos) {
    QTreeWidgetItem* item = table_->itemAt(pos);
    // On the blank area below the rows there is no menu.
    if (!item) return;
    // Must come before the popup, because the menu's actions work on the selected row and not on
    // the position of the click.
    table_->setCurrentItem(item);
    row_menu_->popup(table_->viewport()->mapToGlobal(pos));
}

bool YearList::eventFilter(QObject* watched, QEvent* e) {
    if (watched == table_->viewport() && e->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The first click of the double click has selected the row under the pointer.
        const QString id = selected_id();
        if (!id.isEmpty()) emit edit_requested(id);
        // Taken here, so that the table's own double-click handling does not run as well.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace kestrova
