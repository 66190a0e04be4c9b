// Sealed files bound to their place: a photo swapped or moved inside the folder, or
// the document put in an attachment's place, does not open, while a whole folder
// moved elsewhere does. Folders sealed before the binding still open and are bound
// by a run at the first unlock (also when that run is killed). A damaged header in
// an encrypted folder is damage, not a plain file. A sealed document older than one
// seen here is told, but not the other computer's document written before a merge.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>
#include <random>

#include "files/crypto.h"
#include "files/sealed_files.h"
#include "store/document_age.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

namespace kestrova::testing {
namespace {

const QString kPassword = QStringLiteral("春のバザー2025");

QByteArray picture(char fill) {
    QByteArray b(3000, fill);
    b.replace(0, 4, "\xFF\xD8\xFF\xE0");
    return b;
}

// ---- the binding itself ----

struct PlaceCase {
    const char* name;
    QByteArray sealed_for;   // "" for a document (with its keyring)
    QByteArray opened_as;
    int version;
    bool opens;
};

TEST(SealedPlaces, AFileOpensOnlyAsWhatItWasSealedFor) {
    ASSERT_TRUE(crypto::init());
    const crypto::Key key = crypto::Key::random();
    const auto ring = crypto::make_keyring(key, kPassword, crypto::new_recovery_key(), crypto::fastest_limits());
    ASSERT_TRUE(ring);
    const std::vector<PlaceCase> cases = {
        {"its own place", "photos/e1/a.jpg", "photos/e1/a.jpg", crypto::kBoundVersion, true},
        {"another photo's place", "photos/e1/a.jpg", "photos/e1/b.jpg", crypto::kBoundVersion, false},
        {"another event's folder", "photos/e1/a.jpg", "photos/e2/a.jpg", crypto::kBoundVersion, false},
        {"a photo as an attachment", "photos/e1/a.jpg", "event_attachments/e1/a.jpg", crypto::kBoundVersion, false},
        {"the document as an attachment", "", "minutes_attachments/m1/a.pdf", crypto::kBoundVersion, false},
        {"the document as a document", "", "", crypto::kBoundVersion, true},
        {"an attachment as the document", "minutes_attachments/m1/a.pdf", "", crypto::kBoundVersion, false},
        {"the earlier form anywhere", "photos/e1/a.jpg", "photos/e2/b.jpg", crypto::kUnboundVersion, true},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        crypto::SealAs as;
        as.place = c.sealed_for;
        as.version = c.version;
        if (c.sealed_for.isEmpty()) as.ring = &*ring;
        const QByteArray sealed = crypto::seal(key, "the bytes", as);
        EXPECT_EQ(crypto::sealed_version(sealed), c.version);
        const std::optional<QByteArray> plain = crypto::open(key, sealed, c.opened_as);
        EXPECT_EQ(plain.has_value(), c.opens);
        if (plain) EXPECT_EQ(*plain, "the bytes");
    }
}

TEST(SealedPlaces, ADocumentHeaderCarriesItsSaveStampAuthenticated) {
    ASSERT_TRUE(crypto::init());
    const crypto::Key key = crypto::Key::random();
    const auto ring = crypto::make_keyring(key, kPassword, crypto::new_recovery_key(), crypto::fastest_limits());
    crypto::SealAs as;
    as.ring = &*ring;
    as.stamp = {41, 1750000000123, true};
    QByteArray sealed = crypto::seal(key, "{}", as);
    const auto stamp = crypto::read_save_stamp(sealed);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->counter, 41u);
    EXPECT_EQ(stamp->saved_at_ms, 1750000000123);
    EXPECT_TRUE(stamp->unbound_files);
    EXPECT_TRUE(crypto::read_keyring(sealed));
    // A counter raised by hand does not open.
    sealed[10 + crypto::Keyring::kSize] = char(99);
    EXPECT_FALSE(crypto::open(key, sealed));
    // The earlier form has none.
    as.version = crypto::kUnboundVersion;
    EXPECT_FALSE(crypto::read_save_stamp(crypto::seal(key, "{}", as)));
}

TEST(SealedPlaces, ThePlaceIsReadFromTheEndOfThePath) {
    const std::vector<std::pair<QString, QByteArray>> cases = {
        {QStringLiteral("/a/data/photos/e1/x.jpg"), "photos/e1/x.jpg"},
        {QStringLiteral("/elsewhere/moved/data/photos/e1/x.jpg"), "photos/e1/x.jpg"},
        {QStringLiteral("C:\\PTA\\data\\event_attachments\\e1\\x.pdf"), "event_attachments/e1/x.pdf"},
        {QStringLiteral("/a/data/minutes_attachments/m1/x.pdf"), "minutes_attachments/m1/x.pdf"},
        {QStringLiteral("/a/data/conflicts.log"), "conflicts.log"},
        {QStringLiteral("/home/u/Pictures/x.jpg"), "x.jpg"},
    };
    for (const auto& [path, place] : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(sealed_files::place_of(path), place);
        EXPECT_EQ(sealed_files::is_attachment_place(path), place.contains('/'));
    }
}

// ---- rollback rules ----

TEST(SealedPlaces, OnlyALowerCounterOfTheSameWriterIsOlder) {
    const SeenSaves seen = {{"A", {10, 1000}}, {"B", {4, 2000}}};
    struct Case {
        const char* writer;
        std::uint64_t counter;
        bool older;
    } cases[] = {
        {"A", 9, true},   {"A", 10, false}, {"A", 11, false},
        {"B", 3, true},   {"B", 5, false},  // B wrote it before it saw A's 10: not older
        {"C", 1, false},  // never seen
        {"A", 0, true},   // the earlier form: no counter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " " + std::to_string(c.counter));
        EXPECT_EQ(newer_seen(seen, c.writer, c.counter).has_value(), c.older);
    }
    EXPECT_EQ(next_save_counter(3, seen), 11u);
    EXPECT_EQ(next_save_counter(12, seen), 13u);
    EXPECT_EQ(next_save_counter(0, {}), 1u);
}

// ---- through the store ----

class SealedFolderTest : public StoreTest {
protected:
    QTemporaryDir memory;
    QString photo_a, photo_b, event_a, event_b;

