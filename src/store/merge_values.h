#pragma once
// What the merges of records and of whole documents and the stamping of changes
// share inside the store: comparing values, the bookkeeping keys of a record,
// deletions, the time of one value, how far each side had seen the other.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "store/merge.h"

namespace kestrova::detail {

inline const std::string kNoTime;
// In `field_times`: when stamping began for a record; its fields without a time of
// their own last changed no later than this.
inline constexpr char kStampStart[] = "*";

inline std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

inline bool same(const Json* a, const Json* b) {
    if (!a || !b) return a == b;
    return a == b || *a == *b;
}

inline bool is_meta(std::string_view k) {
    return k == "id" || k == "created_at" || k == "updated_at" || k == kFieldTimesKey || k == kRemovedKey;
}

inline const std::string* text_in(const Json* obj, const std::string& key) {
    if (!obj || !obj->is_object()) return nullptr;
    auto it = obj->find(key);
    return it != obj->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// Deletion times by kind and id, the later of repeated ones; and the last change of
// the version each deleted, where the tombstone says.
using Tombs = std::map<std::pair<std::string, std::string>, std::string>;

inline void read_tombs(const Json& doc, Tombs& out, Tombs* seen = nullptr) {
    const Json* arr = array(doc, kTombstonesKey);
    if (!arr) return;
    for (const Json& t : *arr) {
        if (!t.is_object()) continue;
        const std::string& kind = str(t, "kind");
        const std::string& id = str(t, "id");
        if (kind.empty() || id.empty()) continue;
        std::string& at = out[{kind, id}];
        if (str(t, "deleted_at") > at) {
            at = str(t, "deleted_at");
            if (seen) (*seen)[{kind, id}] = str(t, kTombSeenKey);
        }
    }
}

inline const std::string* tomb_time(const Tombs& tombs, const char* kind, const std::string& id) {
    auto it = tombs.find({kind, id});
    return it == tombs.end() ? nullptr : &it->second;
}

// A time of one value on one side. `known`: the value's own time (a field or entry
// time, a restore); otherwise the record's, which may be later than the value's.
struct Stamp {
    std::string at;
    bool known = false;
};

// Raised to the restore a side made that the other had not seen: every value of
// that side counts as set then.
inline Stamp floored(Stamp s, const std::string& floor) {
    if (!floor.empty() && floor > s.at) return {floor, true};
    return s;
}

inline Stamp value_stamp(const Json& rec, const std::string& key, const std::string& floor) {
    const Json* ft = member(rec, kFieldTimesKey);
    if (const std::string* t = text_in(ft, key)) return floored({*t, true}, floor);
    if (const std::string* start = text_in(ft, kStampStart)) return floored({*start, false}, floor);
    return floored({change_time(rec), false}, floor);
}

inline const std::string* removal_time(const Json& rec, const std::string& key) { return text_in(member(rec, kRemovedKey), key); }

// Which of two values is later; equal times are decided by the text, so that both
// computers pick the same one.
inline bool theirs_later(const Stamp& o, const Json* ov, const Stamp& t, const Json* tv) {
    if (o.at != t.at) return t.at > o.at;
    return (tv ? dump(*tv) : std::string()) > (ov ? dump(*ov) : std::string());
}

inline FieldConflict conflict_of(const RecordKind* kind, std::string id, std::string name, std::string field,
                          const Json* kept, const Json* lost, const Stamp& ks, const Stamp& ls, bool ours_lost) {
    FieldConflict c;
    c.kind = kind;
    c.id = std::move(id);
    c.name = std::move(name);
    c.field = std::move(field);
    c.kept = kept ? *kept : Json();
    c.lost = lost ? *lost : Json();
    c.kept_at = ks.at;
    c.lost_at = ls.at;
    c.ours_lost = ours_lost;
    return c;
}

// How far each side had seen the other's changes when it wrote (the times it had
// merged from the other computer, see kComputersKey): a value given way that the
// winning side had seen was simply replaced later; one it had not is a conflict.
struct Horizons {
    std::string ours_seen_by_them;  // "" when a side does not say
    std::string theirs_seen_by_us;
    // Whether the value lost was a change the other side never saw. Unknown (nullopt)
    // without the sides' word or without a time of the value's own.
    std::optional<bool> unseen(bool ours_lost, const Stamp& lost) const {
        const std::string& h = ours_lost ? ours_seen_by_them : theirs_seen_by_us;
        if (!lost.known || h.empty()) return std::nullopt;
        return lost.at > h;
    }
};

// The merge of one record kind's lists of the two sides into `out` (merge.cpp).
void merge_kind(const RecordKind& kind, const Json* base, const Json& ours, const Json& theirs, const Tombs& o_tombs,
                const Tombs& t_tombs, const Tombs& o_seen, const Tombs& t_seen, const std::string& o_floor,
                const std::string& t_floor, const Horizons& seen, MergeResult& r, Json& out);

}  // namespace kestrova::detail
