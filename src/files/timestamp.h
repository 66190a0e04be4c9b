#pragma once
// The store's time stamps and identifiers, for every layer that writes one.

#include <QString>
#include <chrono>

namespace kestrova {

// Local time stamp, YYYY-MM-DDTHH:MM:SS.ffffff (the fraction left out when zero).
QString format_timestamp(std::chrono::system_clock::time_point t);
QString new_identifier();  // UUID version 4, 36 lower-case characters

}  // namespace kestrova
