// Copies of the data document in data/backups: naming, listing and restoring.
#include "store/backups.h"

#include <QDateTime>

#include "store/member_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Gives the numbers checked below: year 2025, three events and two active members, since a and b
// count as active without the key and c is set to false.
const char* const kDocument = R"({"settings": {"current_year": 2025},
  "members": [{"id": "a", "parent_name": "A"}, {"id": "b", "parent_name": "B"},
              {"id": "c", "parent_name": "C", "active": false}],
  "events": [{"id": "e1"}, {"id": "e2"}, {"id": "e3"}]})";

// ReadWrite opens the file without emptying it, which WriteOnly alone would do. The helper returns
// void because ASSERT needs that; a failure ends the helper, not the test that called it.
void set_modified(const QString& path, const QDateTime& t) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
}

}  // namespace

TEST_F(StoreTest, BackupsAreListedNewestFirstWithKindTimeAndCounts) {
    auto dm = open_with(kDocument);
    const auto first = backups::write_backup(*dm, backups::Kind::BeforeAdvance);
    // Both copies get the same stamp, so the second must take the suffix -2 instead of overwriting
    // the first.
    const auto second = backups::write_backup(*dm, backups::Kind::BeforeAdvance);  // within the same second
    ASSERT_TRUE(first && second);
    EXPECT_EQ(QFileInfo(*first).fileName(), "pta_data.before-advance-20250601-120000.json");
    EXPECT_EQ(QFileInfo(*second).fileName(), "pta_data.before-advance-20250601-120000-2.json");

    const QString dir = backups::backups_dir(base());
    // Daily copies name the day only; the file's time is no sign of when they were made.
    write_bytes(dir + "/pta_data-20250531.json", kDocument);
    set_modified(dir + "/pta_data-20250531.json", QDateTime(QDate(2025, 5, 31), QTime(8, 15)));
    write_bytes(dir + "/pta_data-20250530.json", kDocument);
    // The file time lies two days after the day in the name, yet the row below must still say
    // 2025-05-30.
    set_modified(dir + "/pta_data-20250530.json", QDateTime(QDate(2025, 6, 1), QTime(9, 0)));
    // This copy and the next parse as JSON and are still unreadable as documents: one is a list at
    // the top, the other has members as an object. They keep their place in the list, with counts
    // of 0.
    write_bytes(dir + "/pta_data.before-restore-20250529-070000.json", "[1, 2]");
    write_bytes(dir + "/pta_data.before-restore-20250528-070000.json", R"({"members": {}})");
    write_bytes(dir + "/mine.json", "{}");
    // Neither the name nor the content of mine.json holds a time, so its modification time is what
    // the list shows.
    set_modified(dir + "/mine.json", QDateTime(QDate(2025, 1, 2), QTime(3, 4)));
    write_bytes(dir + "/notes.txt", "not a copy");

    // One catalogue serves both list() calls, so the second must notice what has changed since the
    // first.
    backups::BackupCatalog catalog;
    const std::vector<backups::BackupInfo> list = catalog.list(base());
    QStringList rows;
    for (const auto& b : list) {
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                    .arg(b.when_text(), backups::kind_label(b.kind), QString::fromLatin1(b.readable ? "ok" : "unreadable"))
                    .arg(b.current_year.value_or(0))
                    .arg(b.active_members)
                    .arg(b.events);
    }
    EXPECT_EQ(rows, (QStringList{
                        "2025-06-01 12:00|年度更新前|ok|2025|2|3",  // the "-2" copy, made later
                        "2025-06-01 12:00|年度更新前|ok|2025|2|3",
                        "2025-05-31|毎日|ok|2025|2|3",
                        "2025-05-30|毎日|ok|2025|2|3",
                        "2025-05-29 07:00|復元前|unreadable|0|0|0",
                        "2025-05-28 07:00|復元前|unreadable|0|0|0",
                        "2025-01-02 03:04|その他|ok|0|0|0",
                    }));
    EXPECT_EQ(list[0].path, *second);
    EXPECT_FALSE(list[4].problem.isEmpty());

    // A copy that changes is read again; one that goes leaves the list.
    write_bytes(dir + "/pta_data.before-restore-20250529-070000.json", kDocument);
    // The new file time is later, but the copy must stay at index 4, because its name still dates
    // it 2025-05-29 07:00.
    set_modified(dir + "/pta_data.before-restore-20250529-070000.json", QDateTime(QDate(2025, 6, 1), QTime(13, 0)));
    QFile::remove(dir + "/mine.json");
    const auto again = catalog.list(base());
    // Seven rows less mine.json leave six.
    ASSERT_EQ(again.size(), 6u);
    EXPECT_TRUE(again[4].readable);
    EXPECT_EQ(again[4].active_members, 2);
}

