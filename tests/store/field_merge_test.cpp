// Two computers' versions merged field by field, entry by entry, by natural keys,
// with restores and settings timed per key.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "store/merge.h"

namespace kestrova::testing {
namespace {

using detail::Json;
using detail::merge_documents;
using detail::MergeResult;

// These tests check that two versions of a shared document merge into one result, whichever
// computer does the merging. Most start from a record, make an edited and stamped copy for each
// side, and pass both to the merge with the base they share; the others write the documents out
// with their times, or merge without a base. The stamping has to come before the merge, because
// the times it leaves decide which value or removal holds. Many cases run with the two sides
// swapped as well, so a result that depends on argument order fails.
Json parse(const char* text) { return Json::parse(text); }

// A shared document holding one record of `kind`.
Json doc_of(const char* kind, const Json& rec, const Json& extra = Json::object()) {
    Json d = Json::object();
    d["settings"] = Json::object();
    d[kind] = Json::array({rec});
    d["computers"] = Json::object();
    // The extra keys are assigned last, so one that is already present, such as "settings",
    // replaces the value built above instead of being merged into it.
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = *it;
    return d;
}

// A change made with the store's own stamping: `edit` applied to a copy of `rec`.
template <class F>
Json changed(const Json& rec, const char* kind, const std::string& at, F&& edit) {
    // The edit works on a copy, so the record passed in stays as the earlier state: it is what the
    // stamping compares with, and tests use it again as the base.
    Json out = rec;
    edit(out);
    detail::stamp_record(out, rec, at, true, kind);
    return out;
}

// The record carries no change times of its own, so those that count in a merge come from the
// stamping in each test. Its single child is what the grade case edits by index 0.
const Json kMember = parse(R"({"id":"m","parent_name":"高橋 明美","note":"","position":"一般会員",
    "children":[{"name":"花子","grade":"2年"}],"created_at":"2026-04-01T09:00:00"})");
// The one photo sits at index 0, so a photo pushed by a test lands at index 1. The empty lists are
// there for the cases that push the first entry.
const Json kEvent = parse(R"({"id":"e","title":"運動会","location":"校庭","created_at":"2026-04-01T09:00:00",
    "photos":[{"path":"photos/e/a.jpg","caption":""}],"pdfs":[],"attendance":[]})");

// Both sides start from `start` (the base), change it, and merge both ways: the
// two computers must end with the same record, and it must hold what `check` wants.
template <class Check>
void both_ways(const char* kind, const Json& start, const Json& ours, const Json& theirs, Check&& check) {
    const Json base = doc_of(kind, start);
    // The arguments are base, ours, theirs. The second call swaps the last two, which stands for
    // the same exchange seen from the other computer.
    const MergeResult a = merge_documents(&base, doc_of(kind, ours), doc_of(kind, theirs));
    const MergeResult b = merge_documents(&base, doc_of(kind, theirs), doc_of(kind, ours));
    // A failed ASSERT leaves only this helper, before the indexing below; the calling test goes
    // on.
    ASSERT_EQ(a.doc[kind].size(), 1u);
    ASSERT_EQ(b.doc[kind].size(), 1u);
    Json x = a.doc[kind][0], y = b.doc[kind][0];
    // Same content whatever the order of keys and of list entries (each side keeps
    // its own order first; the next exchange takes one side's as it stands).
    auto content = [](const Json& rec) {
        // Parsing the dump into plain nlohmann::json sorts the object keys at each depth, so two
        // records that differ only in key order compare equal.
        nlohmann::json p = nlohmann::json::parse(rec.dump());
        for (auto& [k, v] : p.items()) {
            // Only lists directly under the record are put in order; a list nested inside an entry
            // keeps its order and still counts in the comparison.
            if (!v.is_array()) continue;
            std::vector<std::string> items;
            for (const auto& e : v) items.push_back(e.dump());
            std::sort(items.begin(), items.end());
            // The list becomes its entries' sorted texts. Duplicates are kept, so a list holding
            // an entry twice still differs from one holding it once.
            v = items;
        }
        return p;
    };
    EXPECT_EQ(content(x), content(y));
    // The check sees only the first merge, where the first record passed is ours. The swapped
    // merge is covered for the record's content by the comparison above, but not for its conflict
    // log.
    check(x, a);
}

