// Two computers sharing one data folder: change times, tombstones, the merge
// before a save, conflict copies and merging a chosen file.
#include <QSet>

#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store_fixture.h"

namespace kestrova::testing {
namespace {

// A set leaves the order of members out of the comparison. Members with the same name count once,
// so each test gives its members different names.
QSet<QString> member_names(const DataManager& dm) {
    QSet<QString> out;
    for (const Member& m : dm.members().get_members()) out.insert(m.parent_name());
    return out;
}

// The clock stands still until the end of this test, so each stamp can be compared with one exact
// text. The checks read the document in memory; each record is looked at right after the call that
// should have stamped it.
TEST_F(StoreTest, ChangesStampUpdatedAtAndDeletionsLeaveTombstones) {
    auto dm = open_with(R"({"members":[{"id":"a","parent_name":"山田","created_at":"2025-01-01T09:00:00"},
        {"id":"b","parent_name":"佐藤","department_id":"d"}],"departments":[{"id":"d","name":"広報部"}],
        "events":[{"id":"e","title":"運動会"}],"minutes":[{"id":"n","title":"総会","event_id":"e"}]})");
    const std::string now = "2025-06-01T12:00:00.123456";
    const Member a = dm->members().get_member_by_id("a");
    // value() falls back to "" when the key is missing, so this holds for a record that has no
    // updated_at at all.
    EXPECT_EQ(a.json().value("updated_at", ""), "");  // untouched records gain nothing
    dm->members().update_member("a", MemberFields{.note = QStringLiteral("メモ")});
    EXPECT_EQ(dm->members().get_member_by_id("a").json()["updated_at"], now);
    // The event starts without attendance, so entry 0 is the one made here. The time sits on the
    // entry itself, one per member, not just on the event.
    dm->events().set_attendance("e", "a", STATUS_PRESENT);
    EXPECT_EQ(dm->data()["events"][0]["attendance"][0]["updated_at"], now);
    dm->departments().delete_department("d");  // its members change with it
    EXPECT_EQ(dm->members().get_member_by_id("b").json()["updated_at"], now);
    dm->events().delete_event("e");  // its minutes go with it
    dm->members().delete_member("a");
    std::vector<std::string> tombs;
    for (const Json& t : dm->data()["tombstones"]) {
        EXPECT_EQ(t["deleted_at"], now);
        tombs.push_back(t["kind"].get<std::string>() + ":" + t["id"].get<std::string>());
    }
    // Tombstones stand in the order of the deletions, and an event comes before the minutes that
    // went with it. Member b and its changed department leave none, because only deleted records
    // do.
    EXPECT_EQ(tombs, (std::vector<std::string>{"departments:d", "events:e", "minutes:n", "members:a"}));

    // Kept for 400 days, dropped at the first save after.
    clock_now += std::chrono::hours(24 * 401);
    // Moving the clock drops nothing by itself; the save does. The tombstones are 401 days old
    // here, one day past the limit.
    ASSERT_TRUE(dm->save());
    EXPECT_TRUE(dm->data()["tombstones"].empty());
}

// The other computer is played by a second store on its own folder, whose finished file then
// replaces this one. `here` is not told: it finds the new file when its next change is saved, and
// merges before writing.
TEST_F(StoreTest, FileReplacedByRenameIsMergedWithOwnChanges) {
    auto here = open_with(R"({"members":[{"id":"a","parent_name":"山田"},{"id":"b","parent_name":"佐藤"}]})");
    QStringList notices;
    here->set_merged_handler([&](const MergeNotice& n) { notices << n.summary; });
    {
        // The other computer: started from the same file, deleted one, added one.
        QTemporaryDir there;
        // QFile::copy does not create folders, so the target folder has to exist first.
        QDir().mkpath(there.filePath("data"));
        QFile::copy(data_file(), there.filePath("data/pta_data.json"));
        // Both stores read the same clock, so the changes on the two sides carry the same time.
        DataManager other(there.path(), [this] { return clock_now; });
        other.members().delete_member("b");
        other.members().add_member(QStringLiteral("鈴木"), {}, QStringLiteral("一般会員"));
        // This has to happen inside the block: the temporary folder, and the other computer's file
        // with it, is gone at its end.
        replace_by_rename(data_file(), read_bytes(there.filePath("data/pta_data.json")));
    }
    const Member added = here->members().add_member(QStringLiteral("高橋"), {}, QStringLiteral("一般会員"));
    EXPECT_EQ(added.parent_name(), QStringLiteral("高橋"));  // the view survives the merge
    EXPECT_EQ(member_names(*here), (QSet<QString>{"山田", "鈴木", "高橋"}));
    // The two are the other side's changes, 佐藤 deleted and 鈴木 added. The member added here is not
    // news to this user and is not counted.
    EXPECT_EQ(notices, QStringList{QStringLiteral("会員 2件")});
    // A fresh store reads the file, which shows that the merged result was written and not just
    // held in memory.
    const auto reread = open();
    EXPECT_EQ(member_names(*reread), (QSet<QString>{"山田", "鈴木", "高橋"}));

    // Nothing changed on disk since: no merge, no notice.
    here->members().update_member(added.id(), MemberFields{.note = QStringLiteral("x")});
    EXPECT_EQ(notices.size(), 1);
}

