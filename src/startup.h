#pragma once
// The start-up sequence: the light look, the one DataManager, the password, the main window.

#include <QString>
#include <functional>

class QApplication;
class QLockFile;

namespace kestrova {

class DataManager;

// The light look with the blue accent, whatever the desktop's own scheme is;
// dialog buttons carry no icons.
void set_light_look(QApplication& app);

// Qt's own texts (message box buttons, file dialogs, text field menus) in
// Japanese, whatever the system's language. False when Qt's Japanese
// translations are not installed; the program then runs with Qt's English.
bool load_japanese_translations(QApplication& app);

// Where the records live: the folder whose `data` folder holds them.
struct DataLocation {
    QString base;
    // The data folder beside the program that held records but can no longer be
    // written; empty unless the user must be told that the records moved.
    QString unwritable_folder;
};

// The choice, in this order: a folder named on the command line (the folder that
// holds `data`, or a `data` folder holding the document); records already beside
// the program, there while writable; the user's own application data folder for an
// installed program (one with <prefix>/share/kestrova beside its folder); beside the
// program when that can be written (a copy carried on a USB stick keeps its
// records with it); else the user's own folder, silently.
DataLocation choose_data_location(const QString& program_dir, const QString& requested = QString());
// The same with the test of whether a base folder's `data` can be written given.
DataLocation choose_data_location(const QString& program_dir, const QString& requested,
                                  const std::function<bool(const QString& base)>& writable);

// The box for the store's load_problem: a document that exists but could not be
// loaded. When it was set aside and data/backups holds a readable copy, the newest
// one is offered, and put back at once on "はい".
void tell_load_problem(DataManager& dm);
// The one box at start for a data folder (below `base`) that cannot be written.
void tell_unwritable_folder(const QString& base);

// The computer named in a lock held by another computer (synced with the data
// folder), or "" for a lock of this computer or one that cannot be read.
QString foreign_lock_host(const QLockFile& lock);

// Runs the program until its last window closes and returns the exit code. The
// records are found with choose_data_location (`program_dir` empty: the program's
// own folder). Only one run opens a data folder at a time: a second start on the
// same folder says so and ends without writing. A save past the process's file
// size limit fails and is told (SIGXFSZ is ignored from here on).
//
// A document that could not be loaded is set aside (the store does that) and told,
// with the newest readable copy in data/backups offered for a restore at once. A
// data folder that cannot be written is told once at start; the records open for
// reading all the same.
int run_application(QApplication& app, const QString& program_dir = QString(), const QString& data_dir = QString());
// The same with the test of whether a base folder's `data` can be written given.
int run_application(QApplication& app, const QString& program_dir, const QString& data_dir,
                    const std::function<bool(const QString& base)>& writable);

}  // namespace kestrova
