// Events with their copied files, attendance, minutes and the home counts.
#include <QDateTime>
#include <QFileInfo>

#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// Joins date and title with a space, so one list comparison checks both the order and which event
// is where. An event without a date gives a string that starts with the space: "" and "e" become "
// e".
QStringList dates(const std::vector<Event>& es) {
    QStringList out;
    for (const Event& e : es) out << e.date() + QLatin1Char(' ') + e.title();
    return out;
}

}  // namespace

// Events c and d share a date and are added in that order, so their place in the lists shows
// whether the sort is stable. The event with an empty date sorts first, as an empty text comes
// before "2024-12-01".
TEST_F(StoreTest, EventsByYearOldestFirstStable) {
    auto dm = open();
    dm->events().add_event("a", "2025-05-10");
    dm->events().add_event("b", "2024-12-01");
    dm->events().add_event("c", "2025-01-15");
    dm->events().add_event("d", "2025-01-15");
    dm->events().add_event("e", "");
    // The year filter drops b, which is dated 2024, and e, which has no date. 2025-01-15 counts as
    // 2025 here, so events go by the calendar year, while minutes file a January date under the
    // school year before.
    EXPECT_EQ(dates(dm->events().get_events(2025)), (QStringList{"2025-01-15 c", "2025-01-15 d", "2025-05-10 a"}));
    EXPECT_EQ(dates(dm->events().get_events()),
              (QStringList{" e", "2024-12-01 b", "2025-01-15 c", "2025-01-15 d", "2025-05-10 a"}));
}

TEST_F(StoreTest, NewEventKeyOrderAndUpdate) {
    auto dm = open();
    const Event e = dm->events().add_event("総会", "2025-04-20", "説明", {"m1"}, "体育館", "記録");
    // Comparing vectors makes the order of the keys part of the check, not just their presence.
    // The photo and PDF keys are there from the start although nothing was attached, whereas
    // attendance gets its key only when first set.
    const std::vector<std::string> keys = keys_of(e.json());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "date", "description", "assignee_ids", "location",
                                              "photos", "pdfs", "activity_log", "created_at"}));
    // Two fields are filled in and the rest stay unset. The same f is used again below with an
    // unknown id, where the update returns false.
    EventFields f;
    f.title = QStringLiteral("臨時総会");
    f.assignee_ids = QStringList{"m2", "m3"};
    ASSERT_TRUE(dm->events().update_event(e.id(), f));
    // The event is fetched again by id, so the checks read what the store now holds and not the
    // object returned by add_event.
    const Event u = dm->events().get_event_by_id(e.id());
    EXPECT_EQ(u.title(), "臨時総会");
    EXPECT_EQ(u.assignee_ids(), (QStringList{"m2", "m3"}));
    EXPECT_FALSE(dm->events().update_event("none", f));
}

