// What a failing disk, a hostile document or a strange data folder must not do:
// have a failed save reported as done, crash or hang the load, or make the store
// reach outside `data`.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "files/file_calls.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// The real calls, with one of them failing the way a disk does.
class FailingCalls : public FileCalls {
public:
    std::string fail;  // the call that fails: "open", "write", "short write", "fsync", "close", "rename", "sync_dir"
    int err = EIO;
    std::vector<std::string> log;

    int open(const char* path, int flags, int mode) override {
        log.push_back("open");
        return fail == "open" ? refuse() : FileCalls::open(path, flags, mode);
    }
    long write(int fd, const void* data, std::size_t size) override {
        log.push_back("write");
        if (fail == "write") return refuse();
        // A disk that fills part-way: some bytes go, then no more.
        if (fail == "short write") return wrote_part_ ? refuse() : (wrote_part_ = true, FileCalls::write(fd, data, size / 2));
        return FileCalls::write(fd, data, size);
    }
    int fsync(int fd) override {
        log.push_back("fsync");
        return fail == "fsync" ? refuse() : FileCalls::fsync(fd);
    }
    int close(int fd) override {
        log.push_back("close");
        const int r = FileCalls::close(fd);  // the descriptor goes whatever is reported
        return fail == "close" ? refuse() : r;
    }
    int rename(const char* from, const char* to) override {
        log.push_back("rename");
        return fail == "rename" ? refuse() : FileCalls::rename(from, to);
    }
    int sync_dir(const char* dir) override {
        log.push_back("sync_dir");
        return fail == "sync_dir" ? refuse() : FileCalls::sync_dir(dir);
    }

private:
    bool wrote_part_ = false;
    int refuse() {
        errno = err;
        return -1;
    }
};

// Every entry below `dir`, relative, links not followed.
std::set<QString> tree(const QString& dir) {
    std::set<QString> out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.insert(QDir(dir).relativeFilePath(it.next()));
    return out;
}

std::set<QString> data_files(const QString& base) {
    return tree(QDir(base).filePath("data"));
}

