#pragma once
// The calendar view of the event screen: the navigation row, the Monday-first
// month grid and, under it, the detail panel with event cards. The grid's content
// comes from month_grid(); this view only draws it and reports what the user asks.
//
// Day cells are 70 px high wherever the height allows; in a lower window they
// shrink together, never below the day number and one chip, and only below that
// does the grid scroll inside the view.

#include <QDate>
#include <QFrame>
#include <QString>
#include <vector>

#include "frames/events/event_rows.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kestrova {

class ClickLabel;
class DataManager;

// One position of the grid. A day reports presses and double clicks on itself and
// its number; its chips report their own. Blank positions report nothing.
// By keyboard a day is a Tab stop: taking the focus is its press (the panel shows
// the day), Enter is its double click. Screen readers get the same through the
// day's accessible actions: set focus, and press for the double click.
class DayCellWidget : public QFrame {
    Q_OBJECT
public:
    DayCellWidget(QWidget* parent, const DayCell& cell);
    // Shows another day (or a blank) in this cell.
    void set_cell(const DayCell& cell);

    const DayCell& cell() const { return cell_; }
    QLabel* number() const { return cell_.blank() ? nullptr : number_; }
    const std::vector<ClickLabel*>& chips() const { return chips_; }
    // The chips drawn whole at the cell's present height.
    int chips_shown() const;
    // "+N" at the top left while chips are hidden (a button: clicked, it acts as a
    // click on the day); hidden otherwise.
    QPushButton* more_button() const { return more_; }

    static constexpr int kMaxHeight = 70;
    static constexpr int kChipHeight = kestrova::kChipHeight;
    static constexpr int kChipTop = kestrova::kChipTop;
    static constexpr int kMinHeight = kChipTop + kChipHeight + 2;

signals:
    void day_pressed(const QString& date);
    void day_double_clicked(const QString& date);
    void chip_pressed(const QString& event_id);
    void chip_double_clicked(const QString& event_id);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void _place();
    QString _chip_event(const ClickLabel* chip) const;

    DayCell cell_;
    QLabel* number_ = nullptr;
    QPushButton* more_ = nullptr;
    std::vector<ClickLabel*> chips_;
    std::vector<ClickLabel*> spare_chips_;
};

class MonthView : public QWidget {
    Q_OBJECT
public:
    MonthView(QWidget* parent, const DataManager& dm);

    // Redraws the month label and the grid from the store.
    void draw(int year, int month, const QDate& today);
    // Fills the detail panel with the events dated `date` (every year's), or its no-event line.
    void show_day(const QString& date);
    // Fills the detail panel with one event's card.
    void show_event(const QString& event_id);
    // Draws the detail panel again from the store: the same day, or the same event
    // while it exists (the panel is emptied when it was deleted).
    void redraw_detail();

    const MonthGrid& grid() const { return grid_; }
    const std::vector<DayCellWidget*>& cells() const { return cells_; }
    DayCellWidget* cell_for(const QDate& date) const;
    int cell_height() const { return cell_height_; }
    QLabel* month_label() const { return month_label_; }
    QWidget* detail_content() const { return detail_content_; }
    QScrollArea* grid_area() const { return grid_area_; }

signals:
    void prev_requested();
    void next_requested();
    void today_requested();
    void day_double_clicked(const QString& date);
    void edit_requested(const QString& event_id);
    void delete_requested(const QString& event_id);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void _build();
    void _fit_cells();
    void _clear_detail();
    QFrame* _event_card(const QString& event_id);

    enum class Detail { none, day, event };

    const DataManager& dm_;
    MonthGrid grid_;
    std::vector<DayCellWidget*> cells_;
    int cell_height_ = DayCellWidget::kMaxHeight;
    Detail detail_kind_ = Detail::none;
    QString detail_key_;  // the date or the event id shown

    QLabel* month_label_ = nullptr;
    QScrollArea* grid_area_ = nullptr;
    QWidget* grid_host_ = nullptr;
    QGridLayout* grid_layout_ = nullptr;
    QScrollArea* detail_panel_ = nullptr;
    QWidget* detail_content_ = nullptr;
    QVBoxLayout* detail_layout_ = nullptr;
};

}  // namespace kestrova
