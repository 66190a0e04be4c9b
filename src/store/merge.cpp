#include "store/merge.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kestrova::detail {

namespace {

const std::string kNoTime;

// The records of one list by id; the first of a duplicated id counts.
using Index = std::unordered_map<std::string_view, const Json*>;

Index index_of(const Json* arr) {
    Index idx;
    if (!arr) return idx;
    idx.reserve(arr->size());
    for (const Json& r : *arr) {
        if (!r.is_object()) continue;
        const std::string& id = str(r, "id");
        if (!id.empty()) idx.emplace(id, &r);
    }
    return idx;
}

const Json* find(const Index& idx, std::string_view id) {
    auto it = idx.find(id);
    return it == idx.end() ? nullptr : it->second;
}

bool same(const Json* a, const Json* b) {
    if (!a || !b) return a == b;
    return a == b || *a == *b;
}

// Deletion times by kind and id, the later of repeated ones.
using Tombs = std::map<std::pair<std::string, std::string>, std::string>;

void read_tombs(const Json& doc, Tombs& out) {
    const Json* arr = array(doc, kTombstonesKey);
    if (!arr) return;
    for (const Json& t : *arr) {
        if (!t.is_object()) continue;
        const std::string& kind = str(t, "kind");
        const std::string& id = str(t, "id");
        if (kind.empty() || id.empty()) continue;
        std::string& at = out[{kind, id}];
        if (str(t, "deleted_at") > at) at = str(t, "deleted_at");
    }
}

const std::string* tomb_time(const Tombs& tombs, const char* kind, std::string_view id) {
    auto it = tombs.find({kind, std::string(id)});
    return it == tombs.end() ? nullptr : &it->second;
}

// Whether two records differ in anything but their attendance.
bool differ_beyond_attendance(const Json& a, const Json& b) {
    if (!a.contains("attendance") && !b.contains("attendance")) return a != b;
    Json x = a, y = b;
    x.erase("attendance");
    y.erase("attendance");
    return x != y;
}

// Which of two versions changed last. Equal times are decided by the text of
// the versions, so that both computers pick the same one and stop there.
const Json* newer(const Json* o, const Json* t) {
    const std::string& ot = change_time(*o);
    const std::string& tt = change_time(*t);
    if (ot != tt) return tt > ot ? t : o;
    return t->dump(-1, ' ', false, Json::error_handler_t::replace) >
                   o->dump(-1, ' ', false, Json::error_handler_t::replace)
               ? t
               : o;
}

// The one-record decision, shared by records and attendance entries. Returns the
// version to keep (nullptr: none) and whether both sides changed it.
//
// A record missing on one side is deleted there only if that side left a
// tombstone: a copy made before the record was added lacks it too. A version
// equal to the base is unchanged; a side whose version is unchanged while the
// other's is an older change (a stale copy) keeps its own.
struct Pick {
    const Json* rec = nullptr;
    bool both_changed = false;
    bool newer_of_two = false;  // two different versions, neither known unchanged: parts merge
    bool alike = false;         // both sides hold the same version
};

Pick pick(bool have_base, const Json* b, const Json* o, const Json* t, const std::string* o_tomb,
          const std::string* t_tomb) {
    const bool known = have_base && b;
    if (o && t) {
        if (*o == *t) return {o, false, false, true};
        const bool oc = !(known && *o == *b);
        const bool tc = !(known && *t == *b);
        if (!tc) return {o};
        if (!oc) return {change_time(*t) < change_time(*o) ? o : t};
        return {newer(o, t), have_base, true};
    }
    if (!o && !t) return {nullptr};
    const Json* present = o ? o : t;
    const std::string* tomb = o ? t_tomb : o_tomb;
    if (!tomb) return {present};
    // Deleted there: unchanged here since the base, it goes; changed, the change stays.
    if (known) return {*present == *b ? nullptr : present};
    return {*tomb >= change_time(*present) ? nullptr : present};
}

// Attendance entries keyed by member, merged like records; ours' order first.
Json merge_attendance(bool have_base, const Json* b, const Json* o, const Json* t) {
    static const Json kEmpty = Json::array();
    const Json* ba = b ? array(*b, "attendance") : nullptr;
    const Json* oa = o ? array(*o, "attendance") : nullptr;
    const Json* ta = t ? array(*t, "attendance") : nullptr;
    auto index = [](const Json* arr) {
        Index idx;
        if (!arr) return idx;
        for (const Json& e : *arr) {
            if (e.is_object()) idx.emplace(str(e, "member_id"), &e);
        }
        return idx;
    };
    const Index bi = index(ba), oi = index(oa), ti = index(ta);
    Json out = Json::array();
    std::unordered_set<std::string_view> seen;
    auto take = [&](std::string_view mid) {
        const Pick p = pick(have_base, find(bi, mid), find(oi, mid), find(ti, mid), nullptr, nullptr);
        if (p.rec) out.push_back(*p.rec);
    };
    for (const Json& e : oa ? *oa : kEmpty) {
        if (!e.is_object()) {
            out.push_back(e);
            continue;
        }
        const std::string& mid = str(e, "member_id");
        if (!seen.insert(mid).second) {
            out.push_back(e);  // a repeated entry stays as it was
            continue;
        }
        take(mid);
    }
    for (const Json& e : ta ? *ta : kEmpty) {
        if (!e.is_object()) continue;
        const std::string& mid = str(e, "member_id");
        if (seen.insert(mid).second) take(mid);
    }
    return out;
}

std::string record_name(const RecordKind& kind, const Json& rec) {
    // A selection is known by its year, a number.
    if (const auto it = rec.find(kind.name_key); it != rec.end() && it->is_number_integer())
        return std::to_string(it->get<long long>());
    const std::string& n = str(rec, kind.name_key);
    return n.empty() ? str(rec, "id") : n;
}

void merge_kind(const RecordKind& kind, const Json* base, const Json& ours, const Json& theirs, const Tombs& o_tombs,
                const Tombs& t_tombs, MergeResult& r, Json& out) {
    static const Json kEmpty = Json::array();
    const bool have_base = base != nullptr;
    const Json* ba = base ? array(*base, kind.key) : nullptr;
    const Json* oa = array(ours, kind.key);
    const Json* ta = array(theirs, kind.key);
    const Index bi = index_of(ba), oi = index_of(oa), ti = index_of(ta);
    const bool is_events = std::string_view(kind.key) == "events";

    std::unordered_set<std::string_view> seen;
    seen.reserve(oi.size() + ti.size());
    auto decide = [&](std::string_view id) {
        const Json* b = find(bi, id);
        const Json* o = find(oi, id);
        const Json* t = find(ti, id);
        const Pick p = pick(have_base, b, o, t, tomb_time(o_tombs, kind.key, id), tomb_time(t_tombs, kind.key, id));
        if (!p.rec) {
            if (t) r.same_as_theirs = false;
            if (o) r.changes.push_back({&kind, std::string(id), record_name(kind, *o), MergeChange::What::Deleted});
            return;
        }
        const Json* other = p.rec == o ? t : o;
        Json kept = *p.rec;
        bool parts_merged = false;
        if (is_events && p.newer_of_two && (array(*o, "attendance") || array(*t, "attendance"))) {
            kept["attendance"] = merge_attendance(have_base, b, o, t);
            parts_merged = true;
        }
        if (p.both_changed && other && differ_beyond_attendance(*o, *t)) {
            r.conflicts.push_back({&kind, std::string(id), *other});
        }
        // Deep comparisons only where the version kept is not simply that side's own.
        if (!o) {
            r.changes.push_back({&kind, std::string(id), record_name(kind, kept), MergeChange::What::Added});
        } else if ((p.rec != o || parts_merged) && kept != *o) {
            r.changes.push_back({&kind, std::string(id), record_name(kind, kept), MergeChange::What::Changed});
        }
        if (!t || (!p.alike && (p.rec != t || parts_merged) && kept != *t)) r.same_as_theirs = false;
        out.push_back(std::move(kept));
    };
    for (const Json& rec : oa ? *oa : kEmpty) {
        const std::string& id = rec.is_object() ? str(rec, "id") : kNoTime;
        // A record without an id (hand-edited) cannot be matched: it stays as it is.
        if (id.empty() || !seen.insert(id).second) {
            out.push_back(rec);
            continue;
        }
        decide(id);
    }
    for (const Json& rec : ta ? *ta : kEmpty) {
        if (!rec.is_object()) continue;
        const std::string& id = str(rec, "id");
        if (!id.empty() && seen.insert(id).second) decide(id);
    }
}

Json merge_settings(const Json* base, const Json& ours, const Json& theirs, int& taken, bool& differs) {
    const Json* bs = base ? member(*base, "settings") : nullptr;
    const Json* os = member(ours, "settings");
    const Json* ts = member(theirs, "settings");
    if (!os || !os->is_object() || !ts || !ts->is_object()) return os ? *os : Json::object();
    if (bs && !bs->is_object()) bs = nullptr;
    // Both changed one key: the side whose settings changed last wins it (on equal
    // times the same side on both computers).
    const std::string& ou = str(ours, kSettingsTimeKey);
    const std::string& tu = str(theirs, kSettingsTimeKey);
    auto later = [&](const Json* o, const Json* t) {
        if (ou != tu) return tu > ou ? t : o;
        return t->dump(-1, ' ', false, Json::error_handler_t::replace) >
                       o->dump(-1, ' ', false, Json::error_handler_t::replace)
                   ? t
                   : o;
    };
    Json out = Json::object();
    auto one = [&](const std::string& key) {
        const Json* b = bs ? member(*bs, key.c_str()) : nullptr;
        const Json* o = member(*os, key.c_str());
        const Json* t = member(*ts, key.c_str());
        const Json* keep = o;
        if (bs && b) {
            if (same(o, b)) keep = t;
            else if (!same(t, b) && o && t) keep = later(o, t);
        } else if (!o) {
            keep = t;
        } else if (t && *t != *o) {
            keep = later(o, t);
        }
        if (!keep) return;
        if (!same(keep, o)) ++taken;
        if (!same(keep, t)) differs = true;
        out[key] = *keep;
    };
    for (const auto& [key, value] : os->items()) one(key);
    for (const auto& [key, value] : ts->items()) {
        if (!os->contains(key)) one(key);
    }
    if (out.size() != ts->size()) differs = true;
    return out;
}

bool is_kind(std::string_view key) {
    for (const RecordKind& k : kRecordKinds) {
        if (key == k.key) return true;
    }
    return false;
}

}  // namespace

