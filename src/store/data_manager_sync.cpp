// DataManager: another computer's changes. Before a save, and when the file
// watcher says so, the file on disk is compared with the one last written or taken
// in; a file replaced meanwhile is merged field by field, never overwritten. Also
// this computer's last copy, the merge at the start, the conflict log and notices.
#include <QHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <cstdio>
#include <optional>

#include "store/backups.h"
#include "store/conflict_log.h"
#include "files/crypto.h"
#include "files/sealed_files.h"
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

// Not a secret's hash: only to tell a file rewritten with the same text from a changed
// one, so a fast one over every byte, with the length.
QByteArray text_hash(const QByteArray& text) {
    const size_t h = qHashBits(text.constData(), size_t(text.size()), 0x6b657374u);
    return QByteArray::number(qulonglong(h), 16) + ':' + QByteArray::number(text.size());
}


QString DataManager::conflict_log_path() const { return QDir(get_data_dir(base_)).filePath(QStringLiteral("conflicts.log")); }

void DataManager::set_merged_handler(std::function<void(const MergeNotice&)> handler) {
    d_->on_merged = std::move(handler);
    if (d_->on_merged && d_->start_notice) d_->on_merged(*std::exchange(d_->start_notice, std::nullopt));
}

QString DataManager::own_copy_path() const {
    // Named as the document's copies are, so that a temporary file of a write cut
    // short is known and removed at the next start.
    return QDir(get_data_dir(base_))
        .filePath(QStringLiteral("computers/pta_data.") + d_->computer_id + QStringLiteral(".json"));
}

// Kept after each save and each file taken in whole: a sync client that replaces the
// document before this computer merged it (even across a crash) loses nothing.
// `stored_bytes` are the document file's bytes as they stand on disk.
bool DataManager::write_own_copy(const QByteArray& stored_bytes) {
    const QString own = own_copy_path();
    make_private_path(QFileInfo(own).absolutePath());
#if defined(Q_OS_UNIX)
    // A second name for the file just written costs nothing; a sync client replaces
    // the document by a new file, so the copy keeps these bytes. Only when the name
    // is seen to lead to the very file written (not one that arrived meanwhile).
    {
        const QString tmp = own + QStringLiteral(".linked.tmp");
        const QByteArray t = QFile::encodeName(tmp);
        ::unlink(t.constData());
        struct stat st {};
        if (::link(QFile::encodeName(path_).constData(), t.constData()) == 0) {
            if (::stat(t.constData(), &st) == 0 && st.st_ino == d_->disk.inode &&
                (long long)st.st_size == stored_bytes.size() &&
                ::rename(t.constData(), QFile::encodeName(own).constData()) == 0)
                return true;
            ::unlink(t.constData());
        }
    }
#endif
    QString error;
    if (write_file_atomically(own, stored_bytes, &error)) return true;
    std::printf("保存エラー: %s: %s\n", own.toUtf8().constData(), error.toUtf8().constData());
    std::fflush(stdout);
    return false;
}

// The text of this computer's last document, opened with the run's key when sealed.
std::optional<QByteArray> DataManager::read_own_copy() const {
    const DocumentFile f = read_document_text(own_copy_path(), d_->key_ptr());
    if (f.state != DocumentFile::State::Ok) return std::nullopt;
    return f.bytes;
}

namespace {

// The computers other than `self` that a document knows, by name.
QString other_computer_name(const Json& doc, const QString& self) {
    const Json* c = member(doc, kComputersKey);
    if (!c || !c->is_object()) return QStringLiteral("他のパソコン");
    for (auto it = c->begin(); it != c->end(); ++it) {
        if (qstr(it.key()) != self && !str(*it, "name").empty()) return qstr(str(*it, "name"));
    }
    return QStringLiteral("他のパソコン");
}

QString hhmm(const std::string& stamp) { return stamp.size() >= 16 ? qstr(stamp.substr(11, 5)) : qstr(stamp); }

QString record_field_text(const FieldConflict& c, const Json& doc) {
    const QString kind = c.kind ? QString::fromUtf8(c.kind->key) : QStringLiteral("settings");
    if (c.field.empty()) return c.name.empty() ? QString::fromUtf8(c.kind ? c.kind->label : "設定") : qstr(c.name);
    QString label = field_label(kind, qstr(c.field));
    // An attendance mark by the family's name, not its id.
    if (c.field.rfind("attendance|", 0) == 0) {
        const Json* m = find_by_id(array(doc, "members"), c.field.substr(11));
        if (m) label = QStringLiteral("出欠（%1）").arg(qstr(*m, "parent_name"));
    }
    if (!c.kind) return QStringLiteral("設定の") + label;
    return qstr(c.name) + QStringLiteral("の") + label;
}

}  // namespace

