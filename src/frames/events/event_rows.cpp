/*
 * Turns the store's events into plain values that widgets can show. For the calendar,
 * calendar_events reduces them to id, title and date, month_grid sorts those into day cells, and
 * chip_room decides how many of a cell's chips fit. The list rows, the year choices and the
 * deletion question are built apart from that path. Nothing is kept between calls, so each result
 * reflects the store at that moment.
 */
#include "frames/events/event_rows.h"

#include <QHash>
#include <algorithm>
#include <map>
#include <set>

#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/school_year.h"

namespace kestrova {

QString chip_text(const QString& title) { return QStringLiteral("• ") + title; }

// The last chip needs no gap below it, so 1 px is added to the room before dividing by the 15 px
// of chip and gap. A cell 70 px high gives (70 - 25 + 1) / 15 = 3 chips, one of 39 px gives 1 and
// one of 38 px none.
ChipRoom chip_room(int chips, int cell_height) {
    // Chips are kChipHeight high with 1 px between them.
    const int fit = cell_height < kChipTop + kChipHeight ? 0 : (cell_height - kChipTop + 1) / (kChipHeight + 1);
    const int shown = std::clamp(fit, 0, std::max(chips, 0));
    return {shown, std::max(chips, 0) - shown};
}

QString more_text(int hidden) { return hidden > 0 ? QStringLiteral("+%1").arg(hidden) : QString(); }

MonthGrid month_grid(int year, int month, const std::vector<CalendarEvent>& events, const QDate& today) {
    MonthGrid grid;
    grid.year = year;
    grid.month = month;
    const QDate first(year, month, 1);
    // An impossible month gives a grid without weeks.
    if (!first.isValid()) return grid;

    // Events of this month by their exact date text, keeping the order given.
    const QString prefix = QString::asprintf("%04d-%02d", year, month);
    std::map<QString, std::vector<const CalendarEvent*>> by_date;
    for (const CalendarEvent& e : events) {
        // The prefix only narrows the set: a text such as "2025-04-12 10:00" is filed under its
        // own key and is not matched by the exact lookup below.
        if (e.date.startsWith(prefix)) by_date[e.date].push_back(&e);
    }

    const int lead = first.dayOfWeek() - 1;  // blanks before the 1st, Monday first
    const int days = first.daysInMonth();
    // Adding 6 rounds up to whole weeks: April 2025 starts on a Tuesday, so (1 + 30 + 6) / 7 = 5
    // weeks, while a 28-day February starting on a Monday takes 4.
    const int weeks = (lead + days + 6) / 7;
    grid.weeks.resize(size_t(weeks));
    for (int day = 1; day <= days; ++day) {
        const int pos = lead + day - 1;
        DayCell& cell = grid.weeks[size_t(pos / 7)][size_t(pos % 7)];
        cell.date = QDate(year, month, day);
        cell.today = cell.date == today;
        const auto found = by_date.find(QString::asprintf("%04d-%02d-%02d", year, month, day));
        if (found == by_date.end()) continue;
        for (const CalendarEvent* e : found->second) cell.chips.push_back({e->id, chip_text(e->title), e->title});
    }
    return grid;
}

QString day_cell_name(const DayCell& cell) {
    if (cell.blank()) return {};
    QString name = cell.date.toString(QStringLiteral("yyyy-MM-dd"));
    if (cell.today) name += QStringLiteral("（今日）");
    QStringList titles;
    for (const DayChip& c : cell.chips) titles << c.title;
    return name + QStringLiteral(" — ") + (titles.isEmpty() ? QStringLiteral("イベントなし") : titles.join(QStringLiteral("、")));
}

QString month_label(int year, int month) { return QStringLiteral("%1年 %2月").arg(year).arg(month); }

std::vector<CalendarEvent> calendar_events(const DataManager& dm, int year) {
    std::vector<CalendarEvent> out;
    const std::vector<Event> events = year ? dm.events().get_events(year) : dm.events().get_events();
    out.reserve(events.size());
    for (const Event& e : events) out.push_back({e.id(), e.title(), e.date()});
    return out;
}

std::vector<EventListRow> event_list_rows(const DataManager& dm, std::optional<int> school_year, int first_month) {
    // One index of names per call, not a member scan per assignee.
    QHash<QString, QString> names;
    for (const Member& m : dm.members().get_members()) {
        if (!names.contains(m.id())) names.insert(m.id(), m.parent_name());
    }
    std::vector<EventListRow> rows;
    for (const Event& e : dm.events().get_events()) {
        // A date without a school year yields an empty optional, which differs from any year asked
        // for, so the event is skipped.
        if (school_year && school_year_of_date(e.date(), first_month) != school_year) continue;
        QStringList assignees;
        for (const QString& id : e.assignee_ids()) {
            const auto it = names.constFind(id);
            if (it != names.constEnd()) assignees << *it;
        }
        rows.push_back({e.id(), e.date(), e.title(), e.location(), assignees.join(QStringLiteral("、"))});
    }
    return rows;
}

std::vector<int> event_school_years(const DataManager& dm, int first_month, int current) {
    // The set starts with `current`, so the result is never empty; it also drops duplicates and
    // sorts.
    std::set<int> years{current};
    for (const Event& e : dm.events().get_events()) {
        if (const std::optional<int> y = school_year_of_date(e.date(), first_month)) years.insert(*y);
    }
    return {years.begin(), years.end()};
}

namespace {
constexpr int kMinutesNamed = 3;
constexpr int kMinutesTitleChars = 20;

// Counts code points rather than UTF-16 units, so a surrogate pair is not split. A title of 21
// becomes its first 19 and "…", 20 in all.
QString cut_title(const QString& title) {
    const QList<uint> points = title.toUcs4();
    if (points.size() <= kMinutesTitleChars) return title;
    const auto kept = points.mid(0, kMinutesTitleChars - 1);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(kept.constData()), kept.size()) + QStringLiteral("…");
}
}  // namespace

QString event_deletion_question(const QString& title, const EventDeletion& goes_with) {
    QString text = QStringLiteral("「%1」を削除しますか？").arg(title);
    QStringList parts;
    if (goes_with.photos > 0) parts << QStringLiteral("写真 %1枚").arg(goes_with.photos);
    if (goes_with.files > 0) parts << QStringLiteral("ファイル %1件").arg(goes_with.files);
    const auto& minutes = goes_with.minutes;
    if (!minutes.empty()) {
        QStringList titles;
        for (size_t i = 0; i < minutes.size() && i < size_t(kMinutesNamed); ++i) {
            const QString t = minutes[i].title().trimmed();
            titles << (t.isEmpty() ? QStringLiteral("無題") : cut_title(t));
        }
        QString named = titles.join(QStringLiteral("、"));
        // Five linked minutes give three names and 他2件.
        if (minutes.size() > size_t(kMinutesNamed))
            named += QStringLiteral(" 他%1件").arg(minutes.size() - size_t(kMinutesNamed));
        // The names go in last: a "%1" inside a title would otherwise be taken for a place marker
        // by the next arg().
        parts << QStringLiteral("関連する議事録 %1件（%2）").arg(minutes.size()).arg(named);
    }
    if (!parts.isEmpty())
        text += QStringLiteral("\nこのイベントの%1も削除されます。").arg(parts.join(QStringLiteral("・")));
    return text;
}

}  // namespace kestrova