// Copied to a stick and back, every file carries the time of that copy: the list
// keeps each copy's own time, from its name, else from the changes inside it.
TEST_F(StoreTest, CopiesKeepTheirTimesAfterAFileCopyWithoutTimeStamps) {
    struct Case {
        const char* name;
        const char* content;
        const char* listed;  // when_text|kind label
    };
    // The time in the name wins over the content: 2025-04-01 09:30 is listed though a record
    // changed on 2025-05-01. A name with a day alone takes its clock time from a change inside
    // when that falls on the same day, 07:05 on 10 April, and otherwise stays without one, as on
    // 11 April with a change from 9 April.
    const Case cases[] = {
        {"pta_data.before-advance-20250401-093000.json", R"({"members": [{"updated_at": "2025-05-01T10:00:00"}]})",
         "2025-04-01 09:30|年度更新前"},
        {"pta_data-20250410.json", R"({"members": [{"created_at": "2025-04-10T07:05:00.123456"}]})",
         "2025-04-10 07:05|毎日"},
        {"pta_data-20250411.json", R"({"members": [{"updated_at": "2025-04-09T21:00:00"}]})", "2025-04-11|毎日"},
        {"pta_data.sync-conflict-20250412-081500-ABCDEFG.json", "{}", "2025-04-12 08:15|他のパソコンの競合コピー"},
        {"pta_data (Taro's conflicted copy 2025-04-13).json",
         R"({"settings_updated_at": "2025-04-13T19:45:00", "events": [{"updated_at": "2025-04-02T10:00:00"}]})",
         "2025-04-13 19:45|他のパソコンの競合コピー"},
        // A shared document: the times per field, per removed entry and per setting;
        // when another computer was last seen is no change.
        {"pta_data (1).json",
         R"({"members": [{"field_times": {"note": "2025-04-14T11:00:00"}, "removed": {"children|x": "2025-04-14T11:20:00"}}],
             "settings_times": {"pta_name": "2025-04-14T10:00:00"},
             "computers": {"pc2": {"name": "PC2", "seen_at": "2025-06-30T00:00:00"}}})",
         "2025-04-14 11:20|他のパソコンの競合コピー"},
        {"pta_data-TARO-PC.json", R"({"tombstones": [{"kind": "members", "id": "a", "deleted_at": "2025-04-15T16:40:00"}]})",
         "2025-04-15 16:40|他のパソコンの競合コピー"},
        {"pta_data.conflict-20250416-120000-2.json", "{}", "2025-04-16 12:00|他のパソコンの競合コピー"},
        // A date that is no change time, and text that only looks like one.
        {"mine.json", R"({"events": [{"date": "2025-04-17", "note": "2025-04-17T09:00:00"}]})",
         "2025-07-01 09:00|その他"},
    };
    const QString dir = backups::backups_dir(base());
    // Every file gets this stamp, so a row showing 2025-07-01 09:00 has fallen back to the file
    // time. mine.json is the one case where that is right.
    const QDateTime stick(QDate(2025, 7, 1), QTime(9, 0));
    for (const Case& c : cases) {
        write_bytes(dir + "/" + c.name, c.content);
        set_modified(dir + "/" + c.name, stick);
    }
    backups::BackupCatalog catalog;
    std::map<QString, QString> listed;
    for (const backups::BackupInfo& b : catalog.list(base()))
        listed[b.file_name] = b.when_text() + "|" + backups::kind_label(b.kind);
    // operator[] gives an empty text for a file the catalogue left out, so a missing row fails the
    // comparison under its own name.
    for (const Case& c : cases) EXPECT_EQ(listed[QString::fromUtf8(c.name)], QString::fromUtf8(c.listed)) << c.name;

    const backups::BackupInfo advance = backups::read_backup_info(dir + "/" + cases[0].name);
    EXPECT_EQ(advance.label(), QStringLiteral("2025-04-01 09:30（年度更新前）"));
}

