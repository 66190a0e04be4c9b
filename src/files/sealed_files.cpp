/*
 * Turns the bytes of stored files into plain bytes and back with the run's one data key, and keeps
 * that key and the reading rules behind a single mutex. Readers load the whole file, test its
 * header, take their own reference to the key and open the file for the place that the end of its
 * path names. stored_form seals for a place worked out by the same function, so both directions
 * have to agree on it. Without a key, plain bytes pass through and sealed ones are refused.
 */
#include "files/sealed_files.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>
#include <cstring>
#include <mutex>

#include "files/crypto.h"

namespace kestrova::sealed_files {

namespace {

// Guards both slots below. It is not recursive, so code holding it must not call current() or
// rules(), which lock it themselves.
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

Rules& rules_slot() {
    static Rules r;
    return r;
}

QString damaged_text() {
    return QStringLiteral("ファイルを復号できません。ファイルが途中で切れているか、書き換えられています。");
}

// The plain bytes of sealed `bytes` read from `path`; `source`: a file from outside,
// whose form is not this folder's rule.
std::optional<QByteArray> open_sealed(const crypto::Key& key, const QByteArray& bytes, const QString& path,
                                      bool source, QString* error) {
    if (!source && crypto::sealed_version(bytes) != crypto::kBoundVersion && !rules().unbound_ok) {
        // An unbound file where every file was bound: put here from elsewhere.
        if (error) *error = damaged_text();
        return std::nullopt;
    }
    return crypto::open(key, bytes, place_of(path), error);
}

}  // namespace

// The key is copied before the lock is taken, so the copying holds up no reader. A reader that
// took the old pointer earlier finishes with the old key; nullptr leaves the slot empty.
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

// A file that cannot be opened also gives false, so false does not prove that the file is plain.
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
    const auto k = current();
    if (!crypto::is_sealed(bytes)) {
        // Files outside the attachment folders may be plain even while a key is set, so they fall
        // through to the return below.
        if (k && !rules().plain_ok && is_attachment_place(path)) {
            // Every photo and attachment of encrypted records is sealed: this one's
            // header was damaged or cut, and its bytes are no picture or document.
            if (error) *error = damaged_text();
            return std::nullopt;
        }
        return bytes;
    }
    if (!k) {
        if (error) *error = QStringLiteral("このファイルは暗号化されています。記録を開いてから読み込んでください。");
        return std::nullopt;
    }
    return open_sealed(*k, bytes, path, false, error);
}

QByteArray stored_form(const QByteArray& plain, const QString& path) {
    const auto k = current();
    return k ? crypto::seal(*k, plain, crypto::SealAs{place_of(path)}) : plain;
}

std::optional<QByteArray> read_source(const QString& path, QString* error) {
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
    return open_sealed(*k, bytes, path, true, error);
}

// Both separators are accepted and empty parts dropped. "C:\old\data\photos\e1\a.jpg" has six
// parts and the third from the end is "photos", so the result is "photos/e1/a.jpg";
// "data/conflicts.log" has two and gives "conflicts.log". An empty path gives an empty place.
QByteArray place_of(const QString& path) {
    const QStringList parts = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype n = parts.size();
    if (n >= 3) {
        const QString& folder = parts[n - 3];
        if (folder == QLatin1String("photos") || folder == QLatin1String("event_attachments") ||
            folder == QLatin1String("minutes_attachments"))
            return (folder + QLatin1Char('/') + parts[n - 2] + QLatin1Char('/') + parts[n - 1]).toUtf8();
    }
    return n > 0 ? parts.back().toUtf8() : QByteArray();
}

// The parts were split at the slashes, so a name alone holds none, and a slash means one of the
// three folder forms.
bool is_attachment_place(const QString& path) { return place_of(path).contains('/'); }

void set_rules(Rules r) {
    std::lock_guard<std::mutex> lock(key_mutex());
    rules_slot() = r;
}

Rules rules() {
    std::lock_guard<std::mutex> lock(key_mutex());
    return rules_slot();
}

bool must_be_sealed(const QString& path) { return has_key() && !rules().plain_ok && is_attachment_place(path); }

}  // namespace kestrova::sealed_files
