// Records encrypted at rest through the store: every file of the data folder
// sealed and opened again, the password and the recovery key, runs cut short and
// finished at the next start, and the copies, restores and merges on such a folder.
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>

#include "files/crypto.h"
#include "files/sealed_files.h"
#include "store/backups.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"
#include "store_fixture.h"

namespace kestrova::testing {
namespace {

const QString kPassword = QStringLiteral("春のバザー2025");
const char kName[] = "暗号山田";           // a member's name
const char kTitle[] = "秘密の運動会";       // an event's title
const char kMinutes[] = "議事の本文サクラ";  // the text of minutes

QByteArray photo_bytes() {
    QByteArray b(200 * 1024, '\0');
    for (qsizetype i = 0; i < b.size(); ++i) b[i] = char((i * 7919 + 13) & 0xff);
    b.replace(0, 4, "\xFF\xD8\xFF\xE0");
    return b;
}

class EncryptionTest : public StoreTest {
protected:
    QString recovery;
    QString photo;  // where the store keeps the photo

    void SetUp() override {
        ASSERT_TRUE(crypto::init());
        crypto::override_default_limits(crypto::fastest_limits());
        recovery = crypto::new_recovery_key();
    }
    void TearDown() override {
        crypto::override_default_limits(std::nullopt);
        sealed_files::set_key(nullptr);
    }

    // A folder with a member, an event with a photo, minutes with an attachment, a
    // copy before an advance, a day's copy and a conflict log line.
    std::unique_ptr<DataManager> filled() {
        auto dm = open();
        dm->members().add_member(QString::fromUtf8(kName), {Child{QStringLiteral("花子"), QStringLiteral("2年")}},
                                 QStringLiteral("一般会員"));
        const Event ev = dm->events().add_event(QString::fromUtf8(kTitle), QStringLiteral("2025-06-01"));
        photo = *dm->events().add_photo_to_event(ev.id(), make_file(QStringLiteral("p.jpg"), photo_bytes()));
        const QString folder = dm->minutes().minutes_attachments_dir(QStringLiteral("m1"));
        const QString att = *copy_into_folder(make_file(QStringLiteral("a.txt"), kMinutes), folder);
        dm->minutes().add_minutes(QStringLiteral("定例会"), QStringLiteral("2025-06-02"), QString::fromUtf8(kMinutes),
                                  QString(), {Attachment{att, QString(), QStringLiteral("a.txt")}},
                                  QStringLiteral("m1"));
        EXPECT_TRUE(backups::write_backup(*dm, backups::Kind::BeforeAdvance));
        clock_now += std::chrono::hours(24);
        dm->departments().add_department(QStringLiteral("広報部"));  // the next day: a day's copy of the document
        write_bytes(dm->conflict_log_path(), QByteArray("2025\t会員\t") + kName + "\n");
        dm->settings().set_password(kPassword);
        return dm;
    }

