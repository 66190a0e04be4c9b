// The committee rules in the settings and the stored selections.
#include "store/committee_store.h"

#include <algorithm>
#include <limits>
#include <set>

#include "store/data_manager_impl.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// Empty for a missing value and for anything but an integer, so 3.0 or "3" is not read as 3. An
// empty result compares unequal to every year.
std::optional<long long> whole(const Json* v) {
    if (!v || !v->is_number_integer()) return std::nullopt;
    return v->get<long long>();
}

// A value out of range is pulled to the nearest limit, while one that is missing or no integer
// gives the fallback. For `reserves`, with limits 0 and 99, 250 becomes 99, -1 becomes 0 and "5"
// leaves the default.
int count_of(const Json& obj, const char* key, int fallback, int low, int high) {
    const auto n = whole(member(obj, key));
    return n ? int(std::clamp<long long>(*n, low, high)) : fallback;
}

bool flag_of(const Json& obj, const char* key, bool fallback) {
    const Json* v = member(obj, key);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// Entries that are not text are skipped. A null or non-array argument gives an empty list.
QStringList texts_of(const Json* arr) {
    QStringList out;
    if (!arr || !arr->is_array()) return out;
    for (const Json& v : *arr) {
        if (v.is_string()) out << qstr(v.get_ref<const std::string&>());
    }
    return out;
}

// Writes the layout that rules_from reads, so a key changed here must change there too. The order
// of `seats` is kept, because the draw fills the departments in that order.
Json rules_json(const CommitteeRules& r) {
    Json seats = Json::array();
    for (const SeatCount& s : r.seats) seats.push_back({{"department_id", utf8(s.department_id)}, {"seats", s.seats}});
    Json offices = Json::array();
    for (const QString& o : r.exempt_offices) offices.push_back(utf8(o));
    Json points = Json::array();
    for (const OfficePoints& p : r.office_points) points.push_back({{"position", utf8(p.position)}, {"points", p.points}});
    Json o = Json::object();
    o["seats"] = std::move(seats);
    o["reserves"] = r.reserves;
    o["office_exemption"] = {{"enabled", r.office_exemption}, {"offices", std::move(offices)}, {"years", r.office_exemption_years}};
    o["recent_service"] = {{"enabled", r.recent_service}, {"years", r.recent_service_years}};
    o["points"] = {{"enabled", r.points}, {"offices", std::move(points)}, {"committee", r.committee_points}};
    o["siblings_once"] = r.siblings_once;
    return o;
}

// Starts from the defaults of CommitteeRules and overwrites only what is present and of the right
// type, so rules stored without some key still load. Numbers are brought into range here, which
// spares the draw negative seats.
CommitteeRules rules_from(const Json* j) {
    CommitteeRules r;
    if (!j || !j->is_object()) return r;
    if (const Json* seats = array(*j, "seats")) {
        for (const Json& s : *seats) {
            if (s.is_object()) r.seats.push_back({qstr(s, "department_id"), count_of(s, "seats", 0, 0, 999)});
        }
    }
    r.reserves = count_of(*j, "reserves", r.reserves, 0, 99);
    if (const Json* o = member(*j, "office_exemption"); o && o->is_object()) {
        r.office_exemption = flag_of(*o, "enabled", r.office_exemption);
        // A stored list replaces the default offices even when it is empty, so an exemption list
        // that was cleared stays cleared.
        if (const Json* list = array(*o, "offices")) r.exempt_offices = texts_of(list);
        r.office_exemption_years = count_of(*o, "years", r.office_exemption_years, 1, 99);
    }
    if (const Json* o = member(*j, "recent_service"); o && o->is_object()) {
        r.recent_service = flag_of(*o, "enabled", r.recent_service);
        r.recent_service_years = count_of(*o, "years", r.recent_service_years, 1, 99);
    }
    if (const Json* o = member(*j, "points"); o && o->is_object()) {
        r.points = flag_of(*o, "enabled", r.points);
        if (const Json* list = array(*o, "offices")) {
            // Cleared first, or the stored offices would be added behind the defaults.
            r.office_points.clear();
            for (const Json& p : *list) {
                if (p.is_object()) r.office_points.push_back({qstr(p, "position"), count_of(p, "points", 0, 0, 999)});
            }
        }
        r.committee_points = count_of(*o, "committee", r.committee_points, 0, 999);
    }
    r.siblings_once = flag_of(*j, "siblings_once", r.siblings_once);
    return r;
}

Json placements_json(const std::vector<Placement>& list) {
    Json arr = Json::array();
    for (const Placement& p : list) {
        arr.push_back({{"member_id", utf8(p.member_id)}, {"department_id", utf8(p.department_id)}, {"volunteer", p.volunteer}});
    }
    return arr;
}

// A missing list gives no placements, and a placement without the flag counts as drawn, not
// volunteered.
std::vector<Placement> placements_from(const Json& rec, const char* key) {
    std::vector<Placement> out;
    if (const Json* arr = array(rec, key)) {
        for (const Json& p : *arr) {
            if (p.is_object()) out.push_back({qstr(p, "member_id"), qstr(p, "department_id"), flag_of(p, "volunteer", false)});
        }
    }
    return out;
}

// Returns the first record of the year in stored order, or null. If a year has two records,
// everything here that looks up a selection by year works on that first one.
const Json* selection_of(const Json* arr, int year) {
    if (!arr) return nullptr;
    for (const Json& r : *arr) {
        if (r.is_object() && whole(member(r, "year")) == year) return &r;
    }
    return nullptr;
}

// `at` is passed in rather than taken from the clock, because a draw taken over from an older
// record keeps its own time.
Json draw_json(std::uint64_t seed, const std::string& at, const Json& chosen, const Json& reserves) {
    Json o = Json::object();
    o["seed"] = seed;
    o["at"] = at;
    o["chosen"] = chosen;
    o["reserves"] = reserves;
    return o;
}

std::vector<Vacancy> vacancies_from(const Json& rec) {
    std::vector<Vacancy> out;
    if (const Json* arr = array(rec, "vacancies")) {
        for (const Json& v : *arr) {
            if (v.is_object())
                out.push_back({qstr(v, "department_id"), qstr(v, "member_id"), qstr(v, "reserve_id"), qstr(v, "at")});
        }
    }
    return out;
}

// The seats as they stand: the chosen, each family that left replaced by the reserve
// that moved up, or dropped when none was left.
std::vector<Placement> seated(const Json& rec) {
    // Starts from the result as drawn. The log of vacancies is applied to a copy, so `chosen` in
    // the record still shows what the lottery gave.
    std::vector<Placement> seats = placements_from(rec, "chosen");
    // Order matters, since a reserve that moved up may leave as well. If A left for R1 and R1
    // later left for R2, the first entry turns A's seat into R1's and only then can the second
    // find R1 and put R2 there.
    for (const Vacancy& v : vacancies_from(rec)) {
        auto it = std::find_if(seats.begin(), seats.end(), [&](const Placement& p) {
            return p.member_id == v.member_id && p.department_id == v.department_id;
        });
        if (it == seats.end()) continue;
        if (v.reserve_id.isEmpty()) {
            seats.erase(it);
        } else {
            it->member_id = v.reserve_id;
            it->volunteer = false;
        }
    }
    return seats;
}

// With `results_only` just the chosen and the reserves count; otherwise the volunteers and the
// seats in the selection's own rules do too.
bool mentions_department(const Json& rec, const std::string& id, bool results_only) {
    auto in = [&](const Json* arr) {
        if (!arr) return false;
        return std::any_of(arr->begin(), arr->end(), [&](const Json& e) { return e.is_object() && str(e, "department_id") == id; });
    };
    if (in(array(rec, "chosen")) || in(array(rec, "reserves"))) return true;
    if (results_only) return false;
    const Json* rules = member(rec, "rules");
    return in(array(rec, "volunteers")) || (rules && rules->is_object() && in(array(*rules, "seats")));
}

}  // namespace

