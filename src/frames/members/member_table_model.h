#pragma once
// The member table's rows on screen: the member id and the five texts shown.

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <vector>

namespace kestrova {

// The rows on screen: the member id and the five texts shown; a retired
// family's row is drawn in the secondary text colour.
class MemberTableModel : public QAbstractTableModel {
public:
    struct Row {
        QString id;
        std::array<QString, 5> cells;
        bool retired = false;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void set_rows(std::vector<Row> rows);
    void reorder(const std::vector<int>& order);

    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

}  // namespace kestrova
