/*
 * Asks for a password and turns either way in, the typed password or the recovery key, into one
 * outcome: authenticated becomes true and the window closes. The button and Enter both lead to
 * _login, which checks the text through the settings store; the flat button leads to
 * _open_with_recovery, which leaves the work to a second dialog. Both end with close() and not
 * accept(), so the dialog's result code does not tell success from a dismissed window. The caller
 * has to read authenticated after the window has closed.
 */
#include "frames/login_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/encryption_dialogs.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "store/data_manager.h"
#include "store/settings_store.h"

namespace kestrova {

LoginWindow::LoginWindow(DataManager& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("LoginWindow"));
    setWindowTitle(QStringLiteral("Kestrova - ログイン"));
    // The object must outlive close(), because authenticated is read from it afterwards.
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
    entry_->setAccessibleName(QStringLiteral("パスワード"));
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
    // Encrypted records whose password is forgotten open with the recovery sheet.
    recovery_ = new QPushButton(QStringLiteral("回復キーで開く"), this);
    recovery_->setObjectName(QStringLiteral("recovery_button"));
    QFont small = theme::font(12);
    small.setUnderline(true);
    recovery_->setFont(small);
    recovery_->setFlat(true);
    recovery_->setCursor(Qt::PointingHandCursor);
    recovery_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 2px; }")
                                 .arg(theme::css(theme::SECONDARY_TEXT)));
    look::no_default(recovery_);
    // Decided once, while the window is built: a lock state that changes later does not show or
    // hide the button.
    recovery_->setVisible(dm_.is_locked());
    col->addSpacing(6);
    col->addWidget(recovery_, 0, Qt::AlignHCenter);
    col->addStretch(1);
    connect(recovery_, &QPushButton::clicked, this, &LoginWindow::_open_with_recovery);

    connect(button, &QPushButton::clicked, this, &LoginWindow::_login);
    connect(entry_, &QLineEdit::returnPressed, this, &LoginWindow::_login);
}

void LoginWindow::_login() {
    // The password is taken exactly as typed: surrounding spaces belong to it.
    // One key derivation or one verification: about half a second either way.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Runs on the GUI thread, so the window does not react until it returns. The override cursor
    // is a stack: each set needs its restore, so no return may come between the two.
    const bool right = dm_.settings().log_in(entry_->text());
    QApplication::restoreOverrideCursor();
    if (right) {
        authenticated = true;
        close();
        return;
    }
    // A wrong password leaves the window open with authenticated still false, and the emptied
    // entry takes the next try from its first character.
    error_->setText(QStringLiteral("パスワードが正しくありません"));
    entry_->clear();
}

void LoginWindow::_open_with_recovery() {
    auto* dialog = new RecoveryKeyDialog(this, dm_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the outcome arrives through this signal. Cancelling the recovery
    // dialog emits no accepted and leaves the password prompt as it was.
    connect(dialog, &QDialog::accepted, this, [this] {
        authenticated = true;
        close();
    });
    dialog->open();
}

}  // namespace kestrova
