/*
 * Changes a member's service history in place, either replacing the whole list with edited entries
 * or adding one entry for a year served. Both ways take their timestamp from the caller and build
 * new entries through the same helper, so these have the same keys in the same order.
 */
#include "store/service_history.h"

#include "store/data_manager.h"

namespace kestrova::detail {

namespace {

// A member with this position and no department has no service worth recording.
const std::string kGeneralMember = "一般会員";

Json entry_json(const std::string& id, int year, const std::string& position, const std::string& department_id,
                const std::string& note, const std::string& created, const std::string& updated) {
    Json o = Json::object();
    o["id"] = id;
    o["year"] = year;
    o["position"] = position;
    o["department_id"] = department_id;
    o["note"] = note;
    o["created_at"] = created;
    o["updated_at"] = updated;
    return o;
}

// Compared as long long, so a stored number beyond int isn't cut down into a false match. A year
// that is no integer equals none.
bool same_year(const Json& e, int year) {
    const Json* y = member(e, "year");
    return y && y->is_number_integer() && y->get<long long>() == year;
}

}  // namespace

// The result follows the order of `entries`, and a stored entry absent from it is dropped. An
// empty list removes the key itself.
void write_service_history(Json& m, const std::vector<ServiceEntry>& entries, const std::string& stamp) {
    if (entries.empty()) {
        if (m.is_object()) m.erase("service_history");
        return;
    }
    const Json* stored = array(m, "service_history");
    Json next = Json::array();
    for (const ServiceEntry& e : entries) {
        const std::string id = utf8(e.id);
        // Stays null for an empty or unmatched id; the entry is then new, keeps an id it was
        // given, and gets the stamp as both times.
        const Json* old = nullptr;
        if (stored && !id.empty()) {
            for (const Json& s : *stored) {
                if (s.is_object() && str(s, "id") == id) {
                    old = &s;
                    break;
                }
            }
        }
        const std::string position = utf8(e.position), dept = utf8(e.department_id), note = utf8(e.note);
        if (!old) {
            next.push_back(entry_json(id.empty() ? utf8(new_identifier()) : id, e.year, position, dept, note, stamp,
                                      stamp));
            continue;
        }
        // Starts from the stored object, so created_at and keys unknown here survive the edit.
        Json o = *old;
        // updated_at moves only when a value differs; saving an untouched list leaves the old
        // times, which a merge relies on.
        if (!same_year(o, e.year) || str(o, "position") != position || str(o, "department_id") != dept ||
            str(o, "note") != note) {
            o["year"] = e.year;
            o["position"] = position;
            o["department_id"] = dept;
            o["note"] = note;
            o["updated_at"] = stamp;
        }
        next.push_back(std::move(o));
    }
    // Must follow the loop, since `stored` and `old` point into the list replaced here.
    merge(m, "service_history", std::move(next));
}

void record_service_year(Json& m, int year, const std::string& stamp, const std::string& id) {
    const std::string& position = str(m, "position");
    const std::string& dept = str(m, "department_id");
    if ((position.empty() || position == kGeneralMember) && dept.empty()) return;
    if (const Json* arr = array(m, "service_history")) {
        // Makes a repeated call harmless: the same year, position and department add nothing,
        // whatever the note says. Another position in that year does add an entry.
        for (const Json& e : *arr) {
            if (e.is_object() && same_year(e, year) && str(e, "position") == position &&
                str(e, "department_id") == dept)
                return;
        }
    }
    Json entry = entry_json(id.empty() ? utf8(new_identifier()) : id, year, position, dept, "", stamp, stamp);
    Json* arr = array(m, "service_history");
    if (arr) {
        arr->push_back(std::move(entry));
    } else {
        // A value of another type under the key is replaced: it could not be read as history.
        merge(m, "service_history", Json::array({std::move(entry)}));
    }
}

}  // namespace kestrova::detail
