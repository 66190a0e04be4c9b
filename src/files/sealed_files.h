#pragma once
// The files of a data folder whose records are encrypted: the one data key of the
// run, and reading any stored file (photo, attachment, copy) whether it is sealed
// or plain. Every reader of a stored file's bytes outside the store comes here:
// the picture reader, the print pages, the PDFs and "open with" alike.

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrova {
namespace crypto {
class Key;
}

namespace sealed_files {

// The data key of the records open in this run: set by the store when it opens or
// encrypts them, cleared (nullptr) when encryption is turned off. Kept in guarded
// memory; safe to read from any thread.
void set_key(const crypto::Key* key);
bool has_key();
// A copy of the key, for the store's own use; nothing when none is set.
std::optional<crypto::Key> key();

// Whether the file at `path` starts as a sealed file of ours (reads 16 bytes).
bool is_sealed_file(const QString& path);

// The place a stored file is sealed for, from the end of its path, so that a whole
// data folder moved elsewhere still opens: "photos/<event>/<name>",
// "event_attachments/<id>/<name>", "minutes_attachments/<id>/<name>" (the folder
// names its kind); any other file by its name alone ("conflicts.log"), as such a
// file lies directly in data/.
QByteArray place_of(const QString& path);
// Whether `path` is a photo or attachment of a data folder (place_of's three forms).
bool is_attachment_place(const QString& path);

// What the reading of stored files lets through while a key is set; the store sets
// it from the state of its folder. By default, neither: every photo and attachment
// is sealed in the bound form.
struct Rules {
    bool plain_ok = false;    // a run over every file is under way: plain files are expected
    bool unbound_ok = false;  // files of the earlier form remain until the upgrade run ends
};
void set_rules(Rules rules);
Rules rules();
// Whether the file at `path` must be read as sealed even where its first bytes say
// otherwise: a photo or attachment of encrypted records (a damaged magic is damage,
// not a plain file).
bool must_be_sealed(const QString& path);

// The plain bytes of the file at `path`: a sealed file is opened in memory with the
// run's key. Nothing, with `error` set in Japanese, when the file cannot be read,
// is sealed while no key is set, or does not open (cut or changed).
std::optional<QByteArray> read_file(const QString& path, QString* error = nullptr);

// `plain` sealed with the run's key for the place of `path`, or `plain` itself when
// no key is set (the records are not encrypted): what a file stored there holds.
QByteArray stored_form(const QByteArray& plain, const QString& path);

// A file brought in from outside the store (the user's own file, or a file of
// another data folder merged by hand): plain as it is, or opened with the run's key
// for the place it comes from. Nothing, with `error` set, when it does not open.
std::optional<QByteArray> read_source(const QString& path, QString* error = nullptr);

}  // namespace sealed_files
}  // namespace kestrova
