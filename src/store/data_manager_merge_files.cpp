// DataManager: merging other copies of the document by hand. A file chosen by the
// officer (with its photos and files copied in) and the conflict copies a sync
// client left beside the document.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "store/backups.h"
#include "store/data_manager_impl.h"
#include "store/document_file.h"
#include "store/document_form.h"
#include "store/merge.h"

namespace kestrova {

namespace {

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

// ---- merging another file ----

// The stored files that the records of `other` (a document read from the folder
// `other_dir`) refer to: each one not in this data folder already is copied into
// this store's folder of its record under a fresh name, and its entry points at
// the copy (`copy`; else only looked for). Files found nowhere go to `missing` as
// "行事名: ファイル名"; `copied` gets the copies made.
void DataManager::bring_files(Json& other, const QString& other_dir, bool copy, QStringList* missing,
                              QStringList* copied) const {
    const QString data = get_data_dir(base_);
    struct Place {
        const char* kind;
        const char* list;
    };
    for (const Place& place : {Place{"events", "photos"}, Place{"events", "pdfs"}, Place{"minutes", "attachments"}}) {
        Json* recs = array(other, place.kind);
        if (!recs) continue;
        for (Json& rec : *recs) {
            Json* list = array(rec, place.list);
            if (!list) continue;
            const std::string& id = str(rec, "id");
            const Json* mine = find_by_id(d_->arr(place.kind), id);
            const Json* mine_list = mine ? array(*mine, place.list) : nullptr;
            for (Json& entry : *list) {
                if (!entry.is_object()) continue;
                const std::string path = str(entry, "path");
                if (path.empty()) continue;
                // Already here: the same entry in this store, or a file of this folder.
                bool have = false;
                if (mine_list) {
                    for (const Json& e : *mine_list) have = have || str(e, "path") == path;
                }
                const QString here = resolve_stored_path(qstr(path), data);
                if (have || (!here.isEmpty() && QFileInfo(here).isFile())) continue;
                const QString src = resolve_stored_path(qstr(path), other_dir);
                if (src.isEmpty() || !QFileInfo(src).isFile()) {
                    if (missing) {
                        const std::string& title = str(rec, "title");
                        *missing << qstr(title.empty() ? id : title) + QStringLiteral(": ") +
                                        QFileInfo(qstr(path)).fileName();
                    }
                    continue;
                }
                if (!copy || !is_plain_component(qstr(id))) continue;
                const QString folder =
                    std::string_view(place.kind) == "minutes"  ? get_minutes_attachments_dir(base_, qstr(id))
                    : std::string_view(place.list) == "photos" ? get_photos_dir(base_, qstr(id))
                                                               : get_event_attachments_dir(base_, qstr(id));
                QString error;
                const std::optional<QString> made = copy_into_folder(src, folder, &error);
                if (!made) {
                    if (missing) *missing << QFileInfo(qstr(path)).fileName() + QStringLiteral(": ") + error;
                    continue;
                }
                if (copied) *copied << *made;
                entry["path"] = utf8(*made);
                // Its times travel under its new name.
                const std::string old_key = std::string(place.list) + "|" + path;
                const std::string new_key = std::string(place.list) + "|" + utf8(*made);
                for (const char* times : {kFieldTimesKey, kRemovedKey}) {
                    Json* t = member(rec, times);
                    if (t && t->is_object() && t->contains(old_key)) {
                        (*t)[new_key] = (*t)[old_key];
                        t->erase(old_key);
                    }
                }
            }
        }
    }
}

std::optional<std::vector<MergeRow>> DataManager::preview_merge_file(const QString& path, QString* error,
                                                                     QStringList* missing_files) const {
    const DocumentFile file = read_document_text(path, d_->key_ptr());
    if (file.state != DocumentFile::State::Ok) {
        if (error) *error = file.state == DocumentFile::State::Missing ? QStringLiteral("no such file") : file.reason;
        return std::nullopt;
    }
    try {
        Json theirs = load_document(file.bytes, current_calendar_year());
        bring_files(theirs, QFileInfo(path).absolutePath(), false, missing_files, nullptr);
        Json ours = d_->doc;
        apply_unseen_advance(ours, theirs);
        return rows_of(merge_documents(nullptr, ours, theirs));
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
    // Photos and files of the merged records come with them, as copies of this folder's own.
    QStringList copied;
    for (size_t i = 0; i < others.size(); ++i) {
        bring_files(others[i], QFileInfo(paths[qsizetype(i)]).absolutePath(), true, nullptr, &copied);
    }
    Json merged = d_->doc;
    std::vector<MergeRow> rows;
    std::string seen = d_->seen_max;
    std::vector<std::pair<std::string, std::string>> writers;
    for (Json& other : others) {
        apply_unseen_advance(merged, other);
        writers.emplace_back(str(other, kWrittenByKey), max_time_in(other));
        MergeResult r = merge_documents(nullptr, merged, other);
        if (r.max_time > seen) seen = r.max_time;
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
    mark_shared();
    for (const auto& [writer, at] : writers) d_->note_seen(writer, at);
    d_->took_document();
    d_->seen_max = std::max(d_->seen_max, seen);
    ++d_->merges;
    const bool saved = save();
    d_->on_save_failed = std::move(handler);
    if (saved) return rows;
    std::swap(d_->doc, merged);  // the records as they were
    d_->took_document();
    for (const QString& c : copied) QFile::remove(c);  // copies no record refers to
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
    make_private_path(folder);
    for (const QString& path : paths) {
        // Named by its time, not by the sync client's name, which may carry the other
        // computer's or user's name.
        const QFileInfo fi(backups::conflict_copy_name(path));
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