TEST_F(StoreTest, RestoreKeepsTheCurrentRecordsThenLoadsTheCopy) {
    auto dm = open_with(kDocument);
    const auto copy = backups::write_backup(*dm, backups::Kind::BeforeAdvance);
    ASSERT_TRUE(copy);
    // D exists in the current document but not in the copy, so it tells the two apart after the
    // restore.
    dm->members().add_member("D", {}, "一般会員");
    const QByteArray changed = read_bytes(data_file());

    QString kept, error;
    ASSERT_TRUE(backups::restore_backup(*dm, *copy, &kept, &error)) << error.toStdString();
    EXPECT_EQ(names(dm->members().get_members()), (QStringList{"A", "B", "C"}));
    // The copy goes back byte for byte, while the state before the restore, with D in it, is found
    // in the file named by kept.
    EXPECT_EQ(read_bytes(data_file()), read_bytes(*copy));
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith("pta_data.before-restore-20250601-120000"));
    EXPECT_EQ(read_bytes(kept), changed);
}

TEST_F(StoreTest, RestoreOfAnUnreadableCopyChangesAndWritesNothing) {
    auto dm = open_with(kDocument);
    const QString broken = backups::backups_dir(base()) + "/pta_data-20250531.json";
    // This is well-formed JSON whose settings is a list, so the refusal rests on the shape of the
    // document and not on a parse error.
    write_bytes(broken, R"({"settings": [], "members": []})");
    const int writes = dm->write_count();

    QString kept, error;
    EXPECT_FALSE(backups::restore_backup(*dm, broken, &kept, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_EQ(dm->write_count(), writes);
    // The one file is the broken copy itself: a refused restore must not leave a before-restore
    // copy behind.
    EXPECT_EQ(QDir(backups::backups_dir(base())).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(names(dm->members().get_members()), (QStringList{"A", "B", "C"}));
}

TEST_F(StoreTest, ReplacingTheDocumentThatCannotBeSavedKeepsTheOldOne) {
    auto dm = open_with(kDocument);
    // Saved while the normal writer is still in place, so before holds the document as the store
    // itself writes it.
    ASSERT_TRUE(dm->save());
    const QByteArray before = read_bytes(data_file());
    const QString other = tmp.filePath("other.json");
    write_bytes(other, R"({"members": [{"id": "z", "parent_name": "Z"}]})");
    QString reported;
    dm->set_save_failed_handler([&](const QString& r) { reported = r; });
    // This writer fails without touching the disk. The members in memory must then be the old ones
    // too, or a later save would write Z over A, B and C.
    dm->set_writer([](const QString&, const QByteArray&, QString* e) {
        *e = "disk full";
        return false;
    });

    QString error;
    EXPECT_FALSE(dm->replace_document_from(other, &error));
    EXPECT_EQ(error, "disk full");
    EXPECT_EQ(reported, "disk full");  // the usual handler still hears of it
    EXPECT_EQ(names(dm->members().get_members()), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(read_bytes(data_file()), before);
}

TEST_F(StoreTest, BackupInfoCountsAsTheStoreReadsTheDocument) {
    struct Case {
        const char* name;
        QByteArray content;
        bool readable;
        std::optional<int> year;
        int active;
        int events;
        int minutes = 0;
    };
    // Counts take the top-level lists alone: the events case has five entries, and the two inside
    // its last object add nothing; the minutes case gives three minutes and one event. A year that
    // is a string or does not fit an int is left out while the copy remains readable.
    const Case cases[] = {
        {"active is false only when literally false",
         R"({"members": [{"active": false}, {"active": "no"}, {"active": 0}, {}, 3,
                         {"children": [{"active": false}]}, {"active": false, "active": true}]})",
         true, std::nullopt, 5, 0},
        {"events of any form count", R"({"events": [{}, 1, "x", [], {"events": [1, 2]}]})", true, std::nullopt, 0, 5},
        {"minutes of any form count", R"({"minutes": [{"minutes": [1, 2]}, 2, []], "events": [{"minutes": [1]}]})",
         true, std::nullopt, 0, 1, 3},
        {"a year only as a whole number", R"({"settings": {"current_year": "2025"}})", true, std::nullopt, 0, 0},
        {"a nested current_year is not the year", R"({"settings": {"x": {"current_year": 1999}, "current_year": 2027}})",
         true, 2027, 0, 0},
        {"a year too large", R"({"settings": {"current_year": 99999999999}})", true, std::nullopt, 0, 0},
        {"with a byte-order mark", "\xEF\xBB\xBF{\"settings\": {\"current_year\": 2024}}", true, 2024, 0, 0},
        {"settings not an object", R"({"settings": 1})", false, std::nullopt, 0, 0},
        {"minutes not a list", R"({"minutes": {}})", false, std::nullopt, 0, 0},
        {"not an object", R"("text")", false, std::nullopt, 0, 0},
        {"cut short", R"({"members": [{"id": "a"})", false, std::nullopt, 0, 0},
        {"trailing text", R"({} {})", false, std::nullopt, 0, 0},
        {"empty file", "", false, std::nullopt, 0, 0},
        // What the load refuses is not offered for a restore.
        {"nested too deep", "{\"x\": " + QByteArray(70000, '[') + QByteArray(70000, ']') + "}", false, std::nullopt, 0, 0},
        {"too many keys", [] {
             QByteArray s = "{\"settings\": {";
             // i runs to 10000 inclusive, which makes 10001 keys in one object.
             for (int i = 0; i <= 10000; ++i) s += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\": 0";
             return s + "}}";
         }(), false, std::nullopt, 0, 0},
    };
    const QString path = tmp.filePath("copy.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(path, c.content);
        const backups::BackupInfo info = backups::read_backup_info(path);
        EXPECT_EQ(info.readable, c.readable);
        // A problem text is there exactly when the copy is unreadable.
        EXPECT_EQ(info.problem.isEmpty(), c.readable);
        // For an unreadable copy the counts are not part of what is checked.
        if (!c.readable) continue;
        EXPECT_EQ(info.current_year, c.year);
        EXPECT_EQ(info.active_members, c.active);
        EXPECT_EQ(info.events, c.events);
        EXPECT_EQ(info.minutes, c.minutes);
    }
}

TEST_F(StoreTest, TheNewestReadableCopyIsTheOneOffered) {
    EXPECT_FALSE(backups::newest_readable_backup(base()));  // no folder at all
    const QString dir = backups::backups_dir(base());
    write_bytes(dir + "/pta_data-20250531.json", "{\"members\": [");  // newest, cut short
    // The cut-short file is the only one so far, so there is nothing to offer. Once older copies
    // appear, the search must pass over it and take 30 May before 29 May.
    EXPECT_FALSE(backups::newest_readable_backup(base()));
    write_bytes(dir + "/pta_data.before-advance-20250530-090000.json", kDocument);
    write_bytes(dir + "/pta_data-20250529.json", "{}");
    const auto newest = backups::newest_readable_backup(base());
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->file_name, "pta_data.before-advance-20250530-090000.json");
    EXPECT_EQ(newest->summary_text(), QStringLiteral("2025年度・在籍会員 2名・イベント 3件・議事録 0件"));
}

