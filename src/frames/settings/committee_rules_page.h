#pragma once
// 委員選出のルール: the rules the committee selection follows.

#include "frames/settings/settings_page.h"

namespace kestrova {

class CommitteeRulesPanel;

class CommitteeRulesPage : public SettingsPage {
    Q_OBJECT
public:
    CommitteeRulesPage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

private:
    CommitteeRulesPanel* panel_ = nullptr;
};

}  // namespace kestrova