// Both sides rename the same member, starting from 山田. The other computer's change is from 1 May
// and the one made here from 1 June, so the later one stays in the document and the earlier one is
// written to the log.
TEST_F(StoreTest, AVersionNotKeptGoesToTheConflictLog) {
    auto here = open_with(R"({"members":[{"id":"a","parent_name":"山田","created_at":"2025-01-01T09:00:00"}]})");
    replace_by_rename(data_file(), R"({"members":[{"id":"a","parent_name":"山田 花子","created_at":"2025-01-01T09:00:00",
        "updated_at":"2025-05-01T09:00:00"}]})");
    here->members().update_member("a", MemberFields{.parent_name = QStringLiteral("山田 太郎")});  // later: kept
    EXPECT_EQ(open()->members().get_member_by_id("a").parent_name(), QStringLiteral("山田 太郎"));
    // Splitting "entry\n" at the newline gives the entry and an empty rest, hence two parts for
    // one entry.
    const QList<QByteArray> lines = read_bytes(here->conflict_log_path()).split('\n');
    ASSERT_EQ(lines.size(), 2);  // one entry and the final newline
    // The value not kept, with its time: the name the other computer wrote.
    EXPECT_TRUE(lines[0].startsWith("2025-06-01T12:00:00.123456\t会員\t山田 太郎\ta\t{")) << lines[0].toStdString();
    // The columns are parted by tabs and the JSON object is the last. JSON writes a tab inside a
    // string as an escape, so the split cannot cut the object.
    const auto entry = nlohmann::json::parse(lines[0].split('\t').last().toStdString());
    EXPECT_EQ(entry["field"], "parent_name");
    EXPECT_EQ(entry["lost"], "山田 花子");
    EXPECT_EQ(entry["lost_at"], "2025-05-01T09:00:00");
    EXPECT_EQ(entry["kept"], "山田 太郎");
}

// The return value tells whether the file brought anything: false right after opening, true once
// the file has been replaced, and false again when the same file has already been taken in.
TEST_F(StoreTest, MergeFromDiskTakesTheFileWithoutWritingWhenNothingOwnWaits) {
    auto here = open_with(R"({"members":[{"id":"a","parent_name":"山田"}]})");
    EXPECT_FALSE(here->merge_from_disk());
    const QByteArray theirs = R"({"members":[{"id":"a","parent_name":"山田"},{"id":"c","parent_name":"伊藤"}]})";
    replace_by_rename(data_file(), theirs);
    const int writes = here->write_count();
    EXPECT_TRUE(here->merge_from_disk());
    EXPECT_EQ(here->write_count(), writes);  // writing it back would only start the other side's merge
    // Compared byte for byte: even the same records in another layout would count as a new file
    // for the sync client.
    EXPECT_EQ(read_bytes(data_file()), theirs);
    EXPECT_EQ(member_names(*here), (QSet<QString>{"山田", "伊藤"}));
    EXPECT_FALSE(here->merge_from_disk());
}