    // Every file below data/ holding any of the plain words or the photo's bytes.
    QStringList files_showing_records() const {
        QStringList out;
        const QByteArray photo_part = photo_bytes().mid(100 * 1024, 64);
        QDirIterator it(tmp.filePath(QStringLiteral("data")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray bytes = read_bytes(path);
            for (const QByteArray& word : {QByteArray(kName), QByteArray(kTitle), QByteArray(kMinutes), photo_part}) {
                if (bytes.contains(word)) out << path;
            }
        }
        return out;
    }
};

TEST_F(EncryptionTest, EveryFileIsSealedAndOpensWithThePasswordOrTheRecoveryKey) {
    {
        auto dm = filled();
        ASSERT_FALSE(files_showing_records().isEmpty());  // the check below can see them
        QString error;
        EXPECT_FALSE(dm->enable_encryption(QStringLiteral("違う"), recovery, {}, &error));
        EXPECT_EQ(error, QStringLiteral("パスワードが違います"));
        EXPECT_FALSE(dm->is_encrypted());
        std::vector<int> seen;
        ASSERT_TRUE(dm->enable_encryption(kPassword, recovery, [&](int done, int) { seen.push_back(done); }, &error))
            << error.toStdString();
        EXPECT_TRUE(dm->is_encrypted());
        EXPECT_GE(seen.size(), 5u);  // photo, attachment, two copies, the log (and the start)
        EXPECT_EQ(files_showing_records(), QStringList());
        EXPECT_FALSE(dm->encryption_run_pending());
        // A photo added now is sealed as it is copied in.
        const Event ev = dm->events().get_events().front();
        const QString later =
            *dm->events().add_photo_to_event(ev.id(), make_file(QStringLiteral("q.jpg"), photo_bytes()));
        EXPECT_TRUE(sealed_files::is_sealed_file(later));
        EXPECT_EQ(files_showing_records(), QStringList());
        EXPECT_TRUE(dm->take_export_notice());
        EXPECT_FALSE(dm->take_export_notice());
    }
    EXPECT_FALSE(sealed_files::has_key());  // gone with the store

    auto locked = open();
    EXPECT_TRUE(locked->is_locked());
    EXPECT_TRUE(locked->is_encrypted());
    EXPECT_TRUE(locked->members().get_members().empty());
    EXPECT_FALSE(locked->save());  // nothing written over the sealed records
    EXPECT_FALSE(locked->unlock(QStringLiteral("違う")));
    EXPECT_FALSE(locked->unlock_with_recovery(crypto::new_recovery_key()));
    EXPECT_FALSE(locked->unlock_with_recovery(QStringLiteral("ABCD")));
    // As typed from the sheet: groups, dashes, lower case.
    QString typed = crypto::group_recovery_key(recovery).toLower();
    typed.replace(4, 1, QLatin1Char('-'));
    ASSERT_TRUE(locked->unlock_with_recovery(typed));
    EXPECT_FALSE(locked->is_locked());
    EXPECT_FALSE(locked->load_problem());
    ASSERT_EQ(names(locked->members().get_members()), QStringList{QString::fromUtf8(kName)});
    EXPECT_EQ(locked->minutes().get_minutes().front().content(), QString::fromUtf8(kMinutes));
    EXPECT_EQ(sealed_files::read_file(locked->resolve_path(photo)), photo_bytes());
    // The copies list and read as ever.
    int readable = 0;
    for (const backups::BackupInfo& info : backups::BackupCatalog().list(base())) readable += info.readable;
    EXPECT_EQ(readable, 2);
}

TEST_F(EncryptionTest, ANewPasswordRewrapsTheKeyAndRewritesNoOtherFile) {
    {
        auto dm = filled();
        ASSERT_TRUE(dm->enable_encryption(kPassword, recovery));
        const QByteArray sealed_photo = read_bytes(dm->resolve_path(photo));
        // Removing it is refused while encrypted.
        EXPECT_EQ(dm->settings().change_password(kPassword, QString()), PasswordChange::refused);
        EXPECT_TRUE(dm->settings().is_password_enabled());
        ASSERT_EQ(dm->settings().change_password(kPassword, QStringLiteral("新しい合言葉")), PasswordChange::done);
        EXPECT_EQ(read_bytes(dm->resolve_path(photo)), sealed_photo);
    }
    auto dm = open();
    EXPECT_FALSE(dm->unlock(kPassword));
    ASSERT_TRUE(dm->unlock(QStringLiteral("新しい合言葉")));
    EXPECT_TRUE(dm->settings().check_password(QStringLiteral("新しい合言葉")));  // the lock's own check agrees
    EXPECT_EQ(dm->members().get_members().size(), 1u);
}

TEST_F(EncryptionTest, TurningItOffLeavesTheFolderAsBefore) {
    {
        auto dm = filled();
        ASSERT_TRUE(dm->enable_encryption(kPassword, recovery));
    }
    auto dm = open();
    ASSERT_TRUE(dm->unlock(kPassword));
    QString error;
    ASSERT_TRUE(dm->disable_encryption(kPassword, {}, &error)) << error.toStdString();
    EXPECT_FALSE(dm->is_encrypted());
    EXPECT_FALSE(sealed_files::has_key());
    EXPECT_EQ(read_bytes(dm->resolve_path(photo)), photo_bytes());
    const QByteArray doc = read_bytes(data_file());
    EXPECT_TRUE(doc.startsWith("{"));
    EXPECT_FALSE(doc.contains("encryption_export_notice"));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("data/encryption-run"))));
    QDirIterator it(tmp.filePath(QStringLiteral("data")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) EXPECT_FALSE(sealed_files::is_sealed_file(it.next())) << it.filePath().toStdString();
    // The password stays, as a lock only, and can now be removed.
    EXPECT_TRUE(dm->settings().is_password_enabled());
    EXPECT_EQ(dm->settings().change_password(kPassword, QString()), PasswordChange::done);
    EXPECT_FALSE(open()->is_locked());
}

// A run stopped between two files (the process ends at once, as a kill or a power
// cut does) is finished in its own direction after the next start's password.
TEST_F(EncryptionTest, ARunStoppedBetweenFilesIsFinishedAtTheNextStart) {
    filled();
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "turning on" : "turning off");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto dm = open();
            if (!on && !dm->unlock(kPassword)) _exit(3);
            const auto stop = [](int done, int) {
                if (done == 2) _exit(0);
            };
            on ? dm->enable_encryption(kPassword, recovery, stop) : dm->disable_encryption(kPassword, stop);
            _exit(2);  // not stopped: the test would prove nothing
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);

        // Half done: the document is sealed either way (it goes first when turning
        // on and last when turning off), some files are, some are not.
        EXPECT_TRUE(sealed_files::is_sealed_file(data_file()));
        int sealed = 0, plain = 0;
        for (QDirIterator it(tmp.filePath(QStringLiteral("data")), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            if (path == data_file() || !it.fileName().contains(QLatin1Char('.'))) continue;  // the marker
            (sealed_files::is_sealed_file(path) ? sealed : plain) += it.fileName() != QLatin1String("pta_data.lock");
        }
        EXPECT_GT(sealed, 0);
        EXPECT_GT(plain, 0);
        const QString photo_file = open()->resolve_path(photo);
        // What a stop inside the writer leaves: a temporary file beside the one it replaces.
        write_bytes(photo_file + QStringLiteral(".Ab3xY9.tmp"), "half");

        auto dm = open();
        ASSERT_TRUE(dm->is_locked());
        ASSERT_TRUE(dm->unlock(kPassword));
        ASSERT_TRUE(dm->encryption_run_pending());
        QString error;
        ASSERT_TRUE(dm->finish_encryption_run({}, &error)) << error.toStdString();
        EXPECT_FALSE(dm->encryption_run_pending());
        EXPECT_EQ(dm->is_encrypted(), on);
        EXPECT_FALSE(QFileInfo::exists(photo_file + QStringLiteral(".Ab3xY9.tmp")));
        QDirIterator it(tmp.filePath(QStringLiteral("data")), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() == QLatin1String("pta_data.lock")) continue;
            EXPECT_EQ(sealed_files::is_sealed_file(path), on) << path.toStdString();
        }
        EXPECT_EQ(dm->members().get_members().size(), 1u);
        EXPECT_EQ(sealed_files::read_file(photo_file), photo_bytes());
        if (on) EXPECT_EQ(files_showing_records(), QStringList());
    }
}

