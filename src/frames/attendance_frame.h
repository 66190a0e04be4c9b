#pragma once
// AttendanceFrame: pick an event, then see and set every active member's status
// for it, one at a time or all at once. Every change goes to the store at once;
// one member's change updates that row in place, setting all rebuilds the table.

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>

#include "frames/screen.h"

class QLabel;
class QListWidget;
class QMenu;
class QPoint;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrova {

class ElidedLabel;

// The status a double click steps to from `status`; any unknown text goes to "出席".
QString next_status(const QString& status);

// The row of the event list the screen starts on, for events dated `dates` (oldest
// first, as listed): the first dated `today` or later, compared as "YYYY-MM-DD"
// texts; with none, the last (newest); -1 for an empty list.
int starting_event_row(const QStringList& dates, const QString& today);

class AttendanceFrame : public Screen {
    Q_OBJECT
public:
    AttendanceFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    // Table columns.
    enum Column { COL_NAME = 0, COL_CHILDREN, COL_POSITION, COL_STATUS };
    // The member id of a table row is stored under this role in the name column.
    static constexpr int MemberIdRole = Qt::UserRole;

    const QString& selected_event_id() const { return selected_event_id_; }
    const QStringList& event_ids() const { return event_ids_; }
    // Whether the title of event list entry `row` is drawn cut with "…" (its tool
    // tip then shows it whole).
    bool event_title_cut(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _build();
    void _scroll_to_chosen();
    void _on_event_select();
    void _load_attendance();
    void _clear_attendance();
    void _on_row_select();
    void _reset_indiv_panel();
    void _on_double_click();
    void _show_context_menu(const QPoint& pos);
    void _set_individual(const QString& status);
    void _apply_status(const QString& member_id, const QString& status);
    void _set_all(const QString& status);
    void _style_indiv_buttons(const QString& current, bool enabled);
    void _show_counts();

    QString selected_event_id_;
    QStringList event_ids_;

    QListWidget* event_list_ = nullptr;
    // The chosen entry is scrolled to once the list has its real size.
    bool scroll_pending_ = false;
    ElidedLabel* event_title_ = nullptr;
    QLabel* summary_ = nullptr;
    ElidedLabel* indiv_label_ = nullptr;
    std::map<QString, QPushButton*> indiv_buttons_;
    QTreeWidget* tree_ = nullptr;
    QMenu* menu_ = nullptr;

    // The rows of the chosen event by member id, and the counts of each status:
    // one change updates its row and the counts in place.
    QHash<QString, QTreeWidgetItem*> row_of_;
    std::map<QString, int> counts_;
    // The look each individual button was last given (bordered, enabled), and
    // whether the panel line is in its active colour: style sheets are set only
    // when these change, since each set restyles the widget.
    std::map<QString, std::pair<bool, bool>> button_look_;
    bool indiv_active_ = true;
};

}  // namespace kestrova
