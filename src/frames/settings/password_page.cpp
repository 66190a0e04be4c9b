/*
 * Sets, changes or removes the start-up password and holds the section for encrypting the records.
 * refresh shows the stored state and empties the three entries; _save_password reads them and
 * picks the action: two empty new entries remove the password, anything else sets one. The checks
 * that need no hashing run first, then change_password verifies the current password and makes the
 * change in one call. Removal is refused while the records are encrypted, so encryption has to be
 * turned off before the password.
 */
#include "frames/settings/password_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/settings/encryption_section.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/settings_store.h"

namespace kestrova {

using theme::label;

namespace {
// The status line's green, darkened from "#27AE60" to reach 4.5:1 on the page.
const char* const kStatusGreen = "#196F3D";
}  // namespace

PasswordPage::PasswordPage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("パスワードと暗号化"), "password_page") {
    heading(QStringLiteral("🔒 パスワード設定"));
    col()->addWidget(wrapped(QStringLiteral("パスワードを設定するとソフト起動時に認証が必要になります。\n"
                                            "空白で保存するとパスワード保護が解除されます。"),
                             11, kSettingsGrey));
    col()->addSpacing(4);
    const auto password_entry = [&](const char* name, const QString& placeholder) {
        QLineEdit* e = text_entry(this, QLatin1String(name), placeholder);
        e->setEchoMode(QLineEdit::Password);
        e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));  // "●"
        return e;
    };
    // Asked for while one is set: someone at an open program cannot replace it.
    current_label_ = label(this, QStringLiteral("現在のパスワード"), 12);
    col()->addWidget(current_label_);
    current_ = password_entry("current_password_entry", QStringLiteral("設定中のパスワード"));
    current_->setAccessibleName(QStringLiteral("現在のパスワード"));
    col()->addWidget(current_);
    col()->addSpacing(4);
    col()->addWidget(label(this, QStringLiteral("新しいパスワード"), 12));
    password_ = password_entry("password_entry", QStringLiteral("（空白でパスワード解除）"));
    password_->setAccessibleName(QStringLiteral("新しいパスワード"));
    col()->addWidget(password_);
    col()->addSpacing(4);
    col()->addWidget(label(this, QStringLiteral("パスワード確認"), 12));
    password_confirm_ = password_entry("password_confirm_entry", QStringLiteral("もう一度入力"));
    password_confirm_->setAccessibleName(QStringLiteral("パスワード確認"));
    col()->addWidget(password_confirm_);
    col()->addSpacing(4);
    password_status_ = label(this, QString(), 11);
    password_status_->setObjectName(QStringLiteral("password_status"));
    col()->addWidget(password_status_);
    col()->addSpacing(4);
    auto* save = look::button(this, QStringLiteral("パスワードを保存"), QStringLiteral("save_password_button"),
                              QSize(160, 32));
    connect(save, &QPushButton::clicked, this, &PasswordPage::_save_password);
    add_button_row({save});

    // Records encrypted at rest, with the password.
    heading(QStringLiteral("🔐 データの暗号化"));
    encryption_ = new EncryptionSection(this, dm);
    col()->addWidget(encryption_);
}

void PasswordPage::refresh() {
    // The current password is asked for only while one is set. Its label and entry are hidden
    // together, and _save_password skips the matching check on the same condition.
    const bool has_password = dm.settings().get_settings().password_enabled();
    current_label_->setVisible(has_password);
    current_->setVisible(has_password);
    // Emptied even when hidden, so that a password typed earlier is not handed to a later save.
    current_->clear();
    if (has_password) {
        password_status_->setText(QStringLiteral("✅ パスワード保護: 有効"));
        password_status_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css(kStatusGreen)));
    } else {
        password_status_->setText(QStringLiteral("🔓 パスワード保護: 無効"));
        password_status_->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(theme::css(kSettingsGrey)));
    }
    password_->clear();
    password_confirm_->clear();
    // Whether the encryption box can be ticked depends on a password being set, so it has to
    // follow a change made on this page.
    encryption_->refresh();
}

