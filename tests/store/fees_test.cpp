// Membership fees: who belongs to a school year, amounts, states, receipt numbers.
#include "store/fees.h"

#include <QSet>

#include "store/member_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Families added and retired around the turn of the school year 2025/2026 (April).
const char* kRoster = R"({"settings": {"fee_per_family": 3000},
  "members": [
    {"id": "old", "parent_name": "古くから", "children": [{"name": "a", "grade": "2年"}]},
    {"id": "mar", "parent_name": "三月入会", "children": [{"name": "b", "grade": "1年"}], "created_at": "2026-03-31T10:00:00"},
    {"id": "apr", "parent_name": "四月入会", "children": [{"name": "c", "grade": "1年"}], "created_at": "2026-04-01T00:00:00"},
    {"id": "leftmar", "parent_name": "三月退会", "children": [], "active": false, "retired_at": "2026-03-20T09:00:00"},
    {"id": "leftapr", "parent_name": "四月退会", "children": [], "active": false, "retired_at": "2026-04-02T09:00:00"},
    {"id": "leftmay", "parent_name": "五月退会", "children": [], "active": false, "retired_at": "2026-05-10T09:00:00"},
    {"id": "nodate", "parent_name": "日付なし", "children": [], "active": false},
    {"id": "two", "parent_name": "二人", "children": [{"name": "d", "grade": "1年"}, {"name": "e", "grade": "4年"}]},
    {"id": "three", "parent_name": "三人", "children": [{"name": "f", "grade": "1年"}, {"name": "g", "grade": "3年"}, {"name": "h", "grade": "5年"}]},
    {"id": "single", "parent_name": "旧形式", "child_name": "i", "grade": "2年"}]})";

// A set ignores the order of the lines, so the tests using it check who belongs to a year and
// nothing else.
QSet<QString> ids_of(const std::vector<FeeLine>& lines) {
    QSet<QString> out;
    for (const FeeLine& l : lines) out << l.member.id();
    return out;
}

// Returns a pointer into the given vector, or null if the id is not listed. When the vector is a
// temporary, as in line_of(fee_lines(...), "old")->status, the result has to be used within the
// same expression.
const FeeLine* line_of(const std::vector<FeeLine>& lines, const char* id) {
    for (const FeeLine& l : lines) {
        if (l.member.id() == QLatin1String(id)) return &l;
    }
    return nullptr;
}

// The parts of a FeeChange are status, date of payment, way of payment and note. The defaults make
// a valid payment, so a test names only what it varies.
FeeChange paid(const char* on = "2025-06-01", const char* method = "現金") { return {FEE_PAID, on, method, {}}; }
// The reason for an exemption travels in the note, the same field that holds an optional remark on
// a payment.
FeeChange exempt(const char* reason) { return {FEE_EXEMPT, {}, {}, reason}; }
// Setting back carries nothing but the status.
FeeChange back() { return {FEE_UNPAID, {}, {}, {}}; }

}  // namespace

TEST_F(StoreTest, FamiliesOfASchoolYearFollowTheirDatesAcrossMarchAndApril) {
    auto dm = open_with(kRoster);
    const QSet<QString> common{"old", "two", "three", "single"};
    // School year 2025 runs from 2025-04-01 to 2026-03-31. A family added on the last day is in it
    // and one added on 2026-04-01 is not. The three that retired later than its start belong to
    // it, while "nodate", inactive without a date, does not.
    EXPECT_EQ(ids_of(fee_lines(*dm, 2025)), (common + QSet<QString>{"mar", "leftmar", "leftapr", "leftmay"}));
    // A family that retired on 2026-04-02 is not listed for 2026 although the year had begun,
    // while one that retired on 2026-05-10 is. Leaving at the very start of the year does not make
    // a family a member of it.
    EXPECT_EQ(ids_of(fee_lines(*dm, 2026)), (common + QSet<QString>{"mar", "apr", "leftmay"}));
    EXPECT_EQ(ids_of(fee_lines(*dm, 2027)), (common + QSet<QString>{"mar", "apr"}));

    // A record keeps a family in its year whatever its dates say.
    ASSERT_EQ(dm->fees().set_fees(2026, {"nodate", "leftmar"}, exempt("転校")), 2);
    // Both families were marked although the dates alone would not list them for 2026, so set_fees
    // accepts a known member outside the year's list. The record counts for its own year only:
    // "nodate" is still absent from 2027.
    EXPECT_TRUE(ids_of(fee_lines(*dm, 2026)).contains(QSet<QString>({"nodate", "leftmar"})));
    EXPECT_FALSE(ids_of(fee_lines(*dm, 2027)).contains("nodate"));
}

