// The school-year advance and its preview.
#include "store/department_store.h"
#include "store/member_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

// Last-year families are those whose listed children are all in 6年; the graduating ones reach that
// point with the advance, as 五年 does. Family 3 stays out through its child in 3年, 5 through being
// inactive, and 6 because its child sits in the earlier child_name and grade keys, not in a
// children list.
TEST_F(StoreTest, PreviewListsLeavingAndNextYearsFamiliesInMemberOrder) {
    auto dm = open_with(R"({"members": [
        {"id": "1", "parent_name": "ん六年", "children": [{"name": "a", "grade": "6年"}]},
        {"id": "2", "parent_name": "あ六年", "children": [{"name": "b", "grade": "6年"}]},
        {"id": "3", "parent_name": "六と三", "children": [{"name": "c", "grade": "6年"}, {"name": "d", "grade": "3年"}]},
        {"id": "4", "parent_name": "五年", "children": [{"name": "e", "grade": "5年"}]},
        {"id": "5", "parent_name": "退会済", "children": [{"name": "f", "grade": "6年"}], "active": false},
        {"id": "6", "parent_name": "旧形式", "child_name": "g", "grade": "6年"}]})");
    const AdvancePreview p = dm->preview_advance_year();
    // The document has ん first, so this order shows that the list is sorted.
    EXPECT_EQ(names(p.last_year), (QStringList{"あ六年", "ん六年"}));
    EXPECT_EQ(names(p.graduating), QStringList{"五年"});
    EXPECT_EQ(dm->write_count(), 0);
}

TEST_F(StoreTest, AdvanceMovesChildrenRetiresFamiliesAndResetsOffices) {
    // The 5 microseconds show up in retired_at below as the fraction .000005.
    clock_now = local_time(2026, 4, 1, 9, 0, 0, 5);
    auto dm = open_with(R"({"members": [
        {"id": "only6", "parent_name": "A", "children": [{"name": "a", "grade": "6年", "extra": 1}], "position": "PTA会長", "department_id": "d1"},
        {"id": "six3", "parent_name": "B", "children": [{"name": "b1", "grade": "6年"}, {"name": "b2", "grade": "3年"}], "position": "会計", "department_id": "d1"},
        {"id": "odd", "parent_name": "C", "children": [{"name": "c1", "grade": "6年"}, {"name": "c2", "grade": "年長"}], "position": "会計", "department_id": "d2"},
        {"id": "old", "parent_name": "D", "child_name": "d", "grade": "2年", "position": "会計"},
        {"id": "gone", "parent_name": "E", "children": [{"name": "e", "grade": "2年"}], "active": false, "position": "会計"}],
      "departments": [{"id": "d1", "name": "広報部"}]})");
    const AdvanceResult r = dm->advance_year();
    // D retires although its child is in 2年: without a children list there is nobody to carry into
    // the next year. E was inactive beforehand and is in neither list.
    EXPECT_EQ(names(r.retired), (QStringList{"A", "D"}));
    EXPECT_EQ(names(r.advanced), (QStringList{"B", "C"}));
    EXPECT_EQ(dm->write_count(), 1);

    const Member a = dm->members().get_member_by_id("only6");
    EXPECT_FALSE(a.active());
    EXPECT_EQ(a.retired_at(), "2026-04-01T09:00:00.000005");
    EXPECT_TRUE(a.children().empty());
    EXPECT_TRUE(a.json().at("children").is_array());
    // A retired family keeps its last office and department, while B, which stays, goes back to
    // 一般会員 with no department.
    EXPECT_EQ(a.position(), "PTA会長");
    EXPECT_EQ(a.department_id(), "d1");

    const Member b = dm->members().get_member_by_id("six3");
    EXPECT_TRUE(b.active());
    // b1 leaves from 6年 and is dropped; b2 moves from 3年 to 4年.
    EXPECT_EQ(b.children(), (std::vector<Child>{{"b2", "4年"}}));
    EXPECT_EQ(b.position(), "一般会員");
    EXPECT_EQ(b.department_id(), "");

    // 年長 is not a grade the advance moves, so c2 stays as it is and still keeps the family active.
    EXPECT_EQ(dm->members().get_member_by_id("odd").children(), (std::vector<Child>{{"c2", "年長"}}));
    EXPECT_FALSE(dm->members().get_member_by_id("old").active());
    EXPECT_EQ(dm->members().get_member_by_id("old").grade(), "2年");  // the earlier keys stay
    const Member e = dm->members().get_member_by_id("gone");
    EXPECT_EQ(e.children(), (std::vector<Child>{{"e", "2年"}}));
    EXPECT_EQ(e.position(), "会計");
    EXPECT_EQ(dm->departments().get_departments().size(), 1u);  // departments untouched

    // Child records are rebuilt with exactly name and grade.
    const std::vector<std::string> keys = keys_of(b.json().at("children").at(0));
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "grade"}));
}

TEST_F(StoreTest, AdvanceWithNoMembersStillSaves) {
    auto dm = open();
    const AdvanceResult r = dm->advance_year();
    EXPECT_TRUE(r.retired.empty());
    EXPECT_TRUE(r.advanced.empty());
    EXPECT_EQ(dm->write_count(), 1);
}