TEST(FieldMerge, DifferentFieldsOfOneRecordBothStay) {
    const Json here = changed(kMember, "members", "2026-12-18T10:40:00", [](Json& m) { m["note"] = "役員経験あり"; });
    // This side is two minutes later and still holds the old note. Taking the whole later record
    // would lose the note written at 10:40, so the test passes only if each field is decided
    // separately.
    const Json there = changed(kMember, "members", "2026-12-18T10:42:00", [](Json& m) { m["position"] = "会計"; });
    both_ways("members", kMember, here, there, [](const Json& m, const MergeResult& r) {
        EXPECT_EQ(m["note"], "役員経験あり");
        EXPECT_EQ(m["position"], "会計");
        EXPECT_TRUE(r.field_conflicts.empty());
    });
}

TEST(FieldMerge, OneFieldChangedOnBothTheLaterWinsAndTheOtherIsLogged) {
    const Json here = changed(kMember, "members", "2026-12-18T10:40:00", [](Json& m) { m["note"] = "こちら"; });
    // Both sides move the note away from the base value, at 10:40 and 10:42, so the 10:42 text
    // stays and the 10:40 text must turn up in the log.
    const Json there = changed(kMember, "members", "2026-12-18T10:42:00", [](Json& m) { m["note"] = "あちら"; });
    both_ways("members", kMember, here, there, [](const Json& m, const MergeResult& r) {
        EXPECT_EQ(m["note"], "あちら");
        ASSERT_EQ(r.field_conflicts.size(), 1u);
        // The entry holds the losing value with the time of the winning one, and names the record
        // by its parent_name.
        const detail::FieldConflict& c = r.field_conflicts[0];
        EXPECT_EQ(c.field, "note");
        EXPECT_EQ(c.lost, "こちら");
        EXPECT_EQ(c.kept_at, "2026-12-18T10:42:00");
        EXPECT_EQ(c.name, "高橋 明美");
    });
    const Json base = doc_of("members", kMember);
    // The flag follows argument order, which the helper does not check: the 10:40 change loses as
    // ours in the first call and as theirs in the second.
    EXPECT_TRUE(merge_documents(&base, doc_of("members", here), doc_of("members", there)).field_conflicts[0].ours_lost);
    EXPECT_FALSE(merge_documents(&base, doc_of("members", there), doc_of("members", here)).field_conflicts[0].ours_lost);
}

TEST(FieldMerge, AStaleCopyOfAnOlderValueIsNoConflictAndChangesNothing) {
    const Json older = changed(kMember, "members", "2026-12-18T10:00:00", [](Json& m) { m["note"] = "古い"; });
    // Built on the older record rather than on the fixture, so the note is stamped a second time
    // and its time moves from 10:00 to 11:00.
    const Json newer = changed(older, "members", "2026-12-18T11:00:00", [](Json& m) { m["note"] = "新しい"; });
    // This computer wrote `newer` last; the copy that arrives is the older one.
    const Json base = doc_of("members", newer);
    // Base and ours are the same document, so only theirs differs from the base. A plain three-way
    // merge would read that as a fresh change and take the old text; the 10:00 stamp against 11:00
    // prevents it.
    const MergeResult r = merge_documents(&base, base, doc_of("members", older));
    EXPECT_EQ(r.doc["members"][0]["note"], "新しい");
    EXPECT_TRUE(r.field_conflicts.empty());
    // The merged note differs from the one in their file, so the result must not be reported as
    // equal to it.
    EXPECT_FALSE(r.same_as_theirs);
}

