// Departments; deleting one clears it from its members.
#include "store/department_store.h"

#include <algorithm>

#include "store/data_manager_impl.h"
#include "store/settings_store.h"

namespace kestrova {

// Entries that are not objects are skipped, and an absent array gives an empty list.
std::vector<Department> DepartmentStore::get_departments() const {
    std::vector<const Json*> rows;
    if (const Json* arr = dm_.d_->arr("departments")) {
        for (const Json& r : *arr) {
            if (r.is_object()) rows.push_back(&r);
        }
    }
    // Names compare as UTF-8 bytes, not by locale, so "B" comes before "a"; equal names keep their
    // stored order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json* a, const Json* b) { return str(*a, "name") < str(*b, "name"); });
    return std::vector<Department>(rows.begin(), rows.end());
}

Department DepartmentStore::add_department(const QString& name, const QString& description) {
    Json r = Json::object();
    r["id"] = utf8(new_identifier());
    r["name"] = utf8(name);
    r["description"] = utf8(description);
    r["created_at"] = utf8(dm_.now_timestamp());
    // The change notice goes in as a callback, and the result is built from the returned pointer
    // because r has been moved from.
    const Json* stored = dm_.d_->add_record_and_save("departments", std::move(r), [this] { dm_.changed(); });
    return Department(stored);
}

bool DepartmentStore::update_department(const QString& id, const DepartmentFields& f) {
    Json* r = find_by_id(dm_.d_->arr("departments"), utf8(id));
    if (!r) return false;
    // Taken before the fields are merged, since stamp() is given the old record along with the new
    // one.
    const Json before = dm_.d_->before(*r);
    if (f.name) merge(*r, "name", utf8(*f.name));
    if (f.description) merge(*r, "description", utf8(*f.description));
    dm_.d_->stamp(*r, before, utf8(dm_.now_timestamp()), "departments");
    dm_.changed();
    return true;
}

// One timestamp covers the settings, the removal and each member cleared, and changed() runs once
// after all of them, even for an unknown id.
void DepartmentStore::delete_department(const QString& id) {
    const std::string key = utf8(id);
    const std::string stamp = utf8(dm_.now_timestamp());
    // Read before remove_record, because the name is looked up in the departments array.
    const std::string name = utf8(get_department_name(id));
    if (forget_committee_department(dm_.d_->doc, key, name, stamp)) dm_.d_->stamp_settings_if_shared(stamp);
    dm_.d_->remove_record("departments", key, stamp);
    if (Json* members = dm_.d_->arr("members")) {
        for (Json& m : *members) {
            Json* dep = member(m, "department_id");
            // Only a string equal to the id matches; the key then stays in the member with an
            // empty value.
            if (dep && dep->is_string() && dep->get_ref<const std::string&>() == key) {
                const Json before = dm_.d_->before(m);
                *dep = "";
                dm_.d_->stamp(m, before, stamp, "members");
            }
        }
    }
    dm_.changed();
}

// An unknown id hands Department a null record.
Department DepartmentStore::get_department_by_id(const QString& id) const {
    return Department(find_by_id(dm_.d_->arr("departments"), utf8(id)));
}

QString DepartmentStore::get_department_name(const QString& id) const {
    const Json* r = find_by_id(dm_.d_->arr("departments"), utf8(id));
    return r ? qstr(*r, "name") : QString();
}

}  // namespace kestrova