namespace detail {

// Pairs of member id and department id, with the vacancies already applied. Empty as long as the
// selection is not confirmed.
std::vector<std::pair<std::string, std::string>> confirmed_departments(const Json& doc, int year) {
    std::vector<std::pair<std::string, std::string>> out;
    const Json* rec = selection_of(array(doc, "committee_selections"), year);
    if (!rec || str(*rec, "confirmed_at").empty()) return out;
    for (const Placement& p : seated(*rec)) out.emplace_back(utf8(p.member_id), utf8(p.department_id));
    return out;
}

// Logs a vacancy for each seated family that `gone` reports, and names the reserve that takes the
// seat. Returns true only if something was added. A second run with nobody newly gone adds
// nothing, because seated() already shows the replacements and leaves out the empty seats. `gone`
// receives what find_by_id returns, so it has to cope with a member that is not found.
bool fill_committee_vacancies(Json& doc, int year, const std::string& stamp,
                              const std::function<bool(const Json* member)>& gone) {
    // selection_of takes and returns const pointers, but `doc` itself may be changed here, so the
    // cast only gives back that right.
    Json* rec = const_cast<Json*>(selection_of(array(doc, "committee_selections"), year));
    if (!rec || str(*rec, "confirmed_at").empty()) return false;
    const Json* members = array(doc, "members");
    auto gone_id = [&](const QString& id) { return gone(find_by_id(members, utf8(id))); };
    std::set<QString> called;  // reserves already moved up
    // Reserves used in earlier runs stay used, even if they have left again since.
    for (const Vacancy& v : vacancies_from(*rec)) called.insert(v.reserve_id);
    const std::vector<Placement> reserves = placements_from(*rec, "reserves");
    Json added = Json::array();
    for (const Placement& p : seated(*rec)) {
        if (!gone_id(p.member_id)) continue;
        QString next;
        // The reserves are tried in their stored order, the order they are called up in. One that
        // is gone is passed over without an entry of its own.
        for (const Placement& r : reserves) {
            if (r.department_id != p.department_id || called.count(r.member_id) || gone_id(r.member_id)) continue;
            next = r.member_id;
            break;
        }
        // Marked at once: if two families of one department are gone, the second must get the next
        // reserve, not the same one. When nobody is left, `next` stays empty and the entry records
        // an empty seat.
        if (!next.isEmpty()) called.insert(next);
        added.push_back({{"department_id", utf8(p.department_id)}, {"member_id", utf8(p.member_id)},
                         {"reserve_id", utf8(next)}, {"at", stamp}});
    }
    // Nothing to log, so `updated_at` keeps its value.
    if (added.empty()) return false;
    Json* log = array(*rec, "vacancies");
    if (!log) {
        (*rec)["vacancies"] = Json::array();
        log = array(*rec, "vacancies");
    }
    for (Json& v : added) log->push_back(std::move(v));
    merge(*rec, "updated_at", stamp);
    return true;
}

}  // namespace detail