// The sync client is played by plain file copies between two folders, each with its own store.
// Every copy overwrites the whole file, so a record can be missing from the file while its store
// still holds it; the next merge has to bring it back.
TEST_F(StoreTest, TwoFoldersSyncedByCopyingNeverLoseARecord) {
    QTemporaryDir other_base;
    const QString other_file = other_base.filePath("data/pta_data.json");
    auto a = open();
    a->members().add_member(QStringLiteral("A1"), {}, QStringLiteral("一般会員"));
    write_bytes(other_file, read_bytes(data_file()));
    // Opened after the copy has arrived, so B starts with A1 and both sides share that record.
    DataManager b(other_base.path(), [this] { return clock_now; });
    // Both change before either copy arrives, then the copies cross in both orders.
    a->members().add_member(QStringLiteral("A2"), {}, QStringLiteral("一般会員"));
    b.members().add_member(QStringLiteral("B1"), {}, QStringLiteral("一般会員"));
    // Read before B's file lands on top of it. This copy holds A1 and A2, and is already out of
    // date when it reaches B.
    const QByteArray from_a = read_bytes(data_file());
    replace_by_rename(data_file(), read_bytes(other_file));  // B's file reaches A
    // The file now holds A1 and B1, without A2. The save merges it with what the store holds,
    // giving A1, A2, B1 and A3.
    a->members().add_member(QStringLiteral("A3"), {}, QStringLiteral("一般会員"));
    replace_by_rename(other_file, from_a);  // A's older file reaches B
    // The file that reached B lacks B1, which B had already saved. A missing record without a
    // tombstone is not a deletion, so B1 stays and the file becomes A1, A2, B1 and B2.
    b.members().add_member(QStringLiteral("B2"), {}, QStringLiteral("一般会員"));
    replace_by_rename(other_file, read_bytes(data_file()));
    // A's file brings A3 but lacks B2. This merge has to write, since B2 can reach A in the next
    // copy only through this file.
    b.merge_from_disk();
    replace_by_rename(data_file(), read_bytes(other_file));
    a->merge_from_disk();
    const QSet<QString> all{"A1", "A2", "A3", "B1", "B2"};
    EXPECT_EQ(member_names(*a), all);
    EXPECT_EQ(member_names(b), all);
    EXPECT_EQ(member_names(*open()), all);
}

// Judged by the name alone, so no folder or store is needed.
TEST(ConflictCopyNames, MatchTheSyncClientsFormsOnly) {
    const QStringList match = {
        "pta_data.sync-conflict-20261215-101010-ABCDEFG.json", "pta_data (conflicted copy 2026-12-15).json",
        "pta_data (PC-2's conflicted copy 2026-12-15).json", "pta_data (conflicted copy 2026-12-15 101010).json",
        "pta_data (1).json", "pta_data (12).json", "pta_data-PCNAME.json", "pta_data-DESKTOP-AB12CD.json"};
    // Near misses: the program's own lock, temporary and dated files, and names with something
    // before, after or missing from a known form. After the hyphen, 20250415 is a date while
    // PCNAME is a computer's name, and a name with a dot in it is refused.
    const QStringList no_match = {
        "pta_data.json", "pta_data.json.Ab3xY9.tmp", "pta_data.lock", "pta_data-20250415.json",
        "pta_data.unreadable-20250415-103000.json", "pta_data.before-restore-20250415-103000.json",
        "pta_data (1).json.tmp", "other.json", "pta_data().json", "pta_data-.json", "xpta_data (1).json",
        "pta_data (1).jsonx", "pta_data-a.b.json"};
    for (const QString& n : match) EXPECT_TRUE(is_conflict_copy_name(n)) << n.toStdString();
    for (const QString& n : no_match) EXPECT_FALSE(is_conflict_copy_name(n)) << n.toStdString();
}

// The copy's record a changed on 1 February, later than the creation time on this side, so its
// name wins. Record b exists in the copy alone and is added. That makes two rows.
TEST_F(StoreTest, ConflictCopiesAreMergedAndMovedIntoBackups) {
    auto dm = open_with(R"({"members":[{"id":"a","parent_name":"山田","created_at":"2025-01-01T09:00:00"}]})");
    const QString copy = tmp.filePath("data/pta_data (1).json");
    write_bytes(copy, R"({"members":[{"id":"a","parent_name":"山田 花子","updated_at":"2025-02-01T09:00:00"},
        {"id":"b","parent_name":"佐藤"}]})");
    write_bytes(tmp.filePath("data/backups/pta_data (1).json"), "{}");  // not beside the document: never a copy
    ASSERT_EQ(dm->conflict_copies(), QStringList{copy});
    QStringList moved;
    const auto rows = dm->merge_conflict_copies(dm->conflict_copies(), nullptr, &moved);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->size(), 2u);
    EXPECT_EQ(member_names(*open()), (QSet<QString>{"山田 花子", "佐藤"}));
    // Moved, not copied: a file left here would be listed as a conflict copy again.
    EXPECT_FALSE(QFile::exists(copy));
    // Named by the copy's latest change, not by the sync client's name.
    EXPECT_EQ(moved, QStringList{tmp.filePath("data/backups/pta_data.conflict-20250201-090000.json")});
    EXPECT_TRUE(dm->conflict_copies().isEmpty());
}

