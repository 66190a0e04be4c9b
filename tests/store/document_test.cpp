// The data document: its file form, load normalisation, defaults and damaged files.
#include <sys/resource.h>

#include <QDirIterator>
#include <QFileInfo>
#include <csignal>

#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "files/crypto.h"
#include "store/settings_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// A non-empty KESTROVA_FIXTURES in the environment wins over the folder compiled in, so the built
// test can run against fixtures elsewhere. Unset and set-but-empty count the same.
QString fixture(const char* name) {
    const QByteArray dir = qgetenv("KESTROVA_FIXTURES");
    return QDir(dir.isEmpty() ? QStringLiteral(KESTROVA_FIXTURES_DIR) : QString::fromLocal8Bit(dir))
        .filePath(QLatin1String(name));
}

}  // namespace

TEST_F(StoreTest, FirstStartCreatesDataFolderAndWritesDefaultDocumentOnSave) {
    auto dm = open();
    EXPECT_TRUE(QFileInfo(tmp.filePath("data")).isDir());
    EXPECT_FALSE(QFileInfo::exists(data_file()));  // nothing written before the first save
    EXPECT_EQ(dm->settings().get_settings().current_year(), 2025);
    ASSERT_TRUE(dm->save());
    // The whole file is compared, not parsed, so this pins the key order, the two-space indent,
    // the empty lists written as [] and the missing final newline. A new default key must be added
    // here at its exact place.
    EXPECT_EQ(read_bytes(data_file()),
              QByteArray("{\n  \"settings\": {\n    \"pta_name\": \"\",\n    \"school_name\": \"\",\n"
                         "    \"password_hash\": \"\",\n    \"password_enabled\": false,\n"
                         "    \"current_year\": 2025\n  },\n  \"members\": [],\n  \"departments\": [],\n"
                         "  \"events\": [],\n  \"minutes\": []\n}"));
}

// Normalising must touch only what the store understands. The last comparison is on bytes, so a
// lost, reordered or reformatted unknown key fails it even where the JSON would mean the same.
TEST_F(StoreTest, EarlierFormIsNormalisedAndUnknownKeysSurviveByteForByte) {
    auto dm = open_with(read_bytes(fixture("earlier_form.json")));
    EXPECT_FALSE(dm->load_problem().has_value());
    const Event e1 = dm->events().get_event_by_id("e1");
    ASSERT_TRUE(e1.valid());
    ASSERT_EQ(e1.photos().size(), 3u);
    // A photo from the earlier form is read as an attachment with its path and an empty second
    // field.
    EXPECT_EQ(e1.photos()[0], (Attachment{"/old/photos/a.jpg", ""}));
    EXPECT_TRUE(e1.pdfs().empty());
    const Event e2 = dm->events().get_event_by_id("e2");
    EXPECT_FALSE(e2.json().contains("photos"));  // an event without photos stays without them
    EXPECT_EQ(e2.pdfs().front().path, "/old/p.pdf");
    ASSERT_TRUE(dm->save());
    EXPECT_EQ(read_bytes(data_file()), read_bytes(fixture("earlier_form.expected.json")));
}

TEST_F(StoreTest, JapaneseAndEmojiAreWrittenRawAndReadBackIdentical) {
    {
        // No save() is called here: the file read below exists because adding a member saves by
        // itself. The scope closes this store before the bytes are looked at.
        auto dm = open();
        dm->members().add_member("山田 花子 😀", {{"太郎", "1年"}}, "一般会員", "", "メモ\n二行目");
    }
    const QByteArray bytes = read_bytes(data_file());
    EXPECT_TRUE(bytes.contains("\"parent_name\": \"山田 花子 😀\""));
    // The pattern is a backslash and a u, so one escaped character anywhere in the document fails
    // the test.
    EXPECT_FALSE(bytes.contains("\\u"));
    EXPECT_FALSE(bytes.endsWith('\n'));
    // The mark is accepted on load but must not be written.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    auto dm = open();
    ASSERT_EQ(dm->members().get_members().size(), 1u);
    EXPECT_EQ(dm->members().get_members()[0].parent_name(), QStringLiteral("山田 花子 😀"));
    EXPECT_EQ(dm->members().get_members()[0].note(), QStringLiteral("メモ\n二行目"));
}