// 0 when there is no record or the year is not an integer.
int CommitteeSelection::year() const { return j_ ? int(whole(member(*j_, "year")).value_or(0)) : 0; }
QString CommitteeSelection::updated_at() const { return text("updated_at"); }
QString CommitteeSelection::confirmed_at() const { return text("confirmed_at"); }

// Reads the stored record into plain values. List entries that are not objects are skipped, and a
// view without a record gives the default content.
SelectionContent CommitteeSelection::content() const {
    SelectionContent c;
    if (!j_) return c;
    c.year = year();
    // Only a non-negative integer is taken as a seed; any other value leaves 0.
    if (const Json* s = member(*j_, "seed"); s && s->is_number_unsigned()) c.seed = s->get<std::uint64_t>();
    c.rules = rules_from(member(*j_, "rules"));
    if (const Json* arr = array(*j_, "volunteers")) {
        for (const Json& v : *arr) {
            if (v.is_object()) c.volunteers.push_back({qstr(v, "member_id"), qstr(v, "department_id")});
        }
    }
    if (const Json* arr = array(*j_, "exemptions")) {
        for (const Json& v : *arr) {
            if (v.is_object()) c.exemptions.push_back({qstr(v, "member_id"), qstr(v, "reason"), qstr(v, "note")});
        }
    }
    // The result as drawn: the vacancies are handed over separately below and are not applied to
    // these lists.
    c.chosen = placements_from(*j_, "chosen");
    c.reserves = placements_from(*j_, "reserves");
    if (const Json* arr = array(*j_, "draws")) {
        for (const Json& d : *arr) {
            if (!d.is_object()) continue;
            DrawRecord r;
            if (const Json* seed = member(d, "seed"); seed && seed->is_number_unsigned()) r.seed = seed->get<std::uint64_t>();
            r.at = qstr(d, "at");
            r.chosen = placements_from(d, "chosen");
            r.reserves = placements_from(d, "reserves");
            c.draws.push_back(std::move(r));
        }
    }
    c.vacancies = vacancies_from(*j_);
    if (const Json* names = member(*j_, "department_names"); names && names->is_object()) {
        for (auto it = names->begin(); it != names->end(); ++it) {
            // Keyed by department id; a name that is not text is left out.
            if (it->is_string()) c.department_names[qstr(it.key())] = qstr(it->get_ref<const std::string&>());
        }
    }
    return c;
}

