/*
 * Turns stored members into rows with ready-made texts, search keys and ranks, so that searching,
 * filtering and sorting need no further store access. build_member_rows makes the rows, and
 * filter_member_rows returns indexes into that same vector, which are valid as long as it is
 * unchanged. The query in the filter must already have passed through fold_member_query, because
 * the keys are folded and the comparison is literal. The order chosen for the list is kept in one
 * variable of this file; members_for_documents reads it, while filter_member_rows takes its order
 * as an argument.
 */
#include "frames/members/member_rows.h"

#include <QHash>
#include <algorithm>

#include "frames/members/roster_forms.h"
#include "frames/text_order.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/kana.h"
#include "store/member_store.h"

namespace kestrova {

const QString LEAVING_MARK = QStringLiteral("🌸 ");
const QString RETIRED_MARK = QStringLiteral("【退会】");

namespace {
const QString LEAVING_GRADE = QStringLiteral("6年");
const QChar READING_SEPARATOR(0x1F);  // never typed: a search cannot span two readings
// One value for the whole process, so it outlives any single screen.
MemberOrder g_chosen_order = MemberOrder::ByPosition;
}

QString member_search_text(const Member& m, const QString& department_name) {
    return fold_for_search(m.parent_name() + MemberStore::get_children_display(m) + department_name);
}

QString member_reading_text(const Member& m) {
    // The parent comes first, then the children; people without a reading are skipped, and a
    // family with none gives an empty text.
    QStringList readings{m.parent_kana()};
    for (const Child& c : m.children()) readings << c.kana;
    QString out;
    for (const QString& r : readings) {
        if (r.isEmpty()) continue;
        QString folded = fold_for_search(r);
        folded.remove(QLatin1Char(' '));
        // The separator goes before each reading. For やまだ たろう and はなこ the key holds やまだたろう and はなこ
        // with a separator between them, so "うはな" finds nothing.
        out += READING_SEPARATOR + folded;
    }
    return out;
}

// Grades as the school writes them ("6年生", "小3") find the children's "6年", "3年".
QString fold_member_query(const QString& typed) { return canonical_grades(fold_for_search(typed)); }

bool member_search_matches(const QString& search_text, const QString& reading_text, const QString& folded_query) {
    // Spaces still count in this first test; they are dropped for the readings below.
    if (folded_query.isEmpty() || search_text.contains(folded_query)) return true;
    if (reading_text.isEmpty()) return false;
    // Readings are compared without spaces: "やまだたろう" finds "やまだ たろう".
    QString bare = folded_query;
    bare.remove(QLatin1Char(' '));
    // A query of spaces alone becomes empty here, and every text contains the empty string, so
    // without this test it would match each member who has a reading.
    return !bare.isEmpty() && reading_text.contains(bare);
}

MemberOrder chosen_member_order() { return g_chosen_order; }
void set_chosen_member_order(MemberOrder order) { g_chosen_order = order; }

std::vector<Member> members_for_documents(const DataManager& dm, bool active_only) {
    std::vector<Member> members = dm.members().get_members(active_only);
    if (g_chosen_order == MemberOrder::Gojuon) sort_by_reading(members);
    return members;
}

std::vector<MemberRow> build_member_rows(const DataManager& dm) {
    std::vector<MemberRow> rows;
    const std::vector<Member> members = dm.members().get_members();
    rows.reserve(members.size());
    QHash<QString, QString> department_names;  // a few departments, many members
    for (const Member& m : members) {
        MemberRow r;
        r.id = m.id();
        r.plain_name = m.parent_name();
        // indexOf gives -1 when the youngest grade is not in GRADES; the leaving test below checks
        // for that before using the rank as an index.
        r.grade_rank = int(GRADES.indexOf(MemberStore::get_youngest_grade(m)));
        r.retired = !m.active();
        // A family that has already left is not announced as leaving again.
        r.leaving = !r.retired && r.grade_rank >= 0 && GRADES[r.grade_rank] == LEAVING_GRADE;
        const QString department_id = m.department_id();
        // Each department id is looked up in the store once: 200 members in 5 departments cost 5
        // lookups.
        auto it = department_names.constFind(department_id);
        if (it == department_names.constEnd())
            it = department_names.insert(department_id, dm.departments().get_department_name(department_id));
        r.department = *it;
        const QString parent = m.parent_name();
        const QString children = MemberStore::get_children_display(m);
        const QString position = m.position();
        r.search_key = member_search_text(m, r.department);
        r.reading_key = member_reading_text(m);
        r.gojuon_key = reading_sort_key(m.parent_kana());
        r.position_rank = int(POSITIONS.indexOf(position));
        // An unknown position would be -1 and sort first; the list's size puts it after the known
        // ones.
        if (r.position_rank < 0) r.position_rank = int(POSITIONS.size());
        // The marks are shown only: the search key holds the plain name.
        const QString shown = r.retired ? RETIRED_MARK + parent : r.leaving ? LEAVING_MARK + parent : parent;
        // The order is fixed: filter_member_rows reads cells[2] as the position, and the headings
        // follow the same sequence.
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
        if (!member_search_matches(r.search_key, r.reading_key, filter.search)) continue;
        // Null means no filter, while an empty but non-null text is a filter of its own and keeps
        // the members without a position.
        if (!filter.position.isNull() && r.cells[2] != filter.position) continue;
        if (!filter.department.isNull() && r.department != filter.department) continue;
        if (filter.status == MemberStatus::Active && r.retired) continue;
        if (filter.status == MemberStatus::Retired && !r.retired) continue;
        kept.push_back(i);
    }
    auto rank = [&](int i) -> const MemberRow& { return rows[size_t(i)]; };
    switch (order) {
        case MemberOrder::OldestFirst:  // no valid grade (-1) last
            // The indexes enter in row order and the sort is stable, so members of equal rank stay
            // in the order of `rows`.
            std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return rank(a).grade_rank > rank(b).grade_rank; });
            break;
        case MemberOrder::YoungestFirst:  // no valid grade first
            std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return rank(a).grade_rank < rank(b).grade_rank; });
            break;
        case MemberOrder::ByPosition:  // then the oldest youngest child first
            std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
                // With positions 0, 0 and 1 and grade ranks 2, 5 and 5, the result is the second,
                // the first, then the third: the grade counts only within one position.
                if (rank(a).position_rank != rank(b).position_rank) return rank(a).position_rank < rank(b).position_rank;
                return rank(a).grade_rank > rank(b).grade_rank;
            });
            break;
        case MemberOrder::Gojuon:  // by reading, then name; members without a reading after, as they were
            std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
                const MemberRow& ra = rank(a);
                const MemberRow& rb = rank(b);
                // When exactly one of the two has a reading, that one goes first.
                if (ra.gojuon_key.isEmpty() != rb.gojuon_key.isEmpty()) return !ra.gojuon_key.isEmpty();
                // Two members without readings count as equal, which leaves them in their earlier
                // order; going on to the names would sort them.
                if (ra.gojuon_key.isEmpty()) return false;
                if (ra.gojuon_key != rb.gojuon_key) return ra.gojuon_key < rb.gojuon_key;
                // Plain name, without the marks.
                return compare_code_points(ra.plain_name, rb.plain_name) < 0;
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
    const std::vector<Member> members = members_for_documents(dm, false);
    // A roster without readings is written exactly as before, without the column.
    const bool readings =
        std::any_of(members.begin(), members.end(), [](const Member& m) { return !m.parent_kana().isEmpty(); });
    std::vector<QStringList> rows;
    rows.push_back(member_headings());
    // Has to follow the push of the headings directly, since back() is then the header row.
    if (readings) rows.back() << QStringLiteral("ふりがな");
    for (const Member& m : members) {
        rows.push_back({m.parent_name(), MemberStore::get_children_display(m), m.position(),
                        dm.departments().get_department_name(m.department_id()), m.note()});
        // A member without a reading gets an empty cell, so all rows keep the width of the header.
        if (readings) rows.back() << m.parent_kana();
    }
    return rows;
}

}  // namespace kestrova
