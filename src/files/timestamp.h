#pragma once
// The store's time stamps and identifiers, for every layer that writes one.

#include <QString>
#include <chrono>
#include <ctime>

namespace kestrova {

// Local time stamp, YYYY-MM-DDTHH:MM:SS.ffffff (the fraction left out when zero).
QString format_timestamp(std::chrono::system_clock::time_point t);
QString new_identifier();  // UUID version 4, 36 lower-case characters
// The local calendar time of `t`, on every platform.
std::tm local_time(std::time_t t);
inline std::tm local_time(std::chrono::system_clock::time_point t) {
    return local_time(std::chrono::system_clock::to_time_t(t));
}

}  // namespace kestrova
