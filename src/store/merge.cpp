#include "store/merge.h"

#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kestrova::detail {

namespace {

const std::string kNoTime;
// In `field_times`: when stamping began for a record; its fields without a time of
// their own last changed no later than this.
const char kStampStart[] = "*";

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool same(const Json* a, const Json* b) {
    if (!a || !b) return a == b;
    return a == b || *a == *b;
}


bool is_meta(std::string_view k) {
    return k == "id" || k == "created_at" || k == "updated_at" || k == kFieldTimesKey || k == kRemovedKey;
}

const std::string* text_in(const Json* obj, const std::string& key) {
    if (!obj || !obj->is_object()) return nullptr;
    auto it = obj->find(key);
    return it != obj->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// The records of one list by id; the first of a duplicated id counts.
using Index = std::unordered_map<std::string, const Json*>;

const Json* find(const Index& idx, const std::string& id) {
    auto it = idx.find(id);
    return it == idx.end() ? nullptr : it->second;
}

// Deletion times by kind and id, the later of repeated ones; and the last change of
// the version each deleted, where the tombstone says.
using Tombs = std::map<std::pair<std::string, std::string>, std::string>;

void read_tombs(const Json& doc, Tombs& out, Tombs* seen = nullptr) {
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

const std::string* tomb_time(const Tombs& tombs, const char* kind, const std::string& id) {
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
Stamp floored(Stamp s, const std::string& floor) {
    if (!floor.empty() && floor > s.at) return {floor, true};
    return s;
}

Stamp value_stamp(const Json& rec, const std::string& key, const std::string& floor) {
    const Json* ft = member(rec, kFieldTimesKey);
    if (const std::string* t = text_in(ft, key)) return floored({*t, true}, floor);
    if (const std::string* start = text_in(ft, kStampStart)) return floored({*start, false}, floor);
    return floored({change_time(rec), false}, floor);
}

const std::string* removal_time(const Json& rec, const std::string& key) { return text_in(member(rec, kRemovedKey), key); }

// Which of two values is later; equal times are decided by the text, so that both
// computers pick the same one.
bool theirs_later(const Stamp& o, const Json* ov, const Stamp& t, const Json* tv) {
    if (o.at != t.at) return t.at > o.at;
    return (tv ? dump(*tv) : std::string()) > (ov ? dump(*ov) : std::string());
}

FieldConflict conflict_of(const RecordKind* kind, std::string id, std::string name, std::string field,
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

// The context of one record's merge.
struct RecordMerge {
    const RecordKind& kind;
    const Json* b;  // the base's version, or nullptr
    const Json& o;
    const Json& t;
    const std::string& o_floor;
    const std::string& t_floor;
    std::string name;
    MergeResult& r;
    const Horizons& seen;
    Json field_times = Json::object();
    Json removed = Json::object();

    // Decides one value: field `key` (or entry `key` of a list), present or absent on
    // each side. Returns the value kept (nullptr: absent) and records its time.
    const Json* decide(const std::string& key, const Json* ov, const Json* tv, const Json* bv, bool base_known,
                       const Stamp& os, const Stamp& ts, const Stamp* bs) {
        if (same(ov, tv)) {
            keep_time(key, os.at >= ts.at ? os : ts);
            return ov;
        }
        bool take_t;
        if (os.known && ts.known) {
            take_t = theirs_later(os, ov, ts, tv);
        } else if (os.known != ts.known) {
            // A change whose time is known beats a value of unknown age: the side
            // without a time has not changed it since its changes were timed.
            take_t = ts.known;
        } else if (base_known && same(ov, bv)) {
            // Unchanged here since the base; there, changed, unless that copy is older
            // than this one (a stale copy arriving late).
            take_t = !(change_time(t) < change_time(o));
        } else if (base_known && same(tv, bv)) {
            take_t = false;
        } else {
            take_t = theirs_later(os, ov, ts, tv);
        }
        const Json* kept = take_t ? tv : ov;
        const Json* lost = take_t ? ov : tv;
        const Stamp& ks = take_t ? ts : os;
        const Stamp& ls = take_t ? os : ts;
        keep_time(key, ks);
        // A conflict only where the value not kept was a change the other side never
        // saw; where the sides do not say, one that was not the base's value, and (on
        // the other side) not older than the base's.
        bool conflict;
        if (const std::optional<bool> u = seen.unseen(take_t, ls)) {
            conflict = *u;
        } else {
            const bool lost_is_stale = !take_t && bs && bs->known && ls.at <= bs->at;
            conflict = base_known && !same(lost, bv) && !same(kept, bv) && !lost_is_stale;
        }
        if (conflict)
            r.field_conflicts.push_back(conflict_of(&kind, str(o, "id"), name, key, kept, lost, ks, ls, take_t));
        return kept;
    }

    void keep_time(const std::string& key, const Stamp& s) {
        if (s.known && !s.at.empty()) field_times[key] = s.at;
    }

    Json merge_list(const EntryList& list, const Json* oa, const Json* ta, const Json* ba, bool base_known) {
        static const Json kEmpty = Json::array();
        const Json& ol = oa ? *oa : kEmpty;
        const Json& tl = ta ? *ta : kEmpty;
        const std::vector<std::string> ok = entry_keys(list, ol), tk = entry_keys(list, tl);
        std::vector<std::string> bk;
        if (ba) bk = entry_keys(list, *ba);
        auto at = [](const Json& l, const std::vector<std::string>& keys, const std::string& k) -> const Json* {
            for (size_t i = 0; i < keys.size(); ++i) {
                if (keys[i] == k) return &l[i];
            }
            return nullptr;
        };
        std::unordered_map<std::string, const Json*> om, tm;
        for (size_t i = 0; i < ok.size(); ++i) om.emplace(ok[i], &ol[i]);
        for (size_t i = 0; i < tk.size(); ++i) tm.emplace(tk[i], &tl[i]);
        const std::string prefix = std::string(list.key) + "|";
        const bool own_times = list.by == EntryList::By::Member;  // attendance: each entry has its time
        auto stamp_of = [&](const Json& rec, const Json* e, const std::string& fk, const std::string& floor) {
            if (own_times && e) {
                const std::string& u = str(*e, "updated_at");
                if (!u.empty()) return floored({u, true}, floor);
            }
            return value_stamp(rec, fk, floor);
        };
        Json out = Json::array();
        std::unordered_set<std::string> seen;
        auto one = [&](const std::string& k) {
            const std::string fk = prefix + k;
            const Json* oe = find_in(om, k);
            const Json* te = find_in(tm, k);
            const Json* be = ba ? at(*ba, bk, k) : nullptr;
            Stamp os = stamp_of(o, oe, fk, o_floor), ts = stamp_of(t, te, fk, t_floor);
            // A removal mark stands for the entry's absence at its time.
            const std::string* orm = oe ? nullptr : removal_time(o, fk);
            const std::string* trm = te ? nullptr : removal_time(t, fk);
            if (orm) os = floored({*orm, true}, o_floor);
            if (trm) ts = floored({*trm, true}, t_floor);
            const Json* kept;
            if (oe && !te && !trm) {
                // Never there, or removed before removals were marked: a copy whose
                // record is not older and that held the entry in the base removed it.
                kept = (base_known && be && same(oe, be) && !(change_time(t) < change_time(o)) && !os.known) ? nullptr
                                                                                                           : oe;
                if (kept) keep_time(fk, os);
            } else if (te && !oe && !orm) {
                kept = (base_known && be && same(te, be) && !(change_time(o) < change_time(t)) && !ts.known) ? nullptr
                                                                                                           : te;
                if (kept) keep_time(fk, ts);
            } else {
                kept = decide(fk, oe, te, be, base_known && be, os, ts, nullptr);
            }
            if (!kept) {
                const std::string& when = std::max(orm ? *orm : kNoTime, trm ? *trm : kNoTime);
                if (!when.empty()) removed[fk] = when;
                field_times.erase(fk);
                return;
            }
            out.push_back(*kept);
        };
        for (const std::string& k : ok) {
            if (k.empty()) continue;
            if (seen.insert(k).second) one(k);
        }
        for (const std::string& k : tk) {
            if (k.empty()) continue;
            if (seen.insert(k).second) one(k);
        }
        // Entries without an identity (hand-edited) stay as they were here.
        for (size_t i = 0; i < ok.size(); ++i) {
            if (ok[i].empty()) out.push_back(ol[i]);
        }
        // The same entries as one side, in another order: that side's list as it
        // stands, so that both computers end with the same text.
        if (out.size() == tl.size() && same_entries(out, tl)) return tl;
        if (out.size() == ol.size() && same_entries(out, ol)) return ol;
        return out;
    }

    static bool same_entries(const Json& a, const Json& b) {
        std::vector<std::string> x, y;
        for (const Json& e : a) x.push_back(dump(e));
        for (const Json& e : b) y.push_back(dump(e));
        std::sort(x.begin(), x.end());
        std::sort(y.begin(), y.end());
        return x == y;
    }

    static const Json* find_in(const std::unordered_map<std::string, const Json*>& m, const std::string& k) {
        auto it = m.find(k);
        return it == m.end() ? nullptr : it->second;
    }

    Json run() {
        const bool base_known = b != nullptr;
        Json out = Json::object();
        // Ours' key order first, then keys only there.
        std::vector<std::string> keys;
        for (auto it = o.begin(); it != o.end(); ++it) keys.push_back(it.key());
        for (auto it = t.begin(); it != t.end(); ++it) {
            if (!o.contains(it.key())) keys.push_back(it.key());
        }
        // Fields removed on both sides keep their removal's time.
        for (const Json* side : {&o, &t}) {
            const Json* ft = member(*side, kFieldTimesKey);
            if (!ft || !ft->is_object()) continue;
            for (auto it = ft->begin(); it != ft->end(); ++it) {
                const std::string& k = it.key();
                if (k == kStampStart || k.find('|') != std::string::npos || o.contains(k) || t.contains(k)) continue;
                if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
            }
        }
        for (const std::string& key : keys) {
            if (key == "id") {
                out["id"] = o["id"];
                continue;
            }
            if (key == "created_at") {
                const std::string& oc = str(o, "created_at");
                const std::string& tc = str(t, "created_at");
                out["created_at"] = oc.empty() ? (tc.empty() ? o.value("created_at", Json("")) : t["created_at"])
                                                : o["created_at"];
                continue;
            }
            if (key == "updated_at") {
                out["updated_at"] = std::max(str(o, "updated_at"), str(t, "updated_at"));
                continue;
            }
            if (key == kFieldTimesKey || key == kRemovedKey) continue;
            const Json* ov = member(o, key.c_str());
            const Json* tv = member(t, key.c_str());
            const Json* bv = b ? member(*b, key.c_str()) : nullptr;
            const EntryList* list = entry_list(kind.key, key);
            if (list && (!ov || ov->is_array()) && (!tv || tv->is_array())) {
                out[key] = merge_list(*list, ov, tv, bv && bv->is_array() ? bv : nullptr, base_known);
                continue;
            }
            const Stamp os = value_stamp(o, key, o_floor), ts = value_stamp(t, key, t_floor);
            std::optional<Stamp> bs;
            if (b) bs = value_stamp(*b, key, kNoTime);
            const Json* kept = decide(key, ov, tv, bv, base_known, os, ts, bs ? &*bs : nullptr);
            if (kept) out[key] = *kept;
        }
        // Removal marks of both sides travel on, the later of each.
        for (const Json* side : {&o, &t}) {
            const Json* rm = member(*side, kRemovedKey);
            if (!rm || !rm->is_object()) continue;
            for (auto it = rm->begin(); it != rm->end(); ++it) {
                if (!it->is_string()) continue;
                Json& cur = removed[it.key()];
                if (!cur.is_string() || cur.get_ref<const std::string&>() < it->get_ref<const std::string&>())
                    cur = *it;
            }
        }
        const bool stamped = o.contains(kFieldTimesKey) || t.contains(kFieldTimesKey);
        if (stamped) {
            // The stamping start: the earlier of the two (a value without a time is older).
            const std::string* os = text_in(member(o, kFieldTimesKey), kStampStart);
            const std::string* ts = text_in(member(t, kFieldTimesKey), kStampStart);
            if (os || ts) field_times[kStampStart] = (os && ts) ? std::min(*os, *ts) : os ? *os : *ts;
            out[kFieldTimesKey] = std::move(field_times);
        }
        if (!removed.empty()) out[kRemovedKey] = std::move(removed);
        // The same as one side's version: that version as it stands.
        if (equivalent(out, t)) return t;
        if (equivalent(out, o)) return o;
        return out;
    }
};

std::string record_name(const RecordKind& kind, const Json& rec) {
    // A selection is known by its year, a number.
    if (const auto it = rec.find(kind.name_key); it != rec.end() && it->is_number_integer())
        return std::to_string(it->get<long long>());
    const std::string& n = str(rec, kind.name_key);
    return n.empty() ? str(rec, "id") : n;
}

// The natural key of a record of a kind that has one: a fee record per family and
// year, a selection per year; "" otherwise.
std::string natural_key(const RecordKind& kind, const Json& rec) {
    auto year = [&]() -> std::string {
        const Json* y = member(rec, "year");
        return y && y->is_number_integer() ? std::to_string(y->get<long long>()) : std::string();
    };
    const std::string_view k = kind.key;
    if (k == "fees") {
        const std::string y = year();
        const std::string& m = str(rec, "member_id");
        return y.empty() || m.empty() ? std::string() : y + "|" + m;
    }
    if (k == "committee_selections") return year();
    return {};
}

bool confirmed(const Json& sel) { return !str(sel, "confirmed_at").empty(); }

// A whole record of a kind that is not merged field by field.
struct WholePick {
    const Json* rec;
    bool both_kept = false;  // two confirmed selections that differ
};
WholePick pick_whole(const RecordKind& kind, const Json& o, const Json& t, const std::string& o_floor,
                     const std::string& t_floor) {
    if (o == t) return {&o};
    if (std::string_view(kind.key) == "committee_selections") {
        const bool oc = confirmed(o), tc = confirmed(t);
        if (oc != tc) return {oc ? &o : &t};
        if (oc && tc && (o.value("chosen", Json()) != t.value("chosen", Json()) ||
                         o.value("reserves", Json()) != t.value("reserves", Json())))
            return {&o, true};
    }
    const Stamp os = floored({latest_change(o), false}, o_floor), ts = floored({latest_change(t), false}, t_floor);
    return {theirs_later(os, &o, ts, &t) ? &t : &o};
}

struct KindMerge {
    const RecordKind& kind;
    const Json* base;
    const Json& ours;
    const Json& theirs;
    const Tombs& o_tombs;
    const Tombs& t_tombs;
    const Tombs& o_seen;
    const Tombs& t_seen;
    const std::string& o_floor;  // a restore here that there had not seen
    const std::string& t_floor;
    const Horizons& seen;
    MergeResult& r;

    Index index_of(const Json* arr, std::unordered_map<std::string, std::string>* by_natural = nullptr) {
        Index idx;
        if (!arr) return idx;
        idx.reserve(arr->size());
        for (const Json& rec : *arr) {
            if (!rec.is_object()) continue;
            const std::string& id = str(rec, "id");
            if (id.empty()) continue;
            idx.emplace(id, &rec);
            if (by_natural) {
                const std::string nk = natural_key(kind, rec);
                if (!nk.empty()) by_natural->emplace(nk, id);
            }
        }
        return idx;
    }

    void run(Json& out) {
        static const Json kEmpty = Json::array();
        const Json* ba = base ? array(*base, kind.key) : nullptr;
        const Json* oa = array(ours, kind.key);
        const Json* ta = array(theirs, kind.key);
        std::unordered_map<std::string, std::string> o_nat;
        const Index bi = index_of(ba), oi = index_of(oa, &o_nat);
        Index ti = index_of(ta);
        // Two computers made the record of one family and year (or one year) each:
        // they are one record, under the smaller id, so that both computers agree.
        std::unordered_map<std::string, std::string> t_alias;  // their id -> our id
        if (!o_nat.empty() && ta) {
            for (const Json& rec : *ta) {
                if (!rec.is_object()) continue;
                const std::string nk = natural_key(kind, rec);
                auto it = nk.empty() ? o_nat.end() : o_nat.find(nk);
                if (it == o_nat.end() || it->second == str(rec, "id")) continue;
                const Json* mine = find(oi, it->second);
                if (mine && std::string_view(kind.key) == "committee_selections" && confirmed(*mine) &&
                    confirmed(rec) && (mine->value("chosen", Json()) != rec.value("chosen", Json()))) {
                    // Two confirmed results: both kept, the officer decides.
                    if (!find(oi, str(rec, "id"))) r.conflicts.push_back({&kind, it->second, rec});
                    continue;
                }
                if (find(ti, it->second)) continue;  // their list holds ours' id as well
                t_alias[str(rec, "id")] = it->second;
            }
        }
        std::unordered_set<std::string> seen;
        seen.reserve(oi.size() + ti.size());
        auto decide = [&](const std::string& id, const Json* t, const std::string& t_id) {
            const Json* b = find(bi, id);
            const Json* o = find(oi, id);
            const std::string* ot = tomb_time(o_tombs, kind.key, id);
            const std::string* tt = tomb_time(t_tombs, kind.key, t_id);
            if (o && t) {
                merge_both(id, b, *o, *t, out, t_id != id);
                return;
            }
            const Json* present = o ? o : t;
            const bool here = o != nullptr;
            const std::string* tomb = here ? tt : ot;
            const std::string& floor_there = here ? t_floor : o_floor;
            const std::string& floor_mine = here ? o_floor : t_floor;
            const std::string last = floored({latest_change(*present), false}, floor_mine).at;
            bool keep = true;
            if (tomb && *tomb >= last) keep = false;
            // A restore there after this record's last change: the restored copy lacks it.
            if (!floor_there.empty() && floor_there >= last && !tomb) keep = false;
            if (tomb && !kind.whole) {
                // Only a change the deletion did not see is a clash: one later than the
                // version deleted (a tombstone that does not say: one changed since the base).
                const std::string* seen = tomb_time(here ? t_seen : o_seen, kind.key, here ? t_id : id);
                const bool unseen = seen && !seen->empty() ? latest_change(*present) > *seen : (b && !same(present, b));
                if (unseen)
                    r.deletion_clashes.push_back({&kind, id, record_name(kind, *present), *tomb, last, !here, keep});
            }
            if (!keep) {
                if (t) r.same_as_theirs = false;
                if (o) r.changes.push_back({&kind, id, record_name(kind, *o), MergeChange::What::Deleted});
                return;
            }
            if (!o) {
                Json rec = *t;
                if (t_id != id) rec["id"] = id;
                r.changes.push_back({&kind, id, record_name(kind, rec), MergeChange::What::Added});
                if (t_id != id) r.same_as_theirs = false;
                out.push_back(std::move(rec));
            } else {
                r.same_as_theirs = false;
                out.push_back(*o);
            }
        };
        for (const Json& rec : oa ? *oa : kEmpty) {
            const std::string& id = rec.is_object() ? str(rec, "id") : kNoTime;
            // A record without an id (hand-edited) cannot be matched: it stays as it is.
            if (id.empty() || !seen.insert(id).second) {
                out.push_back(rec);
                continue;
            }
            const Json* t = find(ti, id);
            std::string t_id = id;
            if (!t) {
                for (const auto& [their, mine] : t_alias) {
                    if (mine == id) {
                        t = find(ti, their);
                        t_id = their;
                        seen.insert(their);
                        break;
                    }
                }
            }
            decide(id, t, t_id);
        }
        for (const Json& rec : ta ? *ta : kEmpty) {
            if (!rec.is_object()) continue;
            const std::string& id = str(rec, "id");
            if (id.empty() || t_alias.count(id) || !seen.insert(id).second) continue;
            decide(id, &rec, id);
        }
    }

    void merge_both(const std::string& id, const Json* b, const Json& o, const Json& t, Json& out, bool aliased) {
        if (!aliased && equivalent(o, t)) {
            out.push_back(o);
            return;
        }
        Json kept;
        if (kind.whole) {
            const WholePick p = pick_whole(kind, o, t, o_floor, t_floor);
            if (p.both_kept) {
                out.push_back(o);
                Json other = t;
                r.conflicts.push_back({&kind, id, t});
                out.push_back(std::move(other));
                if (aliased) r.same_as_theirs = false;
                r.changes.push_back({&kind, str(t, "id"), record_name(kind, t), MergeChange::What::Added});
                return;
            }
            kept = *p.rec;
            const Json& lost = p.rec == &o ? t : o;
            // A version the other side never saw is logged whole.
            const Stamp lost_stamp{latest_change(lost), true};
            const std::optional<bool> u = seen.unseen(p.rec != &o, lost_stamp);
            if (u ? *u : (b && !same(&lost, b) && !same(&kept, b))) {
                r.conflicts.push_back({&kind, id, lost});
                r.field_conflicts.push_back(conflict_of(&kind, id, record_name(kind, kept), "", &kept, &lost,
                                                        Stamp{latest_change(kept), true}, lost_stamp, p.rec != &o));
            }
            kept["id"] = id;
        } else {
            RecordMerge m{kind, b, o, t, o_floor, t_floor, record_name(kind, o), r, seen};
            const size_t before = r.field_conflicts.size();
            kept = m.run();
            kept["id"] = id;
            if (r.field_conflicts.size() > before) {
                // The version whose value gave way, whole.
                r.conflicts.push_back({&kind, id, r.field_conflicts[before].ours_lost ? o : t});
            }
        }
        if (!equivalent(kept, o)) r.changes.push_back({&kind, id, record_name(kind, kept), MergeChange::What::Changed});
        if (aliased || !equivalent(kept, t)) r.same_as_theirs = false;
        out.push_back(std::move(kept));
    }
};

// The settings that protect the records: never taken from an older copy.
bool guarded(const std::string& key) {
    return key == "password_hash" || key == "password_enabled" || key.rfind("encryption", 0) == 0;
}

// Settings key by key: with times of their own where the document is shared, else
// by the base (unchanged here: there's, unless that copy is older) and the time
// the settings last changed.
Json merge_settings(const Json* base, const Json& ours, const Json& theirs, const std::string& o_floor,
                    const std::string& t_floor, const Horizons& seen, MergeResult& r) {
    const Json* bs = base ? member(*base, "settings") : nullptr;
    const Json* os = member(ours, "settings");
    const Json* ts = member(theirs, "settings");
    if (!os || !os->is_object() || !ts || !ts->is_object()) return os ? *os : Json::object();
    if (bs && !bs->is_object()) bs = nullptr;
    const std::string& ou = str(ours, kSettingsTimeKey);
    const std::string& tu = str(theirs, kSettingsTimeKey);
    const Json* otimes = member(ours, kSettingsTimesKey);
    const Json* ttimes = member(theirs, kSettingsTimesKey);
    const Json* btimes = base ? member(*base, kSettingsTimesKey) : nullptr;
    Json times = Json::object();
    auto stamp = [](const Json* times_obj, const std::string& key, const std::string& fallback,
                    const std::string& floor) {
        if (const std::string* t = text_in(times_obj, key)) return floored({*t, true}, floor);
        if (const std::string* start = text_in(times_obj, kStampStart)) return floored({*start, false}, floor);
        return floored({fallback, false}, floor);
    };
    Json out = Json::object();
    bool differs = false;
    auto one = [&](const std::string& key) {
        const Json* b = bs ? member(*bs, key.c_str()) : nullptr;
        const Json* o = member(*os, key.c_str());
        const Json* t = member(*ts, key.c_str());
        const Stamp ost = stamp(otimes, key, ou, o_floor), tst = stamp(ttimes, key, tu, t_floor);
        const Json* keep = o;
        bool take_t = false;
        if (same(o, t)) {
            take_t = false;
        } else if (ost.known && tst.known) {
            take_t = theirs_later(ost, o, tst, t);
        } else if (ost.known != tst.known) {
            take_t = tst.known;
        } else if (bs && same(o, b)) {
            // Unchanged here: there's value, except that a password or encryption setting
            // never goes back to what an older copy holds.
            take_t = !(guarded(key) && tu < ou);
        } else if (bs && same(t, b)) {
            take_t = false;
        } else if (!o) {
            take_t = true;
        } else if (!t) {
            take_t = false;
        } else {
            take_t = theirs_later(ost, o, tst, t);
        }
        keep = take_t ? t : o;
        const Stamp& ks = take_t ? tst : ost;
        if (ks.known) times[key] = ks.at;
        const Stamp& ls = take_t ? ost : tst;
        const std::optional<bool> u = same(o, t) ? std::optional<bool>(false) : seen.unseen(take_t, ls);
        if (u ? *u : (!same(o, t) && bs && !same(o, b) && !same(t, b))) {
            const Stamp bst = bs ? stamp(btimes, key, str(*base, kSettingsTimeKey), kNoTime) : Stamp{};
            const Json* lost = take_t ? o : t;
            if (u || take_t || !(bst.known && ls.at <= bst.at))
                r.field_conflicts.push_back(conflict_of(nullptr, "", "", key, keep, lost, ks, ls, take_t));
        }
        if (key == "password_hash" && take_t) r.password_from_theirs = true;
        if (!keep) {
            if (o) ++r.settings_changed;
            return;
        }
        if (!same(keep, o)) ++r.settings_changed;
        if (!same(keep, t)) differs = true;
        out[key] = *keep;
    };
    for (const auto& [key, value] : os->items()) one(key);
    for (const auto& [key, value] : ts->items()) {
        if (!os->contains(key)) one(key);
    }
    if (out.size() != ts->size()) differs = true;
    if (differs) r.same_as_theirs = false;
    if (otimes || ttimes) {
        const std::string* a = text_in(otimes, kStampStart);
        const std::string* b = text_in(ttimes, kStampStart);
        if (a || b) times[kStampStart] = (a && b) ? std::min(*a, *b) : a ? *a : *b;
        r.doc[kSettingsTimesKey] = std::move(times);
    }
    return out;
}

bool is_kind(std::string_view key) {
    for (const RecordKind& k : kRecordKinds) {
        if (key == k.key) return true;
    }
    return false;
}

bool is_merge_key(std::string_view key) {
    return key == kTombstonesKey || key == kSettingsTimesKey || key == kSettingsTimeKey || key == kComputersKey ||
           key == kRestoredAtKey || key == kWrittenByKey;
}

void raise(std::string& max, const std::string& t) {
    if (t > max) max = t;
}

void raise_in_record(std::string& max, const Json& rec) {
    raise(max, str(rec, "updated_at"));
    raise(max, str(rec, "created_at"));
    for (const char* key : {kFieldTimesKey, kRemovedKey}) {
        if (const Json* ft = member(rec, key); ft && ft->is_object()) {
            for (const Json& v : *ft) {
                if (v.is_string()) raise(max, v.get_ref<const std::string&>());
            }
        }
    }
    if (const Json* att = array(rec, "attendance")) {
        for (const Json& e : *att) raise(max, str(e, "updated_at"));
    }
}

}  // namespace

bool equivalent(const Json& a, const Json& b) {
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto jt = b.find(it.key());
            if (jt == b.end() || !equivalent(*it, *jt)) return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!equivalent(a[i], b[i])) return false;
        }
        return true;
    }
    return a == b;
}

const EntryList* entry_list(std::string_view kind, std::string_view key) {
    for (const EntryList& l : kEntryLists) {
        if (kind == l.kind && key == l.key) return &l;
    }
    return nullptr;
}

std::vector<std::string> entry_keys(const EntryList& list, const Json& arr) {
    std::vector<std::string> out;
    if (!arr.is_array()) return out;
    out.reserve(arr.size());
    std::unordered_map<std::string, int> count;
    for (const Json& e : arr) {
        std::string k;
        if (e.is_object()) {
            switch (list.by) {
            case EntryList::By::Path: k = str(e, "path"); break;
            case EntryList::By::Member: k = str(e, "member_id"); break;
            case EntryList::By::Name: k = str(e, "name"); break;
            case EntryList::By::YearOffice: {
                const Json* y = member(e, "year");
                k = (y ? dump(*y) : std::string()) + "|" + str(e, "position") + "|" + str(e, "department_id");
                break;
            }
            }
        }
        if (!k.empty() || list.by == EntryList::By::Name) {
            // A repeated identity stays a separate entry.
            const int n = ++count[k];
            if (n > 1) k += "#" + std::to_string(n);
            if (k.empty() && list.by == EntryList::By::Name) k = "#1";
        }
        out.push_back(std::move(k));
    }
    return out;
}

const std::string& change_time(const Json& rec) {
    const Json* u = member(rec, "updated_at");
    if (u && u->is_string() && !u->get_ref<const std::string&>().empty()) return u->get_ref<const std::string&>();
    const Json* c = member(rec, "created_at");
    if (c && c->is_string()) return c->get_ref<const std::string&>();
    return kNoTime;
}

std::string latest_change(const Json& rec) {
    std::string t = change_time(rec);
    raise_in_record(t, rec);
    return t;
}

void stamp_record(Json& rec, const Json& before, const std::string& stamp, bool shared, std::string_view kind) {
    merge(rec, "updated_at", stamp);
    if (!shared || !rec.is_object()) return;
    // Nothing changed (a dialog saved as it was opened): not a change, which would
    // otherwise outlive a deletion made meanwhile on the other computer.
    {
        bool any = false;
        for (auto it = rec.begin(); it != rec.end() && !any; ++it) {
            if (!is_meta(it.key())) any = !same(&*it, before.is_object() ? member(before, it.key().c_str()) : nullptr);
        }
        if (before.is_object()) {
            for (auto it = before.begin(); it != before.end() && !any; ++it) {
                if (!is_meta(it.key())) any = !rec.contains(it.key());
            }
        }
        if (!any && before.is_object()) {
            if (const Json* was = member(before, "updated_at")) rec["updated_at"] = *was;
            else rec.erase("updated_at");
            return;
        }
    }
    Json* ft = member(rec, kFieldTimesKey);
    if (!ft || !ft->is_object()) {
        rec[kFieldTimesKey] = Json::object();
        ft = &rec[kFieldTimesKey];
        // Its fields without a time changed no later than its last change before now.
        (*ft)[kStampStart] = before.is_object() ? change_time(before) : std::string();
    }
    auto mark_removed = [&](const std::string& key) {
        Json& rm = rec[kRemovedKey];
        if (!rm.is_object()) rm = Json::object();
        rm[key] = stamp;
    };
    std::vector<std::string> keys;
    for (auto it = rec.begin(); it != rec.end(); ++it) keys.push_back(it.key());
    if (before.is_object()) {
        for (auto it = before.begin(); it != before.end(); ++it) {
            if (!rec.contains(it.key())) keys.push_back(it.key());
        }
    }
    for (const std::string& key : keys) {
        if (is_meta(key)) continue;
        const Json* now = member(rec, key.c_str());
        const Json* was = before.is_object() ? member(before, key.c_str()) : nullptr;
        if (same(now, was)) continue;
        const EntryList* list = entry_list(kind, key);
        if (list && (!now || now->is_array()) && (!was || was->is_array())) {
            static const Json kEmpty = Json::array();
            const Json& nl = now ? *now : kEmpty;
            const Json& wl = was ? *was : kEmpty;
            const auto nk = entry_keys(*list, nl), wk = entry_keys(*list, wl);
            std::unordered_map<std::string, const Json*> wm;
            for (size_t i = 0; i < wk.size(); ++i) wm.emplace(wk[i], &wl[i]);
            std::unordered_set<std::string> present;
            for (size_t i = 0; i < nk.size(); ++i) {
                if (nk[i].empty()) continue;
                present.insert(nk[i]);
                auto w = wm.find(nk[i]);
                if (w != wm.end() && *w->second == nl[i]) continue;
                const std::string fk = std::string(list->key) + "|" + nk[i];
                // Attendance entries carry their own time.
                if (list->by != EntryList::By::Member) (*member(rec, kFieldTimesKey))[fk] = stamp;
                if (Json* rm = member(rec, kRemovedKey); rm && rm->is_object()) rm->erase(fk);
            }
            for (const std::string& k : wk) {
                if (!k.empty() && !present.count(k)) {
                    const std::string fk = std::string(list->key) + "|" + k;
                    member(rec, kFieldTimesKey)->erase(fk);
                    mark_removed(fk);
                }
            }
            continue;
        }
        (*member(rec, kFieldTimesKey))[key] = stamp;
    }
}

void stamp_settings(Json& doc, const Json& before, const std::string& stamp, bool shared) {
    const std::string previous = str(doc, kSettingsTimeKey);
    merge(doc, kSettingsTimeKey, stamp);
    if (!shared) return;
    // The key first: adding a key to the document moves its other values.
    if (!doc.contains(kSettingsTimesKey) || !doc[kSettingsTimesKey].is_object()) {
        doc[kSettingsTimesKey] = Json::object();
        doc[kSettingsTimesKey][kStampStart] = previous;
    }
    Json& times = doc[kSettingsTimesKey];
    const Json* now = member(doc, "settings");
    std::vector<std::string> keys;
    if (now && now->is_object()) {
        for (auto it = now->begin(); it != now->end(); ++it) keys.push_back(it.key());
    }
    if (before.is_object()) {
        for (auto it = before.begin(); it != before.end(); ++it) keys.push_back(it.key());
    }
    for (const std::string& key : keys) {
        const Json* a = now ? member(*now, key.c_str()) : nullptr;
        const Json* b = before.is_object() ? member(before, key.c_str()) : nullptr;
        if (!same(a, b)) times[key] = stamp;
    }
}

MergeResult merge_documents(const Json* base, const Json& ours, const Json& theirs) {
    MergeResult r;
    if (base && !base->is_object()) base = nullptr;
    Tombs o_tombs, t_tombs, o_seen, t_seen;
    read_tombs(ours, o_tombs, &o_seen);
    read_tombs(theirs, t_tombs, &t_seen);
    r.max_time = max_time_in(theirs);

    // A restore one side made that the other had not seen.
    const std::string& o_rest = str(ours, kRestoredAtKey);
    const std::string& t_rest = str(theirs, kRestoredAtKey);
    const std::string o_floor = o_rest > t_rest ? o_rest : std::string();
    const std::string t_floor = t_rest > o_rest ? t_rest : std::string();
    // Deletions the restored side made before its restore were undone by it.
    auto drop_before = [](Tombs& tombs, const std::string& floor) {
        if (floor.empty()) return;
        for (auto it = tombs.begin(); it != tombs.end();) {
            it = it->second <= floor ? tombs.erase(it) : std::next(it);
        }
    };
    drop_before(o_tombs, t_floor);
    drop_before(t_tombs, o_floor);

    // Who wrote each side, and how far each had seen the other.
    Horizons seen;
    {
        const std::string& ow = str(ours, kWrittenByKey);
        const std::string& tw = str(theirs, kWrittenByKey);
        auto seen_in = [](const Json& doc, const std::string& writer, const std::string& other) -> std::string {
            const Json* c = member(doc, kComputersKey);
            const Json* me = c && !writer.empty() ? member(*c, writer.c_str()) : nullptr;
            const Json* s = me ? member(*me, "seen") : nullptr;
            const std::string* t = text_in(s, other);
            return t ? *t : std::string();
        };
        if (!ow.empty() && !tw.empty() && ow != tw) {
            seen.ours_seen_by_them = seen_in(theirs, tw, ow);
            seen.theirs_seen_by_us = seen_in(ours, ow, tw);
            // Never having merged the other: all of its changes were unseen.
            if (seen.ours_seen_by_them.empty()) seen.ours_seen_by_them = " ";
            if (seen.theirs_seen_by_us.empty()) seen.theirs_seen_by_us = " ";
        }
    }
    r.doc = Json::object();
    auto value_of = [&](const std::string& key) -> Json {
        if (key == "settings") return merge_settings(base, ours, theirs, o_floor, t_floor, seen, r);
        for (const RecordKind& k : kRecordKinds) {
            if (key == k.key) {
                Json out = Json::array();
                KindMerge{k, base, ours, theirs, o_tombs, t_tombs, o_seen, t_seen, o_floor, t_floor, seen, r}.run(out);
                return out;
            }
        }
        const Json* b = base ? member(*base, key.c_str()) : nullptr;
        const Json* o = member(ours, key.c_str());
        const Json* t = member(theirs, key.c_str());
        const Json& v = (base && same(o, b) && t) ? *t : o ? *o : *t;
        if (!same(&v, t)) r.same_as_theirs = false;
        return v;
    };
    for (const auto& [key, value] : ours.items()) {
        if (is_merge_key(key)) {
            r.doc[key] = value;  // placed as it stood; set below
            continue;
        }
        // A key removed there and untouched here goes.
        if (base && !is_kind(key) && key != "settings" && !theirs.contains(key) &&
            same(&value, member(*base, key.c_str())))
            continue;
        if (!theirs.contains(key)) r.same_as_theirs = false;
        r.doc[key] = value_of(key);
    }
    for (const auto& [key, value] : theirs.items()) {
        if (ours.contains(key)) continue;
        if (is_merge_key(key)) {
            r.doc[key] = value;
            continue;
        }
        // A key deleted here since the base stays deleted.
        if (base && !is_kind(key) && key != "settings" && base->contains(key) &&
            same(&value, member(*base, key.c_str()))) {
            r.same_as_theirs = false;
            continue;
        }
        r.doc[key] = value_of(key);
    }

    // The settings changed last when either side changed them last.
    if (str(theirs, kSettingsTimeKey) > str(ours, kSettingsTimeKey)) r.doc[kSettingsTimeKey] = theirs[kSettingsTimeKey];
    if (!o_rest.empty() || !t_rest.empty()) r.doc[kRestoredAtKey] = std::max(o_rest, t_rest);
    if (o_rest != t_rest && o_rest > t_rest) r.same_as_theirs = false;
    // The computers known to either side.
    if (ours.contains(kComputersKey) || theirs.contains(kComputersKey)) {
        Json all = Json::object();
        for (const Json* side : {&ours, &theirs}) {
            const Json* c = member(*side, kComputersKey);
            if (!c || !c->is_object()) continue;
            for (auto it = c->begin(); it != c->end(); ++it) {
                if (!it->is_object()) continue;
                Json& cur = all[it.key()];
                if (!cur.is_object()) {
                    cur = *it;
                    continue;
                }
                // Each computer writes only its own entry: the later of each value.
                for (auto f = it->begin(); f != it->end(); ++f) {
                    if (f.key() == "seen" && f->is_object()) {
                        Json& s = cur["seen"];
                        if (!s.is_object()) s = Json::object();
                        for (auto x = f->begin(); x != f->end(); ++x) {
                            if (x->is_string() && (!s.contains(x.key()) || str(s, x.key().c_str()) < *x)) s[x.key()] = *x;
                        }
                    } else if (f->is_string() && str(cur, f.key().c_str()) < f->get_ref<const std::string&>()) {
                        cur[f.key()] = *f;
                    }
                }
            }
        }
        const Json* tc = member(theirs, kComputersKey);
        if (!tc || !equivalent(all, *tc)) r.same_as_theirs = false;
        r.doc[kComputersKey] = std::move(all);
    }
    if (ours.contains(kSettingsTimesKey) && !theirs.contains(kSettingsTimesKey)) r.same_as_theirs = false;
    if (r.doc.contains(kSettingsTimesKey) && !same(&r.doc[kSettingsTimesKey], member(theirs, kSettingsTimesKey)))
        r.same_as_theirs = false;

    // Deletions of both sides, less those whose record was kept after all.
    if (ours.contains(kTombstonesKey) || theirs.contains(kTombstonesKey)) {
        Tombs all = o_tombs, all_seen = o_seen;
        for (const auto& [key, at] : t_tombs) {
            std::string& mine = all[key];
            if (at > mine) {
                mine = at;
                all_seen[key] = t_seen.count(key) ? t_seen.at(key) : std::string();
            }
        }
        std::map<std::string, std::unordered_set<std::string>> kept;
        for (const RecordKind& k : kRecordKinds) {
            if (const Json* arr = array(r.doc, k.key)) {
                auto& ids = kept[k.key];
                for (const Json& rec : *arr) ids.insert(str(rec, "id"));
            }
        }
        Json tombs = Json::array();
        Tombs written;
        for (const auto& [key, at] : all) {
            auto k = kept.find(key.first);
            if (k != kept.end() && k->second.count(key.second)) continue;
            written[key] = at;
            Json t = Json::object();
            t["kind"] = key.first;
            t["id"] = key.second;
            t["deleted_at"] = at;
            if (auto sn = all_seen.find(key); sn != all_seen.end() && !sn->second.empty()) t[kTombSeenKey] = sn->second;
            tombs.push_back(std::move(t));
        }
        r.doc[kTombstonesKey] = std::move(tombs);
        Tombs theirs_all;
        read_tombs(theirs, theirs_all);
        if (written != theirs_all || !theirs.contains(kTombstonesKey) ||
            !same(&r.doc[kTombstonesKey], member(theirs, kTombstonesKey)))
            r.same_as_theirs = false;
    }
    return r;
}

QString merge_summary_text(const MergeResult& r) {
    QStringList parts;
    for (const RecordKind& k : kRecordKinds) {
        int n = 0;
        for (const MergeChange& c : r.changes) n += c.kind == &k ? 1 : 0;
        if (n > 0) parts << QStringLiteral("%1 %2件").arg(QString::fromUtf8(k.label)).arg(n);
    }
    if (r.settings_changed > 0) parts << QStringLiteral("設定 %1件").arg(r.settings_changed);
    return parts.join(QStringLiteral(", "));
}

void drop_old_tombstones(Json& doc, const std::string& cutoff) {
    Json* arr = array(doc, kTombstonesKey);
    if (!arr) return;
    auto old = [&](const Json& t) { return t.is_object() && str(t, "deleted_at") < cutoff; };
    if (std::none_of(arr->begin(), arr->end(), old)) return;  // the usual save: nothing to drop
    Json kept = Json::array();
    for (Json& t : *arr) {
        if (!old(t)) kept.push_back(std::move(t));
    }
    *arr = std::move(kept);
}

std::string max_time_in(const Json& doc) {
    std::string max;
    if (!doc.is_object()) return max;
    for (const RecordKind& k : kRecordKinds) {
        if (const Json* arr = array(doc, k.key)) {
            for (const Json& rec : *arr) raise_in_record(max, rec);
        }
    }
    if (const Json* arr = array(doc, kTombstonesKey)) {
        for (const Json& t : *arr) raise(max, str(t, "deleted_at"));
    }
    raise(max, str(doc, kSettingsTimeKey));
    raise(max, str(doc, kRestoredAtKey));
    if (const Json* st = member(doc, kSettingsTimesKey); st && st->is_object()) {
        for (const Json& v : *st) {
            if (v.is_string()) raise(max, v.get_ref<const std::string&>());
        }
    }
    return max;
}

std::string stamp_after(const std::string& t) {
    // "YYYY-MM-DDTHH:MM:SS[.ffffff]": one microsecond on, carried into the seconds.
    if (t.size() < 19) return t + ".000001";
    long us = 0;
    if (t.size() > 20 && t[19] == '.') {
        std::string frac = t.substr(20, 6);
        frac.resize(6, '0');
        us = std::strtol(frac.c_str(), nullptr, 10);
    }
    QDateTime dt = QDateTime::fromString(QString::fromLatin1(t.substr(0, 19).c_str()), Qt::ISODate);
    if (!dt.isValid()) return t + "1";  // not of the store's form: still sorts after it
    if (++us >= 1000000) {
        us = 0;
        dt = dt.addSecs(1);
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, ".%06ld", us);
    const std::string head = dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    return us == 0 ? head : head + buf;
}

}  // namespace kestrova::detail
