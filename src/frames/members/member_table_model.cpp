/*
 * Supplies a Qt view with the member rows. set_rows replaces them by a model reset, which drops
 * the selection, while reorder rearranges the present rows and carries the selection along.
 */
#include "frames/members/member_table_model.h"

#include <QBrush>
#include <QSize>

#include "frames/members/member_rows.h"
#include "frames/theme.h"

namespace kestrova {

QVariant MemberTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const Row& r = rows_[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return r.cells[size_t(index.column())];
        case Qt::UserRole:
            return r.id;
        case Qt::ForegroundRole:
            if (r.retired) return QBrush(theme::color(theme::SECONDARY_TEXT));
            return {};
        case Qt::SizeHintRole:
            return QSize(0, 30);
        default:
            return {};
    }
}

QVariant MemberTableModel::headerData(int section, Qt::Orientation o, int role) const {
    // The range test guards the index into the five headings; other requests go to the base class.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 5) return member_headings()[section];
    return QAbstractTableModel::headerData(section, o, role);
}

void MemberTableModel::set_rows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// `order[i]` is the old position of the row that goes to position i. The
// selection moves with its rows.
void MemberTableModel::reorder(const std::vector<int>& order) {
    // Has to be sent first: views answer it by saving their selection as persistent indexes, which
    // are read below.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> new_pos(order.size());
    // `order` must name each row exactly once. {2, 0, 1} gives new_pos {1, 2, 0}: old row 0 goes
    // to position 1.
    for (size_t i = 0; i < order.size(); ++i) new_pos[size_t(order[i])] = int(i);
    std::vector<Row> moved;
    moved.reserve(rows_.size());
    for (int old : order) moved.push_back(std::move(rows_[size_t(old)]));
    rows_ = std::move(moved);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) to << index(new_pos[size_t(i.row())], i.column());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}


}  // namespace kestrova
