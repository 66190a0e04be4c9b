/*
 * Places a FeeSection under the 会費 heading and hands refresh on to it; the section itself reads,
 * checks and saves the amounts.
 */
#include "frames/settings/fees_page.h"

#include <QVBoxLayout>

#include "frames/settings/fee_section.h"

namespace kestrova {

FeesPage::FeesPage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("会費"), "fees_page") {
    heading(QStringLiteral("💴 会費"));
    fees_ = new FeeSection(this, dm, app);
    col()->addWidget(fees_);
}

void FeesPage::refresh() { fees_->refresh(); }

}  // namespace kestrova