    void SetUp() override {
        ASSERT_TRUE(crypto::init());
        crypto::override_default_limits(crypto::fastest_limits());
        set_seen_saves_file(memory.filePath(QStringLiteral("saves-seen.json")));
    }
    void TearDown() override {
        crypto::override_default_limits(std::nullopt);
        sealed_files::set_key(nullptr);
        sealed_files::set_rules({});
        set_seen_saves_file(QString());
    }
    // Two events with a photo each, encrypted.
    std::unique_ptr<DataManager> encrypted() {
        auto dm = open();
        dm->settings().set_password(kPassword);
        event_a = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-06-01")).id();
        event_b = dm->events().add_event(QStringLiteral("バザー"), QStringLiteral("2025-07-01")).id();
        EXPECT_TRUE(dm->enable_encryption(kPassword, crypto::new_recovery_key()));
        photo_a = dm->resolve_path(*dm->events().add_photo_to_event(event_a, make_file(QStringLiteral("a.jpg"), picture('a'))));
        photo_b = dm->resolve_path(*dm->events().add_photo_to_event(event_b, make_file(QStringLiteral("b.jpg"), picture('b'))));
        return dm;
    }
    std::unique_ptr<DataManager> reopened() {
        auto dm = open();
        EXPECT_TRUE(dm->unlock(kPassword));
        return dm;
    }
    QStringList data_files() const {
        QStringList out;
        QDirIterator it(tmp.filePath(QStringLiteral("data")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) out << it.next();
        return out;
    }
    // The folder as the version before the binding left it: every sealed file in the
    // earlier form.
    void make_unbound() {
        // That version remembered no saves either.
        QFile::remove(seen_saves_file());
        const crypto::Key key = *sealed_files::key();
        const auto ring = crypto::read_keyring(read_bytes(data_file()));
        ASSERT_TRUE(ring);
        for (const QString& path : data_files()) {
            const QByteArray bytes = read_bytes(path);
            if (!crypto::is_sealed(bytes)) continue;
            const bool document = crypto::has_keyring(bytes) || path.endsWith(QStringLiteral(".json"));
            const auto plain = crypto::open(key, bytes, document ? QByteArray() : sealed_files::place_of(path));
            ASSERT_TRUE(plain) << path.toStdString();
            crypto::SealAs as;
            as.version = crypto::kUnboundVersion;
            if (crypto::has_keyring(bytes)) as.ring = &*ring;
            write_bytes(path, crypto::seal(key, *plain, as));
        }
    }
};

TEST_F(SealedFolderTest, SwappedOrMovedFilesAreRefusedWhileAMovedFolderOpens) {
    auto dm = encrypted();
    ASSERT_EQ(sealed_files::read_file(photo_a), picture('a'));
    const QByteArray a = read_bytes(photo_a), b = read_bytes(photo_b);
    const QString doc = data_file();
    struct Case {
        const char* name;
        std::function<void()> damage;
        QString read;
    } cases[] = {
        {"photos swapped", [&] { write_bytes(photo_a, b); }, photo_a},
        {"a photo moved into another event", [&] {
             write_bytes(QFileInfo(photo_b).dir().filePath(QFileInfo(photo_a).fileName()), a);
         }, QFileInfo(photo_b).dir().filePath(QFileInfo(photo_a).fileName())},
        {"the document as an attachment", [&] {
             write_bytes(photo_b, read_bytes(doc));
         }, photo_b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        QString error;
        EXPECT_FALSE(sealed_files::read_file(c.read, &error));
        EXPECT_TRUE(error.contains(QStringLiteral("書き換えられています")));
        write_bytes(photo_a, a);
        write_bytes(photo_b, b);
    }
    // The whole folder elsewhere: every place is the same below data/.
    dm.reset();
    QTemporaryDir moved;
    ASSERT_TRUE(QDir().rename(tmp.filePath(QStringLiteral("data")), moved.filePath(QStringLiteral("data"))));
    DataManager there(moved.path());
    ASSERT_TRUE(there.unlock(kPassword));
    const Event ev = there.events().get_event_by_id(event_b);
    EXPECT_EQ(sealed_files::read_file(there.resolve_path(ev.photos().at(0).path)), picture('b'));
}

TEST_F(SealedFolderTest, ADamagedHeaderIsDamageAndLeftoverTemporariesGo) {
    auto dm = encrypted();
    for (const int keep : {0, 3, 9}) {  // the magic changed, or the file cut inside it
        SCOPED_TRACE(keep);
        QByteArray bytes = read_bytes(photo_a);
        if (keep == 0) {
            bytes[0] = 'X';
        } else {
            bytes.truncate(keep);
        }
        write_bytes(photo_a, bytes);
        EXPECT_TRUE(sealed_files::must_be_sealed(photo_a));
        QString error;
        EXPECT_FALSE(sealed_files::read_file(photo_a, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // The user's own file, outside the folder, is read as it is.
    EXPECT_EQ(sealed_files::read_file(make_file(QStringLiteral("own.jpg"), picture('o'))), picture('o'));

    const QString dir = QFileInfo(photo_b).absolutePath();
    const QString leftover = dir + QStringLiteral("/") + QFileInfo(photo_b).fileName() + QStringLiteral(".Ab3xY9.tmp");
    const QString stored_tmp = dir + QStringLiteral("/0f8fad5b-d9cb-469f-a165-70867728950e.tmp");
    write_bytes(leftover, "half");
    write_bytes(stored_tmp, "a stored file named .tmp");
    dm.reset();
    open();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(stored_tmp));
    EXPECT_TRUE(QFileInfo::exists(photo_b));
}

TEST_F(SealedFolderTest, AnOlderFolderOpensAndIsBoundByItsFirstUnlock) {
    auto first = encrypted();
    make_unbound();
    first.reset();
    {
        auto dm = reopened();
        EXPECT_TRUE(dm->encryption_run_pending());
        // Before the run: the unbound photos still show.
        EXPECT_EQ(sealed_files::read_file(photo_a), picture('a'));
        QString error;
        ASSERT_TRUE(dm->finish_encryption_run({}, &error)) << error.toStdString();
        EXPECT_FALSE(dm->encryption_run_pending());
    }
    // Every photo and the log bound (a copy of the document opens in either form: an
    // older one in the document's place is told by its counter).
    for (const QString& path : data_files()) {
        const QByteArray bytes = read_bytes(path);
        if (crypto::is_sealed(bytes) && !path.endsWith(QStringLiteral(".json")))
            EXPECT_EQ(crypto::sealed_version(bytes), crypto::kBoundVersion) << path.toStdString();
    }
    EXPECT_FALSE(crypto::read_save_stamp(read_bytes(data_file()))->unbound_files);
    auto dm = reopened();
    EXPECT_EQ(sealed_files::read_file(photo_a), picture('a'));
    // From now on a file of the earlier form is one put here from elsewhere.
    crypto::SealAs old;
    old.version = crypto::kUnboundVersion;
    write_bytes(photo_a, crypto::seal(*sealed_files::key(), picture('x'), old));
    EXPECT_FALSE(sealed_files::read_file(photo_a));
    // Also when someone leaves a run's marker beside it.
    write_bytes(tmp.filePath(QStringLiteral("data/encryption-run")), "on\n");
    auto again = reopened();
    EXPECT_FALSE(sealed_files::read_file(photo_a));
}

// The upgrade run killed at random moments, each start taking it up again: every
// file keeps its bytes and the last start leaves all of them bound.
TEST_F(SealedFolderTest, TheUpgradeRunKilledAtRandomIsFinishedByALaterStart) {
    auto first = encrypted();
    for (int i = 0; i < 6; ++i) {
        first->events().add_photo_to_event(event_a, make_file(QStringLiteral("p%1.jpg").arg(i), picture(char('c' + i))));
    }
    make_unbound();
    first.reset();
    std::mt19937 random(20250601);
    for (int kill = 0; kill < 25; ++kill) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto dm = open();
            if (!dm->unlock(kPassword)) _exit(3);
            dm->finish_encryption_run();
            _exit(0);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(0, 40000)(random));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Whatever the moment, the next start opens every photo.
        sealed_files::set_key(nullptr);
        auto dm = reopened();
        ASSERT_FALSE(dm->is_locked());
        for (const Event& ev : dm->events().get_events()) {
            for (const Attachment& p : ev.photos()) {
                QString error;
                ASSERT_TRUE(sealed_files::read_file(dm->resolve_path(p.path), &error))
                    << "after kill " << kill << ": " << error.toStdString();
            }
        }
        sealed_files::set_key(nullptr);
    }
    auto dm = reopened();
    EXPECT_FALSE(DocumentAge(*dm).older());
    QString error;
    ASSERT_TRUE(dm->finish_encryption_run({}, &error)) << error.toStdString();
    EXPECT_EQ(sealed_files::read_file(photo_a), picture('a'));
    for (const QString& path : data_files()) {
        const QByteArray bytes = read_bytes(path);
        if (!path.endsWith(QStringLiteral(".json")))
            EXPECT_NE(crypto::sealed_version(bytes), crypto::kUnboundVersion) << path.toStdString();
        EXPECT_FALSE(path.endsWith(QStringLiteral(".tmp"))) << path.toStdString();
    }
}

TEST_F(SealedFolderTest, AnOlderDocumentIsOpenedOnlyAfterTheQuestion) {
    auto dm = encrypted();
    const QByteArray older = read_bytes(data_file());
    clock_now += std::chrono::hours(2);
    dm->members().add_member(QStringLiteral("新しい会員"), {Child{QStringLiteral("花子"), QStringLiteral("2年")}},
                             QStringLiteral("一般会員"));
    const QByteArray newest = read_bytes(data_file());
    dm.reset();
    sealed_files::set_key(nullptr);

    // The same document again, or a newer one: nothing asked.
    EXPECT_FALSE(DocumentAge(*reopened()).older());

    // The older one put back in its place.
    write_bytes(data_file(), older);
    sealed_files::set_key(nullptr);
    {
        auto back = reopened();
        DocumentAge age(*back);
        const auto asked = age.older();
        ASSERT_TRUE(asked);
        EXPECT_LT(asked->opened_saved_at, asked->newest_saved_at);
        const QString text = DocumentAge::question(*asked);
        EXPECT_TRUE(text.contains(asked->opened_saved_at.toString(QStringLiteral("yyyy年M月d日 H:mm"))));
        EXPECT_TRUE(text.contains(asked->newest_saved_at.toString(QStringLiteral("yyyy年M月d日 H:mm"))));
        // Not answered: nothing written.
        EXPECT_FALSE(back->save());
        EXPECT_EQ(read_bytes(data_file()), older);
        // Answered yes: it is worked with, and its next save is above everything seen.
        age.open_anyway();
        EXPECT_TRUE(back->save());
    }
    sealed_files::set_key(nullptr);
    EXPECT_FALSE(DocumentAge(*reopened()).older());
    EXPECT_GT(crypto::read_save_stamp(read_bytes(data_file()))->counter, crypto::read_save_stamp(newest)->counter);
}

// Two computers on one synced folder: B saves while A's newer saves have not reached
// it; the sync client then gives A B's document. It has a lower counter than A's own,
// but it is B's newest, and is merged, not asked about; so is the merged one at B.
TEST_F(SealedFolderTest, TheOtherComputersDocumentWrittenBeforeAMergeIsNotOlder) {
    write_bytes(data_file(), R"({"settings":{"pta_name":"PTA"},"members":[],"departments":[],"events":[],
        "minutes":[],"computers":{}})");
    {
        auto a = open();
        a->settings().set_password(kPassword);
        ASSERT_TRUE(a->enable_encryption(kPassword, crypto::new_recovery_key()));
    }
    sealed_files::set_key(nullptr);
    QTemporaryDir other;
    const QString there = other.filePath(QStringLiteral("data/pta_data.json"));
    write_bytes(there, read_bytes(data_file()));
    const auto open_b = [&] {
        auto b = std::make_unique<DataManager>(other.path(), [this] { return clock_now; });
        EXPECT_TRUE(b->unlock(kPassword));
        return b;
    };
    {
        auto b = open_b();  // B sees the shared start
        b->members().add_member(QStringLiteral("Bの会員"), {Child{QStringLiteral("一郎"), QStringLiteral("1年")}},
                                QStringLiteral("一般会員"));
    }
    sealed_files::set_key(nullptr);
    {
        auto a = reopened();  // A saves on, unaware of B
        for (int i = 0; i < 5; ++i) {
            clock_now += std::chrono::minutes(1);
            a->members().add_member(QStringLiteral("Aの会員%1").arg(i), {Child{QStringLiteral("次郎"), QStringLiteral("3年")}},
                                    QStringLiteral("一般会員"));
        }
    }
    sealed_files::set_key(nullptr);
    const auto counter = [](const QString& path) { return crypto::read_save_stamp(read_bytes(path))->counter; };
    ASSERT_LT(counter(there), counter(data_file()));
    // The sync client brings B's document over A's.
    replace_by_rename(data_file(), read_bytes(there));
    {
        auto a = reopened();
        EXPECT_FALSE(DocumentAge(*a).older());
        // A's own changes come back from its copy, beside B's.
        EXPECT_EQ(a->members().get_members().size(), 6u);
        ASSERT_TRUE(a->save());
    }
    sealed_files::set_key(nullptr);
    // And back to B: the merged document is above both.
    replace_by_rename(there, read_bytes(data_file()));
    auto b = open_b();
    EXPECT_FALSE(DocumentAge(*b).older());
    EXPECT_EQ(b->members().get_members().size(), 6u);
}

}  // namespace
}  // namespace kestrova::testing
