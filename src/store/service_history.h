#pragma once
// Writing a member's `service_history`; private to the store.

#include <string>
#include <vector>

#include "store/json_util.h"
#include "store/records.h"

namespace kestrova::detail {

// Replaces the member's history by `entries`, in their order. An entry whose `id`
// matches a stored one keeps that object (and its unknown keys), with `updated_at`
// set to `stamp` only when a field changed; an entry without a known id gets a new
// id and both stamps. An empty list removes the key, so that a member without
// history is written as before.
void write_service_history(Json& member, const std::vector<ServiceEntry>& entries, const std::string& stamp);

// Adds the member's office and department as the history of school year `year`. A
// year in which the family held neither an office nor a department adds nothing, and
// nor does an entry already stored for that year with the same office and department.
// `id`: the entry's id when it is new ("": a fresh one).
void record_service_year(Json& member, int year, const std::string& stamp, const std::string& id = {});

}  // namespace kestrova::detail
