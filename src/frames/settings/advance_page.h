#pragma once
// 年度更新: what the school-year advance does, and the button that runs it with its
// questions, the copy made before it and its report.

#include "frames/settings/settings_page.h"

namespace kestrova {

class AdvancePage : public SettingsPage {
    Q_OBJECT
public:
    AdvancePage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void _run_advance_year();
};

}  // namespace kestrova