TEST(FieldMerge, ListEntriesMergeByTheirIdentity) {
    // Each case gives a start record, one edit per side, and the check for the merged record. The
    // edits run on separate copies and never see each other's change.
    struct Case {
        const char* what;
        const char* kind;
        Json start;
        std::function<void(Json&)> here, there;
        std::function<void(const Json&)> check;
    };
    // Entries are matched by what identifies them: path for files, member_id for attendance, name
    // for children. In the last case both sides write an identical entry, which must come out
    // once, not twice.
    const Case cases[] = {
        {"a photo added here while the event's text changed there", "events", kEvent,
         [](Json& e) { e["photos"].push_back({{"path", "photos/e/b.jpg"}, {"caption", "リレー"}}); },
         [](Json& e) { e["location"] = "体育館"; },
         [](const Json& e) {
             EXPECT_EQ(e["photos"].size(), 2u);
             EXPECT_EQ(e["location"], "体育館");
         }},
        {"a photo removed here, another added there", "events", kEvent,
         [](Json& e) { e["photos"] = Json::array(); },
         [](Json& e) { e["pdfs"].push_back({{"path", "pdfs/e/p.pdf"}, {"caption", ""}}); },
         [](const Json& e) {
             // The other side still carries the removed photo, yet the removal holds while the pdf
             // added there comes in: no photos, one pdf.
             EXPECT_TRUE(e["photos"].empty());
             EXPECT_EQ(e["pdfs"].size(), 1u);
         }},
        {"attendance of different members on both", "events", kEvent,
         [](Json& e) { e["attendance"].push_back({{"member_id", "a"}, {"status", "出席"}, {"updated_at", "2026-12-18T10:00:00"}}); },
         [](Json& e) { e["attendance"].push_back({{"member_id", "b"}, {"status", "欠席"}, {"updated_at", "2026-12-18T10:01:00"}}); },
         [](const Json& e) { EXPECT_EQ(e["attendance"].size(), 2u); }},
        {"a grade moved up here, a child added there", "members", kMember,
         [](Json& m) { m["children"][0]["grade"] = "3年"; },
         [](Json& m) { m["children"].push_back({{"name", "太郎"}, {"grade", "1年"}}); },
         [](const Json& m) {
             ASSERT_EQ(m["children"].size(), 2u);
             // Grades are collected by name because the order of children may differ between the
             // two merges. If a changed grade made a new entry, 花子 would appear twice and the size
             // check above would see three children.
             std::map<std::string, std::string> grades;
             for (const Json& c : m["children"]) grades[c["name"]] = c["grade"];
             EXPECT_EQ(grades, (std::map<std::string, std::string>{{"花子", "3年"}, {"太郎", "1年"}}));
         }},
        {"the same office year written on both is one entry", "members", kMember,
         [](Json& m) { m["service_history"] = Json::array({{{"id", "x"}, {"year", 2026}, {"position", "会計"}, {"department_id", ""}}}); },
         [](Json& m) { m["service_history"] = Json::array({{{"id", "x"}, {"year", 2026}, {"position", "会計"}, {"department_id", ""}}}); },
         [](const Json& m) { EXPECT_EQ(m["service_history"].size(), 1u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json here = changed(c.start, c.kind, "2026-12-18T10:00:00", c.here);
        const Json there = changed(c.start, c.kind, "2026-12-18T10:05:00", c.there);
        // Capturing the case by reference is sound because the helper calls the check before it
        // returns.
        both_ways(c.kind, c.start, here, there, [&](const Json& rec, const MergeResult&) { c.check(rec); });
    }
}

TEST(FieldMerge, ARemovalMarkKeepsAnEntryFromComingBackFromAStaleCopy) {
    const Json added = changed(kEvent, "events", "2026-12-18T10:00:00",
                               [](Json& e) { e["photos"].push_back({{"path", "photos/e/b.jpg"}, {"caption", ""}}); });
    // Index 1 is the photo added at 10:00. Stamping against the record that still has it is what
    // lets the removal be noticed and marked with 11:00.
    const Json removed = changed(added, "events", "2026-12-18T11:00:00", [](Json& e) { e["photos"].erase(1); });
    const Json base = doc_of("events", removed);
    // The base already lacks the photo and theirs has it, which without the mark looks just like a
    // photo newly added there.
    const MergeResult r = merge_documents(&base, base, doc_of("events", added));
    EXPECT_EQ(r.doc["events"][0]["photos"].size(), 1u);
    // The mark's key is the list name, a bar and the entry's path; its value is the time the
    // removal was stamped.
    EXPECT_EQ(r.doc["events"][0]["removed"]["photos|photos/e/b.jpg"], "2026-12-18T11:00:00");
}

TEST(FieldMerge, NaturalKeysMakeOneRecord) {
    // Fee records made on two computers for one family and year.
    const Json o = parse(R"({"fees":[{"id":"b-fee","year":2026,"member_id":"m","status":"paid",
        "created_at":"2026-12-18T10:00:00","updated_at":"2026-12-18T10:00:00"}]})");
    const Json t = parse(R"({"fees":[{"id":"a-fee","year":2026,"member_id":"m","status":"exempt",
        "created_at":"2026-12-18T10:05:00","updated_at":"2026-12-18T10:05:00"}]})");
    for (const bool flip : {false, true}) {
        // With no base and different ids, only year and member_id tie the two fees together. The
        // 10:05 status must win in either order.
        const MergeResult r = flip ? merge_documents(nullptr, t, o) : merge_documents(nullptr, o, t);
        ASSERT_EQ(r.doc["fees"].size(), 1u);
        EXPECT_EQ(r.doc["fees"][0]["status"], "exempt");  // the later change
    }
    // Selections of one year: a confirmed one wins over a later redraw not confirmed.
    const Json confirmed = parse(R"({"committee_selections":[{"id":"s1","year":2027,"seed":1,"chosen":[1],
        "confirmed_at":"2026-12-18T10:00:00","updated_at":"2026-12-18T10:00:00"}]})");
    const Json redraw = parse(R"({"committee_selections":[{"id":"s2","year":2027,"seed":2,"chosen":[2],
        "confirmed_at":"","updated_at":"2026-12-18T11:00:00"}]})");
    for (const bool flip : {false, true}) {
        // The redraw is an hour later, so going by time alone would give seed 2. Seed 1 in both
        // orders shows that confirmation ranks above time.
        const MergeResult r = flip ? merge_documents(nullptr, redraw, confirmed) : merge_documents(nullptr, confirmed, redraw);
        ASSERT_EQ(r.doc["committee_selections"].size(), 1u);
        EXPECT_EQ(r.doc["committee_selections"][0]["seed"], 1);
    }
    // Two confirmed results that differ: both kept, for the officer to decide.
    Json other = redraw;
    // Only the confirmation differs from the redraw above, so this alone turns one surviving
    // selection into two and a reported conflict.
    other["committee_selections"][0]["confirmed_at"] = "2026-12-18T11:00:00";
    const MergeResult r = merge_documents(nullptr, confirmed, other);
    EXPECT_EQ(r.doc["committee_selections"].size(), 2u);
    EXPECT_EQ(r.conflicts.size(), 1u);
}