// A conflict copy moved into data/backups leaves the other computer's and user's
// names behind: its name tells its time, from the sync client's name where that
// carries one, else from the changes inside it, else from the file.
TEST_F(StoreTest, AMovedConflictCopyIsNamedByItsTimeOnly) {
    struct Case {
        const char* name;
        const char* content;
        const char* moved;
    };
    // The first name carries a full time, which wins over the earlier change inside. The second
    // carries just a day, so 18:30 comes from the change inside.
    const Case cases[] = {
        {"pta_data.sync-conflict-20250301-101500-ABCDEFG.json",
         R"({"members":[{"id":"s","parent_name":"S","updated_at":"2025-02-01T09:00:00"}]})",
         "pta_data.conflict-20250301-101500.json"},
        {"pta_data (Hanako Suzuki's conflicted copy 2025-03-02).json",
         R"({"members":[{"id":"d","parent_name":"D","updated_at":"2025-03-02T18:30:00"}]})",
         "pta_data.conflict-20250302-183000.json"},
        {"pta_data-SUZUKI-HANAKO-PC.json",
         R"({"members":[{"id":"o","parent_name":"O","updated_at":"2025-03-02T18:30:00"}]})",
         "pta_data.conflict-20250302-183000-2.json"},  // the same second: a number after it
        {"pta_data (2).json", R"({"members":[{"id":"n","parent_name":"N"}]})",
         "pta_data.conflict-20250303-070000.json"},  // nothing inside tells: the file's time
    };
    auto dm = open_with(R"({"members":[]})");
    QStringList paths;
    for (const Case& c : cases) {
        paths << tmp.filePath(QStringLiteral("data/") + QString::fromUtf8(c.name));
        write_bytes(paths.back(), c.content);
        QFile f(paths.back());
        // ReadWrite keeps the content just written, where WriteOnly alone would empty the file.
        // Setting the time needs the file open.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // All four files get this time, yet it shows in the last name alone: the file's time is
        // the last resort.
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2025, 3, 3), QTime(7, 0)), QFileDevice::FileModificationTime));
    }
    QStringList moved;
    // The order of the paths matters. The second and third copies both come to 20250302-183000,
    // and the one merged later gets the "-2".
    ASSERT_TRUE(dm->merge_conflict_copies(paths, nullptr, &moved).has_value());
    QStringList expected;
    for (const Case& c : cases) expected << tmp.filePath(QStringLiteral("data/backups/") + QString::fromUtf8(c.moved));
    EXPECT_EQ(moved, expected);
    EXPECT_EQ(member_names(*dm), (QSet<QString>{"S", "D", "O", "N"}));
}

// Member a is the same on both sides and gives no row. The tombstone for b is later than its
// creation, so b would go; c is new; the event's title changed later in the file.
TEST_F(StoreTest, HandMergePreviewCountsWhatTheFileBrings) {
    auto dm = open_with(R"({"members":[{"id":"a","parent_name":"山田","created_at":"2025-01-01T09:00:00"},
        {"id":"b","parent_name":"佐藤","created_at":"2025-01-01T09:00:00"}],
        "events":[{"id":"e","title":"運動会","created_at":"2025-01-01T09:00:00"}]})");
    const QString stick = make_file("pta_data.json", R"({"members":[
        {"id":"a","parent_name":"山田","created_at":"2025-01-01T09:00:00"},
        {"id":"c","parent_name":"伊藤"}],
        "events":[{"id":"e","title":"秋の運動会","updated_at":"2025-05-01T09:00:00"}],
        "tombstones":[{"kind":"members","id":"b","deleted_at":"2025-05-01T09:00:00"}]})");
    const auto rows = dm->preview_merge_file(stick);
    ASSERT_TRUE(rows.has_value());
    QStringList seen;
    for (const MergeRow& r : *rows) seen << r.kind + ":" + r.name + ":" + QString::number(int(r.what));
    // The numbers are 0 for added, 1 for changed and 2 for deleted. The deleted member's name
    // comes from the open document, since a tombstone has just the id; the event shows the title
    // from the file.
    EXPECT_EQ(seen, (QStringList{"members:佐藤:2", "members:伊藤:0", "events:秋の運動会:1"}));
    EXPECT_EQ(dm->write_count(), 0);  // a preview changes nothing
    QString error;
    // The JSON breaks off in the middle, so there is no preview at all rather than an empty one,
    // and the reason is put in `error`.
    EXPECT_FALSE(dm->preview_merge_file(make_file("bad.json", "[1"), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace kestrova::testing
