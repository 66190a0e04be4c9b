/*
 * Asks for the passwords and keys around data encryption and shows progress while the records are
 * converted. The two question dialogs share one builder and only collect the current password;
 * they neither check it nor start anything. RecoveryKeyDialog does its own work: it opens the
 * records with the recovery key, then sets a new password. run_with_progress() wraps a long job
 * passed in as a function, and finish_pending_encryption() uses it for a run that an earlier
 * session left unfinished.
 */
#include "frames/encryption_dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "files/crypto.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "platform/desktop.h"
#include "store/data_manager.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// Shared by the password entries here, so they mask their text with the same character.
QLineEdit* password_entry(QWidget* parent, const QString& name, const QString& placeholder) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setPlaceholderText(placeholder);
    e->setFixedHeight(30);
    e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));  // "●"
    return e;
}

QLabel* wrapped(QWidget* parent, const QString& text, int px, const char* colour = nullptr) {
    QLabel* l = theme::label(parent, text, px, false, colour);
    l->setWordWrap(true);
    return l;
}

// A long key derivation: the pointer says the program is working.
struct BusyCursor {
    // Qt keeps override cursors on a stack, so each push needs exactly one pop. Tying the pair to
    // a scope restores the pointer on every way out, and nested use works.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Returns the message to show, or nullopt if the pair can be used. The mismatch is tested first,
// so two different short entries are reported as different, not as too short.
std::optional<QString> new_password_problem(const QString& first, const QString& second) {
    if (first != second) return QStringLiteral("パスワードが一致しません");
    // Counts code points, not UTF-16 units. Two emoji outside the basic plane take 4 units in a
    // QString but count as 2 characters, so they are refused.
    if (first.toUcs4().size() < 4) return QStringLiteral("パスワードは4文字以上にしてください");  // characters
    return std::nullopt;
}

// ---------------------------------------------------------------- EncryptionQuestionDialog

namespace {

// A question that needs the current password: a heading, what it means, the entry,
// いいえ and はい. Returns the entry.
QLineEdit* build_password_question(QDialog* d, const QString& name, const QString& title, const QString& heading,
                                   const QString& text, const QString& note) {
    // Fills the caller's dialog and makes it parent of the widgets, so the returned entry lives as
    // long as the dialog does and must not be deleted separately.
    d->setObjectName(name);
    d->setWindowTitle(title);
    d->setWindowModality(Qt::ApplicationModal);
    auto* col = new QVBoxLayout(d);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(8);
    col->addWidget(theme::label(d, heading, 15, true));
    col->addWidget(wrapped(d, text, 13));
    col->addWidget(wrapped(d, note, 12, theme::SECONDARY_TEXT));
    col->addSpacing(6);
    col->addWidget(theme::label(d, QStringLiteral("現在のパスワード"), 12));
    QLineEdit* password = password_entry(d, QStringLiteral("current_password"), QStringLiteral("パスワード"));
    password->setAccessibleName(QStringLiteral("パスワード"));
    col->addWidget(password);
    col->addSpacing(10);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    auto* no = look::button(d, QStringLiteral("いいえ"), QStringLiteral("no_button"), QSize(110, 32),
                            look::ButtonKind::Secondary);
    auto* yes = look::button(d, QStringLiteral("はい"), QStringLiteral("yes_button"), QSize(110, 32));
    row->addWidget(no);
    row->addWidget(yes);
    col->addLayout(row);
    QObject::connect(no, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, d, &QDialog::accept);
    // Enter in the entry means はい. Accepting says only that the user agreed: the password is not
    // tested here and may be wrong or empty.
    QObject::connect(password, &QLineEdit::returnPressed, d, &QDialog::accept);

    // The width is fixed before the height is asked for, because the wrapped texts need a known
    // width to work out their lines.
    d->setFixedWidth(480);
    theme::center_window(d, 480, d->sizeHint().height());
    password->setFocus();
    return password;
}

}  // namespace

// The text warns that nothing but the password or the recovery sheet opens the records, and
// announces that the sheet is saved first. Whoever runs this dialog has to keep to that order.
EncryptionQuestionDialog::EncryptionQuestionDialog(QWidget* parent) : QDialog(parent) {
    password_ = build_password_question(
        this, QStringLiteral("encryption_question"), QStringLiteral("暗号化の確認"),
        QStringLiteral("🔐 データを暗号化しますか？"),
        QStringLiteral("暗号化すると、パスワードか回復キーの用紙がなければ、誰も記録を読めなくなります。"
                       "本ソフトの作者にも元に戻すことはできません。"),
        QStringLiteral("「はい」を押すと、まず回復キーの用紙（PDF）を保存します。"
                       "印刷してPTAの書類と一緒に保管し、次の役員に引き継いでください。"));
}

// Gives the text exactly as typed, without trimming, since spaces can be part of a password. Read
// it after the dialog was accepted and while it still exists.
QString EncryptionQuestionDialog::password() const { return password_->text(); }

// ---------------------------------------------------------------- DecryptionQuestionDialog

DecryptionQuestionDialog::DecryptionQuestionDialog(QWidget* parent) : QDialog(parent) {
    password_ = build_password_question(
        this, QStringLiteral("decryption_question"), QStringLiteral("暗号化の解除"),
        QStringLiteral("🔓 データの暗号化を解除しますか？"),
        QStringLiteral("記録・バックアップ・写真・添付ファイルは、\n保護されない元の形で保存されます。"),
        QStringLiteral("開いているソフトを他の人が使って解除できないように、現在のパスワードを入力してください。"));
}

QString DecryptionQuestionDialog::password() const { return password_->text(); }

// ---------------------------------------------------------------- RecoveryKeyDialog

RecoveryKeyDialog::RecoveryKeyDialog(QWidget* parent, DataManager& dm) : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("recovery_key_dialog"));
    setWindowTitle(QStringLiteral("回復キーで開く"));
    setWindowModality(Qt::ApplicationModal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(6);
    col->addWidget(wrapped(this,
                           QStringLiteral("回復キーの用紙に印刷された24文字のキーを入力してください。\n"
                                          "空白やハイフンはあってもなくても構いません。"),
                           12));
    col->addWidget(theme::label(this, QStringLiteral("回復キー"), 12));
    key_ = new QLineEdit(this);
    key_->setObjectName(QStringLiteral("recovery_key"));
    key_->setAccessibleName(QStringLiteral("回復キー"));
    key_->setPlaceholderText(QStringLiteral("例: ABCD EFGH JKLM NPQR STUV WXYZ"));
    key_->setFixedHeight(30);
    col->addWidget(key_);
    col->addSpacing(14);
    col->addWidget(wrapped(this,
                           QStringLiteral("新しいパスワードを決めてください。\n次回からはこのパスワードで開きます。"), 12));
    col->addWidget(theme::label(this, QStringLiteral("新しいパスワード"), 12));
    password_ = password_entry(this, QStringLiteral("new_password"), QStringLiteral("4文字以上"));
    password_->setAccessibleName(QStringLiteral("新しいパスワード"));
    col->addWidget(password_);
    col->addWidget(theme::label(this, QStringLiteral("パスワード確認"), 12));
    confirm_ = password_entry(this, QStringLiteral("new_password_confirm"), QStringLiteral("もう一度入力"));
    confirm_->setAccessibleName(QStringLiteral("新しいパスワード（確認）"));
    col->addWidget(confirm_);
    // Starts empty and is used for key errors only; password problems come up in a box.
    error_ = theme::label(this, QString(), 11, false, theme::ERROR_TEXT);
    error_->setObjectName(QStringLiteral("error"));
    error_->setWordWrap(true);
    col->addWidget(error_);
    col->addSpacing(6);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    auto* cancel = look::button(this, QStringLiteral("キャンセル"), QStringLiteral("cancel_button"), QSize(110, 32),
                                look::ButtonKind::Secondary);
    auto* open = look::button(this, QStringLiteral("開く"), QStringLiteral("open_button"), QSize(110, 32));
    row->addWidget(cancel);
    row->addWidget(open);
    col->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(open, &QPushButton::clicked, this, &RecoveryKeyDialog::_open);
    connect(confirm_, &QLineEdit::returnPressed, this, &RecoveryKeyDialog::_open);

    setFixedWidth(480);
    theme::center_window(this, 480, sizeHint().height());
    key_->setFocus();
}

