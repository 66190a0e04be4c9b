// Two computers on one synced folder, store by store: the advance and a restore
// made on one while the other is open, a kill after the sync client replaced the
// file, skewed clocks, merging a file by hand with its photos, and the stored form
// of a document that never met another computer.
#include <QSet>

#include "store/committee_results.h"
#include "store/committee_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

namespace kestrova::testing {
namespace {

// Plays two computers on one synced folder: one store works in `tmp`, the other in `other`, each
// with its own clock, and files renamed over each other take the place of the sync client. The
// shared tests write the same starting document to both folders before a store opens, then edit
// with clock ticks in between and exchange files. Who should win often rests on those ticks, so
// moving one can change what a test proves. The last test works in a single folder, to compare the
// stored form before and after a first merge.
const char kShared[] = R"({"settings":{"pta_name":"PTA","current_year":2026,"password_hash":"","password_enabled":false},
  "members":[
    {"id":"m","parent_name":"高橋 明美","children":[{"name":"花子","grade":"2年"}],"position":"会計","department_id":"",
     "note":"","active":true,"created_at":"2025-04-01T09:00:00"},
    {"id":"g","parent_name":"佐藤 優子","children":[{"name":"一郎","grade":"6年"}],"position":"一般会員","department_id":"",
     "note":"","active":true,"created_at":"2025-04-01T09:00:00"}],
  "departments":[],"events":[{"id":"e","title":"運動会","date":"2026-10-10","photos":[],"pdfs":[],"attendance":[],
     "created_at":"2025-04-01T09:00:00"}],"minutes":[],"computers":{}})";

// Adds the second computer to StoreTest, whose `tmp` and `clock_now` serve the first.
class SharedFolderTest : public StoreTest {
protected:
    QTemporaryDir other;
    // Starts equal to `clock_now`, since the base's members are initialised first; a test that
    // wants skew moves this one alone.
    std::chrono::system_clock::time_point there_now = clock_now;
    QString there_file() const { return other.filePath(QStringLiteral("data/pta_data.json")); }
    std::unique_ptr<DataManager> open_there() {
        // The clock is read through `this` on each call, so a tick also reaches stores that are
        // already open.
        return std::make_unique<DataManager>(other.path(), [this] { return there_now; });
    }
    void start_shared() {
        write_bytes(data_file(), kShared);
        write_bytes(there_file(), kShared);
    }
    // Each takes the other's file in turn, as a quiet sync ends.
    void settle(DataManager& here, DataManager& there) {
        // One round carries changes there and back; the further rounds let whatever a merge itself
        // wrote travel too. The comparison below is of raw bytes, so key order and bookkeeping
        // must agree as well as the values.
        for (int i = 0; i < 3; ++i) {
            replace_by_rename(there_file(), read_bytes(data_file()));
            there.merge_from_disk();
            replace_by_rename(data_file(), read_bytes(there_file()));
            here.merge_from_disk();
        }
        ASSERT_EQ(read_bytes(data_file()), read_bytes(there_file()));
    }
    // Moves both clocks by the same amount, which keeps any skew between them.
    void tick(int minutes) {
        clock_now += std::chrono::minutes(minutes);
        there_now += std::chrono::minutes(minutes);
    }
};

// Joins name and grade, as in "花子3年", and sorts, so a test does not depend on the order a merge
// leaves the children in.
QStringList children_of(const Member& m) {
    QStringList out;
    for (const Child& c : m.children()) out << c.name + c.grade;
    out.sort();
    return out;
}

TEST_F(SharedFolderTest, TheAdvanceOnOneComputerReachesChangesMadeOnTheOther) {
    start_shared();
    auto here = open();
    auto there = open_there();
    tick(1);
    here->advance_year();
    // The year in the settings is set in a step of its own, at the same clock time as the advance.
    here->settings().update_settings(SettingsFields{.current_year = 2027});
    tick(1);
    // The other computer, not having seen the advance: a note, a new child in last year's grade.
    there->members().update_member("m", MemberFields{.note = QStringLiteral("あちらの備考")});
    // The children are passed as a whole list, so 花子 goes back in with her old 2年 at 12:02, after
    // the advance of 12:01. She must still end in 3年, and 太郎, entered as 1年, in 2年: a plain
    // "latest list wins" would undo the advance.
    std::vector<Child> kids = there->members().get_member_by_id("m").children();
    kids.push_back(Child{QStringLiteral("太郎"), QStringLiteral("1年")});
    there->members().update_member("m", MemberFields{.children = kids});
    there->members().update_member("g", MemberFields{.note = QStringLiteral("卒業前の備考")});
    settle(*here, *there);

    for (DataManager* dm : {here.get(), there.get()}) {
        const Member m = dm->members().get_member_by_id("m");
        EXPECT_EQ(children_of(m), (QStringList{"太郎2年", "花子3年"}));
        EXPECT_EQ(m.note(), QStringLiteral("あちらの備考"));
        EXPECT_EQ(m.service_history().size(), 1u);  // 会計 of 2026, written once
        const Member g = dm->members().get_member_by_id("g");
        EXPECT_FALSE(g.active());  // graduated stays graduated
        EXPECT_EQ(g.note(), QStringLiteral("卒業前の備考"));
        EXPECT_EQ(dm->settings().get_settings().current_year(), 2027);
    }
}

