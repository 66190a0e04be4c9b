/*
 * Lists a year's confirmed selections and, once one is picked, removes the others of that year
 * from the store. keep() works on every record of the year, confirmed or not, while confirmed()
 * shows only those with a confirmation time.
 */
#include "store/committee_results.h"

#include "store/data_manager_impl.h"

namespace kestrova {

namespace {

// A year that is missing or not stored as an integer matches no year.
bool of_year(const Json& r, int year) {
    const Json* y = member(r, "year");
    return y && y->is_number_integer() && y->get<long long>() == year;
}

}  // namespace

std::vector<CommitteeSelection> CommitteeResults::confirmed(int year) const {
    std::vector<CommitteeSelection> out;
    if (const Json* arr = dm_.d_->arr("committee_selections")) {
        for (const Json& r : *arr) {
            if (r.is_object() && of_year(r, year) && !str(r, "confirmed_at").empty()) out.emplace_back(&r);
        }
    }
    return out;
}

bool CommitteeResults::keep(int year, const QString& id, QString* error) {
    DataManager::Impl& d = *dm_.d_;
    const std::string keep_id = utf8(id);
    // The ids are gathered first, because removing records while walking the array would upset the
    // loop.
    std::vector<std::string> others;
    bool found = false;
    if (const Json* arr = d.arr("committee_selections")) {
        for (const Json& r : *arr) {
            if (!r.is_object() || !of_year(r, year)) continue;
            if (str(r, "id") == keep_id) found = true;
            else others.push_back(str(r, "id"));
        }
    }
    // Checked before anything is removed, so an unknown id leaves the store as it was.
    if (!found) {
        if (error) *error = QStringLiteral("%1年度の委員選出が見つかりません。").arg(year);
        return false;
    }
    const std::string stamp = utf8(dm_.now_timestamp());
    for (const std::string& other : others) d.remove_record("committee_selections", other, stamp);
    return dm_.changed();
}

}  // namespace kestrova
