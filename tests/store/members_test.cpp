// Members and departments: order, derived texts, updates and cascades.
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

// Every tie on the youngest grade is settled by the name's code points. Members with no child or
// an empty grade come first, then 1年, 2年 and 3年, with 卒業 last. Within 2年 the names start with
// U+3072, U+30AB, U+516D, U+6F22, U+9FA0 and U+20BB7, which is the order expected below.
TEST_F(StoreTest, MembersAreOrderedByYoungestGradeThenNameByCodePoint) {
    auto dm = open();
    dm->members().add_member("三年", {{"a", "3年"}}, "一般会員");
    dm->members().add_member("漢字", {{"b", "2年"}}, "一般会員");
    dm->members().add_member("カタカナ", {{"c", "2年"}}, "一般会員");
    dm->members().add_member("ひらがな", {{"d", "2年"}}, "一般会員");
    dm->members().add_member("𠮷野", {{"e", "2年"}}, "一般会員");  // above U+FFFF: sorts after every BMP kanji
    dm->members().add_member("龠", {{"e", "2年"}}, "一般会員");
    dm->members().add_member("一年", {{"f", "1年"}}, "一般会員");
    dm->members().add_member("子なし", {}, "一般会員");
    dm->members().add_member("空の学年", {{"g", ""}}, "一般会員");
    dm->members().add_member("卒業生", {{"h", "卒業"}}, "一般会員");
    // Sorts by the 2年 child, not by the 6年 one listed first, so it stands between カタカナ and 漢字.
    dm->members().add_member("六年と二年", {{"i", "6年"}, {"j", "2年"}}, "一般会員");
    EXPECT_EQ(names(dm->members().get_members()), (QStringList{"子なし", "空の学年", "一年", "ひらがな", "カタカナ",
                                                               "六年と二年", "漢字", "龠", "𠮷野", "三年", "卒業生"}));
}

// Grade and name are equal here and only the position differs, so the sort has to be stable and
// must leave the position out of its comparison.
TEST_F(StoreTest, EqualKeysKeepTheOrderOfAddition) {
    auto dm = open();
    const QString first = dm->members().add_member("同名", {{"a", "1年"}}, "一般会員").id();
    const QString second = dm->members().add_member("同名", {{"b", "1年"}}, "会計").id();
    const auto ms = dm->members().get_members();
    EXPECT_EQ(ms[0].id(), first);
    EXPECT_EQ(ms[1].id(), second);
}

TEST_F(StoreTest, YoungestGradeAndChildrenDisplay) {
    struct Case {
        std::vector<Child> kids;
        QString youngest;
        QString display;
    };
    // The youngest grade is picked by rank, while the display keeps the children in the order
    // given: 3年 and 1年 yield 1年, but 花子 is still shown first. A numbered grade goes before one
    // without a number, so 幼稚園 with 4年 yields 4年. An empty grade still gets its brackets, as in
    // a().
    const Case cases[] = {
        {{}, "", ""},
        {{{"花子", "3年"}, {"太郎", "1年"}}, "1年", "花子(3年)、太郎(1年)"},
        {{{"a", "6年"}, {"b", "2年"}}, "2年", "a(6年)、b(2年)"},
        {{{"a", ""}}, "", "a()"},
        {{{"a", "幼稚園"}, {"b", "年長"}}, "幼稚園", "a(幼稚園)、b(年長)"},
        {{{"a", "幼稚園"}, {"b", "4年"}}, "4年", "a(幼稚園)、b(4年)"},
    };
    auto dm = open();
    for (const Case& c : cases) {
        // The members pile up in one store under the same name, so each check uses the returned
        // record and not the list.
        const Member m = dm->members().add_member("x", c.kids, "一般会員");
        EXPECT_EQ(MemberStore::get_youngest_grade(m), c.youngest) << c.display.toStdString();
        EXPECT_EQ(MemberStore::get_children_display(m), c.display);
    }
}

