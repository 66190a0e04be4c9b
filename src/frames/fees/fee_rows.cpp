/*
 * Turns one year's fee lines into display rows with search keys folded in advance, so that
 * filtering never goes back to the store. filter_fee_rows() returns indexes into the table it was
 * given, and these hold only until that table is built again.
 */
#include "frames/fees/fee_rows.h"

#include <algorithm>

#include "store/data_manager.h"
#include "store/fees.h"
#include "store/member_store.h"

namespace kestrova {

// The order is that of the cells in build_fee_table(); a heading added here needs a cell there.
QStringList fee_headings() {
    return {QStringLiteral("保護者名"), QStringLiteral("児童（学年）"), QStringLiteral("金額"),
            QStringLiteral("状態"),     QStringLiteral("納入日"),       QStringLiteral("方法"),
            QStringLiteral("領収No."),  QStringLiteral("備考")};
}

const QString DELETED_FAMILY_MARK = QStringLiteral("【削除済】");

FeeTable build_fee_table(const DataManager& dm, int year) {
    FeeTable t;
    const std::vector<FeeLine> lines = fee_lines(dm, year);
    t.totals = fee_totals(lines);
    t.rows.reserve(lines.size());
    for (const FeeLine& l : lines) {
        FeeRow r;
        // Without a member the id comes from the ledger record, so a row of a deleted family can
        // still be identified.
        r.member_id = l.member ? l.member.id() : l.record.member_id();
        r.status = l.status;
        r.deleted = l.deleted;
        // Decides what is shown of the record: an unpaid row hides date, way and note even if the
        // record holds some, and the receipt number appears on paid rows only.
        const bool marked = l.status != FEE_UNPAID;
        const QString children = fee_children_display(l);
        r.cells = {l.deleted ? DELETED_FAMILY_MARK + l.parent_name : l.parent_name,
                   children,
                   yen_text(l.amount),
                   l.status,
                   marked ? l.record.paid_on() : QString(),
                   marked ? l.record.method() : QString(),
                   l.status == FEE_PAID ? l.record.receipt_no() : QString(),
                   marked ? l.record.note() : QString()};
        // As the member screen searches: names and grades, then the reading without spaces.
        r.search_key = fold_member_query(l.parent_name + children);
        // Without a reading the key stays empty and the search has only names and grades to go by.
        if (!l.parent_kana.isEmpty()) {
            r.reading_key = fold_member_query(l.parent_kana);
            r.reading_key.remove(QLatin1Char(' '));
        }
        t.rows.push_back(std::move(r));
    }
    return t;
}

std::vector<int> filter_fee_rows(const FeeTable& table, const QString& search, bool unpaid_only) {
    const QString query = fold_member_query(search);  // width, case and kana folded, as on the member screen
    std::vector<int> kept;
    for (int i = 0; i < int(table.rows.size()); ++i) {
        const FeeRow& r = table.rows[size_t(i)];
        if (unpaid_only && r.status != FEE_UNPAID) continue;
        if (!member_search_matches(r.search_key, r.reading_key, query)) continue;
        kept.push_back(i);
    }
    return kept;
}

QStringList fee_year_choices(int this_year, const std::vector<int>& record_years) {
    std::vector<int> years;
    // For 2025 this gives 2023 to 2026. Records of 2019 and 2025 then add only 2019, as 2025 is
    // already there, and the sort puts it first.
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
