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
// - The school-year advance closes the year it ends: each family of that year gets a
//   record holding its children of that year (`children`: name and grade) and its
//   amount due, so the year's ledger never follows later changes of the roster. A
//   closed year lists the families with records only. A record made by the advance
//   carries no change time: any marking made elsewhere wins over it in a merge.
// - Deleting a family keeps its paid and exempt records under its name
//   (`parent_name`, `member_deleted_at`); its unpaid records go (nothing is owed by
//   a family that is no longer on the roster).

#include <QDate>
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
    // The children of the year, kept when the year was closed or the family deleted.
    bool has_children() const;
    std::vector<Child> children() const;
    // Kept when the family was deleted.
    QString parent_name() const;
    QString parent_kana() const;
    bool member_deleted() const;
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
    Member member;     // invalid for a deleted family
    FeeRecord record;  // invalid when the family has none for the year
    QString status;
    long long amount = 0;
    int children = 0;
    QString parent_name;  // of the member, or as kept for a deleted family
    QString parent_kana;
    std::vector<Child> year_children;  // with their grades of that year
    bool deleted = false;
};
// The families of school year `year` in 五十音順: those with a reading by reading,
// then by name (code points); then those without one in the store's member order.
std::vector<FeeLine> fee_lines(const DataManager& dm, int year);
// "太郎(3年)、花子(1年)": the children of the line's year.
QString fee_children_display(const FeeLine& line);
// Whether the advance has closed school year `year` (see above).
bool fee_year_closed(const DataManager& dm, int year);
// How many paid or exempt records the family has: kept in the ledger if it is deleted.
int fee_records_kept_on_delete(const DataManager& dm, const QString& member_id);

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

// The question to ask before a payment dated `paid_on` is stored for school year
// `year`: a date after `today`, or one outside the school year. "" when there is
// nothing to ask (or the date is no date: fee_change_problem says that).
QString payment_date_question(const QString& paid_on, int year, int first_month, const QDate& today);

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
    // For the member store, before it removes family `member_id` (no save of its own):
    // the family's paid and exempt records keep its name and children and are marked
    // deleted, its unpaid records are removed.
    void keep_for_deleted_member(const QString& member_id, const QString& stamp);

private:
    DataManager& dm_;
};

namespace detail {
// The advance's part: closes school year `year` in `doc` as said above. Nothing is
// written when fees are not used and the year has no records, or when it is closed.
void close_fee_year(Json& doc, int year);
}  // namespace detail

}  // namespace kestrova
