#pragma once
// The committee rules and the stored selections (委員選出), a face over the store
// (DataManager). The drawing itself is store/committee.h.

#include <vector>

#include "store/committee.h"

namespace kestrova {

class DataManager;

class CommitteeStore {
public:
    explicit CommitteeStore(DataManager& dm) : dm_(dm) {}

    // The rules in the settings' `committee_rules`, or the defaults while it is absent.
    CommitteeRules get_committee_rules() const;
    void set_committee_rules(const CommitteeRules& rules);
    std::vector<CommitteeSelection> get_committee_selections() const;  // by year
    CommitteeSelection get_committee_selection(int year) const;        // invalid when none
    // Stores the selection of its year, replacing that year's unconfirmed one; false
    // (nothing changed) when that year's selection is confirmed.
    bool save_committee_selection(const SelectionContent& content);
    // Confirms the year's selection. The chosen families' department is set at once
    // when that year has begun (the settings' `current_year` has reached it), else by
    // the school-year advance into it. False when there is none or it is confirmed.
    bool confirm_committee_selection(int year);
    // True when the rules give the department seats or a stored selection names it;
    // deleting it then takes its seats and the wishes for it out (department_store).
    bool uses_department(const QString& id) const;

private:
    DataManager& dm_;
};

}  // namespace kestrova
