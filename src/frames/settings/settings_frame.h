#pragma once
// SettingsFrame: one scrolling page of sections: the PTA's names and school year,
// the start-up password, the encryption of the records, the school-year advance, restoring a copy of the data,
// saving now and the data folder, the member list PDF, the version, and the
// data-handling and contact cards.

#include <QString>
#include <QStringList>

#include "frames/screen.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kestrova {

namespace pdf_generator {
enum class Mode;
}

class BackupPanel;
class CommitteeRulesPanel;
class ElidedLabel;
class EncryptionSection;

// The maker's contact addresses behind the links of the contact card.
struct MakerContact {
    const char* email;
    const char* web;
};
inline constexpr MakerContact MAKER_CONTACT{"contact@brindlemoor.example", "https://brindlemoor.example/"};

class SettingsFrame : public Screen {
    Q_OBJECT
public:
    SettingsFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    void _save_basic();
    void _save_password();
    void _run_advance_year();
    void _manual_save();
    void _open_data_folder();
    void _export_member_pdf(pdf_generator::Mode mode);
    void _open_url(const QString& address);

    // The five years of the menu, fixed when the screen is built.
    const QStringList& year_choices() const { return year_choices_; }

private:
    void _build();
    void _section(QVBoxLayout* into, const QString& title);
    void _show_year(int year);
    // After a restore: every screen and the window title read the records again.
    void _refresh_everything();

    QStringList year_choices_;
    QScrollArea* scroll_ = nullptr;
    QWidget* page_ = nullptr;
    QLineEdit* pta_name_ = nullptr;
    QLineEdit* school_name_ = nullptr;
    QComboBox* year_menu_ = nullptr;
    QComboBox* start_month_ = nullptr;  // 1月..12月: the first month of the school year
    QLineEdit* password_ = nullptr;
    QLineEdit* password_confirm_ = nullptr;
    QLabel* password_status_ = nullptr;
    EncryptionSection* encryption_ = nullptr;
    ElidedLabel* data_path_ = nullptr;
    BackupPanel* backups_ = nullptr;
    CommitteeRulesPanel* committee_rules_ = nullptr;
};

}  // namespace kestrova
