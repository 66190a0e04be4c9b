// Merging two versions of the document record by record.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "store/merge.h"

namespace kestrova::testing {
namespace {

using detail::Json;
using detail::merge_documents;
using detail::MergeResult;

// All times share one fixed format, so their order as text is their order in time. T0 is when each
// record was created, and T1 and T2 are later changes.
const char* const T0 = "2025-01-01T09:00:00";
const char* const T1 = "2025-02-01T09:00:00";
const char* const T2 = "2025-03-01T09:00:00";

// A version of record "x" of `kind`: its name tells which side wrote it.
Json record(const detail::RecordKind& kind, const std::string& name, const char* updated) {
    Json r = Json::object();
    r["id"] = "x";
    r[kind.name_key] = name;
    r["created_at"] = T0;
    // With null the key is left out altogether, and created_at is then the only time the record
    // carries.
    if (updated) r["updated_at"] = updated;
    return r;
}

Json doc_with(const detail::RecordKind& kind, const std::optional<Json>& rec, const Json& tombs = Json()) {
    Json d = Json::object();
    d["settings"] = Json::object();
    // The list of each kind is present even when empty, so a record that is not there differs from
    // a document without the list.
    for (const auto& k : detail::kRecordKinds) d[k.key] = Json::array();
    if (rec) d[kind.key].push_back(*rec);
    // A null value means no tombstones key at all, not an empty list.
    if (!tombs.is_null()) d["tombstones"] = tombs;
    return d;
}

Json tomb(const char* kind, const char* at) {
    return Json::array({Json{{"kind", kind}, {"id", "x"}, {"deleted_at", at}}});
}

// One side's version of "x": absent, the base's, or its own change at a time.
struct Side {
    enum { Absent, Base, Own } state;
    // Null with Own makes a changed record without updated_at.
    const char* updated = nullptr;
    const char* tomb_at = nullptr;  // a tombstone for "x" on this side
};
constexpr Side absent{Side::Absent};
constexpr Side as_base{Side::Base};
constexpr Side own(const char* at) { return {Side::Own, at}; }
// A deletion is an absent record plus its tombstone. Absence alone, as in absent, only says that
// this copy lacks the record.
constexpr Side deleted_at(const char* at) { return {Side::Absent, nullptr, at}; }

// One row of the table: what both sides hold, which version must come out, and what the merge must
// report about it.
struct Case {
    const char* what;
    bool has_base;  // base holds "x" (false: the record is new, or no base at all)
    bool three_way;
    Side ours, theirs;
    const char* expect;  // "B", "O", "T", or "-" for no record
    // Counts a record only when both sides changed it since the base and one version had to give
    // way.
    int conflicts;
    // A deletion taken over from theirs counts as well, so a row can expect "-" and still have 1
    // here.
    int taken;  // rows taken in from theirs
};

// With a base, a change on one side wins without a conflict. With changes on both, the later time
// wins and the loser is reported: T1 here and T2 there give "T", 1 conflict, 1 taken. The same two
// records without a base give "T", 0 conflicts, 1 taken, because nothing shows that both sides
// changed. At equal times the two texts differ only in the name, and "T" is greater than "O".
const Case kCases[] = {
    {"added here", false, true, own(T1), absent, "O", 0, 0},
    {"added there", false, true, absent, own(T1), "T", 0, 1},
    {"changed here only", true, true, own(T1), as_base, "O", 0, 0},
    {"changed there only", true, true, as_base, own(T1), "T", 0, 1},
    {"changed on both, there later", true, true, own(T1), own(T2), "T", 1, 1},
    {"changed on both, here later", true, true, own(T2), own(T1), "O", 1, 0},
    // Equal times: the greater text, so that both computers keep the same one.
    {"changed on both at the same time", true, true, own(T1), own(T1), "T", 1, 1},
    {"missing there, no tombstone: that copy never had it", true, true, as_base, absent, "B", 0, 0},
    {"changed on both, here without updated_at", true, true, own(nullptr), own(T1), "T", 1, 1},
    {"deleted here, unchanged there", true, true, deleted_at(T1), as_base, "-", 0, 0},
    {"deleted there, unchanged here", true, true, as_base, deleted_at(T1), "-", 0, 1},
    // A deletion and a change: the later one wins, whatever the base says.
    {"deleted here after their change", true, true, deleted_at(T2), own(T1), "-", 0, 0},
    {"deleted there after our change", true, true, own(T1), deleted_at(T2), "-", 0, 1},
    {"changed there after our deletion", true, true, deleted_at(T1), own(T2), "T", 0, 1},
    {"changed here after their deletion", true, true, own(T2), deleted_at(T1), "O", 0, 0},
    {"deleted on both", true, true, deleted_at(T1), deleted_at(T2), "-", 0, 0},
    {"unchanged on both", true, true, as_base, as_base, "B", 0, 0},
    // No common version (a conflict copy, a file chosen by hand).
    {"no base: there later", false, false, own(T1), own(T2), "T", 0, 1},
    {"no base: here later", false, false, own(T2), own(T1), "O", 0, 0},
    {"no base: deleted there after the change", false, false, own(T1), deleted_at(T2), "-", 0, 1},
    {"no base: changed here after the deletion", false, false, own(T2), deleted_at(T1), "O", 0, 0},
    {"no base: deleted here after their change", false, false, deleted_at(T2), own(T1), "-", 0, 0},
    {"no base: only there", false, false, absent, own(T1), "T", 0, 1},
};

// The parameter holds two indexes, first the row in kCases and then the kind in kRecordKinds.
class MergeCases : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(MergeCases, RecordTakesTheRightVersion) {
    const Case& c = kCases[std::get<0>(GetParam())];
    const detail::RecordKind& kind = detail::kRecordKinds[std::get<1>(GetParam())];
    SCOPED_TRACE(std::string(kind.key) + ": " + c.what);
    // The base version has no updated_at, so T0 is its only time and any change at T1 or T2 is
    // later.
    const Json b = record(kind, "B", nullptr);
    // Builds one side's document. For Base it reuses b itself, so the record equals the one in the
    // base and counts as unchanged.
    auto side = [&](const Side& s, const char* name) {
        const Json tombs = s.tomb_at ? tomb(kind.key, s.tomb_at) : Json();
        if (s.state == Side::Absent) return doc_with(kind, std::nullopt, tombs);
        return doc_with(kind, s.state == Side::Base ? b : record(kind, name, s.updated), tombs);
    };
    const Json base = doc_with(kind, c.has_base ? std::optional<Json>(b) : std::nullopt);
    // A null pointer says that no common version exists. That differs from a base that merely
    // lacks "x", as in the rows for added records.
    const MergeResult r = merge_documents(c.three_way ? &base : nullptr, side(c.ours, "O"), side(c.theirs, "T"));

