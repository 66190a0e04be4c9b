// "Open with the default application" of a sealed stored file: a decrypted copy in
// a folder only this user enters, which is emptied at the end of the run.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

#include "frames/widgets/attachment_view.h"
#include "platform/private_open.h"
#include "files/crypto.h"
#include "files/sealed_files.h"
#include "support/fake_desktop.h"

using namespace kestrova;
namespace po = kestrova::platform::private_open;

namespace {

// Uses lstat so that a link reports its own mode and not its target's. The mask drops the file
// type and keeps the permission and special bits; -1 on failure matches no expected mode.
int mode_of(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

// A file that cannot be opened reads as empty, so the tests compare against contents that are not
// empty.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces any earlier contents. The file is closed on return, so the code under test finds all
// the bytes on disk.
bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The shared opening of the attachment list, as every attachment section uses it.
class OpenOnly : public AttachmentPolicy {
public:
    // Stubs, so that the class can be instantiated. open is not overridden, so calling it runs the
    // inherited code.
    std::vector<AttachmentItem> items() const override { return {}; }
    void add(const QStringList&, QWidget*) override {}
    bool remove(const AttachmentItem&, QWidget*) override { return false; }
};

// libsodium starts before the first key is made.
crypto::Key new_key() {
    // The fixture makes its key while it is being constructed, where QVERIFY cannot report a
    // failure, so the program is ended instead.
    if (!crypto::init()) qFatal("libsodium does not start");
    return crypto::Key::random();
}

}  // namespace

// Each test stores a file in the data folder, asks for a path to open and inspects what appears
// under kestrova-open in the runtime folder. Two things are global to the process: the environment
// variable that says where the copies go and the registered key. init sets both before each test,
// and cleanup withdraws the key and cleans the copies. The two folders themselves last for the
// whole run.
class TestPrivateOpen : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QVERIFY(runtime.isValid() && data.isValid());
        // Has to come before any call into private_open, or the copies would go to the real
        // runtime folder of whoever runs the tests.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // Registered anew each time, because some tests replace the key or take it away.
        sealed_files::set_key(&key);
    }
    void cleanup() {
        sealed_files::set_key(nullptr);
        po::clean();
    }

    void aSealedFileOpensAsAPrivatePlainCopy() {
        const QString stored = data.filePath(QStringLiteral("3f2c.pdf"));
        // The place given to the seal comes from the same path the bytes are written to and later
        // opened from; keep the three in step when changing a name.
        QVERIFY(write(stored, crypto::seal(key, "議事録の本文", crypto::SealAs{sealed_files::place_of(stored)})));
        QString error;
        const auto copy = po::path_to_open(stored, QStringLiteral("第1回 議事録.pdf"), &error);
        QVERIFY2(copy.has_value(), qPrintable(error));
        const QString folder = runtime.filePath(QStringLiteral("kestrova-open"));
        QVERIFY(copy->startsWith(folder + QLatin1Char('/')));
        QCOMPARE(QFileInfo(*copy).fileName(), QStringLiteral("第1回 議事録.pdf"));
        QCOMPARE(read_all(*copy), QByteArray("議事録の本文"));
        QCOMPARE(mode_of(folder), 0700);
        // Each copy sits in a subfolder of its own, and that must be closed to others just like
        // the folder above it.
        QCOMPARE(mode_of(QFileInfo(*copy).path()), 0700);
        QCOMPARE(mode_of(*copy), 0600);

        // The same name again gets its own copy; no name falls back to the stored one.
        const auto again = po::path_to_open(stored, QStringLiteral("第1回 議事録.pdf"));
        // The second copy has the same file name, so it needs another subfolder; the first must
        // survive, as a program may still be showing it.
        QVERIFY(again && *again != *copy && QFileInfo::exists(*copy));
        // ".." has no usable characters once made safe, so the name comes from the stored file.
        const auto unnamed = po::path_to_open(stored, QStringLiteral(".."));
        QVERIFY(unnamed);
        QCOMPARE(QFileInfo(*unnamed).fileName(), QStringLiteral("3f2c.pdf"));

        // A plain file under its own name (or none given) is opened where it lies;
        // one stored under a made-up name goes as a copy under the name the user knows.
        const QString plain = data.filePath(QStringLiteral("plain.pdf"));
        QVERIFY(write(plain, "plain"));
        QCOMPARE(po::path_to_open(plain, QStringLiteral("plain.pdf")), std::optional<QString>(plain));
        QCOMPARE(po::path_to_open(plain), std::optional<QString>(plain));
        const auto named = po::path_to_open(plain, QStringLiteral("案内.pdf"));
        QVERIFY(named && named->startsWith(folder + QLatin1Char('/')));
        QCOMPARE(QFileInfo(*named).fileName(), QStringLiteral("案内.pdf"));
        QCOMPARE(read_all(*named), QByteArray("plain"));

        // Removes this process's own copies although it is still running, but must not touch the
        // files they were made from.
        po::clean();
        QVERIFY(!QFileInfo::exists(*copy));
        QVERIFY(!QFileInfo::exists(*again));
        QVERIFY(!QFileInfo::exists(*named));
        QVERIFY(QFileInfo::exists(stored));
        QVERIFY(QFileInfo::exists(plain));
    }

    // Another Kestrova open on another data folder keeps its copies when this one
    // starts or ends; a run that has ended leaves none.
    void cleaningLeavesTheCopiesOfAnotherRunningKestrova() {
        const QString stored = data.filePath(QStringLiteral("c.pdf"));
        QVERIFY(write(stored, crypto::seal(key, "本文", crypto::SealAs{sealed_files::place_of(stored)})));
        const auto own = po::path_to_open(stored, QStringLiteral("c.pdf"));
        QVERIFY(own);
        const QString folder = runtime.filePath(QStringLiteral("kestrova-open"));
        // Obtains the id of a process that has certainly ended, to name a leftover folder after.
        const pid_t ended = fork();
        // Leaves without running destructors or exit handlers, which in the child would act on the
        // parent's temporary folders and test output.
        if (ended == 0) _exit(0);
        QVERIFY(ended > 0);
        // Collects the child. Until then its id still exists as a zombie and could pass for a
        // running process.
        QCOMPARE(waitpid(ended, nullptr, 0), ended);
        // The parent process is sure to be alive during the test, so its id stands in for another
        // running instance. A copy's subfolder starts with the id of its process and a hyphen.
        const QString running_copy = folder + QStringLiteral("/%1-Ab3xY9/d.pdf").arg(::getppid());
        const QString ended_copy = folder + QStringLiteral("/%1-Cd4zW8/e.pdf").arg(ended);
        QVERIFY(QDir().mkpath(QFileInfo(running_copy).path()) && write(running_copy, "x"));
        QVERIFY(QDir().mkpath(QFileInfo(ended_copy).path()) && write(ended_copy, "x"));
        po::clean();
        QVERIFY(!QFileInfo::exists(*own));
        QVERIFY(!QFileInfo::exists(ended_copy));
        QVERIFY(QFileInfo::exists(running_copy));
        // The cleaning rightly leaves this folder, so the test removes it itself; the next test
        // expects kestrova-open to be empty.
        QVERIFY(QDir(QFileInfo(running_copy).path()).removeRecursively());
    }

    void aSealedFileThatDoesNotOpenLeavesNoCopy() {
        const QString stored = data.filePath(QStringLiteral("a.pdf"));
        QVERIFY(write(stored, crypto::seal(key, "本文", crypto::SealAs{sealed_files::place_of(stored)})));
        // First without any key, then with a wrong one: both must be refused, and neither may
        // leave a partly written copy.
        sealed_files::set_key(nullptr);
        QString error;
        QVERIFY(!po::path_to_open(stored, QStringLiteral("a.pdf"), &error));
        QVERIFY(!error.isEmpty());
        const crypto::Key other = new_key();
        sealed_files::set_key(&other);
        QVERIFY(!po::path_to_open(stored, QStringLiteral("a.pdf")));
        QDir folder(runtime.filePath(QStringLiteral("kestrova-open")));
        // The folder may be missing or empty. Hidden entries are counted too, so a leftover
        // temporary file with a leading dot would be noticed.
        QVERIFY(!folder.exists() || folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    void theFolderIsPrivateOrRefused() {
        const QString folder = runtime.filePath(QStringLiteral("kestrova-open"));
        // Left open by someone: put back to 0700.
        QVERIFY(QDir().mkpath(folder));
        // 0755 lets other users enter and list the folder.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
        QCOMPARE(po::folder(), std::optional<QString>(folder));
        QCOMPARE(mode_of(folder), 0700);
        QVERIFY(QDir(folder).removeRecursively());

        // A link in its place (to a folder others can read) is refused and left alone,
        // also by the cleaning.
        QTemporaryDir elsewhere;
        QVERIFY(write(elsewhere.filePath(QStringLiteral("keep.txt")), "keep"));
        QVERIFY(QFile::link(elsewhere.path(), folder));
        QString error;
        QVERIFY(!po::folder(&error));
        QVERIFY(!error.isEmpty());
        const QString stored = data.filePath(QStringLiteral("b.pdf"));
        QVERIFY(write(stored, crypto::seal(key, "secret", crypto::SealAs{sealed_files::place_of(stored)})));
        QVERIFY(!po::path_to_open(stored, QStringLiteral("b.pdf")));
        po::clean();
        QVERIFY(QFileInfo::exists(elsewhere.filePath(QStringLiteral("keep.txt"))));
        // The listing shows both that the cleaning did not follow the link and that the refused
        // opening wrote nothing through it.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.txt")});
        // Removes only the link, not the folder it points to, and frees the path for the next
        // case.
        QVERIFY(QFile::remove(folder));

        // A plain file in its place is refused too.
        QVERIFY(write(folder, "x"));
        QVERIFY(!po::folder());
        // Frees the path again, since the attachment list test below needs a real folder there.
        QVERIFY(QFile::remove(folder));
    }

    void namesBecomeOnePlainComponent_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "資料 (1).xlsx" << "資料 (1).xlsx";
        QTest::newRow("folders") << "../../etc/passwd" << "passwd";
        // Backslashes separate folders as well, so the drive and the user folder disappear and
        // only the last part stays.
        QTest::newRow("windows folders") << "C:\\Users\\a\\報告.docx" << "報告.docx";
        // Each refused character becomes one underscore, the tab included: the six between b and c
        // give six underscores.
        QTest::newRow("refused characters") << "a:b?*<>|\"c\t.txt" << "a_b______c_.txt";
        // The leading dot is dropped, so the copy is not a hidden file.
        QTest::newRow("hidden") << ".bashrc" << "bashrc";
        QTest::newRow("dots only") << ".." << "";
        QTest::newRow("empty") << "" << "";
        // This character takes three bytes in UTF-8: 83 of them and ".pdf" make 253 bytes, while
        // 84 would make 256 and pass the 255 that Linux file systems commonly allow. The cut is
        // made before the extension, so the file type is still recognised.
        QTest::newRow("long") << QString(200, QChar(0x3042)) + ".pdf" << QString(83, QChar(0x3042)) + ".pdf";
    }
    void namesBecomeOnePlainComponent() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(po::safe_component(name), safe);
    }

    void theAttachmentListOpensTheCopy() {
        testing::FakeDesktop fake;
        // While this scope lives, openings and message boxes are recorded in the fake, so no
        // program starts and no box blocks the test.
        testing::FakeDesktop::Scope scope(fake);
        const QString stored = data.filePath(QStringLiteral("9e1a.jpg"));
        QVERIFY(write(stored, crypto::seal(key, "photo bytes", crypto::SealAs{sealed_files::place_of(stored)})));
        OpenOnly policy;
        // The last field is the name the user knows; the copy must carry it instead of the stored
        // 9e1a.jpg.
        policy.open({stored, false, QString(), stored, QStringLiteral("運動会.jpg")}, nullptr);
        QCOMPARE(fake.opened_paths.size(), size_t(1));
        QCOMPARE(QFileInfo(fake.opened_paths[0]).fileName(), QStringLiteral("運動会.jpg"));
        QCOMPARE(read_all(fake.opened_paths[0]), QByteArray("photo bytes"));
        QVERIFY(fake.messages.empty());

        // Without the key: an error box, nothing handed to the desktop.
        sealed_files::set_key(nullptr);
        policy.open({stored, false, QString(), stored, QStringLiteral("運動会.jpg")}, nullptr);
        // Still one, from the first opening: the failed attempt added nothing.
        QCOMPARE(fake.opened_paths.size(), size_t(1));
        QCOMPARE(fake.of_kind(QStringLiteral("error")).size(), size_t(1));
    }

private:
    crypto::Key key = new_key();
    // Kept apart from the stored files and shared by all tests. Files in data stay from one test
    // to the next, so each test uses its own names.
    QTemporaryDir runtime;
    QTemporaryDir data;
};

QTEST_MAIN(TestPrivateOpen)
#include "tst_private_open.moc"