// The files less this computer's copy of its last document (exactly one, named as
// the document's copies are) and its folder.
std::set<QString> without_own_copy(std::set<QString> files) {
    static const QRegularExpression own(QStringLiteral("^computers/pta_data\\.[0-9a-f]{16}\\.json$"));
    int copies = 0;
    for (auto it = files.begin(); it != files.end();) {
        if (own.match(*it).hasMatch()) {
            ++copies;
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(copies, 1);
    files.erase(QStringLiteral("computers"));
    return files;
}

bool make_link(const QString& target, const QString& link) {
    QDir().mkpath(QFileInfo(link).absolutePath());
    return QFile::link(target, link);
}

}  // namespace

// ---- saving ----

TEST_F(StoreTest, AFailingSyncWriteOrRenameIsAFailedSaveAndTheOldDocumentStays) {
    struct Case {
        const char* call;
        int err;
    };
    const Case cases[] = {
        {"fsync", EIO}, {"fsync", ENOSPC}, {"fsync", EDQUOT}, {"write", ENOSPC},
        {"short write", EFBIG}, {"close", EIO}, {"rename", EIO}, {"open", EMFILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::strerror(c.err));
        QTemporaryDir dir;
        DataManager dm(dir.path(), [this] { return clock_now; });
        dm.members().add_member("前", {{"子", "1年"}}, "一般会員");
        const QString file = dm.path();
        const QByteArray before = read_bytes(file);

        FailingCalls calls;
        calls.fail = c.call;
        calls.err = c.err;
        dm.set_writer([&](const QString& p, const QByteArray& b, QString* e) { return write_file_atomically(calls, p, b, e); });
        QStringList reasons;
        dm.set_save_failed_handler([&](const QString& r) { reasons << r; });
        dm.members().add_member(QString(100000, QLatin1Char('x')), {}, "一般会員");

        ASSERT_EQ(reasons.size(), 1);
        EXPECT_TRUE(reasons[0].contains(qt_error_string(c.err))) << reasons[0].toStdString();
        EXPECT_EQ(read_bytes(file), before);
        // No temporary file left; beside the document, this computer's copy of its last one.
        EXPECT_EQ(without_own_copy(data_files(dir.path())), (std::set<QString>{"pta_data.json"}));
        // The records in memory are whole; the next good save writes all of them.
        dm.set_writer([](const QString& p, const QByteArray& b, QString* e) { return write_file_atomically(p, b, e); });
        ASSERT_TRUE(dm.save());
        EXPECT_EQ(DataManager(dir.path()).members().get_members().size(), 2u);
    }
}

TEST_F(StoreTest, TheFileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
    auto dm = open();
    dm->members().add_member("A", {}, "一般会員");
    ::chmod(QFile::encodeName(data_file()).constData(), 0640);
    FailingCalls calls;
    QString error;
    ASSERT_TRUE(write_file_atomically(calls, data_file(), "{}", &error)) << error.toStdString();
    EXPECT_EQ(calls.log, (std::vector<std::string>{"open", "write", "fsync", "close", "rename", "sync_dir"}));
    EXPECT_EQ(QFileInfo(data_file()).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                         QFileDevice::ReadGroup);  // kept, as a replaced file should

    // The folder cannot be synced: the new document is in place but may not survive
    // a power cut, so the save is not reported as done.
    calls.fail = "sync_dir";
    EXPECT_FALSE(write_file_atomically(calls, data_file(), "{\"a\": 1}", &error));
    EXPECT_TRUE(error.contains(qt_error_string(EIO)));

    // A file system that cannot sync at all says so; what it keeps is all there is.
    calls.err = EINVAL;
    for (const char* call : {"fsync", "sync_dir"}) {
        calls.fail = call;
        EXPECT_TRUE(write_file_atomically(calls, data_file(), "{\"b\": 2}", &error)) << call;
        EXPECT_EQ(read_bytes(data_file()), "{\"b\": 2}");
    }
}

TEST_F(StoreTest, ALinkedDocumentIsWrittenThroughItsLink) {
    const QString real = tmp.filePath("synced/pta_data.json");
    write_bytes(real, R"({"settings": {"pta_name": "P"}})");
    ASSERT_TRUE(make_link(real, data_file()));
    auto dm = open();
    EXPECT_EQ(dm->settings().get_settings().pta_name(), "P");
    dm->settings().update_settings({QStringLiteral("Q"), std::nullopt, std::nullopt});
    EXPECT_TRUE(QFileInfo(data_file()).isSymLink());
    EXPECT_TRUE(read_bytes(real).contains("\"pta_name\": \"Q\""));
}

TEST_F(StoreTest, LeftoverTemporaryFilesOfOursAreRemovedAtStart) {
    const QString data = tmp.filePath("data");
    write_bytes(data + "/pta_data.json", R"({"settings": {"pta_name": "P"}})");
    write_bytes(data + "/pta_data.json.Ab3xY9.tmp", "{ half");
    write_bytes(data + "/backups/pta_data-20250531.json.k2Lm0Q.tmp", "{ half");
    // Not ours, or not plain files: they stay.
    const QString outside = make_file("precious.txt", "mine");
    const QStringList kept = {"pta_data.json.backup", "pta_data.json.Ab3xY9", "notes.json.Ab3xY9.tmp",
                              "pta_data.json.Ab3xY9.tmp.txt"};
    for (const QString& name : kept) write_bytes(data + "/" + name, "mine");
    ASSERT_TRUE(make_link(outside, data + "/pta_data.json.Zz9Zz9.tmp"));
    ASSERT_TRUE(QDir().mkpath(data + "/pta_data.json.Dd0Dd0.tmp"));

    auto dm = open();
    EXPECT_EQ(dm->settings().get_settings().pta_name(), "P");
    std::set<QString> expected = {"pta_data.json", "backups", "pta_data.json.Zz9Zz9.tmp", "pta_data.json.Dd0Dd0.tmp"};
    for (const QString& name : kept) expected.insert(name);
    EXPECT_EQ(without_own_copy(data_files(base())), expected);
    EXPECT_EQ(read_bytes(outside), "mine");
}

// ---- documents the load refuses ----

TEST_F(StoreTest, DocumentsBeyondSaneLimitsAreSetAsideNotLoaded) {
    auto keys = [](int objects, int n) {
        QByteArray s = "{\"members\": [";
        for (int o = 0; o < objects; ++o) {
            s += o ? ",{" : "{";
            for (int i = 0; i < n; ++i) s += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":0";
            s += "}";
        }
        return s + "]}";
    };
    // `levels` nested objects and lists in all, the document's own object first.
    auto nested = [](int levels) {
        return "{\"events\": [{\"id\": \"e\", \"photos\": [" + QByteArray(levels - 4, '[') + QByteArray(levels - 4, ']') +
               "]}]}";
    };
    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;  // empty: the document loads
    };
    const Case cases[] = {
        // Crashed every start: the photo list's normalisation turned it into text recursively.
        {"70,000 nested lists in a photo list", nested(70000), "deeper than 64"},
        {"one level too deep", nested(65), "deeper than 64"},
        {"as deep as allowed", nested(64), ""},
        {"100,000 keys in one object (seconds to load)", keys(1, 100000), "more than 10000 keys"},
        {"one key too many", keys(1, 10001), "more than 10000 keys"},
        {"as many keys as allowed", keys(1, 10000), ""},
        {"objects that together take too long", keys(3, 10000), "too many keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        write_bytes(dir.filePath("data/pta_data.json"), c.text);
        DataManager dm(dir.path());
        if (!*c.reason) {
            ASSERT_FALSE(dm.load_problem().has_value()) << dm.load_problem()->reason.toStdString();
            ASSERT_TRUE(dm.save());  // and what loads can be written again
            EXPECT_FALSE(DataManager(dir.path()).load_problem().has_value());
            continue;
        }
        ASSERT_TRUE(dm.load_problem().has_value());
        EXPECT_TRUE(dm.load_problem()->reason.contains(QLatin1String(c.reason))) << dm.load_problem()->reason.toStdString();
        EXPECT_EQ(read_bytes(dm.load_problem()->set_aside_path), c.text);
        EXPECT_TRUE(dm.events().get_events().empty());
        EXPECT_TRUE(dm.save());
    }
}

TEST_F(StoreTest, AFileLargerThanAnySchoolsRecordsIsSetAsideUnread) {
    write_bytes(data_file(), "{}");
    ASSERT_TRUE(QFile::resize(data_file(), 64ll * 1024 * 1024 + 1));  // sparse: nothing is written
    auto dm = open();
    ASSERT_TRUE(dm->load_problem().has_value());
    EXPECT_TRUE(dm->load_problem()->reason.contains("larger than 64 MB"));
    EXPECT_EQ(QFileInfo(dm->load_problem()->set_aside_path).size(), 64ll * 1024 * 1024 + 1);
    EXPECT_TRUE(dm->save());
}

TEST_F(StoreTest, WhatIsNotARegularFileIsNeitherReadNorMovedNorWrittenOver) {
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        mode_t type;
    };
    const Case cases[] = {
        // Blocked the start for ever.
        {"a pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }, S_IFIFO},
        // Was read until memory ran out.
        {"a link to /dev/zero", [](const QString& p) { return QFile::link("/dev/zero", p); }, S_IFLNK},
        {"a folder", [](const QString& p) { return QDir().mkpath(p + "/inside"); }, S_IFDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("data/pta_data.json");
        QDir().mkpath(dir.filePath("data"));
        ASSERT_TRUE(c.make(file));
        DataManager dm(dir.path());
        ASSERT_TRUE(dm.load_problem().has_value());
        EXPECT_TRUE(dm.load_problem()->not_a_file);
        EXPECT_TRUE(dm.load_problem()->set_aside_path.isEmpty());
        QString reason;
        dm.set_save_failed_handler([&](const QString& r) { reason = r; });
        EXPECT_FALSE(dm.save());
        EXPECT_FALSE(reason.isEmpty());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_EQ(data_files(dir.path()).count("pta_data.json"), 1u);
    }
}

// ---- folders inside data that lead elsewhere ----

TEST_F(StoreTest, LinkedFoldersInsideDataNeverLetTheStoreReachOutside) {
    // The user's own folder, which links in the data folder point to.
    const QString elsewhere = tmp.filePath("elsewhere");
    write_bytes(elsewhere + "/keep.jpg", "mine");
    write_bytes(elsewhere + "/keep.pdf", "mine");
    write_bytes(elsewhere + "/E2/keep.pdf", "mine");
    const std::set<QString> before = tree(elsewhere);
    const QString data = tmp.filePath("data");
    ASSERT_TRUE(make_link(elsewhere, data + "/minutes_attachments/M1"));
    ASSERT_TRUE(make_link(elsewhere, data + "/photos/E1"));
    ASSERT_TRUE(make_link(elsewhere, data + "/event_attachments"));  // a whole kind of folder
    const QString doc = QStringLiteral(R"({"events": [
        {"id": "E1", "photos": ["%1/photos/E1/keep.jpg"], "pdfs": []},
        {"id": "E2", "photos": [], "pdfs": ["%1/event_attachments/E2/keep.pdf"]},
        {"id": "E3", "photos": [], "pdfs": []}],
      "minutes": [{"id": "M1", "attachments": ["%1/minutes_attachments/M1/keep.pdf"]}]})").arg(data);
    auto dm = open_with(doc.toUtf8());

    dm->minutes().delete_minutes("M1");
    EXPECT_TRUE(dm->events().remove_photo_from_event("E1", data + "/photos/E1/keep.jpg"));
    EXPECT_TRUE(dm->events().remove_pdf_from_event("E2", data + "/event_attachments/E2/keep.pdf"));
    QString error;
    EXPECT_FALSE(dm->events().add_photo_to_event("E1", make_file("new.jpg"), "", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(dm->events().add_pdf_to_event("E3", make_file("new.pdf"), "", &error));
    EXPECT_FALSE(copy_into_folder(make_file("new.txt"), dm->minutes().minutes_attachments_dir("M1")));

    EXPECT_EQ(tree(elsewhere), before);  // nothing removed, copied or created there
    EXPECT_EQ(read_bytes(elsewhere + "/keep.jpg"), "mine");
    // The records themselves changed as asked.
    EXPECT_FALSE(dm->minutes().get_minutes_by_id("M1").valid());
    EXPECT_TRUE(dm->events().get_event_by_id("E1").photos().empty());
    EXPECT_TRUE(dm->events().get_event_by_id("E3").pdfs().empty());
}

TEST_F(StoreTest, DeletingAnEventNeverRemovesAnythingThroughALink) {
    const QString elsewhere = tmp.filePath("elsewhere");
    write_bytes(elsewhere + "/keep.jpg", "mine");
    write_bytes(elsewhere + "/E1/keep.pdf", "mine");
    write_bytes(elsewhere + "/E2/keep.pdf", "mine");
    const std::set<QString> before = tree(elsewhere);
    const QString data = tmp.filePath("data");
    write_bytes(data + "/photos/E2/own.jpg", "ours");
    ASSERT_TRUE(make_link(elsewhere, data + "/photos/E1"));              // the event's folder is a link
    ASSERT_TRUE(make_link(elsewhere, data + "/event_attachments"));      // reached through a link
    ASSERT_TRUE(make_link(elsewhere, data + "/minutes_attachments/M1"));
    // Identifiers that name no plain folder: nothing above them is touched either.
    write_bytes(data + "/photos/keep.jpg", "ours");
    const QString doc = QStringLiteral(R"({"events": [
        {"id": "E1", "photos": ["%1/photos/E1/keep.jpg"], "pdfs": ["%1/event_attachments/E1/keep.pdf"]},
        {"id": "E2", "photos": ["%1/photos/E2/own.jpg"], "pdfs": []},
        {"id": "..", "photos": [], "pdfs": []}],
      "minutes": [{"id": "M1", "event_id": "E1", "attachments": []},
                  {"id": "../photos", "event_id": "..", "attachments": []}]})").arg(data);
    auto dm = open_with(doc.toUtf8());

    dm->events().delete_event("E1");
    dm->events().delete_event("..");

    EXPECT_EQ(tree(elsewhere), before);
    EXPECT_EQ(read_bytes(elsewhere + "/keep.jpg"), "mine");
    EXPECT_EQ(read_bytes(data + "/photos/keep.jpg"), "ours");
    EXPECT_EQ(read_bytes(data + "/photos/E2/own.jpg"), "ours");  // another event's folder
    EXPECT_FALSE(dm->events().get_event_by_id("E1").valid());
    EXPECT_TRUE(dm->minutes().get_minutes().empty());
    // The records are gone all the same; the next event deleted normally loses its folder.
    dm->events().delete_event("E2");
    EXPECT_FALSE(QFileInfo::exists(data + "/photos/E2"));
}

