#pragma once
// The start-up sequence: the light look, the one DataManager, the password, the main window.

#include <QString>

class QApplication;

namespace kestrova {

// The light look with the blue accent, whatever the desktop's own scheme is;
// dialog buttons carry no icons.
void set_light_look(QApplication& app);

// Qt's own texts (message box buttons, file dialogs, text field menus) in
// Japanese, whatever the system's language. False when Qt's Japanese
// translations are not installed; the program then runs with Qt's English.
bool load_japanese_translations(QApplication& app);

// Runs the program until its last window closes and returns the exit code. The data
// lives below `base_dir` (empty: the program's folder); where that is not writable,
// in the user's own application data folder instead, and the user is told.
int run_application(QApplication& app, const QString& base_dir = QString());

}  // namespace kestrova