// Runs from the cheapest check to the dearest: the form of the key, the new passwords, opening
// with the key, then saving the password. Each failure up to the opening leaves the dialog up for
// another try.
void RecoveryKeyDialog::_open() {
    const QString typed = key_->text();
    // An empty result means the text cannot be a key at all, so the slow derivation is spared. The
    // message is the same as for a well-formed key that does not fit.
    if (crypto::normalise_recovery_key(typed).isEmpty()) {
        error_->setText(QStringLiteral("回復キーが正しくありません。用紙の24文字をもう一度確かめてください。"));
        return;
    }
    // The passwords first: checking them costs nothing, opening with the key does.
    if (const auto problem = new_password_problem(password_->text(), confirm_->text())) {
        platform::show_warning(this, QStringLiteral("エラー"), *problem);
        return;
    }
    bool opened = false;
    {
        // The inner block ends the wait cursor before an error is shown; otherwise the pointer
        // would still say busy over the message.
        BusyCursor busy;
        opened = dm_.unlock_with_recovery(typed);
    }
    if (!opened) {
        error_->setText(QStringLiteral("回復キーが正しくありません。用紙の24文字をもう一度確かめてください。"));
        return;
    }
    // check_password() runs only when set_password() reports failure. If the new password is then
    // accepted by the open records, it counts as set and no error appears; only a failure of both
    // leads to the message.
    bool saved = false;
    {
        BusyCursor busy;
        // A save that fails keeps the new password in the open records all the same.
        saved = dm_.settings().set_password(password_->text()) || dm_.settings().check_password(password_->text());
    }
    if (!saved) {
        // The records are open all the same: the key was right.
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("新しいパスワードを保存できませんでした。\n"
                                            "設定画面の「パスワード設定」で、\nもう一度設定してください。"));
    }
    // Reached after a failed password save as well, because the caller needs to know that the
    // records are open, not whether the password was changed.
    accept();
}

