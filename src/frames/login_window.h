#pragma once
// LoginWindow: asks for the password before the main window opens.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrova {

class DataManager;

// A dialog, so that assistive technology announces it as the window that asks
// for the password (a plain widget reads as a nameless filler). For encrypted
// records the password opens them, and "回復キーで開く" offers the recovery sheet.
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(DataManager& dm, QWidget* parent = nullptr);
    // True only once a correct password was entered.
    bool authenticated = false;
    void _login();
    // The recovery sheet's key and a new password, in place of the password.
    void _open_with_recovery();

private:
    DataManager& dm_;
    QLineEdit* entry_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* recovery_ = nullptr;
};

}  // namespace kestrova