    const Json& list = r.doc[kind.key];
    // Wrapped in std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(c.expect) == "-") {
        EXPECT_TRUE(list.empty());
        // The deletion travels on: the tombstone stays while no record is kept.
        if (c.ours.tomb_at || c.theirs.tomb_at) EXPECT_EQ(r.doc["tombstones"].size(), 1u);
    } else {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0][kind.name_key], c.expect);
        // A kept record is no longer deleted anywhere.
        if (r.doc.contains("tombstones")) EXPECT_TRUE(r.doc["tombstones"].empty());
    }
    EXPECT_EQ(int(r.conflicts.size()), c.conflicts);
    // The conflict keeps the version that lost: where "T" is expected in the document, "O" must be
    // found here.
    if (c.conflicts) EXPECT_EQ(r.conflicts[0].other[kind.name_key], std::string(c.expect) == "T" ? "O" : "T");
    EXPECT_EQ(int(r.changes.size()), c.taken);
}

// Runs each row with each kind. The ranges come from the array sizes, so an added row or kind is
// tested without a change here.
INSTANTIATE_TEST_SUITE_P(EachKind, MergeCases,
                         ::testing::Combine(::testing::Range(0, int(std::size(kCases))),
                                            ::testing::Range(0, int(std::size(detail::kRecordKinds)))));

