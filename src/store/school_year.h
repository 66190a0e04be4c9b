#pragma once
// The Japanese school year (年度): a year that begins in a given month (April in
// nearly every school) and is named after the calendar year in which it begins.

#include <QString>
#include <optional>

namespace kestrova {

inline constexpr int kDefaultSchoolYearStartMonth = 4;

// The school year of the day in `year`-`month`, for a school year beginning in
// `first_month` (1 to 12; anything else counts as April). 2026-03 is 2025 with April.
int school_year(int year, int month, int first_month);

// The school year of a date text beginning "YYYY-MM"; nothing for a text that does not.
std::optional<int> school_year_of_date(const QString& date, int first_month);

}  // namespace kestrova
