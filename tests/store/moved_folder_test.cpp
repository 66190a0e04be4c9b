// A data folder that moves (another computer, a USB stick): stored paths are found
// again below the folder in use, and written back unchanged. And the files' own names.

#include <QDirIterator>

#include "store/event_store.h"
#include "store/minutes_store.h"
#include "store_fixture.h"

namespace kestrova::testing {
namespace {

// Copies the folder `from` with everything in it to `to`.
void copy_folder(const QString& from, const QString& to) {
    // Hidden files are copied too. Only files are visited, so a folder with nothing in it does not
    // appear in the copy.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // The rest of the path keeps its leading slash, so `from` must not end in one: with
        // /t/old, the file /t/old/data/x gives /data/x, which is appended to `to`.
        const QString dst = to + src.mid(from.size());
        // QFile::copy does not create missing folders, so the target's folder has to exist first.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(dst).absolutePath()));
        ASSERT_TRUE(QFile::copy(src, dst)) << src.toStdString();
    }
}

struct ResolveCase {
    const char* what;
    // The cases are built before the temporary folder exists, so its path can only be filled in
    // when a test runs.
    QString stored;    // "{data}" stands for the data folder in use
    QString expected;  // the same; "" for nowhere
};
// GoogleTest finds this by argument lookup and prints the case's description instead of its raw
// bytes.
void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.what; }

class ResolvePaths : public ::testing::TestWithParam<ResolveCase> {
protected:
    // The folder tree is built once and shared by the cases, which only ask for paths and do not
    // alter it.
    static void SetUpTestSuite() {
        tmp = new QTemporaryDir;
        data = QDir(tmp->filePath("here")).absoluteFilePath("data");
        // These folders have to exist before the files and links below can be put into them.
        for (const char* dir : {"photos/E1", "photos/E2", "event_attachments/E1", "minutes_attachments/M1"})
            QDir().mkpath(QDir(data).filePath(dir));
        QDir().mkpath(tmp->filePath("elsewhere"));
        // A real file beside the data folder, so that the links leading out have something to
        // reach.
        write_bytes(tmp->filePath("elsewhere/secret.jpg"), "secret");
        write_bytes(QDir(data).filePath("photos/E2/own.jpg"), "own");
        // A folder and a file that lead out of the data folder, and a link that stays inside.
        QFile::link(tmp->filePath("elsewhere"), QDir(data).filePath("photos/OUT"));
        // QFile::link takes the target first and the link's own name second.
        QFile::link(tmp->filePath("elsewhere/secret.jpg"), QDir(data).filePath("photos/E1/out.jpg"));
        QFile::link(QDir(data).filePath("photos/E2/own.jpg"), QDir(data).filePath("photos/E1/in.jpg"));
    }
    static void TearDownTestSuite() {
        // Deleting the object also removes the folder from the disk, so this waits until the whole
        // suite has run.
        delete tmp;
        tmp = nullptr;
    }
    // Takes its text by value, because replace() changes it in place and the case must stay as it
    // was. It needs the folder set by SetUpTestSuite.
    static QString fill(QString s) { return s.replace(QStringLiteral("{data}"), data); }

    static inline QTemporaryDir* tmp = nullptr;
    static inline QString data;
};

