// Merging two whole documents: the records of each kind (merge.cpp), the settings
// key by key, restores, the computers and their deletions.
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <unordered_set>

#include "store/merge.h"
#include "store/merge_values.h"

namespace kestrova::detail {

namespace {

// The settings that protect the records: never taken from an older copy.
bool guarded(const std::string& key) {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: each key that begins with "encryption" is guarded.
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
    // From here a null `bs` means there is nothing to compare with, and the choices below fall
    // back on times and on presence alone.
    if (bs && !bs->is_object()) bs = nullptr;
    const std::string& ou = str(ours, kSettingsTimeKey);
    const std::string& tu = str(theirs, kSettingsTimeKey);
    const Json* otimes = member(ours, kSettingsTimesKey);
    const Json* ttimes = member(theirs, kSettingsTimesKey);
    const Json* btimes = base ? member(*base, kSettingsTimesKey) : nullptr;
    Json times = Json::object();
    // The time of one key on one side, from the most exact source to the vaguest: the key's own
    // time, then the start of stamping, then the time of the settings as a whole. Only the first
    // counts as known, unless an unseen restore lies later: a key stamped 09:00 under a floor of
    // 10:00 becomes 10:00 and known.
    auto stamp = [](const Json* times_obj, const std::string& key, const std::string& fallback,
                    const std::string& floor) {
        if (const std::string* t = text_in(times_obj, key)) return floored({*t, true}, floor);
        if (const std::string* start = text_in(times_obj, kStampStart)) return floored({*start, false}, floor);
        return floored({fallback, false}, floor);
    };
    Json out = Json::object();
    bool differs = false;
    // Decides one key and records everything that follows from the choice: value, time, conflict,
    // counters. It must run once per key, since it appends to `r` and counts. A null pointer
    // stands for a key absent on that side, and two absent values compare as equal.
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
            // Equal times are settled by the greater dumped text, so both computers arrive at the
            // same value whichever of them merges.
            take_t = theirs_later(ost, o, tst, t);
        } else if (ost.known != tst.known) {
            // The side with a time of its own wins without comparing the two. With ours known at
            // 10:00 and theirs only falling back on 11:00, ours stays, because 11:00 may belong to
            // a change of some other key.
            take_t = tst.known;
        } else if (bs && same(o, b)) {
            // Unchanged here: there's value, except that a password or encryption setting
            // never goes back to what an older copy holds.
            take_t = !(guarded(key) && tu < ou);
        } else if (bs && same(t, b)) {
            // Changed here alone since the base. That includes a removal: `o` is then null and the
            // key is left out below.
            take_t = false;
        } else if (!o) {
            // No base explains the difference, or both sides moved away from it, so a value that
            // is present wins over an absent one.
            take_t = true;
        } else if (!t) {
            take_t = false;
        } else {
            take_t = theirs_later(ost, o, tst, t);
        }
        keep = take_t ? t : o;
        const Stamp& ks = take_t ? tst : ost;
        // An unknown time is not written as if it were the key's own, or a later merge would take
        // a mere fallback for a known change.
        if (ks.known) times[key] = ks.at;
        const Stamp& ls = take_t ? ost : tst;
        // Asks whether the losing change had been seen by the winning side. If ours lost with
        // 10:05 and they had merged us up to 10:00, it was unseen and is a conflict; with 09:50
        // they replaced it knowingly. Equal values are never a conflict.
        const std::optional<bool> u = same(o, t) ? std::optional<bool>(false) : seen.unseen(take_t, ls);
        // Where the horizons give no answer, the base decides: it is a conflict only if both sides
        // differ from it.
        if (u ? *u : (!same(o, t) && bs && !same(o, b) && !same(t, b))) {
            const Stamp bst = bs ? stamp(btimes, key, str(*base, kSettingsTimeKey), kNoTime) : Stamp{};
            const Json* lost = take_t ? o : t;
            // `u` is tested here for having a value; inside this branch such a value is true.
            // Without one, a losing value of theirs whose time is no later than the base's known
            // time is not reported, as it is not a change made since then.
            if (u || take_t || !(bst.known && ls.at <= bst.at))
                r.field_conflicts.push_back(conflict_of(nullptr, "", "", key, keep, lost, ks, ls, take_t));
        }
        if (key == "password_hash" && take_t) r.password_from_theirs = true;
        // The winning side has no such key, so it stays out of the result. It counts as a change
        // only if this side had it.
        if (!keep) {
            if (o) ++r.settings_changed;
            return;
        }
        if (!same(keep, o)) ++r.settings_changed;
        if (!same(keep, t)) differs = true;
        out[key] = *keep;
    };
    // Our keys first, then those found only there, so each key passes through `one` a single time.
    for (const auto& [key, value] : os->items()) one(key);
    for (const auto& [key, value] : ts->items()) {
        if (!os->contains(key)) one(key);
    }
    // Catches keys of theirs that were left out. A key in `out` that theirs lacks or holds
    // differently has already set `differs`, so with equal sizes the two objects match.
    if (out.size() != ts->size()) differs = true;
    if (differs) r.same_as_theirs = false;
    // Neither side having times means the document is not shared, and the key is not introduced.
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

// Keys that the loops in merge_documents copy across instead of passing them to `value_of`, which
// would treat them as plain values.
bool is_merge_key(std::string_view key) {
    return key == kTombstonesKey || key == kSettingsTimesKey || key == kSettingsTimeKey || key == kComputersKey ||
           key == kRestoredAtKey || key == kWrittenByKey;
}

}  // namespace