Json parse(const char* text) { return Json::parse(text); }

TEST(Merge, AttendanceMergesPerMemberAndDeletionLosesToIt) {
    // Against this base, m1 is changed on both sides and m2 only there, while m3 is new here and
    // m4 new there. The event "gone" is deleted there in February but gets a mark here in March.
    const Json base = parse(R"({"events":[{"id":"e","title":"運動会","created_at":"2025-01-01T09:00:00",
        "attendance":[{"member_id":"m1","status":"出席"},{"member_id":"m2","status":"欠席"}]},
        {"id":"gone","title":"バザー","created_at":"2025-01-01T09:00:00","attendance":[]}]})");
    const Json ours = parse(R"({"events":[{"id":"e","title":"運動会","created_at":"2025-01-01T09:00:00",
        "attendance":[{"member_id":"m1","status":"欠席","updated_at":"2025-03-01T09:00:00"},
                      {"member_id":"m2","status":"欠席"},
                      {"member_id":"m3","status":"出席","updated_at":"2025-03-01T09:00:00"}]},
        {"id":"gone","title":"バザー","created_at":"2025-01-01T09:00:00",
         "attendance":[{"member_id":"m1","status":"出席","updated_at":"2025-03-01T09:00:00"}]}]})");
    const Json theirs = parse(R"({"events":[{"id":"e","title":"運動会","created_at":"2025-01-01T09:00:00",
        "attendance":[{"member_id":"m1","status":"委任状","updated_at":"2025-02-01T09:00:00"},
                      {"member_id":"m2","status":"出席","updated_at":"2025-02-01T09:00:00"},
                      {"member_id":"m4","status":"欠席","updated_at":"2025-02-01T09:00:00"}]}],
        "tombstones":[{"kind":"events","id":"gone","deleted_at":"2025-02-01T09:00:00"}]})");
    const MergeResult r = merge_documents(&base, ours, theirs);
    ASSERT_EQ(r.doc["events"].size(), 2u);
    std::map<std::string, std::string> status;
    for (const Json& e : r.doc["events"][0]["attendance"]) status[e["member_id"]] = e["status"];
    // m1 takes the March mark from here over the February one from there, m2 takes their change,
    // and m3 and m4 are both kept.
    EXPECT_EQ(status, (std::map<std::string, std::string>{{"m1", "欠席"}, {"m2", "出席"}, {"m3", "出席"}, {"m4", "欠席"}}));
    // m1 was marked on both: the later mark stays, the other is logged; no other value was.
    ASSERT_EQ(r.field_conflicts.size(), 1u);
    // The field is the list's name and the member's id joined by a bar, so a conflict points to
    // one mark and not to the whole list.
    EXPECT_EQ(r.field_conflicts[0].field, "attendance|m1");
    EXPECT_EQ(r.field_conflicts[0].lost["status"], "委任状");
    // The event record carries no updated_at of its own. The March mark inside it is what outlasts
    // the February deletion, and the tombstone goes as the event stays.
    EXPECT_EQ(r.doc["events"][1]["id"], "gone");  // attendance taken here after the deletion there
    EXPECT_TRUE(r.doc["tombstones"].empty());
}

TEST(Merge, AStaleCopyDoesNotUndoTheLastWrittenChange) {
    // Written here last (the base), while the file that arrived was made before it.
    const Json base = parse(R"({"members":[{"id":"x","parent_name":"新","created_at":"2025-01-01T09:00:00",
        "updated_at":"2025-03-01T09:00:00"}]})");
    const Json theirs = parse(R"({"members":[{"id":"x","parent_name":"旧","created_at":"2025-01-01T09:00:00"}]})");
    // The base is passed as ours too, since nothing has changed here since the last write. By
    // comparison with the base alone, 旧 would look like a change made only there. Its time,
    // January against March, shows that it is older.
    const MergeResult r = merge_documents(&base, base, theirs);
    EXPECT_EQ(r.doc["members"][0]["parent_name"], "新");
    EXPECT_FALSE(r.same_as_theirs);  // to be written, so that the other side learns it
}

