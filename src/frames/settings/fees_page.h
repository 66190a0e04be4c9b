#pragma once
// 会費: the membership fee amounts.

#include "frames/settings/settings_page.h"

namespace kestrova {

class FeeSection;

class FeesPage : public SettingsPage {
    Q_OBJECT
public:
    FeesPage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

private:
    FeeSection* fees_ = nullptr;
};

}  // namespace kestrova