TEST_P(ResolvePaths, AgainstTheDataFolderInUse) {
    const ResolveCase& c = GetParam();
    // Both texts are filled with the same folder, and one without the mark passes through as it
    // is, which is how "unchanged" is expected.
    EXPECT_EQ(resolve_stored_path(fill(c.stored), data), fill(c.expected)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolvePaths,
    ::testing::Values(
        ResolveCase{"old folder, photo", "/home/a/kestrova/data/photos/E1/x.jpg", "{data}/photos/E1/x.jpg"},
        ResolveCase{"old folder, event file", "/media/usb/data/event_attachments/E1/y.pdf",
                    "{data}/event_attachments/E1/y.pdf"},
        ResolveCase{"old folder, minutes file", "/srv/pta/data/minutes_attachments/M1/z.xlsx",
                    "{data}/minutes_attachments/M1/z.xlsx"},
        ResolveCase{"the folder in use", "{data}/photos/E1/x.jpg", "{data}/photos/E1/x.jpg"},
        ResolveCase{"a file not there (yet)", "/old/data/photos/NEW/x.jpg", "{data}/photos/NEW/x.jpg"},
        ResolveCase{"relative", "data/photos/E1/x.jpg", "{data}/photos/E1/x.jpg"},
        ResolveCase{"relative, climbing first", "../../old/data/photos/E1/x.jpg", "{data}/photos/E1/x.jpg"},
        ResolveCase{"relative without data", "photos/E1/x.jpg", "photos/E1/x.jpg"},
        ResolveCase{"outside data", "/home/a/Pictures/x.jpg", "/home/a/Pictures/x.jpg"},
        ResolveCase{"a folder only ending in data", "/home/a/mydata/photos/E1/x.jpg",
                    "/home/a/mydata/photos/E1/x.jpg"},
        ResolveCase{"not an attachment folder", "/old/data/backups/E1/x.json", "/old/data/backups/E1/x.json"},
        ResolveCase{"one level deeper", "/old/data/photos/E1/sub/x.jpg", "/old/data/photos/E1/sub/x.jpg"},
        ResolveCase{"the document itself", "/old/data/pta_data.json", "/old/data/pta_data.json"},
        ResolveCase{"'..' between records", "/old/data/photos/E1/../E2/x.jpg", "{data}/photos/E2/x.jpg"},
        ResolveCase{"'..' out of data", "/old/data/photos/E1/../../../etc/passwd",
                    "/old/data/photos/E1/../../../etc/passwd"},
        ResolveCase{"'..' as the file", "/old/data/photos/E1/..", "/old/data/photos/E1/.."},
        ResolveCase{"Windows drive", "C:\\Users\\a\\kestrova\\data\\photos\\E1\\x.jpg", "{data}/photos/E1/x.jpg"},
        ResolveCase{"Windows, mixed separators", "D:/PTA\\data/minutes_attachments\\M1/z.pdf",
                    "{data}/minutes_attachments/M1/z.pdf"},
        ResolveCase{"Windows, outside data", "C:\\Users\\a\\Pictures\\x.jpg", "C:\\Users\\a\\Pictures\\x.jpg"},
        ResolveCase{"Windows, '..' out of data", "C:\\old\\data\\photos\\..\\..\\secret.jpg",
                    "C:\\old\\data\\photos\\..\\..\\secret.jpg"},
        ResolveCase{"a linked folder leading out", "/old/data/photos/OUT/secret.jpg", ""},
        ResolveCase{"a linked file leading out", "/old/data/photos/E1/out.jpg", ""},
        ResolveCase{"a linked file staying inside", "/old/data/photos/E1/in.jpg", "{data}/photos/E1/in.jpg"},
        ResolveCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<ResolveCase>& info) { return "case" + std::to_string(info.index); });

TEST_F(StoreTest, AMovedFolderFindsItsFilesAndWritesThePathsUnchanged) {
    // Made in one place...
    const QString old_base = tmp.filePath("old");
    QString event_id, minutes_id;
    {
        // The inner block ends this manager before the folder is copied. The clock is read through
        // `this` at each call, so a change to clock_now takes effect at once.
        DataManager dm(old_base, [this] { return clock_now; });
        event_id = dm.events().add_event("運動会", "2025-05-10").id();
        ASSERT_TRUE(dm.events().add_photo_to_event(event_id, make_file("IMG_1.jpg", "photo one"), "ゴール"));
        ASSERT_TRUE(dm.events().add_photo_to_event(event_id, make_file("IMG_2.jpg", "photo two")));
        ASSERT_TRUE(dm.events().add_pdf_to_event(event_id, make_file("案内.pdf", "leaflet")));
        // The id is made before the minutes exist, because the attachment's folder is named after
        // it and the copy comes first. The same id then goes to add_minutes.
        minutes_id = new_identifier();
        const auto copy =
            copy_into_folder(make_file("予定表.xlsx", "plan"), dm.minutes().minutes_attachments_dir(minutes_id));
        ASSERT_TRUE(copy);
        dm.minutes().add_minutes("総会", "2025-05-11", "", event_id, {{*copy, "", "予定表.xlsx"}}, minutes_id);
    }
    // Kept to compare with what the moved folder's manager writes later.
    const QByteArray written = read_bytes(old_base + "/data/pta_data.json");

    // ...copied elsewhere, while the old folder still exists.
    const QString new_base = tmp.filePath("usb/kestrova");
    // The old folder stays, so a stored path still leads to a real file. Finding some file is
    // therefore no proof, and the checks below look at where it lies.
    copy_folder(old_base, new_base);
    auto dm = std::make_unique<DataManager>(new_base, [this] { return clock_now; });
    const QString new_data = QDir(new_base).absoluteFilePath("data");

    // The order counts: two photos, one PDF and one minutes file make 4, and the photos at 0 and 1
    // are used again below.
    std::vector<Attachment> all = dm->events().get_event_by_id(event_id).photos();
    for (const Attachment& a : dm->events().get_event_by_id(event_id).pdfs()) all.push_back(a);
    for (const Attachment& a : dm->minutes().get_minutes_by_id(minutes_id).attachments()) all.push_back(a);
    ASSERT_EQ(all.size(), 4u);
    for (const Attachment& a : all) {
        ASSERT_TRUE(a.path.startsWith(QDir(old_base).absolutePath())) << a.path.toStdString();  // as written
        // The record keeps the old path, and only this call turns it into one below the new
        // folder.
        const QString file = dm->resolve_path(a.path);
        EXPECT_TRUE(file.startsWith(new_data + "/")) << file.toStdString();
        EXPECT_EQ(read_bytes(file), read_bytes(a.path));
        EXPECT_EQ(dm->path_resolver()(a.path), file);
    }

    // The store's operations by stored path still work; the copy in use is the one removed.
    ASSERT_TRUE(dm->events().update_photo_caption(event_id, all[0].path, "ゴール"));
    // The caption was set to the text it already had, so the save has no difference to write
    // except the time of the change.
    ASSERT_TRUE(dm->save());
    // Loading and saving rewrite no path (only the change's time moves on).
    const QRegularExpression times(QStringLiteral("\"updated_at\": \"[^\"]*\""));
    // The times are cut from both texts and the rest must match exactly, so a single rewritten
    // path would fail here.
    EXPECT_EQ(QString::fromUtf8(read_bytes(dm->path())).remove(times), QString::fromUtf8(written).remove(times));
    // Comes after the comparison because it removes an entry from the document. The stored path
    // serves as the key, while the file deleted is the resolved one.
    ASSERT_TRUE(dm->events().remove_photo_from_event(event_id, all[1].path));
    EXPECT_FALSE(QFileInfo::exists(dm->resolve_path(all[1].path)));
    EXPECT_TRUE(QFileInfo::exists(all[1].path));  // the old folder is not ours any more
}

TEST_F(StoreTest, CopiesKeepTheNameTheUserChoseBesideTheirFreshOne) {
    auto dm = open();
    const QString ev = dm->events().add_event("E", "2025-01-01").id();
    // The same name from two folders: two copies, neither renamed to it.
    const QString a = make_file("one/案内.pdf", "first");
    // The two sources share a name but differ in content, so one copy overwriting the other would
    // show.
    const QString b = make_file("two/案内.pdf", "second");
    const QString pa = *dm->events().add_pdf_to_event(ev, a, "一");
    const QString pb = *dm->events().add_pdf_to_event(ev, b);
    const QString photo = *dm->events().add_photo_to_event(ev, make_file("運動会 1.JPG"));
    EXPECT_NE(pa, pb);
    // The copy's name is a fresh identifier of 36 characters with the extension in lower case, so
    // 運動会 1.JPG ends in .jpg. The user's own name is kept in the record instead.
    for (const QString& p : {pa, pb, photo})
        EXPECT_TRUE(QRegularExpression("^[0-9a-f-]{36}\\.(pdf|jpg)$").match(QFileInfo(p).fileName()).hasMatch());
    EXPECT_EQ(read_bytes(pb), "second");
    // A file already in the event's folder is not copied and keeps no other name.
    ASSERT_TRUE(dm->events().add_photo_to_event(ev, photo));

    auto reread = open();
    const Event e = reread->events().get_event_by_id(ev);
    ASSERT_EQ(e.pdfs().size(), 2u);
    EXPECT_EQ(e.pdfs()[0], (Attachment{pa, "一", "案内.pdf"}));
    EXPECT_EQ(e.pdfs()[1], (Attachment{pb, "", "案内.pdf"}));
    // Adding the file already in place makes a second entry with the same path. That entry has no
    // original_name, so its shown name falls back to the file's.
    ASSERT_EQ(e.photos().size(), 2u);
    EXPECT_EQ(e.photos()[0].shown_name(), "運動会 1.JPG");
    EXPECT_EQ(e.photos()[1].shown_name(), QFileInfo(photo).fileName());
    const Json& stored = e.json()["photos"];
    EXPECT_EQ(keys_of(stored[0]), (std::vector<std::string>{"path", "caption", "original_name"}));
    // Without an original name the key is left out, not written as an empty text.
    EXPECT_EQ(keys_of(stored[1]), (std::vector<std::string>{"path", "caption"}));

    // Minutes attachments: the name goes through add and update; without one, the
    // entry is written exactly as before.
    const Minutes m =
        reread->minutes().add_minutes("t", "2025-01-02", "", "", {{"/x/a.pdf", "", "資料.pdf"}, {"/x/b.pdf", "c"}});
    const QString mid = m.id();
    MinutesFields f;
    // The order is swapped and a caption changed, to show that a name stays with its own entry and
    // not with a position in the list.
    f.attachments = std::vector<Attachment>{{"/x/b.pdf", "c"}, {"/x/a.pdf", "d", "資料.pdf"}};
    ASSERT_TRUE(reread->minutes().update_minutes(mid, f));
    auto third = open();
    const Minutes back = third->minutes().get_minutes_by_id(mid);
    // Read by a third manager, so both the new order and the name have passed through the file.
    EXPECT_EQ(back.attachments(), (std::vector<Attachment>{{"/x/b.pdf", "c"}, {"/x/a.pdf", "d", "資料.pdf"}}));
    EXPECT_EQ(keys_of(back.json()["attachments"][0]), (std::vector<std::string>{"path", "caption"}));
    EXPECT_EQ(back.attachments()[0].shown_name(), "b.pdf");
}

TEST_F(StoreTest, OwnNamesSurviveTheLoadAndOddOnesAreDropped) {
    auto dm = open_with(R"({"events": [{"id": "e", "photos": [
        {"path": "/p/1.jpg", "caption": "", "original_name": "写真.jpg", "extra": 1},
        {"path": "/p/2.jpg", "original_name": 7},
        {"original_name": "名前だけ.png"}]}],
        "minutes": [{"id": "m", "attachments": ["C:\\data\\minutes_attachments\\m\\f.pdf"]}]})");
    const std::vector<Attachment> photos = dm->events().get_event_by_id("e").photos();
    // None of the three entries is thrown away, not even the one that lacks a path.
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[0], (Attachment{"/p/1.jpg", "", "写真.jpg"}));
    // The number 7 is not a text, so it counts as no name, and the missing caption becomes empty.
    EXPECT_EQ(photos[1], (Attachment{"/p/2.jpg", ""}));
    // Without a path the entry loads with an empty one and keeps its name.
    EXPECT_EQ(photos[2], (Attachment{"", "", "名前だけ.png"}));
    // A stored name from Windows shows its last part.
    EXPECT_EQ(dm->minutes().get_minutes_by_id("m").attachments()[0].shown_name(), "f.pdf");
    ASSERT_TRUE(dm->save());
    // Parsed straight from the file, to see the keys as written and not as the store presents
    // them.
    const Json doc = Json::parse(read_bytes(data_file()).toStdString());
    // The unknown key "extra" is gone after load and save. An attachment entry keeps only the keys
    // the store knows.
    EXPECT_EQ(keys_of(doc["events"][0]["photos"][0]), (std::vector<std::string>{"path", "caption", "original_name"}));
    // The missing caption is now written out, and the odd name has left no key behind.
    EXPECT_EQ(keys_of(doc["events"][0]["photos"][1]), (std::vector<std::string>{"path", "caption"}));
}

}  // namespace
}  // namespace kestrova::testing
