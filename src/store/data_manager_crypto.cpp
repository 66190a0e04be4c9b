// DataManager: records encrypted at rest. One random data key seals the document,
// every copy in data/backups and every photo and attachment; the document's header
// carries the key wrapped with the password and with the recovery sheet's key.
// Turning it on or off rewrites each file crash-safely, and a marker file says
// which way a run was going, so that a run cut short is finished at the next start.
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "files/crypto.h"
#include "files/file_store.h"
#include "files/sealed_files.h"
#include "store/backups.h"
#include "store/document_age.h"
#include "store/data_manager_impl.h"
#include "store/document_form.h"
#include "store/merge.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// The settings key that asks the first export to say exported files are not protected.
const char kExportNoticeKey[] = "encryption_export_notice";

// Beside the document while a run turns encryption "on" or "off"; it names no
// record and holds nothing secret.
QString marker_path(const QString& base) { return QDir(get_data_dir(base)).filePath(QStringLiteral("encryption-run")); }

std::optional<bool> read_marker(const QString& base) {
    QFile f(marker_path(base));
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.read(8).trimmed() != "off";
}

bool write_marker(const QString& base, bool on, QString* error) {
    return write_file_atomically(marker_path(base), on ? QByteArray("on\n") : QByteArray("off\n"), error);
}

void remove_marker(const QString& base) { QFile::remove(marker_path(base)); }

// "photo.jpg.Ab3xY9.tmp": what the atomic writer leaves when stopped before its
// rename; the file it was replacing is still beside it.
const QRegularExpression& temporary_pattern() {
    static const QRegularExpression re(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}\\.tmp$"));
    return re;
}

// Every file of the data folder that a run rewrites: the copies of the document,
// photos, attachments, the conflict log. Never the document itself (written by the
// store's save), the lock, the marker, or a file reached through a link.
QStringList files_of_run(const QString& base, const QString& document) {
    const QString data = get_data_dir(base);
    const QString lock = QDir(data).filePath(QStringLiteral("pta_data.lock"));
    const QString marker = marker_path(base);
    QStringList out;
    QDirIterator it(data, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo fi = it.fileInfo();
        if (fi.isSymLink() || path == document || path == lock || path == marker) continue;
        const QString name = fi.fileName();
        if (name.startsWith(QStringLiteral(".write-test-"))) continue;
        const QRegularExpressionMatch m = temporary_pattern().match(name);
        if (m.hasMatch()) {
            // A leftover of a stopped rewrite: the file it would have replaced is whole.
            if (QFileInfo::exists(fi.dir().filePath(m.captured(1)))) QFile::remove(path);
            continue;
        }
        out << path;
    }
    out.sort();
    return out;
}

// A file that holds a document (a copy in data, data/backups or this computer's in
// data/computers): sealed without a place, as such copies move between those
// folders on purpose; an older one put in the document's place is told by its
// save counter instead (document_age.h).
bool is_document_file(const QString& path, const QString& base) {
    const QFileInfo fi(path);
    if (!fi.fileName().endsWith(QStringLiteral(".json"))) return false;
    const QString dir = QDir::cleanPath(fi.absolutePath());
    const QString data = QDir::cleanPath(get_data_dir(base));
    return dir == data || dir == data + QStringLiteral("/backups") || dir == data + QStringLiteral("/computers");
}

QByteArray place_in_run(const QString& path, const QString& base) {
    return is_document_file(path, base) ? QByteArray() : sealed_files::place_of(path);
}

// A copy of the document (in data or data/backups) carries the wrapped keys, so
// that it opens on its own with the password, as the document does.
bool is_document_copy(const QString& path, const QString& base) {
    const QFileInfo fi(path);
    if (!fi.fileName().endsWith(QStringLiteral(".json"))) return false;
    const QString dir = QDir::cleanPath(fi.absolutePath());
    const QString data = QDir::cleanPath(get_data_dir(base));
    return dir == data || dir == QDir::cleanPath(data + QStringLiteral("/backups"));
}

