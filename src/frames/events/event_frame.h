#pragma once
// EventFrame: the events of the PTA in a Monday-first month calendar with a
// detail panel (month_view.h) or in a table of one year (year_list.h); adding and
// editing go through EventDialog (event_dialog.h).

#include <QString>

#include "frames/screen.h"

class QPushButton;
class QStackedWidget;

namespace kestrova {

class MonthView;
class YearList;

class EventFrame : public Screen {
    Q_OBJECT
public:
    EventFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    // The segment texts of the view switch.
    static const QString CALENDAR;
    static const QString LIST;

    void _switch_view(const QString& segment);
    void _draw_calendar();
    void _prev_month();
    void _next_month();
    void _go_today();
    void _refresh_list();
    void _open_add_dialog();
    void add_new() override { _open_add_dialog(); }
    void _open_add_dialog_with_date(const QString& date);
    void _open_edit_dialog(const QString& event_id);
    void _delete_event(const QString& event_id);

    int current_year() const { return current_year_; }
    int current_month() const { return current_month_; }
    const QString& view_mode() const { return view_mode_; }
    MonthView* month_view() const { return month_view_; }
    YearList* year_list() const { return year_list_; }

private:
    void _build();

    int current_year_ = 0;
    int current_month_ = 0;
    QString view_mode_;

    QPushButton* calendar_button_ = nullptr;
    QPushButton* list_button_ = nullptr;
    QStackedWidget* views_ = nullptr;
    MonthView* month_view_ = nullptr;
    YearList* year_list_ = nullptr;
};

}  // namespace kestrova
