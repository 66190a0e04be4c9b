#pragma once
// MemberFrame: the member list with search, filters, orders, heading sort, the
// row menu and the CSV export. MemberDialog: one member with their children.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "frames/screen.h"
#include "store/records.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class QVBoxLayout;

namespace kestrova {

class MemberTableModel;

// The prefix of a leaving family's parent name (youngest child in 6年).
extern const QString LEAVING_MARK;

// The CSV rows of the member list: the header, then every member as the store
// orders them, retired members included.
std::vector<QStringList> member_csv_rows(const DataManager& dm);

class MemberFrame : public Screen {
    Q_OBJECT
public:
    // Column keys, left to right.
    static const QStringList COLUMNS;

    MemberFrame(QWidget* parent, DataManager& dm, PTAApp& app);
    void refresh() override;

    // Rebuilds the table from the store with the current search, filters and order.
    void _filter_table();
    // Reorders the shown rows by one column; the same column again flips the direction.
    void _sort_by(const QString& column_key);
    void _open_add_dialog();
    void _open_edit_dialog();
    void _delete_selected();
    void _export_csv();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    QString _selected_id() const;
    void _show_row_menu(const QPoint& pos);

    QLineEdit* search_ = nullptr;
    QComboBox* position_filter_ = nullptr;
    QComboBox* department_filter_ = nullptr;
    QComboBox* order_menu_ = nullptr;
    QTreeView* table_ = nullptr;
    MemberTableModel* model_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* row_menu_ = nullptr;
    QString sort_column_;
    bool sort_reverse_ = false;
};

class MemberDialog : public QDialog {
    Q_OBJECT
public:
    struct ChildRow {
        QLineEdit* name;
        QComboBox* grade;
        QFrame* frame;
    };

    // `member` invalid for a new member. `callback` runs after a successful save.
    MemberDialog(QWidget* owner, DataManager& dm, const Member& member, std::function<void()> callback);

    void _add_child_row(const QString& name = QString(), const QString& grade = QString());
    void _remove_child_row(QFrame* frame);
    void _save();
    const std::vector<ChildRow>& child_rows() const { return rows_; }

private:
    void _build();
    void _fill(const Member& m);

    DataManager& dm_;
    QString member_id_;
    std::function<void()> callback_;
    // Parallel lists fixed at opening: "(なし)" and the department names, "" and the ids.
    QStringList dept_names_;
    QStringList dept_ids_;
    std::vector<ChildRow> rows_;

    QLineEdit* parent_name_ = nullptr;
    QVBoxLayout* children_layout_ = nullptr;
    QComboBox* position_ = nullptr;
    QComboBox* department_ = nullptr;
    QLineEdit* note_ = nullptr;
};

}  // namespace kestrova