// Rewrites one file sealed (`on`) for `place` or plain, in place and crash-safely,
// keeping its time stamp; a file already in that form is left alone. A file sealed
// in the earlier form without a place is bound now (`unbound_ok`: such files are
// still expected; otherwise one is refused as put there from elsewhere).
bool reseal_file(const QString& path, bool on, const crypto::Key& key, const crypto::SealAs& as, bool unbound_ok,
                 QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    const int version = crypto::sealed_version(bytes);
    if (on && version == crypto::kBoundVersion) return true;
    if (!on && version == 0) return true;
    const auto open_sealed = [&]() -> std::optional<QByteArray> {
        if (version != crypto::kBoundVersion && !unbound_ok) {
            if (error) *error = QStringLiteral("ファイルを復号できません。ファイルが途中で切れているか、書き換えられています。");
            return std::nullopt;
        }
        return crypto::open(key, bytes, as.place, error);
    };
    QByteArray out;
    if (version == 0) {
        out = crypto::seal(key, bytes, as);
    } else if (std::optional<QByteArray> plain = open_sealed()) {
        out = on ? crypto::seal(key, *plain, as) : std::move(*plain);
    } else {
        return false;
    }
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!write_file_atomically(path, out, error)) return false;
    QFile done(path);
    if (done.open(QIODevice::ReadWrite)) done.setFileTime(modified, QFileDevice::FileModificationTime);
    return true;
}

// Pieces of the text on their way from the dump to the sealing thread.
class PieceQueue {
public:
    void push(std::string piece) {
        {
            std::lock_guard<std::mutex> lock(m_);
            pieces_.push_back(std::move(piece));
        }
        cv_.notify_one();
    }
    void close() {
        {
            std::lock_guard<std::mutex> lock(m_);
            closed_ = true;
        }
        cv_.notify_one();
    }
    // The next piece, or nothing once closed and empty.
    std::optional<std::string> pop() {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return closed_ || !pieces_.empty(); });
        if (pieces_.empty()) return std::nullopt;
        std::string piece = std::move(pieces_.front());
        pieces_.pop_front();
        return piece;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> pieces_;
    bool closed_ = false;
};

// Where the serializer writes: the whole text, and a copy of each new 256 KiB for the sealer.
class TextTap : public nlohmann::detail::output_adapter_protocol<char> {
public:
    TextTap(std::string& text, PieceQueue& queue) : text_(text), queue_(queue) {}
    void write_character(char c) override {
        text_.push_back(c);
        hand_over();
    }
    void write_characters(const char* s, std::size_t n) override {
        text_.append(s, n);
        hand_over();
    }
    void flush() {
        if (text_.size() > handed_) queue_.push(text_.substr(handed_));
        handed_ = text_.size();
    }

private:
    void hand_over() {
        if (text_.size() - handed_ >= kPiece) flush();
    }
    static constexpr std::size_t kPiece = 256 * 1024;
    std::string& text_;
    PieceQueue& queue_;
    std::size_t handed_ = 0;
};

}  // namespace

std::string dump_sealed(const Json& doc, const crypto::Key& key, const crypto::SealAs& as, QByteArray& sealed) {
    std::string text;
    text.reserve(std::size_t(sealed.capacity()));  // about the size of the last save
    PieceQueue queue;
    crypto::StreamSealer sealer(sealed, key, as, text.capacity());
    std::thread sealing([&] {
        while (std::optional<std::string> piece = queue.pop()) sealer.add(piece->data(), piece->size());
    });
    // The thread ends whatever happens to the dump.
    struct Join {
        PieceQueue& q;
        std::thread& t;
        ~Join() {
            q.close();
            if (t.joinable()) t.join();
        }
    } join{queue, sealing};
    auto tap = std::make_shared<TextTap>(text, queue);
    nlohmann::detail::serializer<Json> out(tap, ' ', Json::error_handler_t::replace);
    out.dump(doc, true, false, 2);
    tap->flush();
    queue.close();
    sealing.join();
    sealer.finish();
    return text;
}

bool DataManager::is_locked() const { return d_->locked; }
bool DataManager::is_encrypted() const { return d_->locked || d_->key.has_value(); }

QByteArray DataManager::stored_document(const QByteArray& text) const {
    return d_->key ? crypto::seal(*d_->key, text, d_->document_seal(d_->save_counter)) : text;
}

crypto::SealAs DataManager::Impl::document_seal(std::uint64_t counter) const {
    crypto::SealAs as;
    as.ring = &*ring;
    as.stamp.counter = counter;
    as.stamp.saved_at_ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock().time_since_epoch()).count();
    as.stamp.unbound_files = unbound_files;
    return as;
}

void DataManager::Impl::apply_read_rules(const QString& base) const {
    sealed_files::set_rules({QFileInfo::exists(marker_path(base)), unbound_files});
}

