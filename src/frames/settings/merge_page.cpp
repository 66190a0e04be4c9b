/*
 * Places a MergeSection under its heading and passes the section's merged signal on as
 * records_changed, so a merge or a value put back is announced through the page.
 */
#include "frames/settings/merge_page.h"

#include <QVBoxLayout>

#include "frames/settings/merge_section.h"

namespace kestrova {

MergePage::MergePage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("他のファイルから統合"), "merge_page") {
    heading(QStringLiteral("🔀 他のファイルから統合"));
    auto* section = new MergeSection(this, dm, app);
    section->setObjectName(QStringLiteral("merge_section"));
    connect(section, &MergeSection::merged, this, &SettingsPage::records_changed);
    col()->addWidget(section);
}

}  // namespace kestrova
