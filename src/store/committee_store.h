#pragma once
// What the school-year advance needs of the stored committee selections; private to the store.

#include <string>
#include <utility>
#include <vector>

#include "store/json_util.h"

namespace kestrova::detail {

// The chosen families (member id, department id) of `year`'s selection when it is
// confirmed; nothing otherwise.
std::vector<std::pair<std::string, std::string>> confirmed_departments(const Json& doc, int year);

}  // namespace kestrova::detail