void remove_attachment_temporaries(const QString& base) {
    const QString data = get_data_dir(base);
    for (const char* kind : {"photos", "event_attachments", "minutes_attachments"}) {
        const QString top = QDir(data).filePath(QString::fromLatin1(kind));
        if (QFileInfo(top).isSymLink() || !QFileInfo(top).isDir()) continue;
        QDirIterator it(top, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // What a write stopped before its rename left: never a stored file, whose
            // name is an identifier with its extension.
            if (temporary_pattern().match(it.fileName()).hasMatch() && !it.fileInfo().isSymLink()) QFile::remove(path);
        }
    }
}

std::string DataManager::Impl::document_writer() const {
    const std::string& w = str(doc, kWrittenByKey);
    return w.empty() ? utf8(computer_id) : w;
}

void DataManager::Impl::note_seen_save(const std::string& writer, const crypto::SaveStamp& stamp) {
    SeenSave& had = seen_saves[writer];
    if (stamp.counter <= had.counter) return;
    had = SeenSave{stamp.counter, stamp.saved_at_ms};
    remember_seen_save(computer_id, writer, had);
}

std::optional<crypto::Keyring> spare_keyring(const QString& base) {
    QDir dir(backups::backups_dir(base));
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Time)) {
        QFile f(fi.filePath());
        if (fi.isSymLink() || !f.open(QIODevice::ReadOnly)) continue;
        if (std::optional<crypto::Keyring> r = crypto::read_keyring(f.read(1024))) return r;
    }
    return std::nullopt;
}

bool DataManager::unlock(const QString& password) {
    return unlock_by([&](const crypto::Keyring& ring) { return crypto::unwrap_with_password(ring, password); });
}

bool DataManager::unlock_with_recovery(const QString& typed_key) {
    const QString key_text = crypto::normalise_recovery_key(typed_key);
    if (key_text.isEmpty()) return false;
    const bool opened =
        unlock_by([&](const crypto::Keyring& ring) { return crypto::unwrap_with_recovery(ring, key_text); });
    if (opened) d_->recovered = true;
    return opened;
}

bool DataManager::unlock_by(const std::function<std::optional<crypto::Key>(const crypto::Keyring&)>& unwrap) {
    if (!d_->locked) return false;
    if (d_->ring) {
        // Only the document's own: a copy made before a password change would still
        // open with the old password.
        std::optional<crypto::Key> key = unwrap(*d_->ring);
        return key && open_with_key(std::move(*key));
    }
    // The document's keyring could not be read: the newest copy's opens the same
    // records, and later saves carry it.
    std::optional<crypto::Keyring> spare = spare_keyring(base_);
    std::optional<crypto::Key> key = spare ? unwrap(*spare) : std::nullopt;
    if (!key) return false;
    d_->ring = std::move(spare);
    return open_with_key(std::move(*key));
}

