// A family's service history: kept by the school-year advance and edited by hand.
#include "store/member_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Just the fields a test can predict. The id, note and times are left out and checked separately,
// so an expected history can be written as a short literal list.
struct Row {
    int year;
    QString position;
    QString department_id;
};

// Keeps the order of the stored entries, so comparing the result also checks that a newer year is
// appended after an older one.
std::vector<Row> rows(const Member& m) {
    std::vector<Row> out;
    for (const ServiceEntry& e : m.service_history()) out.push_back({e.year, e.position, e.department_id});
    return out;
}

// EXPECT_EQ on two vectors of Row compares element by element and needs this operator. It has to
// sit in the same namespace as Row to be found.
bool operator==(const Row& a, const Row& b) {
    return a.year == b.year && a.position == b.position && a.department_id == b.department_id;
}

}  // namespace

// Each member covers one case: k holds an office, c only a department, g neither, r has a child in
// the last grade, and x is inactive though both fields are filled.
TEST_F(StoreTest, TwoAdvancesRecordEachClosingYearBeforeOfficesAreReset) {
    // The clock is fixed before the advance because created_at is compared with this exact time
    // further down.
    clock_now = local_time(2026, 3, 31, 9, 0, 0);
    auto dm = open_with(R"({"settings": {"current_year": 2025}, "members": [
        {"id": "k", "parent_name": "会計", "children": [{"name": "a", "grade": "1年"}], "position": "会計", "department_id": ""},
        {"id": "c", "parent_name": "委員", "children": [{"name": "b", "grade": "2年"}], "position": "一般会員", "department_id": "d1"},
        {"id": "g", "parent_name": "一般", "children": [{"name": "c", "grade": "3年"}], "position": "一般会員", "department_id": ""},
        {"id": "r", "parent_name": "卒業", "children": [{"name": "d", "grade": "6年"}], "position": "PTA会長", "department_id": ""},
        {"id": "x", "parent_name": "退会済", "children": [], "active": false, "position": "会計", "department_id": "d1"}]})");
    dm->advance_year();
    // The second advance must file its entry under 2026, so current_year has to hold that value
    // before it runs.
    dm->settings().update_settings({.current_year = 2026});
    EXPECT_EQ(rows(dm->members().get_member_by_id("k")), (std::vector<Row>{{2025, "会計", ""}}));
    EXPECT_EQ(rows(dm->members().get_member_by_id("c")), (std::vector<Row>{{2025, "一般会員", "d1"}}));
    // The family that leaves keeps the record of its last year as well.
    EXPECT_EQ(rows(dm->members().get_member_by_id("r")), (std::vector<Row>{{2025, "PTA会長", ""}}));
    // A year with neither office nor department adds nothing; a retired family is left alone.
    EXPECT_FALSE(dm->members().get_member_by_id("g").json().contains("service_history"));
    EXPECT_FALSE(dm->members().get_member_by_id("x").json().contains("service_history"));

    const ServiceEntry first = dm->members().get_member_by_id("k").service_history().at(0);
    EXPECT_EQ(first.id.size(), 36);
    EXPECT_EQ(first.created_at, "2026-03-31T09:00:00");
    EXPECT_EQ(first.updated_at, first.created_at);

    // The first advance cleared k's office, so k needs a new one to earn a second entry. c gets
    // none and therefore still has one row after the next advance.
    dm->members().update_member("k", {.position = QStringLiteral("PTA副会長"), .department_id = QStringLiteral("d2")});
    dm->advance_year();
    EXPECT_EQ(rows(dm->members().get_member_by_id("k")),
              (std::vector<Row>{{2025, "会計", ""}, {2026, "PTA副会長", "d2"}}));
    EXPECT_EQ(rows(dm->members().get_member_by_id("c")), (std::vector<Row>{{2025, "一般会員", "d1"}}));
    EXPECT_EQ(dm->members().get_member_by_id("k").position(), "一般会員");
    EXPECT_EQ(dm->members().get_member_by_id("k").department_id(), "");

    // Written in the stored form, and read back the same after a reload.
    const std::vector<std::string> keys =
        keys_of(dm->members().get_member_by_id("k").json().at("service_history").at(1));
    // Comparing vectors makes the order of the keys count, not just their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "year", "position", "department_id", "note", "created_at",
                                              "updated_at"}));
    // The first manager is dropped so that the rows below come from the file and not from its
    // memory.
    dm.reset();
    EXPECT_EQ(rows(open()->members().get_member_by_id("k")),
              (std::vector<Row>{{2025, "会計", ""}, {2026, "PTA副会長", "d2"}}));
}

