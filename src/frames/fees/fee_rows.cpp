#include "frames/fees/fee_rows.h"

#include <QSet>
#include <algorithm>

#include "store/data_manager.h"
#include "store/member_store.h"
#include "store/fees.h"

namespace kestrova {

QStringList fee_headings() {
    return {QStringLiteral("保護者名"), QStringLiteral("児童（学年）"), QStringLiteral("金額"),
            QStringLiteral("状態"),     QStringLiteral("納入日"),       QStringLiteral("方法"),
            QStringLiteral("領収No."),  QStringLiteral("備考")};
}

FeeTable build_fee_table(const DataManager& dm, int year) {
    FeeTable t;
    t.members = build_member_rows(dm);
    const std::vector<FeeLine> lines = fee_lines(dm, year);
    t.totals = fee_totals(lines);
    t.rows.reserve(lines.size());
    for (const FeeLine& l : lines) {
        FeeRow r;
        r.member_id = l.member.id();
        r.status = l.status;
        const bool marked = l.status != FEE_UNPAID;
        r.cells = {l.member.parent_name(),
                   MemberStore::get_children_display(l.member),
                   yen_text(l.amount),
                   l.status,
                   marked ? l.record.paid_on() : QString(),
                   marked ? l.record.method() : QString(),
                   l.status == FEE_PAID ? l.record.receipt_no() : QString(),
                   marked ? l.record.note() : QString()};
        t.rows.push_back(std::move(r));
    }
    return t;
}

std::vector<int> filter_fee_rows(const FeeTable& table, const QString& search, bool unpaid_only) {
    QSet<QString> found;
    const bool searching = !search.isEmpty();
    if (searching) {
        MemberFilter filter;
        filter.search = fold_member_query(search);  // width, case and kana folded, as on the member screen
        for (int i : filter_member_rows(table.members, filter, MemberOrder::ByPosition))
            found.insert(table.members[size_t(i)].id);
    }
    std::vector<int> kept;
    for (int i = 0; i < int(table.rows.size()); ++i) {
        const FeeRow& r = table.rows[size_t(i)];
        if (unpaid_only && r.status != FEE_UNPAID) continue;
        if (searching && !found.contains(r.member_id)) continue;
        kept.push_back(i);
    }
    return kept;
}

QStringList fee_year_choices(int this_year, const std::vector<int>& record_years) {
    std::vector<int> years;
    for (int y = this_year - 2; y <= this_year + 1; ++y) years.push_back(y);
    // Each year with records on its own: a year typed by hand far off adds one entry, not a range.
    for (int y : record_years) {
        if (std::find(years.begin(), years.end(), y) == years.end()) years.push_back(y);
    }
    std::sort(years.begin(), years.end());
    QStringList out;
    for (int y : years) out << QString::number(y);
    return out;
}

}  // namespace kestrova