// Without settings, or without rules in them, the defaults apply.
CommitteeRules CommitteeStore::get_committee_rules() const {
    const Json* s = member(dm_.d_->doc, "settings");
    return rules_from(s ? member(*s, "committee_rules") : nullptr);
}

// Replaces the stored rules as a whole. Selections already saved carry their own copy of the rules
// and are not touched.
void CommitteeStore::set_committee_rules(const CommitteeRules& rules) {
    merge(dm_.d_->doc["settings"], "committee_rules", rules_json(rules));
    dm_.d_->stamp_settings_if_shared(utf8(dm_.now_timestamp()));
    dm_.changed();
}

std::vector<CommitteeSelection> CommitteeStore::get_committee_selections() const {
    std::vector<CommitteeSelection> out;
    if (const Json* arr = dm_.d_->arr("committee_selections")) {
        for (const Json& r : *arr) {
            if (r.is_object()) out.emplace_back(&r);
        }
    }
    // Stable, so that two selections of the same year keep their stored order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.year() < b.year(); });
    return out;
}

// A year without a selection gives a view on no record, whose year() is 0.
CommitteeSelection CommitteeStore::get_committee_selection(int year) const {
    return CommitteeSelection(selection_of(dm_.d_->arr("committee_selections"), year));
}

// Stores a draw as the year's selection, in place of an unconfirmed one if there is one. A
// confirmed selection is final here: the call returns false and changes nothing.
bool CommitteeStore::save_committee_selection(const SelectionContent& c) {
    const std::string stamp = utf8(dm_.now_timestamp());
    Json* existing = const_cast<Json*>(selection_of(dm_.d_->arr("committee_selections"), c.year));
    if (existing && !str(*existing, "confirmed_at").empty()) return false;
    Json volunteers = Json::array();
    for (const Volunteer& v : c.volunteers) {
        volunteers.push_back({{"member_id", utf8(v.member_id)}, {"department_id", utf8(v.department_id)}});
    }
    Json exemptions = Json::array();
    for (const ManualExemption& x : c.exemptions) {
        exemptions.push_back({{"member_id", utf8(x.member_id)}, {"reason", utf8(x.reason)}, {"note", utf8(x.note)}});
    }
    // Every draw of the year stays in the log, a record of an older version's one draw first.
    Json draws = Json::array();
    if (existing) {
        if (const Json* log = array(*existing, "draws")) {
            // The whole log is copied before the record is replaced below. After a third draw it
            // holds three entries, and the top-level result equals the last of them.
            draws = *log;
        } else if (const Json* seed = member(*existing, "seed"); seed && seed->is_number_unsigned()) {
            // A record without a log has its one draw in the top-level fields, so the entry is
            // built from those, with the record's last update as the time of the draw.
            const Json* chosen = array(*existing, "chosen");
            const Json* reserves = array(*existing, "reserves");
            draws.push_back(draw_json(seed->get<std::uint64_t>(), str(*existing, "updated_at"),
                                      chosen ? *chosen : Json::array(), reserves ? *reserves : Json::array()));
        }
    }
    draws.push_back(draw_json(c.seed, stamp, placements_json(c.chosen), placements_json(c.reserves)));
    Json rec = Json::object();
    // A redraw keeps the id and the creation time, so it stays the same record and does not become
    // a second one for the year.
    rec["id"] = existing ? str(*existing, "id") : utf8(new_identifier());
    rec["year"] = c.year;
    rec["seed"] = c.seed;
    rec["rules"] = rules_json(c.rules);
    rec["volunteers"] = std::move(volunteers);
    rec["exemptions"] = std::move(exemptions);
    rec["chosen"] = placements_json(c.chosen);
    rec["reserves"] = placements_json(c.reserves);
    rec["draws"] = std::move(draws);
    // The empty text means unconfirmed; the other functions test for exactly that.
    rec["confirmed_at"] = "";
    rec["created_at"] = existing ? str(*existing, "created_at") : stamp;
    rec["updated_at"] = stamp;
    if (existing) {
        *existing = std::move(rec);
    } else {
        dm_.d_->collection("committee_selections").push_back(std::move(rec));
    }
    dm_.changed();
    return true;
}

