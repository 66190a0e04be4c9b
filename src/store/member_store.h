#pragma once
// Members (families), a face over the store (DataManager).

#include <QString>
#include <optional>
#include <vector>

#include "store/records.h"

namespace kestrova {

class DataManager;

// Only the set fields are merged.
struct MemberFields {
    std::optional<QString> parent_name;
    std::optional<std::vector<Child>> children;
    std::optional<QString> position;
    std::optional<QString> department_id;
    std::optional<QString> note;
    std::optional<std::vector<ServiceEntry>> service_history;  // empty: the key is removed
    // Written only when not empty; an empty one removes a stored reading.
    std::optional<QString> parent_kana;
};

class MemberStore {
public:
    explicit MemberStore(DataManager& dm) : dm_(dm) {}

    std::vector<Member> get_members(bool active_only = false) const;
    Member add_member(const QString& parent_name, const std::vector<Child>& children, const QString& position,
                      const QString& department_id = QString(), const QString& note = QString(),
                      const QString& parent_kana = QString());
    bool update_member(const QString& id, const MemberFields& fields);
    // Marks an active member as retired as the advance does (`active` false,
    // `retired_at` now) and saves; true if a member with that id exists. Used for
    // a retired family read from a roster; a member already retired is left as it is.
    bool retire_member(const QString& id);
    void delete_member(const QString& id);
    Member get_member_by_id(const QString& id) const;
    static QString get_youngest_grade(const Member& m);
    static QString get_children_display(const Member& m);

private:
    DataManager& dm_;
};

}  // namespace kestrova