TEST_F(StoreTest, HistoryEditedByHandKeepsUnchangedEntriesAndEmptyRemovesTheKey) {
    auto dm = open_with(R"({"members": [{"id": "m", "parent_name": "P", "children": [], "service_history": [
        {"id": "e1", "year": 2023, "position": "会計", "department_id": "", "note": "", "created_at": "old", "updated_at": "old", "extra": 1},
        {"id": "e2", "year": 2024, "position": "一般会員", "department_id": "d1", "note": "", "created_at": "old", "updated_at": "old"},
        "not an entry"]}]})");
    std::vector<ServiceEntry> list = dm->members().get_member_by_id("m").service_history();
    ASSERT_EQ(list.size(), 2u);  // the text element is no entry
    list[1].note = QStringLiteral("紙の記録より");
    // An empty id and empty times mark a new entry, and update_member fills them in. Its year,
    // 2022, is the earliest, yet it stays third: the list is stored in the order given.
    list.push_back({QString(), 2022, QStringLiteral("書記"), QString(), QString(), QString(), QString()});
    // Moved on before the update so that a fresh time can be told from the "old" ones.
    clock_now = local_time(2025, 7, 1, 8, 0, 0);
    ASSERT_TRUE(dm->members().update_member("m", {.service_history = list}));

    const Json& stored = dm->members().get_member_by_id("m").json().at("service_history");
    // e1, e2 and the new entry make three. The text element was never in the list, so the update
    // drops it.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].at("updated_at"), "old");  // unchanged, unknown key kept
    EXPECT_EQ(stored[0].at("extra"), 1);
    EXPECT_EQ(stored[1].at("updated_at"), "2025-07-01T08:00:00");
    EXPECT_EQ(stored[1].at("created_at"), "old");
    EXPECT_EQ(stored[1].at("note"), "紙の記録より");
    EXPECT_EQ(stored[2].at("year"), 2022);
    EXPECT_EQ(stored[2].at("created_at"), "2025-07-01T08:00:00");
    EXPECT_EQ(stored[2].at("id").get<std::string>().size(), 36u);

    // A list given but empty clears the history, whereas an update that doesn't name
    // service_history, like k's change of office above, leaves the entries alone.
    ASSERT_TRUE(dm->members().update_member("m", {.service_history = std::vector<ServiceEntry>{}}));
    EXPECT_FALSE(dm->members().get_member_by_id("m").json().contains("service_history"));
}

TEST_F(StoreTest, AdvanceDoesNotRecordAYearTwiceNorReadsAWrongTypeAsHistory) {
    // a already has an entry for the closing year, without times, and b has text where a list
    // belongs. Both hold an office, so the advance has something to record for each.
    auto dm = open_with(R"({"settings": {"current_year": 2025}, "members": [
        {"id": "a", "parent_name": "A", "children": [{"name": "a", "grade": "1年"}], "position": "会計", "department_id": "",
         "service_history": [{"id": "h", "year": 2025, "position": "会計", "department_id": "", "note": "手入力"}]},
        {"id": "b", "parent_name": "B", "children": [{"name": "b", "grade": "1年"}], "position": "会計", "department_id": "",
         "service_history": "garbage"}]})");
    EXPECT_TRUE(dm->members().get_member_by_id("b").service_history().empty());
    dm->advance_year();
    ASSERT_EQ(dm->members().get_member_by_id("a").service_history().size(), 1u);
    // The note shows that the surviving entry is the one typed by hand, not a replacement written
    // by the advance.
    EXPECT_EQ(dm->members().get_member_by_id("a").service_history()[0].note, "手入力");
    // The text is replaced by a proper list holding the closing year.
    EXPECT_EQ(rows(dm->members().get_member_by_id("b")), (std::vector<Row>{{2025, "会計", ""}}));
}
