// The times a document keeps of its changes: stamping a changed record or the
// settings field by field, the identities of list entries, the latest time in a
// record or a document, and the stamp just after one. The merge reads them.
#include <QDateTime>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "store/merge.h"
#include "store/merge_values.h"

namespace kestrova::detail {

namespace {

// Stamps are compared as text, which puts ISO times of one form in time order. An empty string
// never raises the maximum.
void raise(std::string& max, const std::string& t) {
    if (t > max) max = t;
}

// Raises `max` to the latest stamp found in one record. Every string under the field times and the
// removed entries counts, the start entry kStampStart included; other values there are passed
// over.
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
    // stamp_record writes no field time for entries known by their member, so their own
    // `updated_at` has to be read here.
    if (const Json* att = array(rec, "attendance")) {
        for (const Json& e : *att) raise(max, str(e, "updated_at"));
    }
}

}  // namespace

// Deep comparison in which the order of an object's keys does not matter but the order of an array
// does. Equal sizes and every key of `a` found in `b` are enough, as keys within an object are
// unique.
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

// Null means that the field is not followed entry by entry; stamp_record then gives it one time as
// a whole.
const EntryList* entry_list(std::string_view kind, std::string_view key) {
    for (const EntryList& l : kEntryLists) {
        if (kind == l.kind && key == l.key) return &l;
    }
    return nullptr;
}

// Gives one identity per element, in order, so that index i here belongs to `arr[i]`. An element
// without an identity gets an empty string, which keeps its place. Names A, A, B give "A", "A#2",
// "B".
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
                // Year 2025, position P and department d1 give "2025|P|d1". The separators keep
                // this identity from ever being empty.
                k = (y ? dump(*y) : std::string()) + "|" + str(e, "position") + "|" + str(e, "department_id");
                break;
            }
            }
        }
        // Entries without a name are still counted apart: the first becomes "#1" below, the second
        // "#2". Without a path or a member the identity stays empty.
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

// The reference points into `rec` or to kNoTime, so copy the text before changing the record. An
// empty `updated_at` falls back to `created_at`.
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

// Sets the record's time and, when `shared`, a time for each field or list entry that differs from
// `before`. A `before` that is no object stands for a new record, which is never taken as
// unchanged.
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
        // The loop above sees only fields that `rec` still has; this one finds those that were
        // dropped.
        if (before.is_object()) {
            for (auto it = before.begin(); it != before.end() && !any; ++it) {
                if (!is_meta(it.key())) any = !rec.contains(it.key());
            }
        }
        // `updated_at` was already overwritten at the top, so the earlier value is put back, or
        // the key removed when there was none.
        if (!any && before.is_object()) {
            if (const Json* was = member(before, "updated_at")) rec["updated_at"] = *was;
            else rec.erase("updated_at");
            return;
        }
    }
    // For a record last changed at T1 and stamped at T2 for the first time, the start entry
    // becomes T1 and only the fields changed now get T2.
    Json* ft = member(rec, kFieldTimesKey);
    if (!ft || !ft->is_object()) {
        rec[kFieldTimesKey] = Json::object();
        ft = &rec[kFieldTimesKey];
        // Its fields without a time changed no later than its last change before now.
        (*ft)[kStampStart] = before.is_object() ? change_time(before) : std::string();
    }
    // May add a key to `rec` and so move its other values. For that reason the field times are
    // looked up afresh at each use instead of through `ft`, and `nl` is not read once marking has
    // begun.
    auto mark_removed = [&](const std::string& key) {
        Json& rm = rec[kRemovedKey];
        if (!rm.is_object()) rm = Json::object();
        rm[key] = stamp;
    };
    // The keys are copied first because the loop below adds to `rec`. Dropped fields are included,
    // so a plain field keeps the time of its removal.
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
        // Entry by entry only when each side is an array or absent. An absent side counts as an
        // empty list, so dropping the whole list marks each identified entry as removed.
        if (list && (!now || now->is_array()) && (!was || was->is_array())) {
            static const Json kEmpty = Json::array();
            const Json& nl = now ? *now : kEmpty;
            const Json& wl = was ? *was : kEmpty;
            const auto nk = entry_keys(*list, nl), wk = entry_keys(*list, wl);
            std::unordered_map<std::string, const Json*> wm;
            for (size_t i = 0; i < wk.size(); ++i) wm.emplace(wk[i], &wl[i]);
            std::unordered_set<std::string> present;
            for (size_t i = 0; i < nk.size(); ++i) {
                // An entry without an identity gets neither a time nor a removal mark.
                if (nk[i].empty()) continue;
                present.insert(nk[i]);
                auto w = wm.find(nk[i]);
                if (w != wm.end() && *w->second == nl[i]) continue;
                const std::string fk = std::string(list->key) + "|" + nk[i];
                // Attendance entries carry their own time.
                if (list->by != EntryList::By::Member) (*member(rec, kFieldTimesKey))[fk] = stamp;
                // An entry that came back loses its removal mark, just as a removed one loses its
                // field time below; an identity is not left under both.
                if (Json* rm = member(rec, kRemovedKey); rm && rm->is_object()) rm->erase(fk);
            }
            // Repeats are numbered by position: when the first of "A" and "A#2" is deleted, the
            // other becomes "A" and "A#2" is marked as removed.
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

// `before` is the earlier settings object, not the whole document. The document's settings time
// moves on even when no setting differs.
void stamp_settings(Json& doc, const Json& before, const std::string& stamp, bool shared) {
    // Read before it is overwritten, as it becomes the start entry for settings without a time of
    // their own.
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
        // A key on both sides is listed twice, which only writes the same stamp again; a removed
        // setting is found through `before`.
        for (auto it = before.begin(); it != before.end(); ++it) keys.push_back(it.key());
    }
    for (const std::string& key : keys) {
        const Json* a = now ? member(*now, key.c_str()) : nullptr;
        const Json* b = before.is_object() ? member(before, key.c_str()) : nullptr;
        if (!same(a, b)) times[key] = stamp;
    }
}

// The latest stamp among the records, deletions, settings and the restore, or an empty string when
// there is none. Deletions count because a tombstone can be later than every record that remains.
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

// "2025-04-15T10:30:00" becomes "2025-04-15T10:30:00.000001", and "2025-04-15T23:59:59.999999"
// becomes "2025-04-16T00:00:00". A text too short for a stamp, even an empty one, is lengthened
// and so still sorts after itself.
std::string stamp_after(const std::string& t) {
    // "YYYY-MM-DDTHH:MM:SS[.ffffff]": one microsecond on, carried into the seconds.
    if (t.size() < 19) return t + ".000001";
    long us = 0;
    if (t.size() > 20 && t[19] == '.') {
        std::string frac = t.substr(20, 6);
        // Padded on the right, since these are decimal places: ".5" is 500000 microseconds, not 5.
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
    // Zero is reached only by the carry, and the bare second sorts before the same second with a
    // fraction. Six padded digits otherwise keep text order equal to time order.
    return us == 0 ? head : head + buf;
}

}  // namespace kestrova::detail
