#pragma once
// The data folder and its attachment folders, the one resolver of stored paths,
// copying files in, and the atomic writer every document file goes through.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrova {

// ---- folders (all absolute, below a base folder) ----
// The folder of an event or minutes record is "" for an identifier that is not one
// plain path component: such a record has no folder of its own.
QString get_base_dir();  // the folder of the program's executable
QString get_data_dir(const QString& base);
QString get_data_path(const QString& base);  // creates `data` if missing
QString get_photos_dir(const QString& base, const QString& event_id, bool create = true);
QString get_event_attachments_dir(const QString& base, const QString& event_id, bool create = true);
QString get_minutes_attachments_dir(const QString& base, const QString& minutes_id, bool create = true);

// Creates `dir` with any missing parent. The folders made are the owner's only
// (0700: the records of a family on a shared computer); folders that exist keep
// their permission bits. False when `dir` is not a folder afterwards.
bool make_private_path(const QString& dir);

// Whether `data` under `base` can be created and a file written in it.
bool data_folder_writable(const QString& base);

// True for an identifier that names exactly one ordinary path component.
bool is_plain_component(const QString& id);
// Whether `path` lies inside `folder`, after both are made absolute and cleaned, and
// still does once the symbolic links of both are followed; whole components are
// compared, so "/a/bc" is not inside "/a/b".
bool is_inside_folder(const QString& path, const QString& folder);
// Whether `folder` is one of the store's attachment folders, `data`/photos,
// event_attachments or minutes_attachments/<one plain component>, reached without a
// symbolic link below `data` (the data folder itself may be one). It need not exist.
// Only such a folder is ever created, copied into or emptied by the store.
bool is_own_folder(const QString& folder);
// Where the file that a path stored in the document names lies in the data folder
// `data_dir`. A path whose last parts are `data`/photos, event_attachments or
// minutes_attachments/<id>/<file> (whatever comes before, a Windows drive and "\"
// separators included) names that file below `data_dir`, wherever it was written;
// "" when that place would lead outside `data_dir` (a link). Any other path is
// returned as stored.
QString resolve_stored_path(const QString& stored, const QString& data_dir);
// Copies `src` into `folder` under a fresh UUID name with the lower-cased extension
// (a name no file in the folder has), keeping time stamps; the copy is the owner's
// only (0600), whatever the original allowed.
// Returns the new path, or nothing with `error` set; refuses any folder that is not
// one of the store's own (is_own_folder), an empty one included.
std::optional<QString> copy_into_folder(const QString& src, const QString& folder, QString* error = nullptr);
// Writes `bytes` to `path` so that a failure at any point leaves the previous file
// whole. Returns false with `error` set on failure. A file that exists keeps its
// permission bits; a new one is the owner's only (0600), as the store's files are.
bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// The same for a file the user exports (a PDF, a CSV, a print page): a new one gets
// the usual bits (0666 less the umask), as other programs' files do.
bool write_export_atomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

}  // namespace kestrova
