#pragma once
// The start-up sequence: the light look, the one DataManager, the password, the main window.

#include <QString>

class QApplication;

namespace kestrova {

// The light look with the blue accent, whatever the desktop's own scheme is.
void set_light_look(QApplication& app);

// Runs the program until its last window closes and returns the exit code. The data
// lives below `base_dir` (empty: the program's folder); where that is not writable,
// in the user's own application data folder instead, and the user is told.
int run_application(QApplication& app, const QString& base_dir = QString());

}  // namespace kestrova