TEST_F(SharedFolderTest, ARestoreWinsOverEarlierChangesOfTheOtherAndKeepsLaterOnes) {
    start_shared();
    const QString copy = tmp.filePath(QStringLiteral("copy.json"));
    write_bytes(copy, kShared);
    auto here = open();
    auto there = open_there();
    tick(1);
    there->members().update_member("m", MemberFields{.note = QStringLiteral("復元前の変更")});
    // Made at 12:01, before the restore of 12:02, so this member must be gone at the end and the
    // count back to two.
    there->members().add_member(QStringLiteral("復元前の会員"), {}, QStringLiteral("一般会員"));
    tick(1);
    QString error;
    ASSERT_TRUE(here->replace_document_from(copy, &error)) << error.toStdString();
    tick(1);
    // This store has not merged the restore yet; its edit survives because it is made at 12:03, a
    // minute after it.
    there->members().update_member("g", MemberFields{.note = QStringLiteral("復元後の変更")});
    settle(*here, *there);

    for (DataManager* dm : {here.get(), there.get()}) {
        EXPECT_EQ(dm->members().get_member_by_id("m").note(), QString());
        EXPECT_EQ(dm->members().get_member_by_id("g").note(), QStringLiteral("復元後の変更"));
        EXPECT_EQ(names(dm->members().get_members()).size(), 2);
    }
}

TEST_F(SharedFolderTest, AKillAfterTheFileWasReplacedLosesNothing) {
    start_shared();
    const QByteArray older = kShared;
    {
        auto here = open();
        tick(1);
        here->members().update_member("m", MemberFields{.note = QStringLiteral("保存した変更")});
        // The sync client brings an older file; the program stops before it merged.
        replace_by_rename(data_file(), older);
    }
    auto again = open();
    EXPECT_EQ(again->members().get_member_by_id("m").note(), QStringLiteral("保存した変更"));
    // A further store is opened so that the note is read from disk and not from the memory of
    // `again`.
    EXPECT_EQ(open()->members().get_member_by_id("m").note(), QStringLiteral("保存した変更"));  // and written
}

TEST_F(SharedFolderTest, AnEditMadeAfterSeeingAnotherWinsWhateverTheClocksSay) {
    start_shared();
    auto here = open();
    auto there = open_there();
    // Only this clock moves, so the first edit is stamped 12:15. After the tick of five minutes
    // the other computer's clock reads 12:05 when it makes the second edit. Comparing plain clock
    // times would keep the first; having merged it before editing must count for more.
    there_now += std::chrono::minutes(15);  // its clock runs fast
    there->members().update_member("m", MemberFields{.note = QStringLiteral("先の変更")});
    tick(5);
    replace_by_rename(data_file(), read_bytes(there_file()));
    here->merge_from_disk();
    here->members().update_member("m", MemberFields{.note = QStringLiteral("後の変更")});
    settle(*here, *there);
    EXPECT_EQ(there->members().get_member_by_id("m").note(), QStringLiteral("後の変更"));
}

TEST_F(SharedFolderTest, TheOfficerIsToldWhichOwnChangeWasReplaced) {
    start_shared();
    auto here = open();
    auto there = open_there();
    std::vector<MergeNotice> notices;
    // Collects each notice, so the test can check that one merge reports the replaced note and the
    // deletion together.
    here->set_merged_handler([&](const MergeNotice& n) { notices.push_back(n); });
    tick(1);
    here->members().update_member("m", MemberFields{.note = QStringLiteral("こちら")});
    tick(1);
    there->members().update_member("m", MemberFields{.note = QStringLiteral("あちら")});
    there->members().delete_member("g");
    here->members().update_member("g", MemberFields{.note = QStringLiteral("削除前の変更")});
    replace_by_rename(data_file(), read_bytes(there_file()));
    here->merge_from_disk();
    ASSERT_EQ(notices.size(), 1u);
    // The time is that of the winning edit: the clocks start at 12:00 and two ticks of one minute
    // make 12:02. Comparing the whole list also proves that nothing else was reported as replaced.
    EXPECT_EQ(notices[0].replaced, QStringList{QStringLiteral("高橋 明美の備考: 他のパソコンの変更（12:02）を採用しました")});
    EXPECT_EQ(here->members().get_member_by_id("m").note(), QStringLiteral("あちら"));
    // g was changed here while the other computer deleted it, not having seen the change.
    ASSERT_EQ(notices[0].deletions.size(), 1);
    EXPECT_TRUE(notices[0].deletions[0].startsWith(QStringLiteral("佐藤 優子: 他のパソコンで削除されました")))
        << notices[0].deletions[0].toStdString();
}