TEST(FieldMerge, ARestoreWinsOverEarlierChangesAndKeepsLaterOnes) {
    const Json restored = parse(R"({"settings":{},"restored_at":"2026-12-18T12:00:00","members":[
        {"id":"a","parent_name":"A","note":"","created_at":"2026-04-01T09:00:00"},
        {"id":"b","parent_name":"B","note":"","created_at":"2026-04-01T09:00:00"}]})");
    const Json theirs = parse(R"({"settings":{},"members":[
        {"id":"a","parent_name":"A","note":"復元前","created_at":"2026-04-01T09:00:00","updated_at":"2026-12-18T11:00:00",
         "field_times":{"note":"2026-12-18T11:00:00"}},
        {"id":"b","parent_name":"B","note":"復元後","created_at":"2026-04-01T09:00:00","updated_at":"2026-12-18T13:00:00",
         "field_times":{"note":"2026-12-18T13:00:00"}},
        {"id":"c","parent_name":"C","created_at":"2026-12-18T11:30:00"},
        {"id":"d","parent_name":"D","created_at":"2026-12-18T12:30:00"}]})");
    for (const bool flip : {false, true}) {
        const MergeResult r = flip ? merge_documents(nullptr, theirs, restored) : merge_documents(nullptr, restored, theirs);
        std::map<std::string, std::string> notes;
        // Keyed by id, a dropped record shows as a missing key. A record without a note reads as
        // the default, which is why d can be compared too.
        for (const Json& m : r.doc["members"]) notes[m["id"]] = m.value("note", "");
        // a: changed before the restore, back as restored; b: changed after it, kept;
        // c: added before it, gone; d: added after it, kept.
        EXPECT_EQ(notes, (std::map<std::string, std::string>{{"a", ""}, {"b", "復元後"}, {"d", ""}}));
        // Only one side carries the restore time, and the result must hold it whichever side that
        // is.
        EXPECT_EQ(r.doc["restored_at"], "2026-12-18T12:00:00");
    }
}

