/*
 * Works out school years from a calendar month or from the start of a date text, whose characters
 * are checked before they are used as digits.
 */
#include "store/school_year.h"

namespace kestrova {

int school_year(int year, int month, int first_month) {
    if (first_month < 1 || first_month > 12) first_month = kDefaultSchoolYearStartMonth;
    return month < first_month ? year - 1 : year;
}

// The length test comes first because the indexing relies on it. "2026/04" and "2026-13" give
// nothing; whatever follows the month is ignored.
std::optional<int> school_year_of_date(const QString& date, int first_month) {
    // "YYYY-MM" as the store writes dates; the day is not needed.
    if (date.size() < 7 || date[4] != u'-') return std::nullopt;
    int year = 0, month = 0;
    for (int i = 0; i < 4; ++i) {
        if (date[i] < u'0' || date[i] > u'9') return std::nullopt;
        year = year * 10 + (date[i].unicode() - u'0');
    }
    for (int i = 5; i < 7; ++i) {
        if (date[i] < u'0' || date[i] > u'9') return std::nullopt;
        month = month * 10 + (date[i].unicode() - u'0');
    }
    if (month < 1 || month > 12) return std::nullopt;
    return school_year(year, month, first_month);
}

}  // namespace kestrova
