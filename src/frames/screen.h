#pragma once
// The base of the seven screens: built once with the content area, the store and
// the main window; `refresh` re-reads from the store on every visit.

#include <QWidget>

namespace kestrova {

class DataManager;
class PTAApp;

class Screen : public QWidget {
    Q_OBJECT
public:
    Screen(QWidget* parent, DataManager& dm, PTAApp& app) : QWidget(parent), dm(dm), app(app) {}
    virtual void refresh() {}

protected:
    DataManager& dm;
    PTAApp& app;
};

}  // namespace kestrova
