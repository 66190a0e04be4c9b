#pragma once
// The list view of the event screen: one calendar year's events in a table with
// their date, title, place and assignees, chosen from a menu of five years. The
// rows come from event_list_rows(); this view shows them and reports requests.

#include <QString>
#include <QWidget>

class QComboBox;
class QMenu;
class QTreeWidget;

namespace kestrova {

class DataManager;

class YearList : public QWidget {
    Q_OBJECT
public:
    // The year menu holds `this_year` - 2 .. `this_year` + 2 and starts on `this_year`.
    YearList(QWidget* parent, const DataManager& dm, int this_year);

    // Refills the table for the chosen year.
    void refresh_list();
    // The chosen year's text (year_var).
    QString year() const;
    // The event id of the selected row, or "".
    QString selected_id() const;

    QComboBox* year_menu() const { return year_menu_; }
    QTreeWidget* table() const { return table_; }
    QMenu* row_menu() const { return row_menu_; }

    static constexpr int IdRole = Qt::UserRole;

signals:
    void edit_requested(const QString& event_id);
    void delete_requested(const QString& event_id);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _show_row_menu(const QPoint& pos);

    const DataManager& dm_;
    QComboBox* year_menu_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QMenu* row_menu_ = nullptr;
};

}  // namespace kestrova