TEST_F(StoreTest, AmountDuePerFamilyAndPerLaterChild) {
    auto dm = open_with(kRoster);
    // The last five fields are the amounts expected for families with one, two and three children,
    // for one in the old form with child_name, and for one without children.
    struct Case {
        long long family;
        std::optional<long long> later;
        long long one, two, three, single, none;
    };
    // The amount is the family fee plus the later-child fee for each child after the first: with
    // 3000 and 1000, three children give 3000 + 2 × 1000 = 5000. No children still gives 3000, and
    // a family fee of 0 makes the amount 0 whatever the other fee is.
    const Case cases[] = {
        {3000, std::nullopt, 3000, 3000, 3000, 3000, 3000},
        {3000, 1000, 3000, 4000, 5000, 3000, 3000},
        {3000, 0, 3000, 3000, 3000, 3000, 3000},
        {0, 1000, 0, 0, 0, 0, 0},  // fees not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        dm->fees().update_fee_settings(c.family, c.later);
        EXPECT_EQ(fee_settings(dm->settings().get_settings()).used(), c.family > 0);
        const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
        EXPECT_EQ(line_of(lines, "old")->amount, c.one);
        EXPECT_EQ(line_of(lines, "two")->amount, c.two);
        EXPECT_EQ(line_of(lines, "three")->amount, c.three);
        EXPECT_EQ(line_of(lines, "single")->amount, c.single);
        EXPECT_EQ(line_of(lines, "leftmar")->amount, c.none);
    }
    // Turning the per-child amount off removes its key.
    EXPECT_TRUE(dm->settings().get_settings().json().contains("fee_per_later_child"));
    // The last case left 1000 stored for later children, so the key is there to be removed. An
    // unset amount is expressed by the missing key, not by a stored 0.
    dm->fees().update_fee_settings(3000, std::nullopt);
    EXPECT_FALSE(dm->settings().get_settings().json().contains("fee_per_later_child"));
}

TEST_F(StoreTest, FeeStatesAndTransitions) {
    auto dm = open_with(kRoster);
    struct Step {
        FeeChange change;
        int changed;  // 1: made, 0: refused for the state, -1: refused as invalid
        const QString after;
    };
    // The steps build on one another: each starts from the state the previous one left. Payment
    // and exemption are reached from 未納 only, and either must be set back before the other can be
    // made.
    const Step steps[] = {
        {back(), 0, FEE_UNPAID},                             // already 未納
        {{FEE_PAID, "2025-13-01", "現金", {}}, -1, FEE_UNPAID},  // no such date
        {{FEE_PAID, "2025-06-01", "カード", {}}, -1, FEE_UNPAID},  // unknown way
        {exempt("  "), -1, FEE_UNPAID},                      // no reason
        {{"保留", {}, {}, {}}, -1, FEE_UNPAID},
        {paid(), 1, FEE_PAID},
        {paid("2025-07-01"), 0, FEE_PAID},                   // paid twice: the first date stays
        {exempt("生活保護"), 0, FEE_PAID},                   // set back first
        {back(), 1, FEE_UNPAID},
        {exempt(" 生活保護 "), 1, FEE_EXEMPT},
        {paid(), 0, FEE_EXEMPT},
        {back(), 1, FEE_UNPAID},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE((s.change.status + " " + s.change.paid_on + s.change.method + s.change.note).toStdString());
        // The string is new for each step, so a message cannot carry over from the one before.
        QString error;
        const int n = dm->fees().set_fees(2025, {"old"}, s.change, &error);
        // Both kinds of refusal return 0 families changed, so -1 is raised to 0 here. The error
        // text tells them apart: it stays empty when the state does not allow the change and is
        // filled when the change itself is invalid.
        EXPECT_EQ(n, std::max(0, s.changed));
        EXPECT_EQ(error.isEmpty(), s.changed >= 0);
        EXPECT_EQ(line_of(fee_lines(*dm, 2025), "old")->status, s.after);
    }
    // The lines are kept in a variable because line_of returns a pointer into them.
    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    const FeeRecord r = line_of(lines, "old")->record;
    ASSERT_TRUE(r.valid());
    // Set back: the date, the way and the reason are gone, the receipt number stays.
    EXPECT_EQ(r.paid_on(), "");
    EXPECT_EQ(r.method(), "");
    EXPECT_EQ(r.note(), "");
    // The number was given at the first payment. It outlasts being set back, exempted and set back
    // again, so it is not handed to another family.
    EXPECT_EQ(r.receipt_no(), "2025-001");
    EXPECT_EQ(keys_of(r.json()), (std::vector<std::string>{"id", "year", "member_id", "amount", "status", "paid_on",
                                                           "method", "note", "receipt_no", "created_at",
                                                           "updated_at"}));
}