namespace {
// `doc`: the document as merged (the names of the records).
MergeNotice merge_notice_of(const MergeResult& r, const Json& doc) {
    MergeNotice n;
    n.summary = merge_summary_text(r);
    for (const FieldConflict& c : r.field_conflicts) {
        if (!c.ours_lost) continue;
        n.replaced << QStringLiteral("%1: 他のパソコンの変更（%2）を採用しました").arg(record_field_text(c, doc), hhmm(c.kept_at));
    }
    for (const DeletionClash& d : r.deletion_clashes) {
        const QString name = qstr(d.name);
        if (d.deleted_here && d.kept) {
            n.deletions << QStringLiteral("%1: こちらで削除しましたが、他のパソコンでその後（%2）に変更されたため残しました")
                               .arg(name, hhmm(d.changed_at));
        } else if (!d.deleted_here && !d.kept) {
            n.deletions << QStringLiteral("%1: 他のパソコンで削除されました（%2）。こちらの変更は削除より前のため取り消されました")
                               .arg(name, hhmm(d.deleted_at));
        } else if (!d.deleted_here && d.kept) {
            n.deletions << QStringLiteral("%1: 他のパソコンで削除されましたが、こちらの変更（%2）が後のため残しました")
                               .arg(name, hhmm(d.changed_at));
        }
    }
    return n;
}
}  // namespace

// Appends the values a merge did not keep, one line each (see store/conflict_log.h).
void DataManager::log_conflicts(const MergeResult& r, const Json& theirs) {
    if (r.field_conflicts.empty()) return;
    const QString now = format_timestamp(d_->clock());
    const std::string here = utf8(QSysInfo::machineHostName().isEmpty() ? QStringLiteral("このパソコン")
                                                                        : QSysInfo::machineHostName());
    const std::string there = utf8(other_computer_name(theirs, d_->computer_id));
    std::string lines;
    for (const FieldConflict& c : r.field_conflicts) {
        Json o = Json::object();
        o["kind"] = c.kind ? c.kind->key : "settings";
        o["field"] = c.field;
        o["kept"] = c.kept;
        o["lost"] = c.lost;
        o["kept_at"] = c.kept_at;
        o["lost_at"] = c.lost_at;
        o["lost_on"] = c.ours_lost ? here : there;
        o["kept_on"] = c.ours_lost ? there : here;
        const std::string label = c.kind ? c.kind->label : "設定";
        lines += utf8(now) + "\t" + label + "\t" + c.name + "\t" + c.id + "\t" +
                 o.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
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

// The log holds values of records: while they are encrypted it is sealed too, so an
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
        } else if (std::optional<QByteArray> plain = crypto::open(*d_->key, stored, sealed_files::place_of(path))) {
            text = std::move(*plain);
        } else {
            std::printf("競合ログエラー: %s\n", "the log does not open with the key");
            std::fflush(stdout);
            return;  // not written over
        }
    }
    text += lines;
    QString error;
    if (!write_file_atomically(path, crypto::seal(*d_->key, text, crypto::SealAs{sealed_files::place_of(path)}), &error)) {
        std::printf("競合ログエラー: %s\n", error.toUtf8().constData());
        std::fflush(stdout);
    }
}

