#pragma once
// MemberFrame: the member list with search, filters, orders, heading sort, the
// row menu and the CSV export. Its data comes from member_rows.h; the dialog is
// member_dialog.h.

#include <QString>
#include <QStringList>
#include <vector>

#include "frames/screen.h"
#include "frames/members/member_rows.h"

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

class MemberFrame : public Screen {
    Q_OBJECT
public:
    // Column keys, left to right.
    static const QStringList COLUMNS;

    MemberFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    // Shows the rows read at the last refresh that pass the search and filters, in the chosen order.
    void _filter_table();
    // Reorders the shown rows by one column; the same column again flips the direction.
    void _sort_by(const QString& column_key);
    void _open_add_dialog();
    void add_new() override { _open_add_dialog(); }
    void _open_edit_dialog();
    void _delete_selected();
    void _export_csv();
    // Reads a roster in the CSV form the export writes and opens its preview.
    void _import_csv();
    // Opens the preview of suggested readings for every name without one.
    void _estimate_readings();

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
    QComboBox* status_filter_ = nullptr;  // すべて, 在籍のみ, 退会済みのみ
    QTreeView* table_ = nullptr;
    MemberTableModel* model_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* row_menu_ = nullptr;
    QString sort_column_;
    bool sort_reverse_ = false;
    std::vector<MemberRow> rows_;  // every member, built once per refresh
};

}  // namespace kestrova
