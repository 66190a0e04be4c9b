#pragma once
// LoginWindow: asks for the password before the main window opens.

#include <QDialog>

class QLabel;
class QLineEdit;

namespace kestrova {

class DataManager;

// A dialog, so that assistive technology announces it as the window that asks
// for the password (a plain widget reads as a nameless filler).
class LoginWindow : public QDialog {
    Q_OBJECT
public:
    explicit LoginWindow(DataManager& dm, QWidget* parent = nullptr);
    // True only once a correct password was entered.
    bool authenticated = false;
    void _login();

private:
    DataManager& dm_;
    QLineEdit* entry_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace kestrova