// The copy treats two properties of its source differently: the modification time is carried over,
// while the group's right to read is dropped.
TEST_F(StoreTest, PhotosAreCopiedUnderFreshNamesKeepingTimesForTheOwnerOnly) {
    auto dm = open();
    const QString ev = dm->events().add_event("運動会", "2025-05-10").id();
    const QString src = make_file("IMG_0012.JPG", "jpegbytes");
    // The group's read bit is what makes the later permission check meaningful. With an owner-only
    // source, a copy that merely kept the permissions would pass as well.
    QFile(src).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    {
        // setFileTime needs an open file, and the inner block closes it again before the photo is
        // added. A time in 2020 cannot be mistaken for the moment of copying.
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), QFileDevice::FileModificationTime));
    }
    QString error;
    const auto first = dm->events().add_photo_to_event(ev, src, "ゴール", &error);
    // Adding the same source a second time gives a second file and a second entry, so the path
    // returned, not the source path, identifies a photo.
    const auto second = dm->events().add_photo_to_event(ev, src);
    ASSERT_TRUE(first && second) << error.toStdString();
    EXPECT_NE(*first, *second);
    const QFileInfo info(*first);
    EXPECT_EQ(info.absolutePath(), QDir(tmp.filePath("data/photos")).filePath(ev));
    // The stored name is 36 characters of hex digits and hyphens, the text form of a UUID, plus
    // the extension in lower case: IMG_0012.JPG ends in ".jpg". The original name survives only in
    // the attachment entry.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f-]{36}\\.jpg$").match(info.fileName()).hasMatch());
    EXPECT_EQ(read_bytes(*first), "jpegbytes");
    EXPECT_EQ(info.lastModified(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    // Readable by the group at its source; in the data folder the owner's only.
    EXPECT_EQ(info.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Entries stand in the order they were added, so index 0 is the captioned one. Its three parts
    // are the stored path, the caption and the name the file had at its source.
    ASSERT_EQ(dm->events().get_event_by_id(ev).photos().size(), 2u);
    EXPECT_EQ(dm->events().get_event_by_id(ev).photos()[0], (Attachment{*first, "ゴール", "IMG_0012.JPG"}));
    EXPECT_EQ(read_bytes(src), "jpegbytes");  // the source is only read

    // A file already in the event's folder is taken as stored: no copy.
    const auto again = dm->events().add_photo_to_event(ev, *first);
    // Both sides are optionals, so this also fails if the second add was refused. The folder still
    // holds the two copies made above, not a third.
    EXPECT_EQ(again, first);
    EXPECT_EQ(QDir(info.absolutePath()).entryList(QDir::Files).size(), 2);

    // Names without or with odd extensions.
    EXPECT_FALSE(QFileInfo(*dm->events().add_photo_to_event(ev, make_file("noext"))).fileName().contains('.'));
    // The extension is the part after the last dot, in lower case: "案内.PDF" gives ".pdf" and
    // "a.tar.GZ" gives ".gz". The second case also shows that add_pdf_to_event does not insist on
    // a PDF extension.
    EXPECT_TRUE(dm->events().add_pdf_to_event(ev, make_file("案内.PDF"))->endsWith(".pdf"));
    EXPECT_TRUE(dm->events().add_pdf_to_event(ev, make_file("a.tar.GZ"))->endsWith(".gz"));
    // A name whose single dot is its first character counts as having no extension, so the stored
    // name is the bare 36-character identifier and not ".hidden" appended to it.
    EXPECT_EQ(QFileInfo(*dm->events().add_pdf_to_event(ev, make_file(".hidden"))).fileName().size(),
              36);  // no extension
    // PDFs go to data/event_attachments/<event id> and photos to data/photos/<event id>, so one
    // event can own two folders and deleting it has to deal with both.
    EXPECT_EQ(QFileInfo(dm->events().get_event_by_id(ev).pdfs()[0].path).absolutePath(),
              QDir(tmp.filePath("data/event_attachments")).filePath(ev));
}

// Two kinds of failure are told apart by the error text: an unknown event returns nothing and
// leaves the text empty, while a source that cannot be found returns nothing and fills it.
TEST_F(StoreTest, FileAddFailuresWriteNothing) {
    auto dm = open();
    const QString ev = dm->events().add_event("E", "2025-01-01").id();
    // Taken after the event is added, so a difference at the end can come only from the refused
    // calls.
    const int writes = dm->write_count();
    QString error;
    EXPECT_FALSE(dm->events().add_photo_to_event("no-such-event", make_file("a.jpg"), "", &error));
    // This has to be checked before the next call, which fills the same string.
    EXPECT_TRUE(error.isEmpty());
    // The event is looked up before a folder is made for it, so a refused add leaves no empty
    // folder behind.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("data/photos/no-such-event")));
    EXPECT_FALSE(dm->events().add_photo_to_event(ev, tmp.filePath("missing.jpg"), "", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(dm->events().get_event_by_id(ev).photos().empty());
    EXPECT_EQ(dm->write_count(), writes);
}

TEST_F(StoreTest, RemovingFilesDeletesOnlyInsideTheEventsOwnFolder) {
    const QString outside = make_file("keep.jpg", "mine");
    auto dm = open();
    const QString ev = dm->events().add_event("E", "2025-01-01").id();
    const QString other = dm->events().add_event("F", "2025-01-01").id();
    const QString stored = *dm->events().add_photo_to_event(ev, make_file("a.jpg"));
    const QString others = *dm->events().add_photo_to_event(other, make_file("b.jpg"));
    const QString pdf = *dm->events().add_pdf_to_event(ev, make_file("c.pdf"));

    // Entries that point outside the folder, as a hand-edited or earlier document may hold:
    // one plainly elsewhere, one that climbs out of the folder with "..".
    ASSERT_TRUE(dm->save());
    // As text this path starts with the event's own photo folder, yet it resolves to the other
    // event's file: photos/<ev>/../<other>/x.jpg is photos/<other>/x.jpg. A plain prefix
    // comparison would take it for the event's own and delete it.
    const QString escaping =
        dm->events().photos_dir(ev) + QStringLiteral("/../") + other + QLatin1Char('/') + QFileInfo(others).fileName();
    // The event keeps the id that dm used, so its folder is the one already filled above. Its
    // photos are bare path strings instead of objects with a caption, and removal still finds them
    // by path.
    auto hand = open_with(
        QStringLiteral(R"({"events": [{"id": "%1", "photos": ["%2", "%3"]}]})").arg(ev, outside, escaping).toUtf8());
    // The return value reports that the entry was removed, not that a file was deleted. For a path
    // outside the folder the entry goes and the file is left alone.
    EXPECT_TRUE(hand->events().remove_photo_from_event(ev, outside));
    EXPECT_TRUE(hand->events().remove_photo_from_event(ev, escaping));
    EXPECT_TRUE(QFileInfo::exists(others));
    EXPECT_TRUE(hand->events().get_event_by_id(ev).photos().empty());

    // Inside: the file goes; an already missing file still loses its entry.
    EXPECT_TRUE(dm->events().remove_photo_from_event(ev, stored));
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_TRUE(dm->events().remove_pdf_from_event(ev, pdf));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    const QString gone = *dm->events().add_photo_to_event(ev, make_file("d.jpg"));
    // Removes the file behind the store's back, so the entry points at nothing when its removal is
    // asked for.
    QFile::remove(gone);
    EXPECT_TRUE(dm->events().remove_photo_from_event(ev, gone));
    // The entry is already gone at this point. Asking again for the same path finds nothing,
    // returns false and writes nothing.
    const int writes = dm->write_count();
    EXPECT_FALSE(dm->events().remove_photo_from_event(ev, gone));
    EXPECT_EQ(dm->write_count(), writes);
}

TEST_F(StoreTest, CaptionsChangeOnlyMatchingEntries) {
    auto dm = open();
    const QString ev = dm->events().add_event("E", "2025-01-01").id();
    const QString p = *dm->events().add_photo_to_event(ev, make_file("a.png"), "前");
    EXPECT_TRUE(dm->events().update_photo_caption(ev, p, "後"));
    EXPECT_EQ(dm->events().get_event_by_id(ev).photos()[0].caption, "後");
    // Photos and PDFs are searched separately: a known photo path passed to the PDF method matches
    // nothing, just like an unknown path. Neither call causes a write.
    const int writes = dm->write_count();
    EXPECT_FALSE(dm->events().update_photo_caption(ev, "/nope", "x"));
    EXPECT_FALSE(dm->events().update_pdf_caption(ev, p, "x"));  // it is a photo, not a PDF
    EXPECT_EQ(dm->write_count(), writes);
}

TEST_F(StoreTest, IdentifiersThatAreNotPlainNamesNeverTouchTheDisk) {
    const QString victim = make_file("victim.txt", "precious");
    // Both records exist in the document under an id that would climb out of the data folder. A
    // refusal below is therefore due to the form of the id and not to a missing record.
    auto dm = open_with(QStringLiteral(R"({"events": [{"id": "../../src", "photos": []}],
        "minutes": [{"id": "../../src", "title": "t", "date": "2025-01-01", "attachments": []}]})")
                            .toUtf8());
    QString error;
    EXPECT_FALSE(dm->events().add_photo_to_event("../../src", make_file("x.jpg"), "", &error));
    // The error text is filled here, unlike for a plain but unknown event id, where it stays
    // empty.
    EXPECT_FALSE(error.isEmpty());
    // The record is deleted, as the validity check below shows, although its id names no folder
    // that could be removed with it.
    dm->minutes().delete_minutes("../../src");
    // Such a record has no folder: a copy meant for it goes nowhere.
    EXPECT_TRUE(dm->minutes().minutes_attachments_dir("../../src").isEmpty());
    // The string still holds the message of the refused photo. Without clearing it, the check
    // after the copy would pass whatever copy_into_folder did. That call gets an empty folder
    // path, because the id contains "..".
    error.clear();
    EXPECT_FALSE(copy_into_folder(make_file("y.pdf"), dm->minutes().minutes_attachments_dir("a/../../.."), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_FALSE(dm->minutes().get_minutes_by_id("../../src").valid());
    // A plain component is a single path part: not empty, not "..", and without a slash or
    // backslash, the latter being a separator on Windows. Identifiers from new_identifier pass, so
    // generated records can have folders.
    EXPECT_FALSE(is_plain_component(""));
    EXPECT_FALSE(is_plain_component(".."));
    EXPECT_FALSE(is_plain_component("a/b"));
    EXPECT_FALSE(is_plain_component("a\\b"));
    EXPECT_TRUE(is_plain_component(new_identifier()));
}

// The paths are made up and need no fixture. "/d/photos/e10" starts with "/d/photos/e1" as text
// but is a different folder, which is why whole components are compared.
TEST(Paths, InsideFolderComparesWholeComponents) {
    EXPECT_TRUE(is_inside_folder("/d/photos/e1/a.jpg", "/d/photos/e1"));
    // "." and ".." are resolved before comparing, so "./sub/../a.jpg" is a.jpg directly in e1, and
    // a trailing slash on the folder makes no difference.
    EXPECT_TRUE(is_inside_folder("/d/photos/e1/./sub/../a.jpg", "/d/photos/e1/"));
    EXPECT_FALSE(is_inside_folder("/d/photos/e10/a.jpg", "/d/photos/e1"));
    EXPECT_FALSE(is_inside_folder("/d/photos/e1/../e2/a.jpg", "/d/photos/e1"));
    // A folder does not count as inside itself, so an entry that names the folder is not taken for
    // one of its files.
    EXPECT_FALSE(is_inside_folder("/d/photos/e1", "/d/photos/e1"));
    EXPECT_FALSE(is_inside_folder("", "/d"));
}

// m1 is set twice around m2. The second call changes the entry in place, so there are two entries
// and m1 still comes first.
TEST_F(StoreTest, AttendanceIsOneEntryPerMember) {
    auto dm = open();
    const QString ev = dm->events().add_event("E", "2025-01-01").id();
    EXPECT_TRUE(dm->events().get_attendance(ev).empty());
    // Reading attendance does not create the key; a new event has none until a status is set.
    EXPECT_FALSE(dm->events().get_event_by_id(ev).json().contains("attendance"));
    dm->events().set_attendance(ev, "m1", STATUS_PRESENT);
    dm->events().set_attendance(ev, "m2", STATUS_PROXY);
    // Setting STATUS_NONE keeps the entry and stores "未入력" as its status instead of removing it.
    dm->events().set_attendance(ev, "m1", STATUS_NONE);
    const auto a = dm->events().get_attendance(ev);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].member_id, "m1");
    EXPECT_EQ(a[0].status, "未入力");
    EXPECT_EQ(a[1].status, "委任状");
    const int writes = dm->write_count();
    dm->events().set_attendance("none", "m1", STATUS_PRESENT);
    EXPECT_EQ(dm->write_count(), writes);
    EXPECT_TRUE(dm->events().get_attendance("none").empty());
}

TEST_F(StoreTest, SettingManyMembersEndsAsSettingEachInTurnWithOneWrite) {
    // Two events with the same hand-made entries: a duplicate member, an entry that
    // is no object, and members without entries. One is set member by member, the
    // other at once; the entries must end the same.
    const QByteArray entries =
        R"([{"member_id":"m1","status":"欠席"},7,{"member_id":"m2","status":"出席","note":"x"},)"
        R"({"member_id":"m1","status":"委任状"}])";
    // Event "odd" holds an object where the others hold a list, for the case below in which the
    // value must be left as it is.
    auto dm = open_with(R"({"events":[{"id":"a","attendance":)" + entries + R"(},{"id":"b","attendance":)" + entries +
                        R"(},{"id":"odd","attendance":{"m1":"出席"}}]})");
    // m3 appears twice and has no entry yet, so the second mention must find the entry made by the
    // first. m1 and m2 already have entries, and m4 has none.
    const QStringList ids = {"m3", "m1", "m2", "m3", "m4"};
    for (const QString& id : ids) dm->events().set_attendance("a", id, STATUS_PRESENT);
    // Taken after the five single calls, so the difference that follows belongs to the bulk call
    // alone.
    const int writes = dm->write_count();
    dm->events().set_attendance_many("b", ids, STATUS_PRESENT);
    EXPECT_EQ(dm->write_count(), writes + 1);
    // Comparing the dumped text covers what get_attendance does not return: the number 7, the note
    // of m2, and the order of entries and keys.
    EXPECT_EQ(dm->data()["events"][1]["attendance"].dump(), dm->data()["events"][0]["attendance"].dump());
    // The stored list has six elements, as the 7 is still in it; get_attendance skips it because
    // it is no object.
    EXPECT_EQ(dm->events().get_attendance("b").size(), 5u);  // m1 twice, m2, then m3 and m4 added once each

    // Nothing to change, no write: an unknown event, a value that is no list, no members.
    dm->events().set_attendance_many("none", ids, STATUS_PRESENT);
    dm->events().set_attendance_many("odd", ids, STATUS_PRESENT);
    dm->events().set_attendance_many("a", {}, STATUS_PRESENT);
    EXPECT_EQ(dm->write_count(), writes + 1);
    EXPECT_TRUE(dm->data()["events"][2]["attendance"].is_object());
}

// Minutes are filed under the school year (年度) of their date; the first month is
// April unless the settings name another, and a document that never names one
// keeps no such key.
TEST_F(StoreTest, MinutesFiledUnderTheSchoolYearOfTheirDate) {
    auto dm = open();
    // Only the name is set. The update must not write the default start month along with it, while
    // reading the month still gives 4.
    SettingsFields names;
    names.pta_name = QStringLiteral("桜PTA");
    dm->settings().update_settings(names);
    EXPECT_FALSE(dm->data()["settings"].contains("school_year_start_month"));
    EXPECT_EQ(dm->settings().get_settings().school_year_start_month(), 4);
    // The school year is the calendar year, less one if the month comes before the first month.
    // With April first, 2026-03-31 gives 2025 because 3 < 4; with January first no month is
    // earlier, so the year is unchanged.
    const struct {
        int first_month;
        const char* date;
        int year;
    } cases[] = {{4, "2026-03-31", 2025}, {4, "2026-04-01", 2026}, {4, "2026-01-05", 2025},
                 {9, "2026-08-31", 2025}, {9, "2026-09-01", 2026}, {1, "2026-01-01", 2026}};
    // One manager goes through all cases, so each record is filed by the month in force when it is
    // added. The last case leaves 1 stored, which is checked after the loop.
    for (const auto& c : cases) {
        SettingsFields f;
        f.school_year_start_month = c.first_month;
        dm->settings().update_settings(f);
        EXPECT_EQ(dm->minutes().add_minutes("M", c.date).year(), c.year) << c.date << " from month " << c.first_month;
    }
    EXPECT_EQ(dm->data()["settings"]["school_year_start_month"], 1);
    // A stored month out of range, or no number, counts as April.
    for (const char* stored : {"13", "0", "\"9\""}) {
        // "\"9\"" is a text and not a number, so it falls back to April even though 9 alone would
        // be a valid month.
        auto odd = open_with(QByteArray(R"({"settings": {"school_year_start_month": )") + stored + "}}");
        EXPECT_EQ(odd->settings().get_settings().school_year_start_month(), 4) << stored;
        EXPECT_EQ(odd->minutes().add_minutes("M", "2026-03-31").year(), 2025) << stored;
    }
}

TEST_F(StoreTest, MinutesYearsOrderAndUpdates) {
    // The clock is fixed before records are added, because the year of minutes without a usable
    // date is taken from it.
    clock_now = local_time(2031, 1, 1, 0, 0, 0);
    auto dm = open();
    const Minutes m = dm->minutes().add_minutes("総会", "2025-04-20", "内容");
    EXPECT_EQ(m.year(), 2025);
    // Without a usable date: the school year of today (January 2031 is in 2030年度).
    EXPECT_EQ(dm->minutes().add_minutes("日付なし", "").year(), 2030);
    // The text is not empty but is no ISO date either, so it is handled like a missing date and
    // the year comes from the clock.
    EXPECT_EQ(dm->minutes().add_minutes("崩れた日付", "令和7年").year(), 2030);
    EXPECT_EQ(dm->minutes().add_minutes("古い", "2025-03-01").year(), 2024);
    dm->minutes().add_minutes("同日", "2025-04-20");
    const auto y2025 = dm->minutes().get_minutes(2025);
    ASSERT_EQ(y2025.size(), 2u);
    EXPECT_EQ(y2025[0].title(), "総会");
    EXPECT_EQ(y2025[1].title(), "同日");
    EXPECT_EQ(dm->minutes().get_minutes(2024).size(), 1u);
    QStringList all;
    // Minutes run from the latest date to the earliest, the reverse of events, by comparing the
    // date as text. "令和7年" sorts above the digits and comes first, the empty date comes last, and
    // equal dates keep the order of adding.
    for (const Minutes& x : dm->minutes().get_minutes()) all << x.title();
    EXPECT_EQ(all, (QStringList{"崩れた日付", "総会", "同日", "古い", "日付なし"}));

    // The new date lies in school year 2026, yet the record stays in 2025: the year is worked out
    // when minutes are added and not again on update.
    MinutesFields f;
    f.date = QStringLiteral("2026-04-10");
    f.attachments = std::vector<Attachment>{{"/p", "c"}};
    const QString id = dm->minutes().get_minutes(2025)[0].id();
    ASSERT_TRUE(dm->minutes().update_minutes(id, f));
    EXPECT_EQ(dm->minutes().get_minutes_by_id(id).year(), 2025);  // the year stays
    EXPECT_EQ(dm->minutes().get_minutes_by_id(id).attachments(), (std::vector<Attachment>{{"/p", "c"}}));

    const Minutes own = dm->minutes().add_minutes("ID指定", "2025-01-01", "", "", {}, "my-id");
    EXPECT_EQ(own.id(), "my-id");
    // The year is stored as a key of its own, which is how it can differ from the date after an
    // update.
    const std::vector<std::string> keys = keys_of(own.json());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "title", "date", "year", "content", "event_id", "attachments",
                                              "created_at"}));
}