// ---- the daily copy ----

TEST_F(StoreTest, TheFirstSaveOfEachDayKeepsTheDocumentAsItWas) {
    auto dm = open_with(kDocument);
    const QString dir = backups::backups_dir(base());
    dm->members().add_member("D", {}, "一般会員");
    // The day's copy is made from the file as it stood before this save, so it lacks D.
    EXPECT_EQ(read_bytes(dir + "/pta_data-20250601.json"), QByteArray(kDocument));
    dm->members().add_member("E", {}, "一般会員");  // later saves of the day leave the copy as it is
    EXPECT_EQ(read_bytes(dir + "/pta_data-20250601.json"), QByteArray(kDocument));
    const QByteArray end_of_day = read_bytes(data_file());

    // A new day starts a new copy, holding the previous day's last state with D and E but not F.
    clock_now = local_time(2025, 6, 2, 8, 0, 0);
    dm->members().add_member("F", {}, "一般会員");
    EXPECT_EQ(read_bytes(dir + "/pta_data-20250602.json"), end_of_day);
    // Another run on the same day finds the day's copy made.
    open()->members().add_member("G", {}, "一般会員");
    EXPECT_EQ(read_bytes(dir + "/pta_data-20250602.json"), end_of_day);

    backups::BackupCatalog catalog;
    const auto list = catalog.list(base());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, backups::Kind::Daily);
    EXPECT_EQ(list[0].when.date(), QDate(2025, 6, 2));
    // The copy of 1 June was taken before D was added, which leaves A and B as the active members.
    EXPECT_EQ(list[1].active_members, 2);

    // Nothing saved yet, nothing to keep.
    QTemporaryDir fresh;
    // A separate manager on an empty folder, with the same clock: its first save finds no document
    // to copy, so not even the backups folder appears.
    DataManager first(fresh.path(), [this] { return clock_now; });
    first.members().add_member("A", {}, "一般会員");
    EXPECT_FALSE(QFileInfo::exists(backups::backups_dir(fresh.path())));
}

