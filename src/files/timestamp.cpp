/*
 * Formats points in time as local text down to the microsecond, wraps the platform's own local
 * time call and makes random identifiers.
 */
#include <QUuid>
#include <cstdio>
#include <ctime>

#include "files/timestamp.h"

namespace kestrova {

std::tm local_time(std::time_t t) {
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return tm;
}

QString format_timestamp(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto us_total = duration_cast<microseconds>(t.time_since_epoch()).count();
    long long secs = us_total / 1000000;
    long long us = us_total % 1000000;
    // Division truncates towards zero, so a time before 1970 leaves a negative remainder. One
    // microsecond before the epoch gives secs 0 and us -1, which become -1 and 999999: the same
    // instant with a printable fraction.
    if (us < 0) {
        us += 1000000;
        secs -= 1;
    }
    const std::tm tm = local_time(static_cast<std::time_t>(secs));
    char buf[40];
    if (us == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06lld", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, us);
    }
    return QString::fromLatin1(buf);
}

QString new_identifier() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

}  // namespace kestrova