TEST_F(StoreTest, PaidAndExemptRecordsKeepWhatWasMarked) {
    auto dm = open_with(kRoster);
    // The clock is set to a time before some of the dates in the roster, which is what the check
    // of updated_at further down relies on.
    clock_now = local_time(2025, 6, 2, 8, 0, 0);
    // A payment may carry a note, but unlike an exemption it does not need one.
    ASSERT_EQ(dm->fees().set_fees(2025, {"two"}, {FEE_PAID, "2025-05-30", "振込", "一括"}), 1);
    ASSERT_EQ(dm->fees().set_fees(2025, {"three"}, exempt("役員特例")), 1);
    dm->fees().update_fee_settings(5000, std::nullopt);  // a later change of the fee leaves them
    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    const FeeLine* two = line_of(lines, "two");
    // The amount was fixed in the record when the family was marked, so raising the fee to 5000
    // does not reach it. "old" has no record and follows the current fee.
    EXPECT_EQ(two->amount, 3000);
    EXPECT_EQ(two->record.paid_on(), "2025-05-30");
    EXPECT_EQ(two->record.method(), "振込");
    EXPECT_EQ(two->record.note(), "一括");
    // The roster holds a family added later than this clock: a change made after
    // seeing it is timed just past it.
    EXPECT_EQ(two->record.updated_at(), "2026-04-01T00:00:00.000001");
    EXPECT_EQ(line_of(lines, "three")->record.note(), "役員特例");
    EXPECT_EQ(line_of(lines, "old")->amount, 5000);

    // The eight families split into one paid, one exempt and six unpaid. The exempted sum uses the
    // 3000 fixed at marking, while the outstanding sum uses the current fee, 6 × 5000 = 30000.
    const FeeTotals t = fee_totals(lines);
    EXPECT_EQ(t.families, 8);
    EXPECT_EQ(t.paid, 1);
    EXPECT_EQ(t.collected, 3000);
    EXPECT_EQ(t.exempt, 1);
    EXPECT_EQ(t.exempted, 3000);
    EXPECT_EQ(t.unpaid, 6);
    EXPECT_EQ(t.outstanding, 6 * 5000);
}

TEST_F(StoreTest, BulkMarkingIsOneWriteAndReceiptNumbersAreUniqueInTheYear) {
    auto dm = open_with(kRoster);
    const int before = dm->write_count();
    // Unknown ids and families already paid are left; one write for the rest.
    ASSERT_EQ(dm->fees().set_fees(2025, {"old", "two", "nobody", "three"}, paid()), 3);
    EXPECT_EQ(dm->write_count(), before + 1);
    // "old" is already paid and is passed over, so the result is 1 and not 2. "single" gets the
    // next number after the three given above, 2025-004.
    ASSERT_EQ(dm->fees().set_fees(2025, {"old", "single"}, paid()), 1);
    EXPECT_EQ(dm->write_count(), before + 2);
    EXPECT_EQ(dm->fees().set_fees(2025, {"old", "single"}, paid()), 0);
    EXPECT_EQ(dm->write_count(), before + 2);  // nothing changed, nothing written

    // Set back and paid again: the family keeps its number; a new payer gets the next one.
    ASSERT_EQ(dm->fees().set_fees(2025, {"two"}, back()), 1);
    ASSERT_EQ(dm->fees().set_fees(2025, {"mar", "two"}, paid()), 2);
    // Numbers are counted within each school year, so this first payment of 2026 gets 2026-001
    // although five numbers of 2025 are in use.
    ASSERT_EQ(dm->fees().set_fees(2026, {"old"}, paid("2026-05-01")), 1);

    QStringList numbers;
    for (const FeeLine& l : fee_lines(*dm, 2025)) {
        if (l.status == FEE_PAID) numbers << l.record.receipt_no();
    }
    // Lines come in the order of family names, not of payment, so the numbers are sorted before
    // comparing. They are padded to three digits, which makes text order and number order agree
    // here.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"2025-001", "2025-002", "2025-003", "2025-004", "2025-005"}));
    // "two" was paid in the first call, set back, and paid again together with "mar". It keeps
    // 2025-002, and "mar", though named first in that call, gets 2025-005.
    EXPECT_EQ(line_of(fee_lines(*dm, 2025), "two")->record.receipt_no(), "2025-002");
    EXPECT_EQ(line_of(fee_lines(*dm, 2026), "old")->record.receipt_no(), "2026-001");
    EXPECT_EQ(fee_record_years(*dm), (std::vector<int>{2025, 2026}));
}