TEST_F(StoreTest, ActiveOnlyLeavesOutRetiredButKeepsRecordsWithoutTheKey) {
    auto dm = open_with(R"({"members": [
        {"id": "1", "parent_name": "在籍", "children": [], "active": true},
        {"id": "2", "parent_name": "退会", "children": [], "active": false},
        {"id": "3", "parent_name": "キーなし", "children": []}]})");
    // Without children the name alone decides: キ (U+30AD) comes before 在 (U+5728), although its
    // record is last in the document.
    EXPECT_EQ(names(dm->members().get_members(true)), (QStringList{"キーなし", "在籍"}));
    EXPECT_EQ(dm->members().get_members().size(), 3u);
    // The summary counts as the active-only list does, so the record without the key is included
    // and the retired one is not.
    EXPECT_EQ(dm->get_summary().total_members, 2);
}

TEST_F(StoreTest, UpdateMergesAndUnknownIdWritesNothing) {
    auto dm = open_with(R"({"members": [{"id": "m", "parent_name": "旧", "x": 1}]})");
    // This is the one write that the count of 1 below stands for. It also makes the bytes compared
    // there the store's own output.
    ASSERT_TRUE(dm->save());
    const QByteArray before = read_bytes(data_file());
    EXPECT_FALSE(dm->members().update_member(
        "nobody", {QStringLiteral("新"), std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(read_bytes(data_file()), before);
    EXPECT_EQ(dm->write_count(), 1);

    MemberFields f;
    f.parent_name = QStringLiteral("新");
    f.children = std::vector<Child>{{"子", "2年"}};
    f.position = QStringLiteral("会計");
    // An empty text is a value to store, unlike nullopt, which means the field is left as it is.
    // That is why department_id and note turn up among the keys below.
    f.department_id = QString();
    f.note = QString();
    ASSERT_TRUE(dm->members().update_member("m", f));
    const std::vector<std::string> keys = keys_of(dm->members().get_member_by_id("m").json());
    // Keys already there keep their place, the unknown x included. New ones are appended, with
    // updated_at at the end.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "parent_name", "x", "children", "position", "department_id", "note",
                                        "updated_at"}));
    // Read through a second manager, which shows that the update itself wrote the file.
    EXPECT_EQ(open()->members().get_member_by_id("m").parent_name(), "新");
}

TEST_F(StoreTest, EditingARetiredMemberKeepsItRetired) {
    auto dm = open();
    const QString id = dm->members().add_member("卒", {{"子", "6年"}}, "一般会員").id();
    // The only child is in 6年, so the change of year retires the member.
    dm->advance_year();
    MemberFields f;
    // A child in 1年 would count as a current pupil, yet only the children change: an edit does not
    // bring a retired member back.
    f.children = std::vector<Child>{{"弟", "1年"}};
    ASSERT_TRUE(dm->members().update_member(id, f));
    EXPECT_FALSE(dm->members().get_member_by_id(id).active());
}

TEST_F(StoreTest, RetireMemberMarksOnlyAnActiveMemberAndSaves) {
    auto dm = open_with(R"({"members": [
        {"id": "a", "parent_name": "在籍", "children": [], "active": true},
        {"id": "r", "parent_name": "退会", "children": [], "active": false, "retired_at": "2024-04-01T09:00:00"}]})");
    // Later counts are relative to this one, so writes made while opening do not matter.
    const int writes = dm->write_count();
    ASSERT_TRUE(dm->members().retire_member("a"));
    EXPECT_EQ(dm->write_count(), writes + 1);
    const auto reread = open();  // as written
    const Member a = reread->members().get_member_by_id("a");
    EXPECT_FALSE(a.active());
    EXPECT_EQ(a.retired_at(), "2025-06-01T12:00:00.123456");
    // active is changed in its place, while the two times are appended in the order they are set.
    EXPECT_EQ(keys_of(a.json()), (std::vector<std::string>{"id", "parent_name", "children", "active", "retired_at", "updated_at"}));

    EXPECT_TRUE(dm->members().retire_member("r"));  // already retired: its date stays
    EXPECT_EQ(dm->members().get_member_by_id("r").retired_at(), "2024-04-01T09:00:00");
    EXPECT_FALSE(dm->members().retire_member("nobody"));
    // Covers both calls above: neither the repeated retirement, which still returns true, nor the
    // unknown id wrote the file.
    EXPECT_EQ(dm->write_count(), writes + 1);
}