TEST_F(StoreTest, LinksInsideTheStoresOwnFoldersAreRemovedAsLinksOnly) {
    const QString elsewhere = tmp.filePath("elsewhere");
    write_bytes(elsewhere + "/keep.jpg", "mine");
    write_bytes(elsewhere + "/sub/keep.pdf", "mine");
    auto dm = open();
    const QString ev = dm->events().add_event("E", "2025-01-01").id();
    const QString linked_photo = dm->events().photos_dir(ev) + "/x.jpg";
    ASSERT_TRUE(make_link(elsewhere + "/keep.jpg", linked_photo));
    const QString mid = new_identifier();
    const QString folder = dm->minutes().minutes_attachments_dir(mid);
    const QString own = *copy_into_folder(make_file("a.pdf"), folder);
    ASSERT_TRUE(make_link(elsewhere, folder + "/linked-folder"));
    dm->minutes().add_minutes("M", "2025-01-01", "", "", {{own, ""}}, mid);

    auto hand = open_with(QStringLiteral(R"({"events": [{"id": "%1", "photos": ["%2"]}]})").arg(ev, linked_photo).toUtf8());
    EXPECT_TRUE(hand->events().remove_photo_from_event(ev, linked_photo));
    EXPECT_EQ(read_bytes(elsewhere + "/keep.jpg"), "mine");
    dm->minutes().delete_minutes(mid);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(read_bytes(elsewhere + "/sub/keep.pdf"), "mine");
}