// Restores and deletions are read first, because the record and settings merges depend on them.
// The top-level keys follow, and the tombstones come last, since they need the finished record
// lists. Along the way `same_as_theirs` starts true and is only ever cleared.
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
    // At most one floor is set. Equal restore times give none, as both sides then already stand on
    // the same restore.
    const std::string o_floor = o_rest > t_rest ? o_rest : std::string();
    const std::string t_floor = t_rest > o_rest ? t_rest : std::string();
    // Deletions the restored side made before its restore were undone by it.
    auto drop_before = [](Tombs& tombs, const std::string& floor) {
        // Erasing returns the next iterator, which keeps the loop valid. The bound is inclusive:
        // with a floor of 10:00, deletions at 09:00 and 10:00 go and one at 10:30 stays.
        if (floor.empty()) return;
        for (auto it = tombs.begin(); it != tombs.end();) {
            it = it->second <= floor ? tombs.erase(it) : std::next(it);
        }
    };
    // The floors are crossed on purpose: a restore over there clears our earlier deletions, and
    // one here clears theirs.
    drop_before(o_tombs, t_floor);
    drop_before(t_tombs, o_floor);

    // Who wrote each side, and how far each had seen the other.
    Horizons seen;
    {
        const std::string& ow = str(ours, kWrittenByKey);
        const std::string& tw = str(theirs, kWrittenByKey);
        // Follows computers, writer, "seen", other computer; a gap anywhere on that path gives "".
        auto seen_in = [](const Json& doc, const std::string& writer, const std::string& other) -> std::string {
            const Json* c = member(doc, kComputersKey);
            const Json* me = c && !writer.empty() ? member(*c, writer.c_str()) : nullptr;
            const Json* s = me ? member(*me, "seen") : nullptr;
            const std::string* t = text_in(s, other);
            return t ? *t : std::string();
        };
        // If a writer is not named, or both sides come from the same one, the horizons stay empty
        // and `unseen` answers with nullopt.
        if (!ow.empty() && !tw.empty() && ow != tw) {
            seen.ours_seen_by_them = seen_in(theirs, tw, ow);
            seen.theirs_seen_by_us = seen_in(ours, ow, tw);
            // Never having merged the other: all of its changes were unseen.
            if (seen.ours_seen_by_them.empty()) seen.ours_seen_by_them = " ";
            // A space is not empty, so it counts as an answer, and it sorts before the digits of a
            // time stamp, so each known time lies after it.
            if (seen.theirs_seen_by_us.empty()) seen.theirs_seen_by_us = " ";
        }
    }
    r.doc = Json::object();
    // Merges one top-level key. For the settings and the record kinds it also writes into `r`, so
    // the two loops below must call it once per key, and only for a key that at least one side
    // has.
    auto value_of = [&](const std::string& key) -> Json {
        if (key == "settings") return merge_settings(base, ours, theirs, o_floor, t_floor, seen, r);
        for (const RecordKind& k : kRecordKinds) {
            if (key == k.key) {
                Json out = Json::array();
                merge_kind(k, base, ours, theirs, o_tombs, t_tombs, o_seen, t_seen, o_floor, t_floor, seen, r, out);
                return out;
            }
        }
        const Json* b = base ? member(*base, key.c_str()) : nullptr;
        const Json* o = member(ours, key.c_str());
        const Json* t = member(theirs, key.c_str());
        // Theirs is taken if this side still equals the base, otherwise ours. With base 1, ours 1,
        // theirs 2 the result is 2; with ours 3 it is 3. The last `*t` is reached only when ours
        // lacks the key.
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
        // A key of ours that theirs lacks stays from here on, so theirs alone would not be the
        // full merge.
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
            // Taking theirs as it stands would bring the deleted key back.
            r.same_as_theirs = false;
            continue;
        }
        r.doc[key] = value_of(key);
    }

    // The settings changed last when either side changed them last.
    if (str(theirs, kSettingsTimeKey) > str(ours, kSettingsTimeKey)) r.doc[kSettingsTimeKey] = theirs[kSettingsTimeKey];
    if (!o_rest.empty() || !t_rest.empty()) r.doc[kRestoredAtKey] = std::max(o_rest, t_rest);
    // Only a later restore here is news to the other side; if theirs is later, the merged value is
    // already the one it holds.
    if (o_rest != t_rest && o_rest > t_rest) r.same_as_theirs = false;
    // The computers known to either side.
    if (ours.contains(kComputersKey) || theirs.contains(kComputersKey)) {
        Json all = Json::object();
        for (const Json* side : {&ours, &theirs}) {
            const Json* c = member(*side, kComputersKey);
            if (!c || !c->is_object()) continue;
            for (auto it = c->begin(); it != c->end(); ++it) {
                if (!it->is_object()) continue;
                // Indexing creates a null for a computer not met before, which the next test turns
                // into a copy of the whole entry. Ours goes in first, theirs is then merged over
                // it.
                Json& cur = all[it.key()];
                if (!cur.is_object()) {
                    cur = *it;
                    continue;
                }
                // Each computer writes only its own entry: the later of each value.
                for (auto f = it->begin(); f != it->end(); ++f) {
                    // The horizons are merged per computer, not as one value: {A: 10:00} and {A:
                    // 09:00, B: 10:05} give {A: 10:00, B: 10:05}.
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
        // `equivalent` ignores the order of keys, so a mere difference in order does not call for
        // writing back.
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
            // A deletion known only to theirs starts here as "", which any real time exceeds.
            std::string& mine = all[key];
            if (at > mine) {
                mine = at;
                // The "seen" time belongs to the deletion that won, so it is replaced even by ""
                // rather than left over from the earlier one.
                all_seen[key] = t_seen.count(key) ? t_seen.at(key) : std::string();
            }
        }
        // The ids that survived the merge, per kind. A tombstone of a kind not listed in
        // kRecordKinds finds no entry here and is carried along.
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
            // The record is in the result, so its deletion lost; a tombstone left beside it would
            // count against it in the next merge.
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
        // Read afresh, because `t_tombs` may have lost entries to a restore here, and the
        // comparison needs what theirs really holds.
        Tombs theirs_all;
        read_tombs(theirs, theirs_all);
        // The maps compare kinds, ids and times; the check of the arrays also notices a different
        // order, repeated entries or another "seen".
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
        // Kinds are compared by address. This works because `kRecordKinds` is an inline constant,
        // one array for the whole program, and a change must point into it.
        for (const MergeChange& c : r.changes) n += c.kind == &k ? 1 : 0;
        if (n > 0) parts << QStringLiteral("%1 %2件").arg(QString::fromUtf8(k.label)).arg(n);
    }
    // Settings come last, after the kinds in table order: two members and three settings give "会員
    // 2件、設定 3件".
    if (r.settings_changed > 0) parts << QStringLiteral("設定 %1件").arg(r.settings_changed);
    return parts.join(QStringLiteral("、"));
}

void drop_old_tombstones(Json& doc, const std::string& cutoff) {
    Json* arr = array(doc, kTombstonesKey);
    if (!arr) return;
    // Stamps of one form sort as text in order of time. A tombstone exactly at the cutoff stays,
    // and so does an entry that is not an object.
    auto old = [&](const Json& t) { return t.is_object() && str(t, "deleted_at") < cutoff; };
    if (std::none_of(arr->begin(), arr->end(), old)) return;  // the usual save: nothing to drop
    Json kept = Json::array();
    for (Json& t : *arr) {
        // Moving empties the entries of the old array, which is why it is replaced as a whole
        // afterwards.
        if (!old(t)) kept.push_back(std::move(t));
    }
    *arr = std::move(kept);
}

}  // namespace kestrova::detail
