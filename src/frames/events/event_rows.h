#pragma once
// The event screen's data, out of the widgets: the weeks of a month with the
// event chips of each day, and the rows of a year's event table. The views only
// draw what these return.

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

#include "store/event_store.h"

namespace kestrova {

class DataManager;
struct EventDeletion;

// The part of an event the calendar shows.
struct CalendarEvent {
    QString id;
    QString title;
    QString date;  // as stored; only exact "YYYY-MM-DD" texts land on a day
};

struct DayChip {
    QString event_id;
    QString text;   // "• " and the whole title; the chip cuts it to its width with "…"
    QString title;  // the whole title
};

struct DayCell {
    QDate date;  // invalid for the blank positions before the 1st and after the last day
    bool today = false;
    std::vector<DayChip> chips;  // in date order, then stored order

    bool blank() const { return !date.isValid(); }
};

struct MonthGrid {
    int year = 0;
    int month = 0;
    std::vector<std::array<DayCell, 7>> weeks;  // Monday first, four to six weeks
};

// "• " followed by the whole `title`.
QString chip_text(const QString& title);

// How a day cell's chips fit its height: chips are stacked under the day number,
// as many as fit whole; the rest are counted in a "+N" beside the number.
struct ChipRoom {
    int shown = 0;
    int hidden = 0;
};
inline constexpr int kChipHeight = 14;
inline constexpr int kChipTop = 25;  // under the 22-px number, 2 px from the top
ChipRoom chip_room(int chips, int cell_height);
// "+N" for `hidden` chips; empty when none is hidden.
QString more_text(int hidden);

// The month `year`-`month` laid out in Monday-first weeks. `events` are those of
// the year in the store's order (date, then stored order); those of other months
// are ignored.
MonthGrid month_grid(int year, int month, const std::vector<CalendarEvent>& events, const QDate& today);

// What a screen reader says for a day cell: its date with its events, for example
// "2025-04-12 — PTA総会、広報部会" or "2025-04-13 — イベントなし"; today is marked.
QString day_cell_name(const DayCell& cell);

// The month label "{year}年 {month}月", month unpadded.
QString month_label(int year, int month);

// The events of `year` (every event when `year` is 0) as the calendar reads them.
std::vector<CalendarEvent> calendar_events(const DataManager& dm, int year);

// One row of the year list.
struct EventListRow {
    QString id;
    QString date;
    QString title;
    QString location;
    QString assignees;  // names of the assignees that still have a member record, joined by "、"
};

// The events of the school year (年度) `school_year`, whose first month is
// `first_month`, in date order then stored order. Retired members are named; ids
// without a member are left out. Events without a "YYYY-MM" date belong to no year.
// No year: every event (すべて), those without a year included.
std::vector<EventListRow> event_list_rows(const DataManager& dm, std::optional<int> school_year, int first_month);

// The school years that hold events, and `current`, ascending: the list's year choices.
std::vector<int> event_school_years(const DataManager& dm, int first_month, int current);

// The question asked before an event is deleted: "「{title}」を削除しますか？" and,
// when anything goes with it, a line naming the photos, files and linked minutes
// ("この行事の写真 5枚・ファイル 2件・関連する議事録 1件（第3回運営委員会）も削除されます。").
// Minutes are named by title, the first three of them, each cut at 20 characters.
QString event_deletion_question(const QString& title, const EventDeletion& goes_with);

}  // namespace kestrova
