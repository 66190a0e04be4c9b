// What sealing costs on top of the plain work: opening a 4 MB document (read and
// parse), writing it (dump and write), and a thumbnail of a 12 MP photo, each
// plain and sealed, and one key derivation with the chosen limits.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QSaveFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "bench_util.h"
#include "sample_data.h"
#include "store/crypto.h"
#include "store/data_manager.h"

using namespace kestrova;
using Json = nlohmann::ordered_json;

namespace {

double time_ms(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) std::abort();
    return f.readAll();
}

void write_all(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) std::abort();
    f.write(bytes);
    if (!f.commit()) std::abort();
}

QImage thumbnail(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader r(&buffer);
    r.setAutoTransform(true);
    const QSize s = r.size();
    r.setScaledSize(s.scaled(200, 200, Qt::KeepAspectRatio));
    return r.read();
}

void report(const char* what, const std::vector<double>& plain, const std::vector<double>& sealed, const char* goal) {
    const double a = bench::median(plain), b = bench::median(sealed);
    std::printf("%-40s plain %8.1f ms  sealed %8.1f ms  %.2fx  (goal %s)\n", what, a, b, b / a, goal);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (!crypto::init()) return 1;
    QTemporaryDir tmp;
    {
        DataManager dm(tmp.path());
        fill_large_data(dm, 2500, 420);
    }
    const QString doc = tmp.filePath(QStringLiteral("data/pta_data.json"));
    const QByteArray plain_bytes = read_all(doc);
    std::printf("document: %.1f MB\n", plain_bytes.size() / 1e6);

    const crypto::Key key = crypto::Key::random();
    QElapsedTimer t;
    t.start();
    const std::optional<crypto::Keyring> ring = crypto::make_keyring(key, QStringLiteral("password"), crypto::new_recovery_key());
    std::printf("keyring made (one derivation with the chosen limits): %.0f ms\n", double(t.nsecsElapsed()) / 1e6);
    t.restart();
    if (!crypto::unwrap_with_password(*ring, QStringLiteral("password"))) return 1;
    std::printf("data key unwrapped with the password (one login): %.0f ms\n", double(t.nsecsElapsed()) / 1e6);

    const QString sealed_doc = tmp.filePath(QStringLiteral("sealed.json"));
    write_all(sealed_doc, crypto::seal(key, plain_bytes, &*ring));
    const Json parsed = Json::parse(plain_bytes.constData(), plain_bytes.constData() + plain_bytes.size());
    const QString out = tmp.filePath(QStringLiteral("out.json"));

    const int runs = 11;
    std::vector<double> load_plain, load_sealed, save_plain, save_sealed;
    for (int i = 0; i < runs; ++i) {
        load_plain.push_back(time_ms([&] {
            const QByteArray b = read_all(doc);
            const Json j = Json::parse(b.constData(), b.constData() + b.size());
            if (j.empty()) std::abort();
        }));
        load_sealed.push_back(time_ms([&] {
            const std::optional<QByteArray> b = crypto::open(key, read_all(sealed_doc));
            const Json j = Json::parse(b->constData(), b->constData() + b->size());
            if (j.empty()) std::abort();
        }));
        save_plain.push_back(time_ms([&] {
            const std::string text = parsed.dump(2);
            write_all(out, QByteArray::fromRawData(text.data(), qsizetype(text.size())));
        }));
        save_sealed.push_back(time_ms([&] {
            const std::string text = parsed.dump(2);
            write_all(out, crypto::seal(key, QByteArray::fromRawData(text.data(), qsizetype(text.size())), &*ring));
        }));
    }
    std::vector<double> seal_only, open_only;
    for (int i = 0; i < runs; ++i) {
        QByteArray sealed;
        seal_only.push_back(time_ms([&] { sealed = crypto::seal(key, plain_bytes, &*ring); }));
        open_only.push_back(time_ms([&] {
            if (!crypto::open(key, sealed)) std::abort();
        }));
    }
    std::printf("seal alone %.1f ms, open alone %.1f ms\n", bench::median(seal_only), bench::median(open_only));
    report("open the document (read + parse)", load_plain, load_sealed, "<= 1.3x + one derivation");
    report("save the document (dump + write)", save_plain, save_sealed, "<= 1.2x");

    const QString photo = tmp.filePath(QStringLiteral("photo.jpg"));
    if (!bench::write_phone_photo(photo)) return 1;
    const QString sealed_photo = tmp.filePath(QStringLiteral("photo.sealed"));
    write_all(sealed_photo, crypto::seal(key, read_all(photo)));
    std::vector<double> thumb_plain, thumb_sealed;
    for (int i = 0; i < runs; ++i) {
        thumb_plain.push_back(time_ms([&] {
            if (thumbnail(read_all(photo)).isNull()) std::abort();
        }));
        thumb_sealed.push_back(time_ms([&] {
            if (thumbnail(*crypto::open(key, read_all(sealed_photo))).isNull()) std::abort();
        }));
    }
    report("thumbnail of a 12 MP photo", thumb_plain, thumb_sealed, "<= 1.2x");
    return 0;
}
