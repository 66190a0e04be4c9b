// DataManager: another computer's changes. Before a save, and when the file
// watcher says so, the file on disk is compared with the one loaded or last
// written; a file replaced meanwhile is merged record by record, never overwritten.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>
#include <optional>

#include "store/backups.h"
#include "store/crypto.h"
#include "store/data_manager_impl.h"
#include "store/document_file.h"
#include "store/document_form.h"
#include "store/merge.h"

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#endif

namespace kestrova {

DiskStamp disk_stamp(const QString& path) {
    DiskStamp s;
#if defined(Q_OS_UNIX)
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return s;
    s.exists = true;
    s.size = st.st_size;
#if defined(Q_OS_MACOS)
    s.mtime_ns = (long long)st.st_mtimespec.tv_sec * 1000000000ll + st.st_mtimespec.tv_nsec;
#else
    s.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec;
#endif
    s.inode = st.st_ino;
#else
    const QFileInfo fi(path);
    if (!fi.exists()) return s;
    s.exists = true;
    s.size = fi.size();
    s.mtime_ns = fi.lastModified().toMSecsSinceEpoch() * 1000000ll;
#endif
    return s;
}

namespace {

bool same_bytes(const QByteArray& a, const std::string& b) {
    return size_t(a.size()) == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::vector<MergeRow> rows_of(const MergeResult& r) {
    std::vector<MergeRow> rows;
    rows.reserve(r.changes.size());
    for (const MergeChange& c : r.changes) {
        const MergeRow::What what = c.what == MergeChange::What::Added     ? MergeRow::What::Added
                                    : c.what == MergeChange::What::Changed ? MergeRow::What::Changed
                                                                           : MergeRow::What::Deleted;
        rows.push_back({QString::fromUtf8(c.kind->key), QString::fromUtf8(c.kind->label), qstr(c.name), what});
    }
    return rows;
}

}  // namespace

QString DataManager::conflict_log_path() const { return QDir(get_data_dir(base_)).filePath(QStringLiteral("conflicts.log")); }

void DataManager::set_merged_handler(std::function<void(const QString& summary)> handler) {
    d_->on_merged = std::move(handler);
}

void DataManager::remember_disk_file(const QByteArray& bytes) {
    d_->base_bytes.assign(bytes.constData(), size_t(bytes.size()));
    d_->disk = disk_stamp(path_);
}

// Appends the versions a merge did not keep, one line each, for the user to read.
void DataManager::log_conflicts(const MergeResult& r) {
    if (r.conflicts.empty()) return;
    const QString now = now_timestamp();
    std::string lines;
    for (const MergeConflict& c : r.conflicts) {
        const std::string name = str(c.other, c.kind->name_key);
        lines += utf8(now) + "\t" + c.kind->label + "\t" + name + "\t" + c.id + "\t" +
                 c.other.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    if (d_->key) {
        log_conflicts_sealed(QByteArray(lines.data(), qsizetype(lines.size())));
        return;
    }
    QFile f(conflict_log_path());
    if (!f.open(QIODevice::Append | QIODevice::Text)) {
        std::printf("競合ログエラー: %s\n", f.errorString().toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    f.write(lines.data(), qint64(lines.size()));
}

// The log holds whole records: while they are encrypted it is sealed too, so an
// entry is added by writing the log again (it stays small).
void DataManager::log_conflicts_sealed(const QByteArray& lines) {
    const QString path = conflict_log_path();
    QByteArray text;
    QFile f(path);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) {
            std::printf("競合ログエラー: %s\n", f.errorString().toUtf8().constData());
            std::fflush(stdout);
            return;
        }
        const QByteArray stored = f.readAll();
        f.close();
        if (!crypto::is_sealed(stored)) {
            text = stored;
        } else if (std::optional<QByteArray> plain = crypto::open(*d_->key, stored)) {
            text = std::move(*plain);
        } else {
            std::printf("競合ログエラー: %s\n", "the log does not open with the key");
            std::fflush(stdout);
            return;  // not written over
        }
    }
    text += lines;
    QString error;
    if (!write_file_atomically(path, crypto::seal(*d_->key, text), &error)) {
        std::printf("競合ログエラー: %s\n", error.toUtf8().constData());
        std::fflush(stdout);
    }
}

bool DataManager::take_in_disk_changes(bool* needs_write) {
    if (needs_write) *needs_write = false;
    d_->save_refused.clear();
    const DiskStamp now = disk_stamp(path_);
    if (now == d_->disk) return false;  // the usual case: one stat
    if (!now.exists) {
        d_->disk = now;  // removed: the next save writes it again
        return false;
    }
    DocumentFile file = read_document_file(path_);
    // A file that cannot be used is written over as before: nothing of it can be kept.
    if (file.state != DocumentFile::State::Ok) return false;
    if (crypto::is_sealed(file.bytes)) {
        // Encrypted there: neither written over in plain form nor with another key.
        // The save is refused this time; the next one looks again (a sync may still
        // be bringing the file in).
        std::optional<QByteArray> plain;
        if (d_->key) plain = crypto::open(*d_->key, file.bytes);
        if (!plain) {
            d_->save_refused =
                d_->key ? QStringLiteral("他のパソコンで保存された記録を復号できないため、上書きしません。"
                                         "しばらく待ってから、もう一度保存してください。")
                        : QStringLiteral("他のパソコンで記録が暗号化されたため、上書きしません。"
                                         "プログラムを終了し、もう一度起動してパスワードで開いてください。");
            return false;
        }
        // A password changed there comes with the file.
        if (std::optional<crypto::Keyring> ring = crypto::read_keyring(file.bytes)) d_->ring = std::move(ring);
        file.bytes = std::move(*plain);
    }
    if (same_bytes(file.bytes, d_->base_bytes)) {
        d_->disk = now;  // touched, not changed
        return false;
    }
    const int year = current_calendar_year();
    Json theirs;
    try {
        theirs = load_document(file.bytes, year);
    } catch (const std::exception& e) {
        std::printf("統合エラー: %s\n", e.what());
        std::fflush(stdout);
        return false;
    }
    std::optional<Json> base;
    if (!d_->base_bytes.empty()) {
        try {
            base = load_document(QByteArray::fromRawData(d_->base_bytes.data(), qsizetype(d_->base_bytes.size())), year);
        } catch (const std::exception&) {
            base.reset();  // merged without a common version: newer wins
        }
    }
    MergeResult r = merge_documents(base ? &*base : nullptr, d_->doc, theirs);
    log_conflicts(r);
    // When the file holds everything the merge kept, it is taken as it stands:
    // writing it back would only start the other computer's merge of the same records.
    const bool own_changes = !r.same_as_theirs;
    d_->doc = own_changes ? std::move(r.doc) : std::move(theirs);
    ++d_->merges;
    d_->base_bytes.assign(file.bytes.constData(), size_t(file.bytes.size()));
    d_->disk = now;
    if (needs_write) *needs_write = own_changes;
    if (r.any() && d_->on_merged) d_->on_merged(merge_summary_text(r));
    return true;
}

bool DataManager::merge_from_disk() {
    if (d_->blocked || d_->defer_depth > 0) return false;
    bool write = false;
    if (!take_in_disk_changes(&write)) return false;
    if (write) save();
    return true;
}

// ---- merging another file ----

std::optional<std::vector<MergeRow>> DataManager::preview_merge_file(const QString& path, QString* error) const {
    const DocumentFile file = read_document_text(path, d_->key_ptr());
    if (file.state != DocumentFile::State::Ok) {
        if (error) *error = file.state == DocumentFile::State::Missing ? QStringLiteral("no such file") : file.reason;
        return std::nullopt;
    }
    try {
        const Json theirs = load_document(file.bytes, current_calendar_year());
        return rows_of(merge_documents(nullptr, d_->doc, theirs));
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

std::optional<std::vector<MergeRow>> DataManager::merge_files(const QStringList& paths, QString* error) {
    std::vector<Json> others;
    for (const QString& path : paths) {
        const DocumentFile file = read_document_text(path, d_->key_ptr());
        if (file.state != DocumentFile::State::Ok) {
            if (error) {
                *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                         (file.state == DocumentFile::State::Missing ? QStringLiteral("no such file") : file.reason);
            }
            return std::nullopt;
        }
        try {
            others.push_back(load_document(file.bytes, current_calendar_year()));
        } catch (const std::exception& e) {
            if (error) *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + QString::fromUtf8(e.what());
            return std::nullopt;
        }
    }
    Json merged = d_->doc;
    std::vector<MergeRow> rows;
    for (const Json& other : others) {
        MergeResult r = merge_documents(nullptr, merged, other);
        for (MergeRow& row : rows_of(r)) rows.push_back(std::move(row));
        merged = std::move(r.doc);
    }
    QString reason;
    auto handler = d_->on_save_failed;
    d_->on_save_failed = [&reason, &handler](const QString& why) {
        reason = why;
        if (handler) handler(why);
    };
    std::swap(d_->doc, merged);
    ++d_->merges;
    const bool saved = save();
    d_->on_save_failed = std::move(handler);
    if (saved) return rows;
    std::swap(d_->doc, merged);  // the records as they were
    if (error) *error = reason;
    return std::nullopt;
}

// ---- conflict copies ----

bool is_conflict_copy_name(const QString& name) {
    static const QRegularExpression forms(QStringLiteral(
        "^pta_data(?:"
        "\\.sync-conflict-\\d{8}-\\d{6}-[A-Za-z0-9]+"   // Syncthing
        "| \\([^()]*conflicted copy[^()]*\\)"             // Dropbox, Nextcloud, ownCloud
        "| \\(\\d+\\)"                                   // Google Drive, OneDrive, copied twice
        "|-(?!\\d{8}\\.json$)[^.\\\\/]+"                // OneDrive: the computer's name
        ")\\.json$"));
    return forms.match(name).hasMatch();
}

QStringList DataManager::conflict_copies() const {
    QStringList out;
    const QDir dir(get_data_dir(base_));
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("pta_data*.json")}, QDir::Files, QDir::Name)) {
        if (is_conflict_copy_name(fi.fileName()) && !fi.isSymLink()) out << fi.absoluteFilePath();
    }
    return out;
}

std::optional<std::vector<MergeRow>> DataManager::merge_conflict_copies(const QStringList& paths, QString* error,
                                                                        QStringList* moved) {
    auto rows = merge_files(paths, error);
    if (!rows) return rows;
    const QString folder = backups::backups_dir(base_);
    QDir().mkpath(folder);
    for (const QString& path : paths) {
        const QFileInfo fi(path);
        QString target = QDir(folder).filePath(fi.fileName());
        for (int i = 2; QFileInfo::exists(target); ++i) {
            target = QDir(folder).filePath(fi.completeBaseName() + QStringLiteral("-%1.json").arg(i));
        }
        // Merged already: a copy that cannot be moved is only asked about again.
        if (QFile::rename(path, target) && moved) *moved << target;
    }
    return rows;
}

}  // namespace kestrova