// ---------------------------------------------------------------- progress

bool run_with_progress(QWidget* parent, const QString& text, const ProgressWork& work, QString* error) {
    // The empty label and the 0 to 0 range give a dialog without a cancel text and with a busy bar
    // until the work first reports a total.
    QProgressDialog dialog(text, QString(), 0, 0, parent);
    dialog.setObjectName(QStringLiteral("encryption_progress"));
    dialog.setWindowTitle(QStringLiteral("お待ちください"));
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setCancelButton(nullptr);
    // Shows the dialog without Qt's usual delay, so short runs are visible as well.
    dialog.setMinimumDuration(0);
    // Without this and the next setting, the dialog would hide or reset itself when the bar is
    // full, although the work may still have steps left after its last report.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumWidth(360);
    dialog.setValue(0);
    BusyCursor busy;
    // Runs the work in this call and returns its result. The progress function refers to the local
    // dialog, so the work must call it on the GUI thread and must not keep it after returning.
    return work(
        [&](int done, int total) {
            // The maximum is raised before the value, which has to lie within the range. 3 of 10
            // sets 10 and 3, 12 of 10 stops at 10, and a total of 0 becomes 1 so that the bar does
            // not fall back to the busy display.
            dialog.setMaximum(std::max(total, 1));
            dialog.setValue(std::min(done, std::max(total, 1)));
        },
        error);
}

// Returns at once, with no dialog, unless a run is pending. A failure is reported but not passed
// on, so the caller carries on with the records either way.
void finish_pending_encryption(QWidget* parent, DataManager& dm) {
    if (!dm.encryption_run_pending()) return;
    QString error;
    const bool done = run_with_progress(
        parent, QStringLiteral("前回の起動で途中になった暗号化（または解除）を\n仕上げています…"),
        [&](const auto& progress, QString* e) { return dm.finish_encryption_run(progress, e); }, &error);
    // By now run_with_progress() has returned, so its dialog and wait cursor are gone before the
    // message opens. An empty reason leaves the detail line out.
    if (!done) {
        platform::show_error(parent, QStringLiteral("エラー"),
                             QStringLiteral("前回の起動で途中になった暗号化（または解除）を\n"
                                            "仕上げられませんでした。\n記録はこのまま使えます。\n"
                                            "次回の起動時にもう一度試します。"),
                             error.isEmpty() ? QString() : QStringLiteral("理由: %1").arg(error));
    }
}

}  // namespace kestrova
