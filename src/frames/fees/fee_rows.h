#pragma once
// The fee screen's data, out of the widgets: the families of one school year with
// their display texts, built once per refresh, then filtered per keystroke by the
// member screen's own search (names, readings, the grades of that year) and the
// 未納 only choice.

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "frames/members/member_rows.h"
#include "store/fees.h"

namespace kestrova {

class DataManager;

// The prefix of a deleted family's name: its payments stay in the ledger.
extern const QString DELETED_FAMILY_MARK;

struct FeeRow {
    QString member_id;
    // 保護者名, 児童（学年）, 金額, 状態, 納入日, 方法, 領収No., 備考
    std::array<QString, 8> cells;
    QString status;
    bool deleted = false;  // a deleted family: shown, never marked
    QString search_key;   // the name and the children of the year, folded
    QString reading_key;  // the parent's reading, folded
};

struct FeeTable {
    std::vector<FeeRow> rows;
    FeeTotals totals;  // of every row, whatever the filter
};

QStringList fee_headings();
FeeTable build_fee_table(const DataManager& dm, int year);
// The rows that pass, as indexes into `table.rows`, in their order.
std::vector<int> filter_fee_rows(const FeeTable& table, const QString& search, bool unpaid_only);

// The years to choose from: two before this school year to one after, and every
// year that has fee records, ascending.
QStringList fee_year_choices(int this_year, const std::vector<int>& record_years);

}  // namespace kestrova
