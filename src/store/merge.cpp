#include "store/merge.h"
#include "store/merge_values.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kestrova::detail {

namespace {

// The records of one list by id; the first of a duplicated id counts.
using Index = std::unordered_map<std::string, const Json*>;

const Json* find(const Index& idx, const std::string& id) {
    auto it = idx.find(id);
    return it == idx.end() ? nullptr : it->second;
}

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

// A year's draws made on two computers all stay in the kept selection's log, in time
// order: the log is there to show every draw, also the ones of the version that gave way.
void keep_all_draws(Json& kept, const Json& o, const Json& t) {
    const Json* od = array(o, "draws");
    const Json* td = array(t, "draws");
    if (!od || !td || *od == *td) return;
    Json all = *od;
    for (const Json& d : *td) {
        if (std::find(all.begin(), all.end(), d) == all.end()) all.push_back(d);
    }
    std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
        const std::string& at = a.is_object() ? str(a, "at") : kNoTime;
        const std::string& bt = b.is_object() ? str(b, "at") : kNoTime;
        return at < bt;
    });
    kept["draws"] = std::move(all);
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
            if (std::string_view(kind.key) == "committee_selections") keep_all_draws(kept, o, t);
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

}  // namespace

void merge_kind(const RecordKind& kind, const Json* base, const Json& ours, const Json& theirs, const Tombs& o_tombs,
                const Tombs& t_tombs, const Tombs& o_seen, const Tombs& t_seen, const std::string& o_floor,
                const std::string& t_floor, const Horizons& seen, MergeResult& r, Json& out) {
    KindMerge{kind, base, ours, theirs, o_tombs, t_tombs, o_seen, t_seen, o_floor, t_floor, seen, r}.run(out);
}

}  // namespace kestrova::detail
