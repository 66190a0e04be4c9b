/*
 * Turns encryption of the stored data on and off from one check box that mirrors the store. A
 * change of the box leads from _toggled to a question dialog, and an accepted answer goes on to
 * _encrypt or _decrypt, which run the work with a progress display and report the outcome.
 * Encrypting first needs the current password and then a saved recovery sheet. The box has already
 * flipped when the question opens, so the paths that stop short call refresh to set it back, as do
 * the finished runs.
 */
#include "frames/settings/encryption_section.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "files/crypto.h"
#include "frames/encryption_dialogs.h"
#include "frames/theme.h"
#include "output/pdf_generator.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/settings_store.h"

namespace kestrova {

EncryptionSection::EncryptionSection(QWidget* parent, DataManager& dm) : QWidget(parent), dm_(dm) {
    setObjectName(QStringLiteral("encryption_section"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    box_ = new QCheckBox(QStringLiteral("データを暗号化する"), this);
    box_->setObjectName(QStringLiteral("encrypt_check"));
    box_->setFont(theme::font(12));
    col->addWidget(box_);
    QLabel* note = theme::label(this,
                                QStringLiteral("記録・バックアップ・写真・添付ファイルをパスワードで暗号化し、"
                                               "dataフォルダやUSBメモリが人手に渡っても読めないようにします。\n"
                                               "パスワードを忘れたときは、暗号化するときに保存する回復キーの用紙が必要です。"
                                               "パスワードを設定すると選べます。"),
                                11, false, theme::SECONDARY_TEXT);
    note->setWordWrap(true);
    col->addWidget(note);
    // toggled, not clicked: the keyboard and assistive tools change it too.
    connect(box_, &QCheckBox::toggled, this, &EncryptionSection::_toggled);
}

void EncryptionSection::refresh() {
    // Keeps this update from reaching _toggled as if the user had changed the box. The handler
    // would drop it as well, since box and store then agree.
    const QSignalBlocker quiet(box_);
    box_->setChecked(dm_.is_encrypted());
    // Turning it off stays possible whatever happens to the password.
    box_->setEnabled(dm_.settings().is_password_enabled() || dm_.is_encrypted());
}

void EncryptionSection::_toggled(bool on) {
    // With unencrypted data a tick gives true against false, so the question opens. Equal values
    // mean the box already shows the store's state.
    if (on == dm_.is_encrypted()) return;
    if (on)
        _turn_on();
    else
        _turn_off();
}

void EncryptionSection::_turn_on() {
    auto* question = new EncryptionQuestionDialog(this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer is handled here. finished comes for a refusal too, and
    // refresh then takes the tick away again.
    connect(question, &QDialog::finished, this, [this, question](int result) {
        if (result == QDialog::Accepted)
            _encrypt(question->password());
        else
            refresh();
    });
    question->open();
}

void EncryptionSection::_encrypt(const QString& password) {
    if (!dm_.settings().check_password(password)) {
        platform::show_warning(this, QStringLiteral("エラー"),
                               QStringLiteral("パスワードが正しくありません。\n暗号化はしていません。"));
        refresh();
        return;
    }
    // The sheet first: without it a forgotten password would lose the records.
    const QString key = crypto::new_recovery_key();
    // The key on the sheet has to be the same one that enable_encryption gets below. The store has
    // not been changed yet, so stopping here leaves the records as they were.
    const OutputResult sheet = pdf_generator::export_recovery_sheet(key, dm_.settings().get_settings(), this);
    if (!sheet.ok()) {
        const QString text = QStringLiteral("回復キーの用紙を保存しなかったため、\n暗号化はしていません。\n"
                                            "暗号化するには、回復キーの用紙（PDF）を\n保存する必要があります。");
        if (sheet.status == OutputResult::Status::cancelled)
            platform::show_warning(this, QStringLiteral("確認"), text);
        else
            platform::show_error(this, QStringLiteral("エラー"), text,
                                 sheet.error.isEmpty() ? QString() : QStringLiteral("理由: %1").arg(sheet.error));
        refresh();
        return;
    }
    QString error;
    // The lambda holds password and key by reference, so the run has to be over when this call
    // returns.
    const bool done = run_with_progress(
        this, QStringLiteral("データを暗号化しています…"),
        [&](const auto& progress, QString* e) { return dm_.enable_encryption(password, key, progress, e); }, &error);
    refresh();
    if (done) {
        platform::show_info(this, QStringLiteral("完了"),
                            QStringLiteral("データを暗号化しました。\n回復キーの用紙は印刷して、\n"
                                           "PTAの書類と一緒に大切に保管してください。"));
    } else {
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("データを暗号化できませんでした:\n%1").arg(error));
    }
}

void EncryptionSection::_turn_off() {
    // The current password too: anyone at an open program could otherwise strip it.
    auto* question = new DecryptionQuestionDialog(this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QDialog::finished, this, [this, question](int result) {
        if (result == QDialog::Accepted)
            _decrypt(question->password());
        else
            refresh();
    });
    question->open();
}

void EncryptionSection::_decrypt(const QString& password) {
    // The password is checked by the run itself (one key derivation), before any file.
    QString error;
    const bool done = run_with_progress(
        this, QStringLiteral("暗号化を解除しています…"),
        [&](const auto& progress, QString* e) { return dm_.disable_encryption(password, progress, e); }, &error);
    refresh();
    // A failed run has two endings. If the data is still encrypted and no run is pending, as after
    // a wrong password, the message can promise that encryption is unchanged. Otherwise the state
    // may be in between, so the error makes no such promise.
    if (done)
        platform::show_info(this, QStringLiteral("完了"), QStringLiteral("データの暗号化を解除しました"));
    else if (dm_.is_encrypted() && !dm_.encryption_run_pending())
        platform::show_warning(this, QStringLiteral("エラー"),
                               QStringLiteral("暗号化を解除できませんでした:\n%1\n暗号化はそのままです。").arg(error));
    else
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("暗号化を解除できませんでした:\n%1").arg(error));
}

}  // namespace kestrova