const std::string& change_time(const Json& rec) {
    const Json* u = member(rec, "updated_at");
    if (u && u->is_string() && !u->get_ref<const std::string&>().empty()) return u->get_ref<const std::string&>();
    const Json* c = member(rec, "created_at");
    if (c && c->is_string()) return c->get_ref<const std::string&>();
    return kNoTime;
}

MergeResult merge_documents(const Json* base, const Json& ours, const Json& theirs) {
    MergeResult r;
    if (base && !base->is_object()) base = nullptr;
    Tombs o_tombs, t_tombs;
    read_tombs(ours, o_tombs);
    read_tombs(theirs, t_tombs);

    r.doc = Json::object();
    auto value_of = [&](const std::string& key) -> Json {
        if (key == "settings") {
            bool differs = false;
            Json s = merge_settings(base, ours, theirs, r.settings_changed, differs);
            if (differs) r.same_as_theirs = false;
            return s;
        }
        for (const RecordKind& k : kRecordKinds) {
            if (key == k.key) {
                Json out = Json::array();
                merge_kind(k, base, ours, theirs, o_tombs, t_tombs, r, out);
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
        if (key == kTombstonesKey) continue;
        // A key removed there and untouched here goes.
        if (base && !is_kind(key) && key != "settings" && !theirs.contains(key) &&
            same(&value, member(*base, key.c_str())))
            continue;
        if (!theirs.contains(key)) r.same_as_theirs = false;
        r.doc[key] = value_of(key);
    }
    for (const auto& [key, value] : theirs.items()) {
        if (key == kTombstonesKey || ours.contains(key)) continue;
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

    // Deletions of both sides, less those whose record was kept after all.
    if (ours.contains(kTombstonesKey) || theirs.contains(kTombstonesKey)) {
        Tombs all = o_tombs;
        for (const auto& [key, at] : t_tombs) {
            std::string& mine = all[key];
            if (at > mine) mine = at;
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
            tombs.push_back(std::move(t));
        }
        r.doc[kTombstonesKey] = std::move(tombs);
        if (written != t_tombs || !theirs.contains(kTombstonesKey)) r.same_as_theirs = false;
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

}  // namespace kestrova::detail
