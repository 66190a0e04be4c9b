#include "frames/login_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "store/data_manager.h"

namespace kestrova {

LoginWindow::LoginWindow(DataManager& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("LoginWindow"));
    setWindowTitle(QStringLiteral("Kestrova - ログイン"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(400, 320);
    theme::center_window(this, 400, 320);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 40, 0, 0);
    col->setSpacing(0);
    col->addWidget(theme::label(this, QStringLiteral("🏫 Kestrova"), 22, true, nullptr, Qt::AlignHCenter));
    col->addSpacing(4);
    col->addWidget(theme::label(this, QStringLiteral("Brindlemoor"), 11, false, theme::SECONDARY_TEXT,
                                Qt::AlignHCenter));
    col->addSpacing(30);
    col->addWidget(theme::label(this, QStringLiteral("パスワードを入力してください"), 13, false, nullptr, Qt::AlignHCenter));
    col->addSpacing(12);

    entry_ = new QLineEdit(this);
    entry_->setObjectName(QStringLiteral("password"));
    entry_->setEchoMode(QLineEdit::Password);
    entry_->setPlaceholderText(QStringLiteral("パスワード"));
    entry_->setFixedWidth(240);
    entry_->setFixedHeight(30);
    // Show each typed character as "●", whatever the style's own mask is.
    entry_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));
    col->addWidget(entry_, 0, Qt::AlignHCenter);
    col->addSpacing(8);

    error_ = theme::label(this, QString(), 11, false, theme::ERROR_TEXT, Qt::AlignHCenter);
    error_->setObjectName(QStringLiteral("error"));
    col->addWidget(error_);
    col->addSpacing(16);

    auto* button = new QPushButton(QStringLiteral("ログイン"), this);
    button->setObjectName(QStringLiteral("login"));
    button->setFixedSize(160, 32);
    button->setFont(theme::font(13));
    theme::style_primary_button(button);
    // Enter in the entry logs in once, through returnPressed, not also as the default button.
    look::no_default(button);
    col->addWidget(button, 0, Qt::AlignHCenter);
    col->addStretch(1);

    connect(button, &QPushButton::clicked, this, &LoginWindow::_login);
    connect(entry_, &QLineEdit::returnPressed, this, &LoginWindow::_login);
}

void LoginWindow::_login() {
    // The password is taken exactly as typed: surrounding spaces belong to it.
    if (dm_.check_password(entry_->text())) {
        authenticated = true;
        close();
        return;
    }
    error_->setText(QStringLiteral("パスワードが正しくありません"));
    entry_->clear();
}

}  // namespace kestrova
