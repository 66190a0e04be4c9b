#pragma once
// LoginWindow: asks for the password before the main window opens.

#include <QWidget>

class QLabel;
class QLineEdit;

namespace kestrova {

class DataManager;

class LoginWindow : public QWidget {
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
