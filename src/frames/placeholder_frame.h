#pragma once
// A screen that has not been built yet: shows its name only.

#include "frames/screen.h"

namespace kestrova {

class PlaceholderFrame : public Screen {
    Q_OBJECT
public:
    PlaceholderFrame(QWidget* parent, DataManager& dm, ScreenHost& app, const QString& title);
};

}  // namespace kestrova
