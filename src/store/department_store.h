#pragma once
// Departments (部), a face over the store (DataManager).

#include <QString>
#include <optional>
#include <vector>

#include "store/records.h"

namespace kestrova {

class DataManager;

// Only the set fields are merged.
struct DepartmentFields {
    std::optional<QString> name;
    std::optional<QString> description;
};

class DepartmentStore {
public:
    explicit DepartmentStore(DataManager& dm) : dm_(dm) {}

    std::vector<Department> get_departments() const;
    Department add_department(const QString& name, const QString& description = QString());
    bool update_department(const QString& id, const DepartmentFields& fields);
    // Also clears the department of the members in it.
    void delete_department(const QString& id);
    Department get_department_by_id(const QString& id) const;
    QString get_department_name(const QString& id) const;

private:
    DataManager& dm_;
};

}  // namespace kestrova
