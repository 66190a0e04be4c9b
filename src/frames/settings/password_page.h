#pragma once
// パスワードと暗号化: the start-up password and the encryption of the records with it.

#include "frames/settings/settings_page.h"

class QLineEdit;

namespace kestrova {

class EncryptionSection;

class PasswordPage : public SettingsPage {
    Q_OBJECT
public:
    PasswordPage(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;
    void _save_password();

private:
    QLabel* current_label_ = nullptr;
    QLineEdit* current_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* password_confirm_ = nullptr;
    QLabel* password_status_ = nullptr;
    EncryptionSection* encryption_ = nullptr;
};

}  // namespace kestrova