TEST_F(StoreTest, DeletingMinutesRemovesTheirFolderOnly) {
    auto dm = open();
    const QString id = new_identifier();
    // The id is made before the record, because the files are copied into a folder named after it
    // and the minutes are then added under that same id.
    const QString folder = dm->minutes().minutes_attachments_dir(id);
    const QString inside = *copy_into_folder(make_file("a.pdf"), folder);
    const QString outside = make_file("b.pdf");
    dm->minutes().add_minutes("M", "2025-01-01", "", "", {{inside, ""}, {outside, ""}}, id);
    dm->minutes().delete_minutes(id);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(dm->minutes().get_minutes_by_id(id).valid());
    // Passing false asks for the path without creating the folder, so a fresh identifier gives a
    // path at which nothing exists.
    EXPECT_FALSE(QFileInfo::exists(dm->minutes().minutes_attachments_dir(new_identifier(), false)));
}

TEST_F(StoreTest, DeletingAnEventTakesItsMinutesAndEveryFolderOfTheirs) {
    auto dm = open();
    const QString ev = dm->events().add_event("E", "2025-01-01").id();
    const QString other = dm->events().add_event("F", "2025-01-02").id();
    dm->events().add_photo_to_event(ev, make_file("a.jpg"));
    dm->events().add_photo_to_event(ev, make_file("b.jpg"));
    const QString pdf = *dm->events().add_pdf_to_event(ev, make_file("c.pdf"));
    const QString kept_photo = *dm->events().add_photo_to_event(other, make_file("d.jpg"));
    // These minutes have a folder with a file in it but list no attachment, so removing the folder
    // cannot depend on the entries of the record. The minutes added next have no folder at all.
    const QString linked = new_identifier();
    copy_into_folder(make_file("m.pdf"), dm->minutes().minutes_attachments_dir(linked));
    dm->minutes().add_minutes("第3回運営委員会", "2025-01-03", "", ev, {}, linked);
    const QString linked_empty = dm->minutes().add_minutes("反省会", "2025-01-04", "", ev).id();
    // These minutes belong to the other event, so both the record and the attached file must
    // survive.
    const QString free = new_identifier();
    const QString kept_att = *copy_into_folder(make_file("n.pdf"), dm->minutes().minutes_attachments_dir(free));
    dm->minutes().add_minutes("free", "2025-01-02", "", other, {{kept_att, ""}}, free);
    // Taken once the setup is done. The event and its two minutes must then go in a single write,
    // so a saved document cannot hold one without the others.
    const int writes = dm->write_count();

    const EventDeletion goes = dm->events().preview_delete_event(ev);
    EXPECT_EQ(goes.photos, 2);
    // Counts c.pdf alone; m.pdf lies in the folder of the minutes, not among the event's own
    // files.
    EXPECT_EQ(goes.files, 1);
    ASSERT_EQ(goes.minutes.size(), 2u);
    EXPECT_EQ(goes.minutes[0].title(), "第3回運営委員会");
    EXPECT_EQ(goes.minutes[1].title(), "反省会");
    EXPECT_EQ(dm->write_count(), writes);  // the preview changes nothing
    const EventDeletion none = dm->events().preview_delete_event("no-such-event");
    EXPECT_EQ(none.photos + none.files, 0);
    EXPECT_TRUE(none.minutes.empty());

    // The paths are collected and shown to be folders before the deletion. Otherwise the later
    // checks that they are gone could pass on a wrong path.
    const QString photos = dm->events().photos_dir(ev);
    const QString files = QFileInfo(pdf).path();
    const QString minutes_folder = dm->minutes().minutes_attachments_dir(linked, false);
    ASSERT_TRUE(QFileInfo(photos).isDir() && QFileInfo(files).isDir() && QFileInfo(minutes_folder).isDir());
    dm->events().delete_event(ev);
    EXPECT_EQ(dm->write_count(), writes + 1);
    EXPECT_FALSE(dm->events().get_event_by_id(ev).valid());
    EXPECT_FALSE(dm->minutes().get_minutes_by_id(linked).valid());
    EXPECT_FALSE(dm->minutes().get_minutes_by_id(linked_empty).valid());
    EXPECT_FALSE(QFileInfo::exists(photos));
    EXPECT_FALSE(QFileInfo::exists(files));
    EXPECT_FALSE(QFileInfo::exists(minutes_folder));
    // The other event and the minutes not linked to this one keep records and files.
    ASSERT_EQ(dm->minutes().get_minutes().size(), 1u);
    EXPECT_EQ(dm->minutes().get_minutes()[0].title(), "free");
    EXPECT_TRUE(QFileInfo::exists(kept_photo));
    EXPECT_TRUE(QFileInfo::exists(kept_att));
    // Deleting an event that had no folders creates none.
    const QString bare = dm->events().add_event("G", "2025-01-05").id();
    dm->events().delete_event(bare);
    // The second argument false matters here: asking for the path must not itself create the
    // folder whose absence is checked.
    EXPECT_FALSE(QFileInfo::exists(get_photos_dir(base(), bare, false)));
    EXPECT_FALSE(QFileInfo::exists(dm->events().event_attachments_dir(bare, false)));
}

TEST_F(StoreTest, SummaryCountsActiveMembersAndAllOtherRecords) {
    auto dm = open();
    // A is in the last grade, 6年, so the advance takes this family out of the active members. B is
    // added afterwards and is the one member counted.
    dm->members().add_member("A", {{"a", "6年"}}, "一般会員");
    dm->advance_year();
    dm->members().add_member("B", {{"b", "1年"}}, "一般会員");
    dm->departments().add_department("D");
    dm->events().add_event("E", "2025-01-01");
    dm->events().add_event("F", "2025-01-02");
    dm->minutes().add_minutes("M", "2025-01-01");
    const Summary s = dm->get_summary();
    EXPECT_EQ(s.total_members, 1);
    EXPECT_EQ(s.total_departments, 1);
    EXPECT_EQ(s.total_events, 2);
    EXPECT_EQ(s.total_minutes, 1);
}