void PasswordPage::_save_password() {
    // Passwords are taken exactly as typed: no trimming.
    const QString first = password_->text();
    const QString second = password_confirm_->text();
    const QString current = current_->text();
    const bool has_password = dm.settings().is_password_enabled();
    const auto no_current = [&] {
        platform::show_warning(this, QStringLiteral("エラー"), QStringLiteral("現在のパスワードを入力してください"));
    };
    // Clears just the current password; the new one and its repetition stay, so the user has one
    // entry to type again.
    const auto wrong_current = [&] {
        current_->clear();
        platform::show_warning(this, QStringLiteral("エラー"),
                               QStringLiteral("現在のパスワードが正しくありません。\nパスワードは変わっていません。"));
    };
    // Both must be empty to mean removal. If one is filled, as with "" and "abcd", the input falls
    // through to the mismatch message below.
    if (first.isEmpty() && second.isEmpty()) {
        // The password wraps the key of encrypted records: it goes only after them.
        if (dm.is_encrypted()) {
            platform::show_warning(this, QStringLiteral("エラー"),
                                   QStringLiteral("データが暗号化されているため、\nパスワード保護は解除できません。\n"
                                                  "先に「データの暗号化」のチェックを外して、\n"
                                                  "暗号化を解除してください。"));
            return;
        }
        // Asked for before the confirmation, so nobody agrees to a removal that cannot go ahead.
        if (has_password && current.isEmpty()) return no_current();
        if (platform::ask_yes_no(this, QStringLiteral("確認"), QStringLiteral("パスワード保護を解除しますか？"))) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // An empty new password stands for removal.
            const PasswordChange result = dm.settings().change_password(current, QString());
            // Each override has to be undone exactly once. Doing it before the result is looked at
            // covers the early returns and gives the message boxes a normal cursor.
            QApplication::restoreOverrideCursor();
            if (result == PasswordChange::wrong_password) return wrong_current();
            Q_EMIT settings_changed();
            platform::show_info(this, QStringLiteral("完了"), QStringLiteral("パスワード保護を解除しました"));
        }
        return;
    }
    if (first != second) {
        platform::show_warning(this, QStringLiteral("エラー"), QStringLiteral("パスワードが一致しません"));
        return;
    }
    // Two emoji outside the basic plane take 4 UTF-16 units but count as 2 characters here, so
    // they are too short.
    if (first.toUcs4().size() < 4) {  // characters, not UTF-16 units
        platform::show_warning(this, QStringLiteral("エラー"), QStringLiteral("パスワードは4文字以上にしてください"));
        return;
    }
    // Comes after the checks on the new password, so those mistakes are reported first. With no
    // password set, the empty current text is simply passed on.
    if (has_password && current.isEmpty()) return no_current();
    // Checking the current one and hashing the new one take about half a second each.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PasswordChange result = dm.settings().change_password(current, first);
    QApplication::restoreOverrideCursor();
    // A wrong current password gets its own message and clears that entry, so it is handled before
    // a refusal.
    if (result == PasswordChange::wrong_password) return wrong_current();
    // Refused only when the data key of encrypted records could not be wrapped anew;
    // a failed save is told by the main window, as for every change.
    if (result == PasswordChange::refused) {
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("パスワードを変更できませんでした。\n今までのパスワードのままです。"));
        return;
    }
    // Sent after a successful change only, and before the message box, so listeners need not wait
    // for it to be closed.
    Q_EMIT settings_changed();
    // Encrypted records cannot be opened by editing the document: the sheet opens them.
    platform::show_info(this, QStringLiteral("完了"),
                        dm.is_encrypted()
                            ? QStringLiteral("パスワードを設定しました。\n次回起動時から認証が必要です。\n"
                                             "※パスワードを忘れた場合は、ログイン画面の「回復キーで開く」から\n"
                                             "回復キーの用紙のキーで記録を開けます。")
                            : QStringLiteral("パスワードを設定しました。\n次回起動時から認証が必要です。\n"
                                             "※パスワードだけでは、dataフォルダの記録は守られません。\n"
                                             "ファイルも守るには「🔐 データの暗号化」を有効にしてください。"));
}

}  // namespace kestrova
