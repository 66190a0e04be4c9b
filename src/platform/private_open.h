#pragma once
// "Open with the default application" for a stored file that is sealed (the records
// are encrypted) or stored under a made-up name: the other program needs plain bytes
// under the name the user knows, so a copy is written into a folder only this user can enter, and that folder is emptied when
// the program ends and again at the next start (a run that was killed leaves copies).

#include <QString>
#include <optional>

namespace kestrova::platform::private_open {

// <runtime folder>/kestrova-open (the temporary folder when the desktop names no
// runtime folder), created with mode 0700, or put back to 0700. Nothing, with
// `error` set, when it is a link, is no folder, or belongs to someone else.
std::optional<QString> folder(QString* error = nullptr);

// What to hand to the desktop for the stored file `file`: the file itself when it
// is plain and has the name `name` already (or no name is given); otherwise a copy,
// decrypted when sealed (mode 0600), in a fresh subfolder of folder(), named `name`
// (the name the user knows) made safe as one path component, or the stored file's
// own name. Nothing, with `error` set in Japanese, when the file does not open or
// the copy cannot be written.
std::optional<QString> path_to_open(const QString& file, const QString& name = QString(),
                                    QString* error = nullptr);

// `name` as one plain path component (no folders, no characters a file system
// refuses, no leading dot); "" when nothing usable is left.
QString safe_component(const QString& name);

// Removes the copies of this run and of runs that have ended; those of another
// Kestrova still running stay. Nothing is touched when the folder is not safely ours.
void clean();

}  // namespace kestrova::platform::private_open