TEST_F(SharedFolderTest, MergingAFileByHandBringsItsPhotos) {
    start_shared();
    // The other folder: a photo on the event, and an entry whose file is gone.
    {
        auto there = open_there();
        const QString photo = make_file("goal.jpg", "photo bytes");
        ASSERT_TRUE(there->events().add_photo_to_event("e", photo, QStringLiteral("ゴール")));
        ASSERT_TRUE(there->events().add_photo_to_event("e", make_file("lost.jpg", "gone soon")));
        const auto photos = there->events().get_event_by_id("e").photos();
        // Removes the stored file but leaves its entry in the event, which is what the preview has
        // to report as missing.
        QFile::remove(there->resolve_path(photos[1].path));
    }
    auto here = open();
    QStringList missing;
    QString error;
    ASSERT_TRUE(here->preview_merge_file(there_file(), &error, &missing));
    ASSERT_EQ(missing.size(), 1);
    EXPECT_TRUE(missing[0].startsWith(QStringLiteral("運動会: "))) << missing[0].toStdString();
    ASSERT_TRUE(here->merge_files({there_file()}, &error)) << error.toStdString();
    const auto photos = here->events().get_event_by_id("e").photos();
    // The entry without a file is merged too; only its picture cannot be copied.
    ASSERT_EQ(photos.size(), 2u);
    const QString copied = here->resolve_path(photos[0].path);
    // Checks against the data folder because `base()` also holds `src`, where make_file put the
    // original picture.
    EXPECT_TRUE(is_inside_folder(copied, QDir(base()).filePath("data")));
    EXPECT_EQ(read_bytes(copied), "photo bytes");
}

TEST_F(SharedFolderTest, TwoConfirmedResultsOfOneYearAreBothKeptUntilTheOfficersChoose) {
    start_shared();
    auto here = open();
    auto there = open_there();
    // Returns nothing because the ASSERT macros need a void function. The seed tells the two
    // results apart: 1 chooses member m, 2 chooses g.
    auto confirm = [](DataManager& dm, long long seed) {
        SelectionContent c;
        c.year = 2027;
        c.seed = seed;
        c.rules = dm.committee().get_committee_rules();
        c.chosen = {Placement{QStringLiteral("m"), QString()}};
        if (seed == 2) c.chosen = {Placement{QStringLiteral("g"), QString()}};
        ASSERT_TRUE(dm.committee().save_committee_selection(c));
        ASSERT_TRUE(dm.committee().confirm_committee_selection(2027));
    };
    tick(1);
    confirm(*here, 1);
    // No tick since the other confirmation, so both carry the same clock time and neither is the
    // later one.
    confirm(*there, 2);
    settle(*here, *there);
    ASSERT_EQ(CommitteeResults(*here).confirmed(2027).size(), 2u);
    const CommitteeSelection second = CommitteeResults(*here).confirmed(2027)[1];
    // Takes the seed from whichever result is listed second, so the test does not assume whose
    // that is.
    const long long kept_seed = second.content().seed;
    tick(1);
    ASSERT_TRUE(CommitteeResults(*here).keep(2027, second.id()));
    settle(*here, *there);
    for (DataManager* dm : {here.get(), there.get()}) {
        ASSERT_EQ(CommitteeResults(*dm).confirmed(2027).size(), 1u);
        EXPECT_EQ(dm->committee().get_committee_selection(2027).content().seed, kept_seed);
    }
    QString error;
    EXPECT_FALSE(CommitteeResults(*here).keep(2027, QStringLiteral("none"), &error));
    EXPECT_FALSE(error.isEmpty());
}

// Built on StoreTest, as the other computer is only a changed copy of this store's own file.
TEST_F(StoreTest, ADocumentOfOneComputerKeepsItsFormUntilAMerge) {
    auto dm = open_with(R"({"members":[{"id":"a","parent_name":"山田","note":"","created_at":"2025-01-01T09:00:00"}]})");
    dm->members().update_member("a", MemberFields{.note = QStringLiteral("メモ")});
    dm->settings().update_settings(SettingsFields{.pta_name = QStringLiteral("P")});
    const QByteArray alone = read_bytes(data_file());
    // Searches the whole text, so none of these keys may appear at any depth, even after a member
    // and the settings were both changed.
    for (const char* key : {"field_times", "computers", "settings_times", "removed", "restored_at"})
        EXPECT_FALSE(alone.contains(key)) << key;

    // Once another computer's file was merged, changes are timed field by field.
    QByteArray theirs = alone;
    // A different parent name makes the incoming file differ from the one this store wrote.
    theirs.replace("山田", "山田 太郎");
    replace_by_rename(data_file(), theirs);
    dm->merge_from_disk();
    dm->members().update_member("a", MemberFields{.note = QStringLiteral("二度目")});
    const Json doc = Json::parse(read_bytes(data_file()).toStdString());
    EXPECT_TRUE(doc.contains("computers"));
    // The note is the last change and the clock stands still in this test, so its own time and the
    // record's must be equal.
    EXPECT_EQ(doc["members"][0]["field_times"]["note"], doc["members"][0]["updated_at"]);
}

}  // namespace
}  // namespace kestrova::testing
