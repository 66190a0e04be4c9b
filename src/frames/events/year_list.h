#pragma once
// The list view of the event screen: one school year's (年度) events in a table
// with their date, title, place and assignees, chosen from a menu of the school
// years that hold events. The rows come from event_list_rows(); this view shows
// them and reports requests.

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;

namespace kestrova {

class DataManager;

class YearList : public QWidget {
    Q_OBJECT
public:
    // The menu starts on the school year of today; it is filled by refresh_list().
    YearList(QWidget* parent, const DataManager& dm);

    // Refills the year menu (keeping the chosen year) and the table for the chosen year.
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
    void _fill_menu();
    void _fill_table();

    const DataManager& dm_;
    QComboBox* year_menu_ = nullptr;
    QTreeWidget* table_ = nullptr;
    QMenu* row_menu_ = nullptr;
    int chosen_ = 0;  // the chosen school year; 0 until the first fill
    bool all_years_ = false;  // すべて chosen
    QLabel* empty_hint_ = nullptr;
};

}  // namespace kestrova
