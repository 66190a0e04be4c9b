// The login password as stored and asked for: the salted slow form in the document,
// the older SHA-256 form read once and replaced, the current password before a change
// or before encryption is turned off, limits read from files capped, and the
// permission bits of what the store creates.
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>

#include "files/crypto.h"
#include "files/file_store.h"
#include "files/sealed_files.h"
#include "store/backups.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

namespace kestrova::testing {
namespace {

const QString kPassword = QStringLiteral("春のバザー2025");

QString sha256_hex(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString stored_hash(const QString& path) {
    const Json doc = Json::parse(read_bytes(path).toStdString());
    return QString::fromStdString(doc["settings"]["password_hash"].get<std::string>());
}

int mode_of(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class PasswordTest : public StoreTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(crypto::init());
        crypto::override_default_limits(crypto::fastest_limits());
    }
    void TearDown() override {
        crypto::override_default_limits(std::nullopt);
        sealed_files::set_key(nullptr);
    }
    QByteArray document_with_hash(const QString& hash) {
        return QStringLiteral(R"({"settings": {"pta_name": "P", "password_hash": "%1", "password_enabled": true}})")
            .arg(hash)
            .toUtf8();
    }
};

TEST_F(PasswordTest, TheDocumentKeepsASaltedArgon2idHash) {
    auto dm = open();
    ASSERT_TRUE(dm->settings().set_password(kPassword));
    const QString hash = stored_hash(data_file());
    // libsodium's own string with the cost it was made at (the fastest, in tests).
    EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$v=19$m=8,t=1,p=1$"))) << hash.toStdString();
    EXPECT_FALSE(read_bytes(data_file()).contains(sha256_hex(kPassword).toLatin1()));
    // Salted: the same password twice is stored differently.
    EXPECT_NE(SettingsStore::hash_password(kPassword), SettingsStore::hash_password(kPassword));
    EXPECT_TRUE(open()->settings().check_password(kPassword));
    EXPECT_FALSE(open()->settings().check_password(kPassword + QLatin1Char(' ')));
}

// Either stored form, the right or a wrong password at the login: the older form
// goes at the first right one, and is saved at once.
TEST_F(PasswordTest, TheLoginReadsTheOlderFormOnceAndReplacesIt) {
    struct Case {
        const char* what;
        bool old_form;
        QString typed;
        bool right;
    };
    const Case cases[] = {
        {"old form, right", true, kPassword, true},
        {"old form, wrong", true, QStringLiteral("春のバザー2024"), false},
        {"old form, empty", true, QString(), false},
        {"new form, right", false, kPassword, true},
        {"new form, wrong", false, QStringLiteral("春のバザー2024"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString before = c.old_form ? sha256_hex(kPassword) : crypto::hash_password(kPassword);
        auto dm = open_with(document_with_hash(before));
        EXPECT_EQ(dm->settings().log_in(c.typed), c.right);
        const QString after = stored_hash(data_file());
        if (c.old_form && c.right) {
            EXPECT_TRUE(crypto::is_password_hash(after)) << after.toStdString();
            EXPECT_TRUE(open()->settings().check_password(kPassword));
        } else {
            EXPECT_EQ(after, before);  // nothing written
        }
    }
}

// Encrypted records whose document still holds the older form (encrypted before the
// change): the login that opens them replaces it too.
TEST_F(PasswordTest, OpeningEncryptedRecordsReplacesTheOlderForm) {
    {
        auto dm = open_with(document_with_hash(sha256_hex(kPassword)));
        ASSERT_TRUE(dm->enable_encryption(kPassword, crypto::new_recovery_key()));
        EXPECT_TRUE(crypto::is_password_hash(dm->settings().get_settings().password_hash()));
    }
    auto dm = open();
    ASSERT_TRUE(dm->is_locked());
    EXPECT_FALSE(dm->settings().log_in(QStringLiteral("違う")));
    ASSERT_TRUE(dm->settings().log_in(kPassword));
    EXPECT_FALSE(dm->is_locked());
}

// A change or removal of the password needs the current one; a wrong one changes
// nothing, plain or encrypted.
TEST_F(PasswordTest, AChangeAsksForTheCurrentPassword) {
    struct Case {
        const char* what;
        bool encrypted;
        QString current;
        QString next;
        PasswordChange result;
    };
    const QString next = QStringLiteral("新しい合言葉");
    const Case cases[] = {
        {"change, right", false, kPassword, next, PasswordChange::done},
        {"change, wrong", false, QStringLiteral("違う"), next, PasswordChange::wrong_password},
        {"change, none given", false, QString(), next, PasswordChange::wrong_password},
        {"removal, right", false, kPassword, QString(), PasswordChange::done},
        {"removal, wrong", false, QStringLiteral("違う"), QString(), PasswordChange::wrong_password},
        {"encrypted change, right", true, kPassword, next, PasswordChange::done},
        {"encrypted change, wrong", true, QStringLiteral("違う"), next, PasswordChange::wrong_password},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const bool changed = c.result == PasswordChange::done;
        {
            DataManager dm(here.path(), [this] { return clock_now; });
            ASSERT_TRUE(dm.settings().set_password(kPassword));
            if (c.encrypted) ASSERT_TRUE(dm.enable_encryption(kPassword, crypto::new_recovery_key()));
            // Without the current one only the recovery sheet's key lets a new one be set.
            EXPECT_FALSE(dm.settings().set_password(next));
            const QByteArray before = read_bytes(dm.path());

            EXPECT_EQ(dm.settings().change_password(c.current, c.next), c.result);
            if (!changed) EXPECT_EQ(read_bytes(dm.path()), before);
            EXPECT_EQ(dm.settings().is_password_enabled(), !changed || !c.next.isEmpty());
            EXPECT_EQ(dm.settings().check_password(kPassword), !changed || c.next.isEmpty());
        }
        if (c.encrypted) {
            DataManager again(here.path(), [this] { return clock_now; });
            EXPECT_FALSE(again.unlock(changed ? kPassword : c.next));
            EXPECT_TRUE(again.unlock(changed ? c.next : kPassword));
        }
    }
}

TEST_F(PasswordTest, TurningEncryptionOffAsksForThePassword) {
    auto dm = open();
    dm->members().add_member(QStringLiteral("暗号山田"), {}, QStringLiteral("一般会員"));
    ASSERT_TRUE(dm->settings().set_password(kPassword));
    ASSERT_TRUE(dm->enable_encryption(kPassword, crypto::new_recovery_key()));
    const QByteArray sealed = read_bytes(data_file());
    for (const QString& wrong : {QString(), QStringLiteral("違う"), kPassword + QLatin1Char(' ')}) {
        QString error;
        EXPECT_FALSE(dm->disable_encryption(wrong, {}, &error));
        EXPECT_EQ(error, QStringLiteral("パスワードが違います"));
        EXPECT_TRUE(dm->is_encrypted());
        EXPECT_FALSE(dm->encryption_run_pending());  // no run begun
        EXPECT_EQ(read_bytes(data_file()), sealed);
    }
    QString error;
    ASSERT_TRUE(dm->disable_encryption(kPassword, {}, &error)) << error.toStdString();
    EXPECT_FALSE(sealed_files::is_sealed_file(data_file()));
}

// What libsodium allows up to twice the program's own cost passes; more is refused
// before any derivation, whatever a test set as the default.
TEST_F(PasswordTest, LimitsReadFromFilesAreCapped) {
    const crypto::Limits own{3, 128ull << 20};  // 3 passes over 128 MiB
    struct Case {
        const char* what;
        crypto::Limits limits;
        bool allowed;
    };
    const Case cases[] = {
        {"the fastest", crypto::fastest_limits(), true},
        {"the program's own", own, true},
        {"twice its memory, libsodium's most passes", {4, 2 * own.mem}, true},
        {"one pass more", {2 * own.ops + 1, own.mem}, false},
        {"one KiB more", {own.ops, 2 * own.mem + 1024}, false},
        {"1 GiB, 4 passes", {4, 1ull << 30}, false},
    };
    const crypto::Key key = crypto::Key::random();
    const std::optional<crypto::Keyring> ring = crypto::make_keyring(key, kPassword, crypto::new_recovery_key());
    ASSERT_TRUE(ring);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(crypto::within_cap(c.limits), c.allowed);
        // In a sealed document's header: refused as a damaged file.
        crypto::Keyring asked = *ring;
        asked.limits = c.limits;
        EXPECT_EQ(crypto::Keyring::parse(asked.serialise()).has_value(), c.allowed);
        // In a stored password hash: the limits are read from the string itself.
        const QString stored = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaA")
                                   .arg(c.limits.mem / 1024)
                                   .arg(c.limits.ops);
        const std::optional<crypto::Limits> read = crypto::password_hash_limits(stored);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->ops, c.limits.ops);
        EXPECT_EQ(read->mem, c.limits.mem / 1024 * 1024);
        EXPECT_FALSE(crypto::verify_password(stored, kPassword));
    }
    // Strings not of ours are refused unread: another algorithm, more lanes, cut short.
    for (const char* other : {"$argon2i$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA", "$argon2id$v=19$m=8,t=1,p=4$c2FsdA$aGFzaA",
                              "$argon2id$v=19$m=8,t=1,p=1$c2FsdA", ""}) {
        EXPECT_FALSE(crypto::password_hash_limits(QString::fromLatin1(other))) << other;
    }

    // A sealed document asking for 1 GiB and 4 passes is told as damaged, unopened.
    crypto::Keyring greedy = *ring;
    greedy.limits = {4, 1ull << 30};
    const QByteArray sealed = crypto::seal(key, "{}", &*ring);
    QByteArray changed = sealed;
    changed.replace(10, crypto::Keyring::kSize, greedy.serialise());
    QString error;
    EXPECT_TRUE(crypto::read_keyring(sealed));
    EXPECT_FALSE(crypto::read_keyring(changed, &error));
    EXPECT_EQ(error, QStringLiteral("ファイルを復号できません。ファイルが途中で切れているか、書き換えられています。"));
}

// On a shared computer the records are the user's own: folders 0700 and files 0600
// as the store creates them; what was there keeps its bits, and exports the usual ones.
TEST_F(PasswordTest, CreatedFilesAndFoldersAreTheOwnersOnly) {
    const mode_t old_umask = ::umask(022);
    {
        auto dm = open();
        dm->members().add_member(QStringLiteral("山田"), {}, QStringLiteral("一般会員"));
        const QString picture = make_file(QStringLiteral("p.jpg"), "\xFF\xD8\xFF\xE0 picture");
        ::chmod(QFile::encodeName(picture).constData(), 0644);
        const Event ev = dm->events().add_event(QStringLiteral("運動会"), QStringLiteral("2025-06-01"));
        const QString photo = *dm->events().add_photo_to_event(ev.id(), picture);
        ASSERT_TRUE(backups::write_backup(*dm, backups::Kind::BeforeAdvance));

        struct Case {
            QString path;
            int mode;
        };
        const QString data = tmp.filePath(QStringLiteral("data"));
        const Case cases[] = {
            {data, 0700},
            {data_file(), 0600},
            {data + QStringLiteral("/backups"), 0700},
            {QFileInfo(photo).absolutePath(), 0700},
            {data + QStringLiteral("/photos"), 0700},
            {dm->resolve_path(photo), 0600},
        };
        for (const Case& c : cases) EXPECT_EQ(mode_of(c.path), c.mode) << c.path.toStdString();
        // Every file below data/ (copies, this computer's copy, the lock aside).
        for (QDirIterator it(data, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            if (it.fileName() == QLatin1String("pta_data.lock")) continue;
            EXPECT_EQ(mode_of(path), it.fileInfo().isDir() ? 0700 : 0600) << path.toStdString();
        }

        // A document the user made readable to others stays so after a save.
        ::chmod(QFile::encodeName(data_file()).constData(), 0644);
        dm->members().add_member(QStringLiteral("佐藤"), {}, QStringLiteral("一般会員"));
        EXPECT_EQ(mode_of(data_file()), 0644);
    }
    // A folder that exists keeps its bits; only the part created is private.
    const QString shared = tmp.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ::chmod(QFile::encodeName(shared).constData(), 0755);
    ASSERT_TRUE(make_private_path(shared + QStringLiteral("/a/b")));
    EXPECT_EQ(mode_of(shared), 0755);
    EXPECT_EQ(mode_of(shared + QStringLiteral("/a")), 0700);
    EXPECT_EQ(mode_of(shared + QStringLiteral("/a/b")), 0700);
    // An export (a PDF, a CSV) is a file for others too.
    ASSERT_TRUE(write_export_atomically(shared + QStringLiteral("/list.csv"), "a,b\r\n"));
    EXPECT_EQ(mode_of(shared + QStringLiteral("/list.csv")), 0644);
    ::umask(old_umask);
}

}  // namespace
}  // namespace kestrova::testing
