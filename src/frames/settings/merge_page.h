#pragma once
// 他のファイルから統合: another computer's copy of the records, brought by hand.

#include "frames/settings/settings_page.h"

namespace kestrova {

class MergePage : public SettingsPage {
    Q_OBJECT
public:
    MergePage(QWidget* parent, DataManager& dm, ScreenHost& app);
};

}  // namespace kestrova
