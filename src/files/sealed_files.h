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

// The plain bytes of the file at `path`: a sealed file is opened in memory with the
// run's key. Nothing, with `error` set in Japanese, when the file cannot be read,
// is sealed while no key is set, or does not open (cut or changed).
std::optional<QByteArray> read_file(const QString& path, QString* error = nullptr);

// `plain` sealed with the run's key, or `plain` itself when no key is set (the
// records are not encrypted): what a file stored in the data folder holds.
QByteArray stored_form(const QByteArray& plain);

}  // namespace sealed_files
}  // namespace kestrova