namespace {

// The school year 2026, closed by the advance in March or in April 2027.
const char* kYear2026 = R"({"settings": {"current_year": 2026, "fee_per_family": 3000, "fee_per_later_child": 1000},
  "members": [
    {"id": "paid", "parent_name": "納入", "children": [{"name": "a", "grade": "6年"}, {"name": "b", "grade": "4年"}], "created_at": "2025-04-01T09:00:00"},
    {"id": "owes", "parent_name": "未納二人", "children": [{"name": "c", "grade": "6年"}, {"name": "d", "grade": "2年"}], "created_at": "2025-04-01T09:00:00"},
    {"id": "grad", "parent_name": "卒業", "children": [{"name": "e", "grade": "6年"}], "created_at": "2025-04-01T09:00:00"},
    {"id": "back", "parent_name": "戻し", "children": [{"name": "f", "grade": "3年"}], "created_at": "2025-04-01T09:00:00"},
    {"id": "free", "parent_name": "免除", "children": [{"name": "g", "grade": "1年"}], "created_at": "2025-04-01T09:00:00"}]})";

// Each line of a year as "id status amount children".
QStringList ledger(const DataManager& dm, int year) {
    QStringList out;
    for (const FeeLine& l : fee_lines(dm, year))
        out << QStringLiteral("%1 %2 %3 %4").arg(l.member.id(), l.status).arg(l.amount).arg(fee_children_display(l));
    out.sort();
    return out;
}

}  // namespace