TEST_F(StoreTest, ADataFolderThatIsItselfALinkWorksAsUsual) {
    // Records kept on another disk: the data folder links there.
    QTemporaryDir disk;
    QTemporaryDir program;
    ASSERT_TRUE(QFile::link(disk.path(), program.filePath("data")));
    DataManager dm(program.path());
    const QString ev = dm.events().add_event("E", "2025-01-01").id();
    const auto photo = dm.events().add_photo_to_event(ev, make_file("a.jpg"));
    ASSERT_TRUE(photo.has_value());
    EXPECT_TRUE(QFileInfo::exists(disk.filePath("photos/" + ev + "/" + QFileInfo(*photo).fileName())));
    EXPECT_TRUE(dm.events().remove_photo_from_event(ev, *photo));
    EXPECT_FALSE(QFileInfo::exists(*photo));
}

TEST_F(StoreTest, CopiesGoOnlyIntoTheStoresOwnFolders) {
    auto dm = open();
    const QString src = make_file("a.pdf");
    const std::set<QString> before = tree(base());
    // Identifiers that are not one plain name give folder paths that climb out.
    for (const QString id : {"../..", "..", "../../escaped", "a/b", "", "../minutes_attachments/x/.."}) {
        SCOPED_TRACE(id.toStdString());
        QString error;
        EXPECT_FALSE(copy_into_folder(src, dm->minutes().minutes_attachments_dir(id), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(copy_into_folder(src, dm->events().event_attachments_dir(id)));
    }
    EXPECT_FALSE(copy_into_folder(src, tmp.filePath("other")));
    EXPECT_FALSE(copy_into_folder(src, tmp.filePath("data")));
    EXPECT_FALSE(copy_into_folder(src, tmp.filePath("data/minutes_attachments")));
    EXPECT_EQ(tree(base()), before);  // no folder made anywhere
    EXPECT_TRUE(copy_into_folder(src, dm->minutes().minutes_attachments_dir(new_identifier())));
}