// A changed byte in the records is set aside and a copy restores them; a keyring
// that cannot be read is taken from a copy; a changed password wrap leaves the
// recovery key (and then a new password).
TEST_F(EncryptionTest, ATamperedDocumentIsSetAsideAndItsCopyRestores) {
    {
        auto dm = filled();
        ASSERT_TRUE(dm->enable_encryption(kPassword, recovery));
    }
    const QByteArray whole = read_bytes(data_file());
    struct Case {
        const char* what;
        qsizetype at;
        bool password_opens;
    };
    const Case cases[] = {
        {"the records", whole.size() / 2, true},
        {"the limits (the keyring is refused)", 10 + 16 + 3, true},
        {"the salt", 12, false},
        {"the password's wrap", 10 + 40 + 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray doc = whole;
        doc[c.at] = char(doc[c.at] ^ 0x01);
        write_bytes(data_file(), doc);

        auto dm = open();
        ASSERT_TRUE(dm->is_locked());
        EXPECT_FALSE(dm->unlock(QStringLiteral("違う")));
        ASSERT_EQ(dm->unlock(kPassword), c.password_opens);
        if (!c.password_opens) {
            ASSERT_TRUE(dm->unlock_with_recovery(recovery));
            ASSERT_TRUE(dm->settings().set_password(kPassword));
        }
        ASSERT_TRUE(dm->load_problem());
        EXPECT_EQ(dm->load_problem()->reason,
                  QStringLiteral("ファイルを復号できません。ファイルが途中で切れているか、書き換えられています。"));
        EXPECT_EQ(read_bytes(dm->load_problem()->set_aside_path), doc);  // kept as it was
        EXPECT_TRUE(dm->members().get_members().empty());

        // The copies open with the same key: the newest one puts the records back, sealed.
        const std::optional<backups::BackupInfo> copy = backups::newest_readable_backup(base());
        ASSERT_TRUE(copy);
        QString error;
        ASSERT_TRUE(dm->replace_document_from(copy->path, &error)) << error.toStdString();
        EXPECT_EQ(dm->members().get_members().size(), 1u);
        EXPECT_TRUE(sealed_files::is_sealed_file(data_file()));
        dm.reset();
        auto again = open();  // the keyring written back is whole
        ASSERT_TRUE(again->unlock(kPassword));
        EXPECT_EQ(again->members().get_members().size(), 1u);
    }

    auto dm = open();
    ASSERT_TRUE(dm->unlock(kPassword));
    // A photo changed by one byte is refused, with the message, never shown.
    const QString photo_file = dm->resolve_path(photo);
    QByteArray p = read_bytes(photo_file);
    p[p.size() - 3] = char(p[p.size() - 3] ^ 0x20);
    write_bytes(photo_file, p);
    QString why;
    EXPECT_FALSE(sealed_files::read_file(photo_file, &why));
    EXPECT_EQ(why, QStringLiteral("ファイルを復号できません。ファイルが途中で切れているか、書き換えられています。"));
}

// Two computers on one synced folder: the sealed file is merged like a plain one;
// one that has not opened the encrypted records does not write a plain copy over them.
TEST_F(EncryptionTest, ComputersSharingTheFolderMergeSealedFilesAndNeverUndoTheSealing) {
    auto plain_side = filled();
    auto a = open();  // the other computer, before encryption
    ASSERT_TRUE(plain_side->enable_encryption(kPassword, recovery));

    a->departments().add_department(QStringLiteral("図書部"));
    EXPECT_FALSE(a->save());  // it finds the sealed file and leaves it
    EXPECT_TRUE(sealed_files::is_sealed_file(data_file()));
    EXPECT_EQ(files_showing_records(), QStringList());

    auto b = open();
    ASSERT_TRUE(b->unlock(kPassword));
    b->members().add_member(QStringLiteral("二台目"), {}, QStringLiteral("一般会員"));
    plain_side->members().add_member(QStringLiteral("一台目"), {}, QStringLiteral("一般会員"));  // merges b's record
    EXPECT_TRUE(sealed_files::is_sealed_file(data_file()));
    auto c = open();
    ASSERT_TRUE(c->unlock(kPassword));
    EXPECT_EQ(c->members().get_members().size(), 3u);

    // A conflict copy from the other computer, sealed with the same key, is previewed and merged.
    QFile::copy(data_file(), tmp.filePath(QStringLiteral("data/pta_data (1).json")));
    QString error;
    EXPECT_TRUE(c->preview_merge_file(tmp.filePath(QStringLiteral("data/pta_data (1).json")), &error))
        << error.toStdString();
}

}  // namespace
}  // namespace kestrova::testing