TEST_F(StoreTest, APastYearsLedgerIsTheSameBeforeAndAfterTheAdvance) {
    struct Case {
        const char* name;
        std::chrono::system_clock::time_point advance_at;
        std::chrono::system_clock::time_point added_at;  // a family of the new year
    };
    // In the first case the new family is added on 2027-03-28, still within school year 2026 by
    // its date. It must stay out of that ledger because the year was closed three days earlier.
    const Case cases[] = {
        {"advance in March", local_time(2027, 3, 25, 10, 0, 0), local_time(2027, 3, 28, 10, 0, 0)},
        {"advance in April", local_time(2027, 4, 2, 10, 0, 0), local_time(2027, 4, 3, 10, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_now = local_time(2026, 6, 1, 9, 0, 0);
        auto dm = open_with(kYear2026);
        // "back" is paid and then set back, which leaves an unpaid record, while "owes" and "grad"
        // have no record at all when the year is closed. All three must read the same afterwards.
        ASSERT_EQ(dm->fees().set_fees(2026, {"paid", "back"}, paid("2026-05-10")), 2);
        ASSERT_EQ(dm->fees().set_fees(2026, {"back"}, back()), 1);
        ASSERT_EQ(dm->fees().set_fees(2026, {"free"}, exempt("役員")), 1);
        // Read while 2026 is still open, so these lines come from the current grades and fee. Two
        // children make 3000 + 1000 = 4000.
        const QStringList before = ledger(*dm, 2026);
        EXPECT_EQ(before, (QStringList{"back 未納 3000 f(3年)", "free 免除 3000 g(1年)", "grad 未納 3000 e(6年)",
                                       "owes 未納 4000 c(6年)、d(2年)", "paid 納入済 4000 a(6年)、b(4年)"}));

        clock_now = c.advance_at;
        // The advance closes the old year, so it has to come before the fee is changed below. It
        // is at this point that the grades and amounts of 2026 are fixed.
        dm->advance_year();
        dm->settings().update_settings(SettingsFields{.current_year = 2027});
        clock_now = c.added_at;
        dm->members().add_member(QStringLiteral("新入"), {Child{QStringLiteral("h"), QStringLiteral("1年"), {}}},
                                 QStringLiteral("一般会員"), {}, {});
        dm->fees().update_fee_settings(5000, 2000);  // next year's fee leaves the closed year alone

        EXPECT_TRUE(fee_year_closed(*dm, 2026));
        EXPECT_EQ(ledger(*dm, 2026), before);
        const FeeTotals t = fee_totals(fee_lines(*dm, 2026));
        EXPECT_EQ(t.families, 5);
        // "back" and "grad" owe 3000 each and "owes" owes 4000, so the sum is 10000. Neither the
        // new family nor the new fee enters into it.
        EXPECT_EQ(t.outstanding, 3000 + 3000 + 4000);
        // Paid now, at the amount due of that year.
        ASSERT_EQ(dm->fees().set_fees(2026, {"owes"}, paid("2027-04-05")), 1);
        // The payment uses the 4000 fixed at closing and not today's 5000, and the children keep
        // the grades of 2026 although d is in 3年 by now.
        EXPECT_TRUE(ledger(*dm, 2026).contains("owes 納入済 4000 c(6年)、d(2年)"));
        // The new year is open: today's families, grades and fee.
        QStringList next = ledger(*dm, 2027);
        // Four of the five families go on and the new one joins them. "grad" had one child, who
        // has finished 6年, so the family drops out.
        ASSERT_EQ(next.size(), 5);
        // c has left after 6年, so d is the one child who counts: 5000 without the 2000 for a later
        // child.
        EXPECT_TRUE(next.contains("owes 未納 5000 d(3年)"));
        EXPECT_FALSE(next.join(' ').contains("grad"));
        // A closed year is not closed again with later grades.
        Json again = dm->data();
        // Works on a copy of the data and closes the year a second time. The result must be
        // identical, because a repeat that took effect would replace the grades of 2026 with those
        // of 2027.
        detail::close_fee_year(again, 2026);
        EXPECT_EQ(again, dm->data());
    }
}

// The settings name no family fee, so the advance has nothing to fix for the old year. It adds no
// "fees" key, and the year does not count as closed.
TEST_F(StoreTest, AnAdvanceWithoutFeesWritesNoFeeRecords) {
    auto dm = open_with(R"({"settings": {"current_year": 2025}, "members": [
        {"id": "m", "parent_name": "会員", "children": [{"name": "a", "grade": "2年"}]}]})");
    dm->advance_year();
    EXPECT_FALSE(dm->data().contains("fees"));
    EXPECT_FALSE(fee_year_closed(*dm, 2025));
}

TEST_F(StoreTest, ADeletedFamilysPaymentsStayInTheirYear) {
    auto dm = open_with(kRoster);
    ASSERT_EQ(dm->fees().set_fees(2025, {"old", "two"}, paid()), 2);  // 2025-001, 2025-002
    ASSERT_EQ(dm->fees().set_fees(2025, {"three"}, exempt("役員")), 1);
    ASSERT_EQ(dm->fees().set_fees(2026, {"two"}, paid("2026-05-01")), 1);
    ASSERT_EQ(dm->fees().set_fees(2026, {"two"}, back()), 1);  // an unpaid record of 2026
    // Taken before the families are deleted, as the base for the comparison below.
    const FeeTotals before = fee_totals(fee_lines(*dm, 2025));
    // "two" has two records, but the one of 2026 was set back to unpaid and does not count. The
    // one kept is the payment of 2025.
    EXPECT_EQ(fee_records_kept_on_delete(*dm, "two"), 1);
    EXPECT_EQ(fee_records_kept_on_delete(*dm, "mar"), 0);

    dm->members().delete_member("two");
    dm->members().delete_member("three");
    dm->members().delete_member("mar");  // never marked: simply gone

    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    const FeeTotals after = fee_totals(lines);
    EXPECT_EQ(after.paid, before.paid);
    EXPECT_EQ(after.collected, before.collected);
    EXPECT_EQ(after.exempt, before.exempt);
    // One family fewer, not three: "mar" had no record and disappears, while "two" and "three"
    // stay listed through their payment and exemption.
    EXPECT_EQ(after.families, before.families - 1);
    // Searched by name, because line_of compares the id of the member and a deleted family's line
    // has no valid member any more.
    auto kept = std::find_if(lines.begin(), lines.end(), [](const FeeLine& l) { return l.parent_name == "二人"; });
    ASSERT_NE(kept, lines.end());
    EXPECT_TRUE(kept->deleted);
    EXPECT_FALSE(kept->member.valid());
    EXPECT_EQ(kept->record.receipt_no(), "2025-002");
    EXPECT_EQ(kept->amount, 3000);
    // With the family gone, the names and grades can come only from the fee record, so they have
    // to be stored there.
    EXPECT_EQ(fee_children_display(*kept), "d(1年)、e(4年)");
    // Its unpaid record of 2026 went with it; the year no longer lists it.
    for (const FeeLine& l : fee_lines(*dm, 2026)) EXPECT_NE(l.record.member_id(), "two");
    // Kept records cannot be set back: there is no family to owe the fee.
    EXPECT_EQ(dm->fees().set_fees(2025, {"two"}, back()), 0);
}