TEST_F(StoreTest, NewRecordsHaveFixedKeyOrderUuidAndMicrosecondStamp) {
    auto dm = open();
    const Member m = dm->members().add_member("佐藤", {{"陽菜", "3年"}}, "会計", "d", "n");
    const std::vector<std::string> keys = keys_of(m.json());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "parent_name", "children", "position", "department_id", "note",
                                              "active", "created_at"}));
    // A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or
    // b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(m.id())
                    .hasMatch());
    EXPECT_EQ(m.created_at(), "2025-06-01T12:00:00.123456");
    clock_now = local_time(2025, 6, 1, 12, 0, 1);  // zero microseconds: no fraction
    EXPECT_EQ(dm->departments().add_department("広報部").created_at(), "2025-06-01T12:00:01");
}

TEST_F(StoreTest, ByteOrderMarkIsAccepted) {
    // The brace directly after \xBF is not a hex digit, so it ends the escape. A letter from a to
    // f there would be taken into it.
    auto dm = open_with("\xEF\xBB\xBF{\"settings\": {\"pta_name\": \"BOM\"}}");
    EXPECT_FALSE(dm->load_problem().has_value());
    EXPECT_EQ(dm->settings().get_settings().pta_name(), "BOM");
}

// Only damage to the outer shape counts as unreadable: text that does not parse, a root that is no
// object, or a section of the wrong kind. Odd values inside a record are tolerated, as the test
// after this one shows.
TEST_F(StoreTest, UnreadableDocumentIsSetAsideBeforeAnySave) {
    struct Case {
        const char* name;
        QByteArray text;
    };
    const Case cases[] = {
        {"not json", "{\"settings\": {"},
        {"not an object", "[1, 2]"},
        {"members not a list", "{\"members\": {\"a\": 1}}"},
        {"settings not an object", "{\"settings\": \"x\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a file set aside by one cannot be mistaken for
        // another's. It is declared before the store and is therefore removed after the store is
        // gone.
        QTemporaryDir dir;
        const QString path = dir.filePath("data/pta_data.json");
        write_bytes(path, c.text);
        DataManager dm(dir.path());
        ASSERT_TRUE(dm.load_problem().has_value());
        const QString aside = dm.load_problem()->set_aside_path;
        ASSERT_FALSE(aside.isEmpty());
        EXPECT_EQ(QFileInfo(aside).absolutePath(), QFileInfo(path).absolutePath());
        EXPECT_EQ(read_bytes(aside), c.text);
        EXPECT_TRUE(dm.members().get_members().empty());
        // Saving with the empty records of a failed load writes a fresh document, which is why the
        // old bytes must already be under another name.
        ASSERT_TRUE(dm.save());  // the run's saves never touch the set-aside file
        EXPECT_EQ(read_bytes(aside), c.text);
    }
}

TEST_F(StoreTest, ValuesOfTheWrongTypeReadAsMissingAndStayUntouched) {
    const QByteArray text = R"({
  "settings": {"pta_name": 5, "password_enabled": "yes", "current_year": "2020"},
  "members": [
    {"id": "a", "parent_name": 7, "children": "太郎", "active": "no"},
    {"id": "b", "parent_name": "B", "children": [{"name": 1, "grade": null}, "x"]},
    3
  ],
  "events": [
    {"id": "e", "title": ["t"], "photos": {"a": 1}, "assignee_ids": "m", "attendance": 4}
  ],
  "minutes": [{"id": "n", "year": "2024", "attachments": "a"}]
})";
    auto dm = open_with(text);
    ASSERT_FALSE(dm->load_problem().has_value());
    const Settings s = dm->settings().get_settings();
    EXPECT_EQ(s.pta_name(), "");
    EXPECT_FALSE(s.password_enabled());
    EXPECT_FALSE(s.current_year().has_value());
    const auto members = dm->members().get_members();
    // The list holds three entries; the bare 3 is no object and is passed over, leaving a and b.
    ASSERT_EQ(members.size(), 2u);
    const Member a = dm->members().get_member_by_id("a");
    EXPECT_EQ(a.parent_name(), "");
    EXPECT_TRUE(a.children().empty());
    EXPECT_TRUE(a.active());  // "no" is not false
    EXPECT_EQ(MemberStore::get_youngest_grade(a), "");
    const Member b = dm->members().get_member_by_id("b");
    // Of b's two children the text "x" is dropped. The object stays, with its number and its null
    // both read as empty, so it displays as empty brackets with nothing before them.
    ASSERT_EQ(b.children().size(), 1u);
    EXPECT_EQ(MemberStore::get_children_display(b), "()");
    const Event e = dm->events().get_event_by_id("e");
    EXPECT_EQ(e.title(), "");
    EXPECT_TRUE(e.photos().empty());
    EXPECT_TRUE(e.assignee_ids().isEmpty());
    EXPECT_TRUE(dm->events().get_attendance("e").empty());
    dm->events().set_attendance("e", "a", STATUS_PRESENT);  // must not replace the odd value
    // The year is the text "2024", not a number, so these minutes do not belong to 2024, yet they
    // are still found by id.
    EXPECT_EQ(dm->minutes().get_minutes(2024).size(), 0u);
    EXPECT_TRUE(dm->minutes().get_minutes_by_id("n").attachments().empty());
    EXPECT_EQ(dm->get_summary().total_members, 2);
    dm->advance_year();  // must not crash on odd children
    ASSERT_TRUE(dm->save());
    const QByteArray saved = read_bytes(data_file());
    // The odd values go back out as they came in, only laid out anew: "a" sits four levels deep,
    // hence eight spaces before it.
    EXPECT_TRUE(saved.contains("\"photos\": {\n        \"a\": 1\n      }"));
    EXPECT_TRUE(saved.contains("\"attendance\": 4"));
    EXPECT_TRUE(saved.contains("\"title\": [\n"));
    EXPECT_TRUE(saved.contains("\"year\": \"2024\""));
}