TEST(Merge, SettingsKeyByKeyNewestWins) {
    const Json base = parse(R"({"settings":{"pta_name":"A","school_name":"S","current_year":2025}})");
    const Json ours = parse(R"({"settings":{"pta_name":"A2","school_name":"S","current_year":2026},
        "settings_updated_at":"2025-03-01T09:00:00"})");
    const Json theirs = parse(R"({"settings":{"pta_name":"A","school_name":"S2","current_year":2027},
        "settings_updated_at":"2025-04-01T09:00:00"})");
    // One time covers all the settings of a side, so it decides only for a key changed on both.
    // pta_name changed only here and school_name only there, and each is taken whatever the times
    // say.
    MergeResult r = merge_documents(&base, ours, theirs);
    EXPECT_EQ(r.doc["settings"]["pta_name"], "A2");
    EXPECT_EQ(r.doc["settings"]["school_name"], "S2");
    EXPECT_EQ(r.doc["settings"]["current_year"], 2027);  // changed on both: theirs is later
    EXPECT_EQ(r.doc["settings_updated_at"], "2025-04-01T09:00:00");
    // Counts the keys taken from theirs, school_name and current_year. pta_name was already ours.
    EXPECT_EQ(r.settings_changed, 2);
    // Swapping the sides must give the same settings, or two computers merging the same pair would
    // end up different.
    r = merge_documents(&base, theirs, ours);  // the same from the other side
    EXPECT_EQ(r.doc["settings"]["current_year"], 2027);
    EXPECT_EQ(r.doc["settings"]["pta_name"], "A2");
}

TEST(Merge, OtherKeysAsWholeValuesAndSummaryText) {
    const Json base = parse(R"({"members":[],"events":[],"extra":1,"dropped":true})");
    const Json ours = parse(R"({"members":[{"id":"a","parent_name":"山田"}],"events":[],"extra":1,"dropped":true})");
    const Json theirs = parse(R"({"members":[{"id":"b","parent_name":"佐藤"},{"id":"c","parent_name":"鈴木"}],
        "events":[{"id":"e","title":"運動会"}],"extra":2,"added":"x"})");
    const MergeResult r = merge_documents(&base, ours, theirs);
    // One member from here and two from there. All have different ids and none is in the base, so
    // they are simply added together.
    EXPECT_EQ(r.doc["members"].size(), 3u);
    EXPECT_EQ(r.doc["members"][0]["id"], "a");  // our order first
    EXPECT_EQ(r.doc["extra"], 2);
    EXPECT_EQ(r.doc["added"], "x");
    // Unchanged here and missing there, so the key is removed. A record missing in the same way
    // would stay, as it needs a tombstone to be deleted.
    EXPECT_FALSE(r.doc.contains("dropped"));
    // Only what came from theirs is counted: b and c make 2 members, and our own a is left out.
    EXPECT_EQ(detail::merge_summary_text(r), QStringLiteral("会員 2件、イベント 1件"));
    EXPECT_EQ(r.changes[0].name, "佐藤");
}

TEST(Merge, OldTombstonesAreDropped) {
    Json d = parse(R"({"tombstones":[{"kind":"members","id":"a","deleted_at":"2024-01-01T00:00:00"},
                                      {"kind":"members","id":"b","deleted_at":"2025-01-01T00:00:00"}]})");
    // The list is edited in place. The limit is June 2024, so the entry from January 2024 goes and
    // the one from January 2025 stays.
    detail::drop_old_tombstones(d, "2024-06-01T00:00:00");
    ASSERT_EQ(d["tombstones"].size(), 1u);
    EXPECT_EQ(d["tombstones"][0]["id"], "b");
}

}  // namespace
}  // namespace kestrova::testing
