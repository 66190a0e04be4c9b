#include "files/sealed_files.h"

#include <QFile>
#include <memory>
#include <cstring>
#include <mutex>

#include "files/crypto.h"

namespace kestrova::sealed_files {

namespace {

std::mutex& key_mutex() {
    static std::mutex m;
    return m;
}
// Shared, so that a thumbnail thread reading with the key keeps it alive while
// encryption is turned off.
std::shared_ptr<const crypto::Key>& key_slot() {
    static std::shared_ptr<const crypto::Key> k;
    return k;
}

std::shared_ptr<const crypto::Key> current() {
    std::lock_guard<std::mutex> lock(key_mutex());
    return key_slot();
}

}  // namespace

void set_key(const crypto::Key* key) {
    std::shared_ptr<const crypto::Key> next;
    if (key) {
        auto copy = std::make_shared<crypto::Key>();
        std::memcpy(copy->data(), key->data(), crypto::Key::kSize);
        next = std::move(copy);
    }
    std::lock_guard<std::mutex> lock(key_mutex());
    key_slot() = std::move(next);
}

bool has_key() { return current() != nullptr; }

std::optional<crypto::Key> key() {
    const auto k = current();
    if (!k) return std::nullopt;
    crypto::Key out;
    std::memcpy(out.data(), k->data(), crypto::Key::kSize);
    return out;
}

bool is_sealed_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return crypto::is_sealed(f.read(16));
}

std::optional<QByteArray> read_file(const QString& path, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("ファイルを読み込めません: %1").arg(f.errorString());
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (!crypto::is_sealed(bytes)) return bytes;
    const auto k = current();
    if (!k) {
        if (error) *error = QStringLiteral("このファイルは暗号化されています。記録を開いてから読み込んでください。");
        return std::nullopt;
    }
    return crypto::open(*k, bytes, error);
}

QByteArray stored_form(const QByteArray& plain) {
    const auto k = current();
    return k ? crypto::seal(*k, plain) : plain;
}

}  // namespace kestrova::sealed_files
