#pragma once
// One year's committee selection confirmed on two computers with different results:
// the merge keeps both, and the officers choose which stands. A face over the store.

#include <QString>
#include <vector>

#include "store/committee.h"

namespace kestrova {

class DataManager;

class CommitteeResults {
public:
    explicit CommitteeResults(DataManager& dm) : dm_(dm) {}
    // The confirmed selections of `year`, in stored order: more than one when two
    // computers confirmed different results.
    std::vector<CommitteeSelection> confirmed(int year) const;
    // Keeps the selection `id` of `year` and deletes the year's others (with
    // tombstones, so that the other computer deletes them too); saves. False with
    // `error` when no selection of that year has the id.
    bool keep(int year, const QString& id, QString* error = nullptr);

private:
    DataManager& dm_;
};

}  // namespace kestrova
