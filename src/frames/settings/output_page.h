#pragma once
// 出力: the member list as a PDF document, for printing or for sharing.

#include "frames/settings/settings_page.h"

namespace kestrova {

namespace pdf_generator {
enum class Mode;
}

class OutputPage : public SettingsPage {
    Q_OBJECT
public:
    OutputPage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void _export_member_pdf(pdf_generator::Mode mode);
};

}  // namespace kestrova
