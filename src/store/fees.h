#pragma once
// Membership fees (会費): one record per family and school year in the document's
// `fees` list, which exists only once a fee has been marked. A family without a
// record for a year is 未納 for the amount the settings give.
//
// Rules:
// - A family belongs to a school year when it was added before that year ended
//   (no `created_at`: always) and had not left before it began. A family retired
//   in the first month of a school year left with the year before, as the
//   school-year advance retires graduates at the turn of the year. A family with a
//   record for the year is listed in it whatever its state now.
// - Amount due: the fee per family; when a per-child amount is set, each child
//   after the first adds it. The amount of a paid or exempt family is the one
//   stored when it was marked.
// - 納入済 and 免除 are reached from 未納 only, and 未納 from either (set back).
//   A paid family needs a date (YYYY-MM-DD) and a way (現金, 振込, その他); an
//   exempt one a reason (kept in `note`).
// - Receipt numbers are "<year>-<nnn>", given on the first payment of a family in
//   a year as one more than the highest of that year, and kept by the family when
//   set back, so a number once printed never names another family.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "store/records.h"

namespace kestrova {

class DataManager;

inline const QString FEE_UNPAID = QStringLiteral("未納");
inline const QString FEE_PAID = QStringLiteral("納入済");
inline const QString FEE_EXEMPT = QStringLiteral("免除");
inline const QStringList FEE_METHODS = {QStringLiteral("現金"), QStringLiteral("振込"), QStringLiteral("その他")};

class FeeRecord : public RecordView {
public:
    using RecordView::RecordView;
    std::optional<int> year() const;
    QString member_id() const;
    long long amount() const;  // 0 when missing or not a whole number
    QString status() const;    // 未納 for anything but the other two states
    QString paid_on() const;
    QString method() const;
    QString note() const;
    QString receipt_no() const;
    QString updated_at() const;
};

// The settings' fee keys (`fee_per_family`, `fee_per_later_child`), absent until set.
struct FeeSettings {
    long long per_family = 0;  // 0: fees are not used
    std::optional<long long> per_later_child;  // per child after the first; none: per family only
    bool used() const { return per_family > 0; }
};
FeeSettings fee_settings(const Settings& s);

long long fee_due(const FeeSettings& f, int children);
// Whether the family belongs to school year `year` by its dates (see above).
bool active_in_school_year(const Member& m, int year, int first_month);

struct FeeLine {
    Member member;
    FeeRecord record;  // invalid when the family has none for the year
    QString status;
    long long amount = 0;
    int children = 0;
};
// The families of school year `year`, in the store's member order.
std::vector<FeeLine> fee_lines(const DataManager& dm, int year);

struct FeeTotals {
    int families = 0, paid = 0, exempt = 0, unpaid = 0;
    long long collected = 0, exempted = 0, outstanding = 0;  // yen
};
FeeTotals fee_totals(const std::vector<FeeLine>& lines);

// The years that have fee records, ascending.
std::vector<int> fee_record_years(const DataManager& dm);

// "12,000円"
QString yen_text(long long yen);

// What a marking sets. For FEE_PAID `paid_on` and `method`; for FEE_EXEMPT `note`
// (the reason); FEE_UNPAID clears them.
struct FeeChange {
    QString status;
    QString paid_on;
    QString method;
    QString note;
};
// Why a change cannot be made: "" when it can.
QString fee_change_problem(const FeeChange& c);

// Marking fees and their settings, a face over the store (DataManager).
class FeeStore {
public:
    explicit FeeStore(DataManager& dm) : dm_(dm) {}
    // Marks the families `member_ids` of school year `year` as `change` says, with one
    // write; a family whose state does not allow the change is left as it is.
    // Returns how many changed; 0 with `error` set when the change itself is invalid.
    int set_fees(int year, const QStringList& member_ids, const FeeChange& change, QString* error = nullptr);
    // The fee per family (0: fees not used) and the amount per child after the first
    // (none: off, its key removed).
    void update_fee_settings(long long per_family, std::optional<long long> per_later_child);

private:
    DataManager& dm_;
};

}  // namespace kestrova