TEST_F(StoreTest, DeleteMemberLeavesReferencesAlone) {
    auto dm = open();
    const QString a = dm->members().add_member("A", {}, "一般会員").id();
    const QString ev = dm->events().add_event("E", "2025-01-01", "", {a}).id();
    dm->events().set_attendance(ev, a, STATUS_PRESENT);
    dm->members().delete_member(a);
    // A lookup that finds nothing gives a record whose valid() is false.
    EXPECT_FALSE(dm->members().get_member_by_id(a).valid());
    EXPECT_EQ(dm->events().get_event_by_id(ev).assignee_ids(), QStringList{a});
    EXPECT_EQ(dm->events().get_attendance(ev).size(), 1u);
    const int writes = dm->write_count();
    // Unlike update_member and retire_member, deletion does not skip the write for an unknown id.
    dm->members().delete_member("none");  // still saves
    EXPECT_EQ(dm->write_count(), writes + 1);
}

TEST_F(StoreTest, DepartmentsOrderLookupAndDeleteCascade) {
    auto dm = open();
    const QString kanji = dm->departments().add_department("広報部", "説明").id();
    const QString kana = dm->departments().add_department("さくら部").id();
    const QString other = dm->departments().add_department("ＰＴＡ部").id();
    QStringList order;
    for (const Department& d : dm->departments().get_departments()) order << d.name();
    // Code points again: さ is U+3055, 広 is U+5E83 and the full-width Ｐ is U+FF30, so the Latin
    // name comes last.
    EXPECT_EQ(order, (QStringList{"さくら部", "広報部", "ＰＴＡ部"}));
    EXPECT_EQ(dm->departments().get_department_name(kanji), "広報部");
    EXPECT_EQ(dm->departments().get_department_name(""), "");
    EXPECT_EQ(dm->departments().get_department_by_id(kanji).description(), "説明");
    DepartmentFields f;
    f.description = QStringLiteral("新しい説明");
    EXPECT_TRUE(dm->departments().update_department(kanji, f));
    EXPECT_FALSE(dm->departments().update_department("x", f));

    const QString active = dm->members().add_member("在籍", {{"a", "1年"}}, "一般会員", kanji).id();
    const QString retired = dm->members().add_member("退会", {{"b", "6年"}}, "一般会員", kanji).id();
    const QString elsewhere = dm->members().add_member("他", {{"c", "6年"}, {"d", "1年"}}, "一般会員", other).id();
    dm->advance_year();  // retires 退会, keeps its department; resets the others' departments
    // The change of year has cleared these two departments. They are set again so that the
    // deletion below meets one active member in the department and one outside it.
    MemberFields back;
    back.department_id = kanji;
    dm->members().update_member(active, back);
    back.department_id = other;
    dm->members().update_member(elsewhere, back);
    // Without this the empty department checked after the deletion could be the work of
    // advance_year and would prove nothing about the cascade.
    ASSERT_EQ(dm->members().get_member_by_id(retired).department_id(), kanji);

    // The cascade reaches active and retired members alike, but only those holding the deleted id.
    dm->departments().delete_department(kanji);
    EXPECT_FALSE(dm->departments().get_department_by_id(kanji).valid());
    EXPECT_EQ(dm->members().get_member_by_id(active).department_id(), "");
    EXPECT_EQ(dm->members().get_member_by_id(retired).department_id(), "");
    EXPECT_EQ(dm->members().get_member_by_id(elsewhere).department_id(), other);
    EXPECT_EQ(dm->departments().get_departments().size(), 2u);
    (void)kana;
}