TEST(FieldMerge, SettingsNeverGoBackToAnOlderValue) {
    Json before = parse(R"({"password_hash":"","password_enabled":false,"pta_name":"P"})");
    Json here = parse(R"({"settings":{"password_hash":"","password_enabled":false,"pta_name":"P"},
        "settings_updated_at":"2026-12-18T09:00:00","computers":{}})");
    // A password set here; the other computer's file is older but changed the PTA name.
    here["settings"]["password_hash"] = "h1";
    here["settings"]["password_enabled"] = true;
    // Stamping compares the document's settings with the earlier ones, so it has to follow the
    // edits. Here the password keys change at 10:00 and pta_name does not.
    detail::stamp_settings(here, before, "2026-12-18T10:00:00", true);
    Json there = parse(R"({"settings":{"password_hash":"","password_enabled":false,"pta_name":"P"},
        "settings_updated_at":"2026-12-18T09:00:00","computers":{}})");
    there["settings"]["pta_name"] = "新しい名前";
    // This file's change, at 09:30, is earlier than the other's at 10:00, but it is the only one
    // to pta_name. The new name survives only if times are compared per key and not per file.
    detail::stamp_settings(there, before, "2026-12-18T09:30:00", true);
    for (const bool flip : {false, true}) {
        const MergeResult r = flip ? merge_documents(nullptr, there, here) : merge_documents(nullptr, here, there);
        EXPECT_EQ(r.doc["settings"]["password_hash"], "h1");
        EXPECT_EQ(r.doc["settings"]["password_enabled"], true);
        EXPECT_EQ(r.doc["settings"]["pta_name"], "新しい名前");
        // When flipped, the document with the password is passed as theirs, so the flag must equal
        // flip.
        EXPECT_EQ(r.password_from_theirs, flip);
    }
    // A removal made later is still a removal.
    Json removal = here;
    const Json set = here["settings"];
    removal["settings"]["password_hash"] = "";
    removal["settings"]["password_enabled"] = false;
    // The copy already has the 10:00 stamps, and comparing with the settings that hold the
    // password renews them to 11:00. The cleared hash then beats "h1" as any later value would.
    detail::stamp_settings(removal, set, "2026-12-18T11:00:00", true);
    EXPECT_EQ(merge_documents(nullptr, here, removal).doc["settings"]["password_hash"], "");
}

TEST(FieldMerge, APasswordSetBeforeSharingBeganIsNotUndoneByAnOlderCopy) {
    // No times per key yet: this computer set the password and wrote it (the base);
    // the other computer's file is older and holds none.
    const Json here = parse(R"({"settings":{"password_hash":"h1","password_enabled":true,"pta_name":"P"},
        "settings_updated_at":"2026-12-18T10:00:00"})");
    const Json older = parse(R"({"settings":{"password_hash":"","password_enabled":false,"pta_name":"Q"},
        "settings_updated_at":"2026-12-18T09:00:00"})");
    // Base and ours are the same, so both the password and pta_name look changed only by theirs.
    // The name is taken, but the password stays because their file, at 09:00, is older than ours
    // at 10:00.
    const MergeResult r = merge_documents(&here, here, older);
    EXPECT_EQ(r.doc["settings"]["password_hash"], "h1");
    EXPECT_EQ(r.doc["settings"]["password_enabled"], true);
    EXPECT_EQ(r.doc["settings"]["pta_name"], "Q");  // other settings as before: theirs where only theirs differ
    EXPECT_FALSE(r.password_from_theirs);
}

TEST(FieldMerge, StampsMoveOnPastTheLastSeenTime) {
    // One microsecond is added, and a time without a fraction counts as .000000. The last case
    // carries through to the next day, and a fraction of zero is left out of the text.
    EXPECT_EQ(detail::stamp_after("2026-12-18T10:00:00"), "2026-12-18T10:00:00.000001");
    EXPECT_EQ(detail::stamp_after("2026-12-18T10:00:00.000041"), "2026-12-18T10:00:00.000042");
    EXPECT_EQ(detail::stamp_after("2026-12-18T23:59:59.999999"), "2026-12-19T00:00:00");
    // The times sit in different places: January on the record, March in its field_times, April on
    // a tombstone, May on an attendance entry. The latest is the most deeply nested, so reading
    // only the records' own updated_at would give January.
    const Json d = parse(R"({"members":[{"id":"m","updated_at":"2026-01-01T00:00:00","field_times":{"note":"2026-03-01T00:00:00"}}],
        "events":[{"id":"e","attendance":[{"member_id":"m","updated_at":"2026-05-01T00:00:00"}]}],
        "tombstones":[{"kind":"members","id":"x","deleted_at":"2026-04-01T00:00:00"}]})");
    EXPECT_EQ(detail::max_time_in(d), "2026-05-01T00:00:00");
}

}  // namespace
}  // namespace kestrova::testing
