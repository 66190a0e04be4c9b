#include "frames/members/member_rows.h"

#include <QHash>
#include <algorithm>

#include "store/data_manager.h"

namespace kestrova {

const QString LEAVING_MARK = QStringLiteral("🌸 ");
const QString RETIRED_MARK = QStringLiteral("【退会】");

namespace {
const QString LEAVING_GRADE = QStringLiteral("6年");
}

std::vector<MemberRow> build_member_rows(const DataManager& dm) {
    std::vector<MemberRow> rows;
    const std::vector<Member> members = dm.get_members();
    rows.reserve(members.size());
    QHash<QString, QString> department_names;  // a few departments, many members
    for (const Member& m : members) {
        MemberRow r;
        r.id = m.id();
        r.grade_rank = int(GRADES.indexOf(DataManager::get_youngest_grade(m)));
        r.retired = !m.active();
        // A family that has already left is not announced as leaving again.
        r.leaving = !r.retired && r.grade_rank >= 0 && GRADES[r.grade_rank] == LEAVING_GRADE;
        const QString department_id = m.department_id();
        auto it = department_names.constFind(department_id);
        if (it == department_names.constEnd())
            it = department_names.insert(department_id, dm.get_department_name(department_id));
        r.department = *it;
        const QString parent = m.parent_name();
        const QString children = DataManager::get_children_display(m);
        const QString position = m.position();
        r.search_key = parent.toLower() + children.toLower() + r.department.toLower();
        r.position_rank = int(POSITIONS.indexOf(position));
        if (r.position_rank < 0) r.position_rank = int(POSITIONS.size());
        // The marks are shown only: the search key holds the plain name.
        const QString shown = r.retired ? RETIRED_MARK + parent : r.leaving ? LEAVING_MARK + parent : parent;
        r.cells = {shown, children, position, r.department, m.note()};
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<int> filter_member_rows(const std::vector<MemberRow>& rows, const MemberFilter& filter,
                                    MemberOrder order) {
    std::vector<int> kept;
    for (int i = 0; i < int(rows.size()); ++i) {
        const MemberRow& r = rows[size_t(i)];
        if (!filter.search.isEmpty() && !r.search_key.contains(filter.search)) continue;
        if (!filter.position.isNull() && r.cells[2] != filter.position) continue;
        if (!filter.department.isNull() && r.department != filter.department) continue;
        if (filter.status == MemberStatus::Active && r.retired) continue;
        if (filter.status == MemberStatus::Retired && !r.retired) continue;
        kept.push_back(i);
    }
    auto rank = [&](int i) -> const MemberRow& { return rows[size_t(i)]; };
    switch (order) {
        case MemberOrder::OldestFirst:  // no valid grade (-1) last
            std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return rank(a).grade_rank > rank(b).grade_rank; });
            break;
        case MemberOrder::YoungestFirst:  // no valid grade first
            std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return rank(a).grade_rank < rank(b).grade_rank; });
            break;
        case MemberOrder::ByPosition:  // then the oldest youngest child first
            std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
                if (rank(a).position_rank != rank(b).position_rank) return rank(a).position_rank < rank(b).position_rank;
                return rank(a).grade_rank > rank(b).grade_rank;
            });
            break;
    }
    return kept;
}

QStringList member_headings() {
    return {QStringLiteral("保護者名"), QStringLiteral("児童名（学年）"), QStringLiteral("役職"), QStringLiteral("専門部"),
            QStringLiteral("備考")};
}

std::vector<QStringList> member_csv_rows(const DataManager& dm) {
    std::vector<QStringList> rows;
    rows.push_back(member_headings());
    for (const Member& m : dm.get_members()) {
        rows.push_back({m.parent_name(), DataManager::get_children_display(m), m.position(),
                        dm.get_department_name(m.department_id()), m.note()});
    }
    return rows;
}

}  // namespace kestrova