bool DataManager::open_with_key(crypto::Key&& key) {
    const QByteArray sealed = std::exchange(d_->sealed_doc, QByteArray());
    d_->locked = false;
    d_->blocked = false;
    d_->blocked_reason.clear();
    d_->key = std::move(key);
    sealed_files::set_key(&*d_->key);
    QString reason;
    if (std::optional<QByteArray> plain = crypto::open(*d_->key, sealed, &reason)) {
        try {
            d_->doc = load_document(*plain, current_calendar_year());
            // The stamp stays the one taken when the file was read: a change made by
            // another computer since then is merged at the first save.
            d_->took_document();
            // A document of the earlier form, or one whose upgrade run was stopped:
            // the files not bound yet are read until the run (begun here, finished
            // like any run after a stop) has bound them.
            const std::optional<crypto::SaveStamp> stamp = crypto::read_save_stamp(sealed);
            d_->unbound_files = !stamp || stamp->unbound_files;
            if (d_->unbound_files && !QFileInfo::exists(marker_path(base_))) write_marker(base_, true, nullptr);
            d_->apply_read_rules(base_);
            // Older than a document seen here: nothing is written or merged before
            // the officer has answered (DocumentAge).
            const std::uint64_t counter = stamp ? stamp->counter : 0;
            d_->save_counter = std::max(d_->save_counter, counter);
            d_->seen_saves = read_seen_saves(d_->computer_id);
            const std::string writer = d_->document_writer();
            if (const std::optional<SeenSave> newer = newer_seen(d_->seen_saves, writer, counter)) {
                OlderDocument older;
                if (stamp && stamp->saved_at_ms > 0) older.opened_saved_at = QDateTime::fromMSecsSinceEpoch(stamp->saved_at_ms);
                if (newer->saved_at_ms > 0) older.newest_saved_at = QDateTime::fromMSecsSinceEpoch(newer->saved_at_ms);
                d_->older = older;
                d_->held_text = *plain;
                d_->blocked = true;
                d_->blocked_reason = QStringLiteral("古い記録を開くかどうかの確認がまだのため、保存しません");
                return true;
            }
            if (stamp) d_->note_seen_save(writer, *stamp);
            merge_own_copy_at_start(*plain);
            return true;
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
    }
    // The password was right but the file is cut or changed: set aside like any
    // unreadable document; its copies open with the same key.
    set_aside(reason);
    return true;
}

// A password change re-wraps the data key while the records are encrypted: the
// keyring is the owner's, so it lies here with the encryption.
PasswordChange SettingsStore::change_password(const QString& current, const QString& password) {
    if (dm_.d_->locked) return PasswordChange::refused;
    // Anyone at an open program could otherwise replace the password that wraps the key.
    if (is_password_enabled() && !check_password(current)) return PasswordChange::wrong_password;
    return apply_password(password);
}

bool SettingsStore::set_password(const QString& password) {
    if (dm_.d_->locked || (is_password_enabled() && !dm_.d_->recovered)) return false;
    return apply_password(password) == PasswordChange::done;
}

PasswordChange SettingsStore::apply_password(const QString& password) {
    if (dm_.d_->locked) return PasswordChange::refused;
    std::optional<crypto::Keyring> ring;
    if (dm_.d_->key) {
        // The records could no longer be opened at the start without one.
        if (password.isEmpty()) return PasswordChange::refused;
        ring = crypto::rewrap_password(*dm_.d_->ring, *dm_.d_->key, password);
        if (!ring) return PasswordChange::refused;
    }
    const QString hash = password.isEmpty() ? QString() : hash_password(password);
    if (!password.isEmpty() && hash.isEmpty()) return PasswordChange::refused;
    if (ring) dm_.d_->ring = std::move(ring);
    Json& s = dm_.d_->doc["settings"];
    merge(s, "password_hash", utf8(hash));
    merge(s, "password_enabled", !password.isEmpty());
    dm_.d_->recovered = false;
    dm_.d_->stamp_settings_now(utf8(dm_.now_timestamp()));
    return dm_.changed() ? PasswordChange::done : PasswordChange::not_saved;
}

bool DataManager::save_or_say(QString* error) {
    QString reason;
    auto handler = d_->on_save_failed;
    d_->on_save_failed = [&reason, &handler](const QString& why) {
        reason = why;
        if (handler) handler(why);
    };
    const bool saved = save();
    d_->on_save_failed = std::move(handler);
    if (!saved && error) *error = reason;
    return saved;
}

bool DataManager::enable_encryption(const QString& password, const QString& recovery_key,
                                    const std::function<void(int, int)>& progress, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (is_encrypted()) return fail(QStringLiteral("記録はすでに暗号化されています。"));
    if (d_->blocked) return fail(d_->blocked_reason);
    if (!settings().is_password_enabled() || !settings().check_password(password))
        return fail(QStringLiteral("パスワードが違います"));
    // Sealed in the same save below; stamped with it.
    replace_old_password_hash(d_->doc, password);
    const QString recovery = crypto::normalise_recovery_key(recovery_key);
    if (recovery.isEmpty()) return fail(QStringLiteral("回復キーの形式が正しくありません。"));
    if (!crypto::init()) return fail(QStringLiteral("このパソコンでは暗号化を使えません（乱数を得られません）。"));
    crypto::Key key = crypto::Key::random();
    std::optional<crypto::Keyring> ring = crypto::make_keyring(key, password, recovery);
    if (!ring) return fail(QStringLiteral("鍵を作成できません（メモリが足りません）。"));
    if (!write_marker(base_, true, error)) return false;

    // The document first: once it is sealed, the run is known to have begun, and the
    // next start finishes it after the password.
    d_->key = std::move(key);
    d_->ring = std::move(ring);
    Json& s = d_->doc["settings"];
    merge(s, kExportNoticeKey, true);
    d_->stamp_settings_now(utf8(now_timestamp()));
    if (!save_or_say(error)) {
        d_->key.reset();
        d_->ring.reset();
        if (s.is_object()) s.erase(kExportNoticeKey);
        remove_marker(base_);
        return false;
    }
    sealed_files::set_key(&*d_->key);
    d_->apply_read_rules(base_);
    return finish_encryption_run(progress, error);
}

bool DataManager::disable_encryption(const QString& password, const std::function<void(int, int)>& progress,
                                     QString* error) {
    if (d_->locked || !d_->key) {
        if (error) *error = QStringLiteral("記録は暗号化されていません。");
        return false;
    }
    if (d_->blocked) {
        if (error) *error = d_->blocked_reason;
        return false;
    }
    // The password that wraps the key, not only an open program: one derivation.
    if (!d_->ring || !crypto::unwrap_with_password(*d_->ring, password)) {
        if (error) *error = QStringLiteral("パスワードが違います");
        return false;
    }
    // The day's copy now, while it is still the sealed document it should be, so
    // that the run opens it with the others.
    keep_daily_copy();
    if (!write_marker(base_, false, error)) return false;
    d_->apply_read_rules(base_);
    return finish_encryption_run(progress, error);
}

bool DataManager::encryption_run_pending() const { return !d_->locked && QFileInfo::exists(marker_path(base_)); }

bool DataManager::finish_encryption_run(const std::function<void(int, int)>& progress, QString* error) {
    if (d_->locked) {
        if (error) *error = QStringLiteral("記録がまだ開かれていません。");
        return false;
    }
    const std::optional<bool> on = read_marker(base_);
    if (!on) return true;
    if (!d_->key) {
        // Turning on stopped before the document was sealed: nothing was (the key
        // is gone, and the user turns it on again). Turning off stopped after the
        // document was written plain: every other file was opened before it.
        remove_marker(base_);
        return true;
    }
    if (!run_sealing(*on, progress, error)) return false;
    if (*on && d_->unbound_files) {
        // Every file is bound: the document says so before the marker goes, and from
        // then on a file without a binding is refused.
        d_->unbound_files = false;
        if (!save_or_say(error)) {
            d_->unbound_files = true;
            return false;
        }
    }
    if (!*on) {
        // The document last, now that nothing else needs the key.
        std::optional<crypto::Key> key = std::move(d_->key);
        std::optional<crypto::Keyring> ring = std::move(d_->ring);
        d_->key.reset();
        d_->ring.reset();
        Json& s = d_->doc["settings"];
        if (s.is_object()) s.erase(kExportNoticeKey);
        if (!save_or_say(error)) {
            d_->key = std::move(key);
            d_->ring = std::move(ring);
            return false;
        }
        sealed_files::set_key(nullptr);
        d_->unbound_files = false;
    }
    remove_marker(base_);
    d_->apply_read_rules(base_);
    return true;
}

bool DataManager::run_sealing(bool on, const std::function<void(int, int)>& progress, QString* error) {
    const QStringList files = files_of_run(base_, path_);
    const int total = int(files.size());
    int failed = 0;
    QString first_failure;
    if (progress) progress(0, total);
    for (int i = 0; i < total; ++i) {
        const QString& path = files[i];
        QString why;
        crypto::SealAs as;
        as.place = place_in_run(path, base_);
        as.ring = is_document_copy(path, base_) ? &*d_->ring : nullptr;
        // A copy of the document may be of the earlier form (a day's copy of the
        // document as the upgrade found it): copies have no place to be bound to.
        const bool unbound_ok = d_->unbound_files || is_document_file(path, base_);
        if (!reseal_file(path, on, *d_->key, as, unbound_ok, &why)) {
            // The others are still done; the marker stays, so the next start tries again.
            if (failed++ == 0) first_failure = QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
        }
        if (progress) progress(i + 1, total);
    }
    if (failed == 0) return true;
    if (error) {
        *error = (on ? QStringLiteral("%1件のファイルを暗号化できませんでした。") : QStringLiteral("%1件のファイルを復号できませんでした。"))
                     .arg(failed) +
                 QStringLiteral("次回の起動時にもう一度試します。\n") + first_failure;
    }
    return false;
}

bool DataManager::take_export_notice() {
    Json* s = member(d_->doc, "settings");
    if (!s || !s->is_object() || !member(*s, kExportNoticeKey)) return false;
    s->erase(kExportNoticeKey);
    d_->stamp_settings_now(utf8(now_timestamp()));
    changed();
    return true;
}

}  // namespace kestrova
