/*
 * A settings page made of a heading over one CommitteeRulesPanel: the panel loads, edits and saves
 * the rules, and refresh() only passes the call on.
 */
#include "frames/settings/committee_rules_page.h"

#include <QVBoxLayout>

#include "frames/settings/committee_rules_panel.h"

namespace kestrova {

CommitteeRulesPage::CommitteeRulesPage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("委員選出のルール"), "committee_rules_page") {
    heading(QStringLiteral("🗳️ 委員選出のルール"));
    panel_ = new CommitteeRulesPanel(this, dm);
    col()->addWidget(panel_);
}

void CommitteeRulesPage::refresh() { panel_->refresh(); }

}  // namespace kestrova
