#pragma once
// このソフトについて: the version, the data-handling statement and the maker's
// contact links.

#include "frames/settings/settings_page.h"

namespace kestrova {

// The maker's contact addresses behind the links of the contact card.
struct MakerContact {
    const char* email;
    const char* web;
};
inline constexpr MakerContact MAKER_CONTACT{"contact@brindlemoor.example", "https://brindlemoor.example/"};

class AboutPage : public SettingsPage {
    Q_OBJECT
public:
    AboutPage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void _open_url(const QString& address);
};

}  // namespace kestrova