TEST_F(StoreTest, BrokenTextIsSavedNotThrown) {
    auto dm = open();
    // A lone surrogate cannot be written as UTF-8; the save must still succeed.
    dm->members().add_member(QStringLiteral("名前") + QChar(0xD800), {}, "一般会員");
    ASSERT_TRUE(dm->save());
    auto again = open();
    EXPECT_FALSE(again->load_problem().has_value());
    // Only the start of the name is checked; what the lone surrogate turns into is left open.
    EXPECT_TRUE(again->members().get_members()[0].parent_name().startsWith(QStringLiteral("名前")));
}

// ---- saving that fails ----

TEST_F(StoreTest, FailedSaveReportsAndLeavesThePreviousDocumentWhole) {
    auto dm = open();
    dm->members().add_member("前の会員", {{"子", "1年"}}, "一般会員");
    const QByteArray before = read_bytes(data_file());
    ASSERT_FALSE(before.isEmpty());

    QStringList reasons;
    dm->set_save_failed_handler([&](const QString& r) { reasons << r; });
    // A real short write: the process may not grow files past a few bytes, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error instead of ending the process,
    // so the store's own failure path runs. The old limit is kept to be put back.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered. An ordinary process could not raise the hard limit again.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    dm->members().add_member(QString(4000, QLatin1Char('x')), {}, "一般会員");
    const bool ok = dm->save();
    // The limit binds the whole process, so it is restored before any expectation runs; the result
    // was stored in ok for that reason.
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_FALSE(ok);
    EXPECT_GE(reasons.size(), 2);  // the operation's own save and the explicit one
    EXPECT_EQ(read_bytes(data_file()), before);
    QDirIterator it(tmp.filePath("data"), QDir::Files);
    int files = 0;
    while (it.hasNext()) {
        it.next();
        ++files;
    }
    EXPECT_EQ(files, 1);  // no temporary file left behind
    // Memory is unchanged; the next save writes all of it.
    ASSERT_TRUE(dm->save());
    // The member from before and the one whose save failed are both in the file now.
    EXPECT_EQ(open()->members().get_members().size(), 2u);
}