// False when the year has no selection or its selection is already confirmed, so a second call
// cannot move the confirmation time.
bool CommitteeStore::confirm_committee_selection(int year) {
    Json* rec = const_cast<Json*>(selection_of(dm_.d_->arr("committee_selections"), year));
    if (!rec || !str(*rec, "confirmed_at").empty()) return false;
    const std::string stamp = utf8(dm_.now_timestamp());
    // Declared before the first change and alive until the return, so its scope covers the stamps,
    // the vacancies and the members' departments together.
    DataManager::DeferredSave once(dm_);
    // Has to come before the block below: fill_committee_vacancies and confirmed_departments both
    // do nothing for a selection without a confirmation time.
    merge(*rec, "confirmed_at", stamp);
    merge(*rec, "updated_at", stamp);
    // Before that year begins the advance into it sets the departments, after
    // recording the closing year's ones.
    const int current = dm_.settings().get_settings().current_year().value_or(dm_.current_calendar_year());
    // With 2026 in progress, confirming 2026 sets the departments now, while confirming 2027
    // leaves the members as they are.
    if (current >= year) {
        // A chosen family that has left meanwhile gives its seat to the next reserve.
        fill_committee_vacancies(dm_.d_->doc, year, stamp, [](const Json* m) { return !m || !is_active(*m); });
        // Read after the vacancies are filled, so a reserve that has just moved up gets the
        // department too.
        for (const auto& [id, dept] : confirmed_departments(dm_.d_->doc, year)) {
            Json* m = find_by_id(dm_.d_->arr("members"), id);
            if (m && is_active(*m)) {
                // Taken before the merge, since stamp_if_shared is given the old state along with
                // the new one.
                const Json before = dm_.d_->before(*m);
                merge(*m, "department_id", dept);
                dm_.d_->stamp_if_shared(*m, before, stamp, "members");
            }
        }
    }
    dm_.changed();
    return true;
}

// In the current rules a department counts only if it needs at least one seat. In a stored
// selection any mention counts, even a volunteer's wish or a listed department with 0 seats.
bool CommitteeStore::uses_department(const QString& id) const {
    const std::string key = utf8(id);
    for (const SeatCount& s : get_committee_rules().seats) {
        if (s.department_id == id && s.seats > 0) return true;
    }
    if (const Json* arr = dm_.d_->arr("committee_selections")) {
        for (const Json& r : *arr) {
            if (r.is_object() && mentions_department(r, key, false)) return true;
        }
    }
    return false;
}

namespace detail {

// Takes a department out of the rules and of the unconfirmed wishes, and leaves its name with the
// results that refer to it. The return value speaks of the rules alone: it can be false although
// selections were changed.
bool forget_committee_department(Json& doc, const std::string& id, const std::string& name, const std::string& stamp) {
    bool rules_changed = false;
    if (Json* settings = member(doc, "settings"); settings && settings->is_object()) {
        Json* rules = member(*settings, "committee_rules");
        Json* seats = rules && rules->is_object() ? array(*rules, "seats") : nullptr;
        if (seats) {
            const size_t before = seats->size();
            seats->erase(std::remove_if(seats->begin(), seats->end(),
                                        [&](const Json& s) { return s.is_object() && str(s, "department_id") == id; }),
                         seats->end());
            // The size tells whether an entry was really removed, as remove_if itself does not
            // report it.
            rules_changed = seats->size() != before;
        }
    }
    Json* arr = array(doc, "committee_selections");
    if (!arr) return rules_changed;
    for (Json& rec : *arr) {
        if (!rec.is_object()) continue;
        bool changed = false;
        // A result keeps naming the department it was drawn for.
        if (mentions_department(rec, id, true)) {
            Json* names = member(rec, "department_names");
            if (!names || !names->is_object()) {
                rec["department_names"] = Json::object();
                // Fetched again, because the earlier pointer was null or led to a value that has
                // just been replaced.
                names = member(rec, "department_names");
            }
            // A name kept earlier is not overwritten.
            if (!names->contains(id)) {
                (*names)[id] = name;
                changed = true;
            }
        }
        // Until it is confirmed a selection is redrawn: the wish for a department that is gone goes.
        if (str(rec, "confirmed_at").empty()) {
            if (Json* vols = array(rec, "volunteers")) {
                const size_t before = vols->size();
                vols->erase(std::remove_if(vols->begin(), vols->end(),
                                           [&](const Json& v) { return v.is_object() && str(v, "department_id") == id; }),
                            vols->end());
                changed = changed || vols->size() != before;
            }
        }
        // Records that did not change keep their time of update.
        if (changed) merge(rec, "updated_at", stamp);
    }
    return rules_changed;
}

}  // namespace detail

}  // namespace kestrova
