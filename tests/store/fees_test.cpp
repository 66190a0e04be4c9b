// Membership fees: who belongs to a school year, amounts, states, receipt numbers.
#include <QSet>

#include "store/fees.h"
#include "store_fixture.h"
#include "store/settings_store.h"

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

QSet<QString> ids_of(const std::vector<FeeLine>& lines) {
    QSet<QString> out;
    for (const FeeLine& l : lines) out << l.member.id();
    return out;
}

const FeeLine* line_of(const std::vector<FeeLine>& lines, const char* id) {
    for (const FeeLine& l : lines) {
        if (l.member.id() == QLatin1String(id)) return &l;
    }
    return nullptr;
}

FeeChange paid(const char* on = "2025-06-01", const char* method = "現金") { return {FEE_PAID, on, method, {}}; }
FeeChange exempt(const char* reason) { return {FEE_EXEMPT, {}, {}, reason}; }
FeeChange back() { return {FEE_UNPAID, {}, {}, {}}; }

}  // namespace

TEST_F(StoreTest, FamiliesOfASchoolYearFollowTheirDatesAcrossMarchAndApril) {
    auto dm = open_with(kRoster);
    const QSet<QString> common{"old", "two", "three", "single"};
    EXPECT_EQ(ids_of(fee_lines(*dm, 2025)), (common + QSet<QString>{"mar", "leftmar", "leftapr", "leftmay"}));
    EXPECT_EQ(ids_of(fee_lines(*dm, 2026)), (common + QSet<QString>{"mar", "apr", "leftmay"}));
    EXPECT_EQ(ids_of(fee_lines(*dm, 2027)), (common + QSet<QString>{"mar", "apr"}));

    // A record keeps a family in its year whatever its dates say.
    ASSERT_EQ(dm->fees().set_fees(2026, {"nodate", "leftmar"}, exempt("転校")), 2);
    EXPECT_TRUE(ids_of(fee_lines(*dm, 2026)).contains(QSet<QString>({"nodate", "leftmar"})));
    EXPECT_FALSE(ids_of(fee_lines(*dm, 2027)).contains("nodate"));
}

TEST_F(StoreTest, AmountDuePerFamilyAndPerLaterChild) {
    auto dm = open_with(kRoster);
    struct Case {
        long long family;
        std::optional<long long> later;
        long long one, two, three, single, none;
    };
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
        QString error;
        const int n = dm->fees().set_fees(2025, {"old"}, s.change, &error);
        EXPECT_EQ(n, std::max(0, s.changed));
        EXPECT_EQ(error.isEmpty(), s.changed >= 0);
        EXPECT_EQ(line_of(fee_lines(*dm, 2025), "old")->status, s.after);
    }
    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    const FeeRecord r = line_of(lines, "old")->record;
    ASSERT_TRUE(r.valid());
    // Set back: the date, the way and the reason are gone, the receipt number stays.
    EXPECT_EQ(r.paid_on(), "");
    EXPECT_EQ(r.method(), "");
    EXPECT_EQ(r.note(), "");
    EXPECT_EQ(r.receipt_no(), "2025-001");
    EXPECT_EQ(keys_of(r.json()), (std::vector<std::string>{"id", "year", "member_id", "amount", "status", "paid_on",
                                                           "method", "note", "receipt_no", "created_at",
                                                           "updated_at"}));
}

TEST_F(StoreTest, PaidAndExemptRecordsKeepWhatWasMarked) {
    auto dm = open_with(kRoster);
    clock_now = local_time(2025, 6, 2, 8, 0, 0);
    ASSERT_EQ(dm->fees().set_fees(2025, {"two"}, {FEE_PAID, "2025-05-30", "振込", "一括"}), 1);
    ASSERT_EQ(dm->fees().set_fees(2025, {"three"}, exempt("役員特例")), 1);
    dm->fees().update_fee_settings(5000, std::nullopt);  // a later change of the fee leaves them
    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    const FeeLine* two = line_of(lines, "two");
    EXPECT_EQ(two->amount, 3000);
    EXPECT_EQ(two->record.paid_on(), "2025-05-30");
    EXPECT_EQ(two->record.method(), "振込");
    EXPECT_EQ(two->record.note(), "一括");
    // The roster holds a family added later than this clock: a change made after
    // seeing it is timed just past it.
    EXPECT_EQ(two->record.updated_at(), "2026-04-01T00:00:00.000001");
    EXPECT_EQ(line_of(lines, "three")->record.note(), "役員特例");
    EXPECT_EQ(line_of(lines, "old")->amount, 5000);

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
    ASSERT_EQ(dm->fees().set_fees(2025, {"old", "single"}, paid()), 1);
    EXPECT_EQ(dm->write_count(), before + 2);
    EXPECT_EQ(dm->fees().set_fees(2025, {"old", "single"}, paid()), 0);
    EXPECT_EQ(dm->write_count(), before + 2);  // nothing changed, nothing written

    // Set back and paid again: the family keeps its number; a new payer gets the next one.
    ASSERT_EQ(dm->fees().set_fees(2025, {"two"}, back()), 1);
    ASSERT_EQ(dm->fees().set_fees(2025, {"mar", "two"}, paid()), 2);
    ASSERT_EQ(dm->fees().set_fees(2026, {"old"}, paid("2026-05-01")), 1);

    QStringList numbers;
    for (const FeeLine& l : fee_lines(*dm, 2025)) {
        if (l.status == FEE_PAID) numbers << l.record.receipt_no();
    }
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"2025-001", "2025-002", "2025-003", "2025-004", "2025-005"}));
    EXPECT_EQ(line_of(fee_lines(*dm, 2025), "two")->record.receipt_no(), "2025-002");
    EXPECT_EQ(line_of(fee_lines(*dm, 2026), "old")->record.receipt_no(), "2026-001");
    EXPECT_EQ(fee_record_years(*dm), (std::vector<int>{2025, 2026}));
}

TEST_F(StoreTest, AdvanceLeavesEarlierYearsFeesUntouched) {
    auto dm = open_with(kRoster);
    ASSERT_EQ(dm->fees().set_fees(2025, {"old", "two"}, paid()), 2);
    const Json before = dm->data().at("fees");
    clock_now = local_time(2026, 4, 1, 9, 0, 0);
    dm->advance_year();
    EXPECT_EQ(dm->data().at("fees"), before);
    EXPECT_EQ(fee_lines(*dm, 2025).size(), 8u);
}

TEST_F(StoreTest, DocumentWithoutFeesIsWrittenAsBeforeAfterTheLedgerIsRead) {
    const QByteArray text = read_bytes(QStringLiteral(KESTROVA_FIXTURES_DIR "/earlier_form.json"));
    ASSERT_FALSE(text.isEmpty());
    auto dm = open_with(text);
    const std::vector<FeeLine> lines = fee_lines(*dm, 2025);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(fee_totals(lines).outstanding, 0);  // no fee set
    EXPECT_EQ(dm->fees().set_fees(2025, {"m1"}, paid("bad")), 0);  // refused: nothing added
    ASSERT_TRUE(dm->save());
    EXPECT_EQ(read_bytes(data_file()), read_bytes(QStringLiteral(KESTROVA_FIXTURES_DIR "/earlier_form.expected.json")));
}

TEST_F(StoreTest, YenText) {
    EXPECT_EQ(yen_text(0), "0円");
    EXPECT_EQ(yen_text(300), "300円");
    EXPECT_EQ(yen_text(3000), "3,000円");
    EXPECT_EQ(yen_text(1234567), "1,234,567円");
}