TEST_F(StoreTest, DeferredSaveWritesOnceAtTheEnd) {
    auto dm = open();
    int writes = 0;
    // The writer counts and then passes on to the real one, so the file can still be reopened and
    // checked below.
    dm->set_writer([&](const QString& p, const QByteArray& b, QString* e) {
        ++writes;
        return write_file_atomically(p, b, e);
    });
    const QString ev = dm->events().add_event("総会", "2025-05-01").id();
    // Adding the event has already saved, so the count starts again from zero.
    writes = 0;
    {
        DataManager::DeferredSave outer(*dm);
        {
            DataManager::DeferredSave inner(*dm);
            for (int i = 0; i < 5; ++i) dm->events().set_attendance(ev, QStringLiteral("m%1").arg(i), STATUS_PRESENT);
        }
        // The inner scope has ended with five changes waiting. Nothing may be written until the
        // outermost scope ends.
        EXPECT_EQ(writes, 0);
    }
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(open()->events().get_attendance(ev).size(), 5u);
    { DataManager::DeferredSave nothing(*dm); }
    EXPECT_EQ(writes, 1);  // a scope without changes writes nothing
}

// ---- settings and password ----

TEST_F(StoreTest, PasswordRules) {
    // Cheap key derivation keeps the test fast. The override outlasts the store, so it is cleared
    // on the last line; the checks between are all EXPECT, which do not return early and skip
    // that.
    crypto::override_default_limits(crypto::fastest_limits());
    auto dm = open();
    // With no password set, any text passes.
    EXPECT_TRUE(dm->settings().check_password("anything"));
    dm->settings().set_password("pass ");
    EXPECT_TRUE(dm->settings().is_password_enabled());
    EXPECT_TRUE(dm->settings().check_password("pass "));
    // Passwords are not trimmed: the trailing space is part of it.
    EXPECT_FALSE(dm->settings().check_password("pass"));
    EXPECT_FALSE(dm->settings().check_password(""));
    EXPECT_TRUE(open()->settings().check_password("pass "));  // it was saved
    // An empty new password removes the lock: the flag goes off, the hash is emptied and the check
    // passes for anything again.
    EXPECT_EQ(dm->settings().change_password("pass ", ""), PasswordChange::done);
    EXPECT_FALSE(dm->settings().is_password_enabled());
    EXPECT_EQ(dm->settings().get_settings().password_hash(), "");
    EXPECT_TRUE(dm->settings().check_password(""));

    // Enabled with an empty hash is not the same as no password: nothing matches, not even empty
    // text, so a damaged setting does not open the lock.
    auto locked = open_with(R"({"settings": {"password_enabled": true, "password_hash": ""}})");
    EXPECT_FALSE(locked->settings().check_password(""));
    EXPECT_FALSE(locked->settings().check_password("x"));
    crypto::override_default_limits(std::nullopt);
}

TEST_F(StoreTest, UpdateSettingsMergesAndAppendsNewKeysAtTheEnd) {
    auto dm = open_with(R"({"settings": {"school_name": "S", "pta_name": "P"}})");
    // The nullopt leaves the school name alone. Keys already in the file keep their order, here
    // school_name before pta_name, and the ones it lacked follow, with current_year last.
    dm->settings().update_settings({QStringLiteral("新PTA"), std::nullopt, 2026});
    const QByteArray saved = read_bytes(data_file());
    EXPECT_TRUE(saved.contains("\"school_name\": \"S\",\n    \"pta_name\": \"新PTA\",\n    \"password_hash\""));
    EXPECT_TRUE(saved.contains("\"current_year\": 2026\n  }"));
}

TEST_F(StoreTest, DataFolderWritabilityCheck) {
    EXPECT_TRUE(data_folder_writable(base()));
    // A base below a plain file can never hold a data folder.
    const QString blocker = make_file("not-a-folder");
    EXPECT_FALSE(data_folder_writable(blocker));
    // Hidden files are listed too, so a probe with a leading dot would also be noticed.
    EXPECT_EQ(QDir(tmp.filePath("data")).entryList(QDir::Files | QDir::Hidden).size(), 0);  // the probe is gone
}
