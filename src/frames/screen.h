#pragma once
// The base of the seven screens: built once with the content area, the store and
// the window's host interface; `refresh` re-reads from the store on every visit.
//
// Where a new screen goes: a small screen is one file pair here (home_frame,
// department_frame); a large one is a folder (members/, events/, minutes/,
// settings/) holding the screen, its dialogs and its data shaping as plain
// functions. What several screens share lives in widgets/ (look, date field,
// text menu) and theme.h (colours and fonts).

#include <QWidget>

#include "frames/screen_host.h"

namespace kestrova {

class DataManager;

class Screen : public QWidget {
    Q_OBJECT
public:
    Screen(QWidget* parent, DataManager& dm, ScreenHost& app) : QWidget(parent), dm(dm), app(app) {}
    virtual void refresh() {}
    // Opens the screen's dialog for a new record, as its add button does; nothing
    // on a screen without one.
    virtual void add_new() {}

protected:
    DataManager& dm;
    ScreenHost& app;
};

}  // namespace kestrova