TEST_F(StoreTest, PaymentDateQuestions) {
    struct Case {
        const char* date;
        int year;
        int first_month;
        bool asks;
    };
    // Today is passed in as a value, so the result does not depend on the fixture's clock or the
    // real date.
    const QDate today(2026, 5, 20);
    // A question is asked when the date is after today or lies in another school year than the
    // ledger. 2026-04-15 is past, but April already belongs to 2026, so it is questioned in the
    // ledger of 2025. With January as first month, 2025-12-01 belongs to 2025 and is questioned in
    // 2026.
    const Case cases[] = {
        {"2026-05-20", 2026, 4, false},  // today
        {"2026-04-01", 2026, 4, false},  // first day of the year
        {"2026-05-21", 2026, 4, true},   // tomorrow
        {"2026-03-31", 2026, 4, true},   // the year before
        {"2026-03-31", 2025, 4, false},  // a late payment of last year, entered in its year
        {"2025-04-01", 2025, 4, false},
        {"2026-04-15", 2025, 4, true},   // this year's date in last year's ledger
        {"2025-12-01", 2026, 1, true},   // a school year from January
        {"2026-01-10", 2026, 1, false},
        {"2026-13-01", 2026, 4, false},  // no date: the date check says so
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + std::to_string(c.year));
        EXPECT_EQ(!payment_date_question(c.date, c.year, c.first_month, today).isEmpty(), c.asks);
    }
    // Two dates that each meet one condition: 2026-06-01 is in the right year but after today,
    // while 2026-03-31 is past but belongs to 2025. The text names the condition that applies.
    EXPECT_TRUE(payment_date_question("2026-06-01", 2026, 4, today).contains(QStringLiteral("今日より後")));
    EXPECT_TRUE(payment_date_question("2026-03-31", 2026, 4, today).contains(QStringLiteral("2025年度の日付")));
}

TEST_F(StoreTest, FeeLinesAreInGojuonOrderWhereReadingsExist) {
    auto dm = open_with(R"({"settings": {"fee_per_family": 3000}, "members": [
        {"id": "1", "parent_name": "渡辺", "parent_kana": "わたなべ", "children": [{"name": "a", "grade": "1年"}]},
        {"id": "2", "parent_name": "阿部", "parent_kana": "あべ", "children": [{"name": "b", "grade": "1年"}]},
        {"id": "3", "parent_name": "伊藤", "children": [{"name": "c", "grade": "1年"}]},
        {"id": "4", "parent_name": "近藤", "parent_kana": "こんどう", "children": [{"name": "d", "grade": "1年"}]},
        {"id": "5", "parent_name": "後藤", "parent_kana": "ごとう", "children": [{"name": "e", "grade": "1年"}]},
        {"id": "6", "parent_name": "河野", "parent_kana": "こうの", "children": [{"name": "f", "grade": "1年"}]},
        {"id": "7", "parent_name": "安部", "parent_kana": "あべ", "children": [{"name": "g", "grade": "1年"}]}]})");
    // Voiced kana sort with their plain form: ごとう is compared as if it began with こ, so it falls
    // between こうの and こんどう. By character code ご comes after こ, and 後藤 would follow 近藤.
    QStringList order;
    for (const FeeLine& l : fee_lines(*dm, 2025)) order << l.parent_name;
    // Same reading: by name (安 U+5B89 before 阿 U+963F); no reading: after the others.
    EXPECT_EQ(order, (QStringList{"安部", "阿部", "河野", "後藤", "近藤", "渡辺", "伊藤"}));
}

