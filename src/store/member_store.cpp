// Members: listing in grade and name order, adding, changing, retiring, deleting.
#include "store/member_store.h"

#include <algorithm>

#include "store/data_manager_impl.h"
#include "store/fees.h"
#include "store/service_history.h"
#include "store/settings_store.h"

namespace kestrova {

QString MemberStore::get_youngest_grade(const Member& m) { return m ? qstr(youngest_grade(m.json())) : QString(); }

// Two children give "葵(2)、蓮(5)"; a member without children gives an empty text.
QString MemberStore::get_children_display(const Member& m) {
    QStringList parts;
    for (const Child& c : m.children()) parts << c.name + QLatin1Char('(') + c.grade + QLatin1Char(')');
    return parts.join(QStringLiteral("、"));
}

std::vector<Member> MemberStore::get_members(bool active_only) const {
    struct Keyed {
        std::string grade;
        // Points into the stored record, or at the shared empty string of str(), so it stays valid
        // while the list is not changed. The grade is computed for each record and is therefore
        // held by value.
        const std::string* name;
        const Json* rec;
    };
    std::vector<Keyed> rows;
    if (const Json* arr = dm_.d_->arr("members")) {
        rows.reserve(arr->size());
        for (const Json& m : *arr) {
            if (!m.is_object()) continue;
            if (active_only && !is_active(m)) continue;
            rows.push_back({youngest_grade(m), &str(m, "parent_name"), &m});
        }
    }
    // Byte order of UTF-8 is code point order.
    std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
        // Youngest grade first, then parent name; records equal in both keep their stored order.
        if (a.grade != b.grade) return a.grade < b.grade;
        return *a.name < *b.name;
    });
    std::vector<Member> out;
    out.reserve(rows.size());
    for (const Keyed& k : rows) out.emplace_back(k.rec);
    return out;
}

// The record keeps its keys in the order they are set here, so the order of these lines is also
// the order of the stored fields. The reading comes last and is left out when empty, so a missing
// key means no reading.
Member MemberStore::add_member(const QString& parent_name, const std::vector<Child>& children, const QString& position,
                               const QString& department_id, const QString& note, const QString& parent_kana) {
    Json m = Json::object();
    m["id"] = utf8(new_identifier());
    m["parent_name"] = utf8(parent_name);
    m["children"] = children_json(children);
    m["position"] = utf8(position);
    m["department_id"] = utf8(department_id);
    m["note"] = utf8(note);
    m["active"] = true;
    m["created_at"] = utf8(dm_.now_timestamp());
    if (!parent_kana.isEmpty()) m["parent_kana"] = utf8(parent_kana);
    const Json* stored = dm_.d_->add_record_and_save("members", std::move(m), [this] { dm_.changed(); });
    return Member(stored);
}

// Edits the stored record in place. An unknown id returns false before anything is stamped or
// announced. Fields left unset in `f` keep their stored value, while a given children list
// replaces the old one whole.
bool MemberStore::update_member(const QString& id, const MemberFields& f) {
    Json* m = find_by_id(dm_.d_->arr("members"), utf8(id));
    if (!m) return false;
    // Has to be taken before the first merge, since the merges overwrite the stored values and
    // stamp() is given both states.
    const Json before = dm_.d_->before(*m);
    // One time for the whole update, so the service history, `updated_at` and stamp() agree.
    const std::string stamp = utf8(dm_.now_timestamp());
    if (f.parent_name) merge(*m, "parent_name", utf8(*f.parent_name));
    if (f.children) merge(*m, "children", children_json(*f.children));
    if (f.position) merge(*m, "position", utf8(*f.position));
    if (f.department_id) merge(*m, "department_id", utf8(*f.department_id));
    if (f.note) merge(*m, "note", utf8(*f.note));
    if (f.service_history) write_service_history(*m, *f.service_history, stamp);
    merge(*m, "updated_at", stamp);  // in its place, before a reading written for the first time
    if (f.parent_kana) {
        // Erasing a key that is not there does nothing, so clearing a reading that was never
        // stored is harmless.
        if (f.parent_kana->isEmpty())
            m->erase("parent_kana");
        else
            merge(*m, "parent_kana", utf8(*f.parent_kana));
    }
    dm_.d_->stamp(*m, before, stamp, "members");
    dm_.changed();
    return true;
}

bool MemberStore::retire_member(const QString& id) {
    Json* m = find_by_id(dm_.d_->arr("members"), utf8(id));
    if (!m) return false;
    // Returning early keeps the first `retired_at` when a family is retired twice. A record
    // without an `active` key counts as active and goes on to be retired.
    if (!is_active(*m)) return true;
    const Json before = dm_.d_->before(*m);
    const std::string stamp = utf8(dm_.now_timestamp());
    merge(*m, "active", false);
    merge(*m, "retired_at", stamp);
    dm_.d_->stamp(*m, before, stamp, "members");
    dm_.changed();
    return true;
}

// The fees step runs while the member is still in the list, and the removal follows with the same
// time. The id is not checked here, so changed() is called for an unknown one too.
void MemberStore::delete_member(const QString& id) {
    const QString stamp = dm_.now_timestamp();
    dm_.fees().keep_for_deleted_member(id, stamp);  // its payments stay in their year's ledger
    dm_.d_->remove_record("members", utf8(id), utf8(stamp));
    dm_.changed();
}

// An unknown id gives a Member built from a null record, so callers should test it before use, as
// get_youngest_grade does.
Member MemberStore::get_member_by_id(const QString& id) const {
    return Member(find_by_id(dm_.d_->arr("members"), utf8(id)));
}

}  // namespace kestrova
