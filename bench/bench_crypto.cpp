// What encryption costs on top of the plain work, through the program's own code:
// opening a 4 MB document (the store's load; sealed: its unlock, less the one key
// derivation, timed on its own), the store's save, and a thumbnail of a 12 MP photo
// through the one picture reader, each plain and sealed.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_util.h"
#include "files/crypto.h"
#include "files/sealed_files.h"
#include "media/picture_reader.h"
#include "sample_data.h"
#include "store/data_manager.h"
#include "store/document_age.h"
#include "store/settings_store.h"

using namespace kestrova;

namespace {

// Compares plain and sealed work on two temporary folders that start from the same document: one
// stays plain, the other is a copy that is then encrypted. Order matters, because the plain store
// is filled and closed before its file is copied, and the keyring is read only after encryption
// has been turned on. Each operation is repeated and its times are collected in a pair of vectors,
// from which the medians and their ratio are printed. A failed check ends the program, so a failed
// operation is not reported as a fast one.
double time_ms(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Aborts when the file can't be opened, so a missing file is not mistaken for an empty one.
QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    return f.readAll();
}

// QSaveFile writes to a temporary file and replaces the target only on commit. commit() also fails
// if an earlier write failed, which is why the result of write() is not checked by itself.
void write_all(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write(bytes);
    if (!f.commit()) std::abort();
}

// The ratio is sealed over plain, so medians of 10 ms and 13 ms print 1.30x. The goal is only
// printed as text; nothing is compared with it here.
void report(const char* what, const std::vector<double>& plain, const std::vector<double>& sealed, const char* goal) {
    const double a = bench::median(plain), b = bench::median(sealed);
    std::printf("%-40s plain %8.1f ms  sealed %8.1f ms  %.2fx  (goal %s)\n", what, a, b, b / a, goal);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (!crypto::init()) return 1;
    const QString password = QStringLiteral("password");
    QTemporaryDir plain_dir, sealed_dir;
    // What this computer remembers of the saves it has seen stays with the run.
    set_seen_saves_file(sealed_dir.filePath(QStringLiteral("saves-seen.json")));
    {
        // The block ends this store's life before its file is copied. The password set here is the
        // one the login timing checks later.
        DataManager dm(plain_dir.path());
        fill_large_data(dm, 2500, 420);
        dm.settings().set_password(password);
    }
    const QString doc = plain_dir.filePath(QStringLiteral("data/pta_data.json"));
    QDir().mkpath(sealed_dir.filePath(QStringLiteral("data")));
    // QFile::copy neither creates folders nor overwrites an existing file, so the data folder is
    // made first and must not hold a document yet.
    if (!QFile::copy(doc, sealed_dir.filePath(QStringLiteral("data/pta_data.json")))) return 1;
    std::printf("document: %.1f MB\n", read_all(doc).size() / 1e6);
    {
        DataManager dm(sealed_dir.path());
        QElapsedTimer t;
        t.start();
        if (!dm.enable_encryption(password, crypto::new_recovery_key())) return 1;
        std::printf("encryption turned on (one derivation with the chosen limits, one save): %.0f ms\n",
                    double(t.nsecsElapsed()) / 1e6);
    }
    // Reading the keyring needs no password; the password comes in when the keyring is unwrapped,
    // and that step is what the derivation timing measures.
    const std::optional<crypto::Keyring> ring =
        crypto::read_keyring(read_all(sealed_dir.filePath(QStringLiteral("data/pta_data.json"))));
    if (!ring) return 1;

    const int runs = 11;
    std::vector<double> derive, load_plain, load_sealed, save_plain, save_sealed;
    for (int i = 0; i < runs; ++i) {
        derive.push_back(time_ms([&] {
            if (!crypto::unwrap_with_password(*ring, password)) std::abort();
        }));
        // A new store is built in every run so that the load itself is timed. The member count
        // proves that a filled document was read.
        load_plain.push_back(time_ms([&] {
            DataManager dm(plain_dir.path());
            if (dm.get_summary().total_members == 0) std::abort();
        }));
        // This time includes the key derivation inside unlock, which is subtracted further down
        // before the comparison.
        load_sealed.push_back(time_ms([&] {
            DataManager dm(sealed_dir.path());
            if (!dm.unlock(password) || dm.get_summary().total_members == 0) std::abort();
        }));
    }
    const double derivation = bench::median(derive);
    std::printf("one key derivation (a login): %.0f ms\n", derivation);
    {
        // The login of a plain folder with a password: the older stored form (an
        // unsalted SHA-256, as before) against the salted Argon2id hash now.
        QTemporaryDir old_dir;
        const QByteArray sha = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex();
        QDir().mkpath(old_dir.filePath(QStringLiteral("data")));
        write_all(old_dir.filePath(QStringLiteral("data/pta_data.json")),
                  "{\"settings\": {\"password_hash\": \"" + sha + "\", \"password_enabled\": true}}");
        // Both stores are opened outside the timed calls, so the figures cover the password check
        // and not the loading of two documents of very different size.
        DataManager before(old_dir.path());
        DataManager now(plain_dir.path());
        std::vector<double> login_before, login_now;
        for (int i = 0; i < runs; ++i) {
            login_before.push_back(time_ms([&] {
                if (!before.settings().check_password(password)) std::abort();
            }));
            login_now.push_back(time_ms([&] {
                if (!now.settings().check_password(password)) std::abort();
            }));
        }
        std::printf("login of a plain folder: SHA-256 %.3f ms, Argon2id %.0f ms (goal 300-1000 ms)\n",
                    bench::median(login_before), bench::median(login_now));
    }
    std::vector<double> load_sealed_less;
    // The same median derivation is taken from every run, so the median moves by exactly that
    // amount: 900 ms with a derivation of 800 ms leaves 100 ms.
    for (double v : load_sealed) load_sealed_less.push_back(v - derivation);
    report("open the document (store load, less derivation)", load_plain, load_sealed_less, "<= 1.3x + one derivation");
    {
        // Both stores stay open for all the runs, and the sealed one is unlocked once beforehand,
        // so neither loading nor derivation enters the save times.
        DataManager plain(plain_dir.path());
        DataManager sealed(sealed_dir.path());
        if (!sealed.unlock(password)) return 1;
        // Plain and sealed saves alternate, so a slow spell of the machine tends to affect both
        // sides instead of just one.
        for (int i = 0; i < runs; ++i) {
            save_plain.push_back(time_ms([&] {
                if (!plain.save()) std::abort();
            }));
            save_sealed.push_back(time_ms([&] {
                if (!sealed.save()) std::abort();
            }));
        }
        report("save the document (store save)", save_plain, save_sealed, "<= 1.2x");

        const QString photo = plain_dir.filePath(QStringLiteral("photo.jpg"));
        if (!bench::write_phone_photo(photo)) return 1;
        const QString sealed_photo = sealed_dir.filePath(QStringLiteral("photo.jpg"));
        // The sealed form is made for the same path it is then written to. No key is passed in,
        // and the call happens while the sealed store is still open and unlocked.
        write_all(sealed_photo, sealed_files::stored_form(read_all(photo), sealed_photo));
        std::vector<double> thumb_plain, thumb_sealed;
        for (int i = 0; i < runs; ++i) {
            thumb_plain.push_back(time_ms([&] {
                // A null image means the picture could not be read, and its short time would
                // distort the median.
                if (media::read_fitted(photo, QSize(200, 200)).isNull()) std::abort();
            }));
            thumb_sealed.push_back(time_ms([&] {
                if (media::read_fitted(sealed_photo, QSize(200, 200)).isNull()) std::abort();
            }));
        }
        report("thumbnail of a 12 MP photo (picture reader)", thumb_plain, thumb_sealed, "<= 1.2x");
    }
    return 0;
}