TEST_F(StoreTest, OnlyTheNewestThirtyDailyCopiesAreKept) {
    const QString dir = backups::backups_dir(base());
    // These run from 1 April to 5 May, so the six oldest end with 6 April.
    for (int i = 0; i < 35; ++i) write_bytes(dir + "/" + backups::daily_copy_name(QDate(2025, 4, 1).addDays(i)), "{}");
    // Copies of other kinds and names that only look like daily ones stay, however old.
    const QStringList others = {"pta_data.before-advance-20240101-090000.json",
                                "pta_data.before-restore-20240102-090000.json",
                                "pta_data-2024010.json",
                                "pta_data-20240101.json.bak",
                                "pta_data-20240101-2.json",
                                "mine.json"};
    for (const QString& name : others) write_bytes(dir + "/" + name, "{}");

    open_with(kDocument)->members().add_member("D", {}, "一般会員");
    // Eight wildcards match exactly eight characters, so 2024010 and 20240101-2 are not counted;
    // the backslashes keep the run of question marks from being read as trigraphs. Sorting by name
    // puts the oldest date first.
    const QStringList daily = QDir(dir).entryList({"pta_data-\?\?\?\?\?\?\?\?.json"}, QDir::Files, QDir::Name);
    ASSERT_EQ(daily.size(), 30);
    EXPECT_EQ(daily.front(), "pta_data-20250407.json");  // 35 + today's: the six oldest went
    EXPECT_EQ(daily.back(), "pta_data-20250601.json");
    for (const QString& name : others) EXPECT_TRUE(QFileInfo::exists(dir + "/" + name)) << name.toStdString();
}

TEST_F(StoreTest, ADailyCopyThatCannotBeWrittenNeverStopsTheSaveAndIsToldOnce) {
    auto dm = open_with(kDocument);
    // A plain file at this path keeps the folder from being created, so the daily copy fails while
    // the document itself can still be written.
    write_bytes(backups::backups_dir(base()), "a file where the folder should be");
    QStringList told, save_failures;
    dm->set_backup_failed_handler([&](const QString& r) { told << r; });
    dm->set_save_failed_handler([&](const QString& r) { save_failures << r; });
    dm->members().add_member("D", {}, "一般会員");
    dm->members().add_member("E", {}, "一般会員");
    clock_now = local_time(2025, 6, 2, 8, 0, 0);  // tried again the next day, but not told again
    dm->members().add_member("F", {}, "一般会員");
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("backups"));
    EXPECT_TRUE(save_failures.isEmpty());
    // Three members from the start plus D, E and F, read from disk by a new manager: the saves
    // went through.
    EXPECT_EQ(open()->members().get_members().size(), 6u);
}