TEST_F(StoreTest, APaymentMadeOnAnotherComputerBeforeTheAdvanceReachedItIsKept) {
    // A second data folder stands for the other computer. Both start from the same bytes, so later
    // differences come from what each side did.
    QTemporaryDir other;
    const QString there_file = other.filePath(QStringLiteral("data/pta_data.json"));
    QByteArray shared(kYear2026);
    shared.replace(R"("members")", R"("computers": {}, "members")");
    write_bytes(data_file(), shared);
    write_bytes(there_file, shared);
    clock_now = local_time(2027, 3, 25, 10, 0, 0);
    // The payment is made on a clock one hour behind the advance. A merge that let the later time
    // win for the whole record would drop it in favour of the unpaid record written at closing.
    auto there_now = local_time(2027, 3, 25, 9, 0, 0);  // a clock behind
    auto here = open();
    // The lambda holds a reference to there_now, so that variable is declared before the manager
    // and outlives it.
    auto there = std::make_unique<DataManager>(other.path(), [&] { return there_now; });
    here->advance_year();
    // No file has been exchanged yet, so this side marks the payment while the year is still open
    // in its own data.
    ASSERT_EQ(there->fees().set_fees(2026, {"owes"}, paid("2027-03-20", "振込")), 1);
    // Each round carries the file one way, merges, and carries the result back. Replacing
    // there_file first takes the payment off the disk, so it survives only because the manager
    // merges what it holds in memory into the file it finds.
    for (int i = 0; i < 3; ++i) {
        replace_by_rename(there_file, read_bytes(data_file()));
        there->merge_from_disk();
        replace_by_rename(data_file(), read_bytes(there_file));
        here->merge_from_disk();
    }
    // Both sides must agree. The payment keeps its amount of 4000, and the other families stand as
    // the advance closed them, unpaid. The family whose id is "paid" is among these, since nobody
    // marked it in this test.
    for (DataManager* dm : {here.get(), there.get()}) {
        EXPECT_TRUE(fee_year_closed(*dm, 2026));
        EXPECT_EQ(ledger(*dm, 2026), (QStringList{"back 未納 3000 f(3年)", "free 未納 3000 g(1年)",
                                                  "grad 未納 3000 e(6年)", "owes 納入済 4000 c(6年)、d(2年)",
                                                  "paid 未納 4000 a(6年)、b(4年)"}));
    }
}

// Neither reading the ledger nor a refused change may leave a trace in the document. The saved
// file is compared byte for byte, so even an empty "fees" key would show.
TEST_F(StoreTest, DocumentWithoutFeesIsWrittenAsBeforeAfterTheLedgerIsRead) {
    const QByteArray text = read_bytes(QStringLiteral(KESTROVA_FIXTURES_DIR "/earlier_form.json"));
    ASSERT_FALSE(text.isEmpty());
    auto dm = open_with(text);
    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    EXPECT_EQ(lines.size(), 1u);
    // Without a fee in the settings the family is still listed, with an amount of 0.
    EXPECT_EQ(fee_totals(lines).outstanding, 0);  // no fee set
    EXPECT_EQ(dm->fees().set_fees(2025, {"m1"}, paid("bad")), 0);  // refused: nothing added
    ASSERT_TRUE(dm->save());
    EXPECT_EQ(read_bytes(data_file()), read_bytes(QStringLiteral(KESTROVA_FIXTURES_DIR "/earlier_form.expected.json")));
}

// Separators go between groups of three digits counted from the right, so 300 has none, 3000 has
// one and 1234567 has two.
TEST_F(StoreTest, YenText) {
    EXPECT_EQ(yen_text(0), "0円");
    EXPECT_EQ(yen_text(300), "300円");
    EXPECT_EQ(yen_text(3000), "3,000円");
    EXPECT_EQ(yen_text(1234567), "1,234,567円");
}