// A school-year advance one side made that the other had not seen is applied to the
// other's records before they merge, so that no record goes back a year.
void DataManager::apply_unseen_advance(Json& ours, Json& theirs) const {
    auto advanced_at = [](const Json& doc) { return str(member(doc, "settings") ? doc["settings"] : Json(), "last_advance_at"); };
    const std::string oa = advanced_at(ours), ta = advanced_at(theirs);
    if (oa == ta) return;
    Json& behind = oa > ta ? theirs : ours;
    const Json& ahead = oa > ta ? ours : theirs;
    const std::string& at = oa > ta ? oa : ta;
    // The year it closed: the one the side behind still has, else the one before the other's.
    const Json& bs = behind["settings"];
    const Json* y = member(bs, "current_year");
    int closing = y && y->is_number_integer() ? int(y->get<long long>()) : 0;
    if (closing == 0) {
        const Json* ay = member(member(ahead, "settings") ? ahead["settings"] : Json(), "current_year");
        closing = ay && ay->is_number_integer() ? int(ay->get<long long>()) - 1 : current_calendar_year() - 1;
    }
    advance_members(behind, closing, at, false, nullptr, true);
    merge(behind["settings"], "last_advance_at", at);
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
    const QByteArray stored = file.bytes;
    std::optional<crypto::Keyring> their_ring;
    std::optional<crypto::SaveStamp> their_stamp;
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
        their_ring = crypto::read_keyring(file.bytes);
        their_stamp = crypto::read_save_stamp(file.bytes);
        file.bytes = std::move(*plain);
    }
    // What this computer last wrote or took in: the common version of the merge.
    const std::optional<QByteArray> own = read_own_copy();
    // Touched, not changed: the text this run last wrote or took in (before the first
    // save, the loaded one, which this computer's copy holds).
    if (d_->last_hash.isEmpty() ? (own && *own == file.bytes) : text_hash(file.bytes) == d_->last_hash) {
        d_->disk = now;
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
    if (own) {
        try {
            base = load_document(*own, year);
        } catch (const std::exception&) {
            base.reset();  // merged without a common version: newer wins
        }
    }
    apply_unseen_advance(d_->doc, theirs);
    if (base) apply_unseen_advance(*base, theirs);
    const std::string theirs_writer = str(theirs, kWrittenByKey);
    if (their_stamp) {
        // The next save is numbered above it; and it is a save seen here.
        d_->save_counter = std::max(d_->save_counter, their_stamp->counter);
        d_->note_seen_save(theirs_writer.empty() ? utf8(d_->computer_id) : theirs_writer, *their_stamp);
    }
    MergeResult r = merge_documents(base ? &*base : nullptr, d_->doc, theirs);
    log_conflicts(r, theirs);
    // When the file holds everything the merge kept, it is taken as it stands:
    // writing it back would only start the other computer's merge of the same records.
    const bool own_changes = !r.same_as_theirs;
    d_->doc = own_changes ? std::move(r.doc) : std::move(theirs);
    // A password changed there last comes with its keyring; one changed here last keeps ours.
    if (their_ring && (r.password_from_theirs || !own_changes)) d_->ring = std::move(their_ring);
    if (r.max_time > d_->seen_max) d_->seen_max = r.max_time;
    mark_shared();
    d_->note_seen(theirs_writer, r.max_time);
    d_->took_document();
    ++d_->merges;
    d_->disk = now;
    d_->last_hash = text_hash(file.bytes);
    if (!own_changes) write_own_copy(stored);
    if (needs_write) *needs_write = own_changes;
    const MergeNotice notice = merge_notice_of(r, d_->doc);
    if ((r.any() || notice.any()) && d_->on_merged) d_->on_merged(notice);
    return true;
}

// From the first merge on, this document is known to be shared: this computer is
// named in it, and its changes are timed field by field.
void DataManager::mark_shared() {
    Json& computers = d_->doc[kComputersKey];
    if (!computers.is_object()) computers = Json::object();
    if (computers.contains(utf8(d_->computer_id))) return;
    Json me = Json::object();
    me["name"] = utf8(QSysInfo::machineHostName());
    me["seen_at"] = utf8(format_timestamp(d_->clock()));
    computers[utf8(d_->computer_id)] = std::move(me);
}

// At the start: this computer's last document, if the one on disk lacks it (a sync
// client replaced the file before this computer merged it, then the program
// stopped). Only in a folder shared with another computer: on one computer alone a
// different document was put there on purpose (a copy put back by hand) and is
// taken as it stands, as before.
void DataManager::merge_own_copy_at_start(const QByteArray& loaded) {
#if defined(Q_OS_UNIX)
    // The usual start: the copy is the document itself under a second name.
    {
        struct stat st {};
        if (::stat(QFile::encodeName(own_copy_path()).constData(), &st) == 0 && st.st_ino == d_->disk.inode &&
            d_->disk.exists)
            return;
    }
#endif
    std::optional<QByteArray> own = read_own_copy();
    if (own && *own == loaded) return;
    std::optional<Json> mine;
    if (own) {
        try {
            mine = load_document(*own, current_calendar_year());
        } catch (const std::exception&) {
            mine.reset();
        }
    }
    if (!mine || !(d_->shared() || mine->contains(kComputersKey))) {
        // The first start with this version, a new computer, or one computer alone.
        const DocumentFile raw = read_document_file(path_);
        if (raw.state == DocumentFile::State::Ok) write_own_copy(raw.bytes);
        return;
    }
    apply_unseen_advance(*mine, d_->doc);
    const std::string writer = str(d_->doc, kWrittenByKey);
    MergeResult r = merge_documents(&*mine, *mine, d_->doc);
    if (r.max_time > d_->seen_max) d_->seen_max = r.max_time;
    if (r.same_as_theirs) {
        const DocumentFile raw = read_document_file(path_);
        if (raw.state == DocumentFile::State::Ok) write_own_copy(raw.bytes);
        return;
    }
    log_conflicts(r, d_->doc);
    d_->doc = std::move(r.doc);
    if (MergeNotice n = merge_notice_of(r, d_->doc); n.any() || r.any()) d_->start_notice = std::move(n);
    mark_shared();
    d_->note_seen(writer, r.max_time);
    d_->took_document();
    ++d_->merges;
    save();
}

bool DataManager::merge_from_disk() {
    if (d_->blocked || d_->defer_depth > 0) return false;
    bool write = false;
    if (!take_in_disk_changes(&write)) return false;
    if (write) save();
    return true;
}

}  // namespace kestrova
