#pragma once
// The dialogs of records encrypted at rest: the question before turning encryption
// on (it also takes the current password, which wraps the data key), opening the
// records with the recovery sheet's key and a new password, and a long run over
// every file shown with its progress.

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace kestrova {

class DataManager;

// The warning text to show, or nothing, for a new password typed twice: the checks
// and texts of the settings' password, in the same order.
std::optional<QString> new_password_problem(const QString& first, const QString& second);

// "暗号化の確認": what encryption means, and the current password. Accepted with
// はい; password() is then the text as typed.
class EncryptionQuestionDialog : public QDialog {
    Q_OBJECT
public:
    explicit EncryptionQuestionDialog(QWidget* parent);
    QString password() const;

private:
    QLineEdit* password_ = nullptr;
};

// "暗号化の解除": what turning encryption off means, and the current password.
// Accepted with はい; password() is then the text as typed.
class DecryptionQuestionDialog : public QDialog {
    Q_OBJECT
public:
    explicit DecryptionQuestionDialog(QWidget* parent);
    QString password() const;

private:
    QLineEdit* password_ = nullptr;
};

// "回復キーで開く": the recovery sheet's key and a new password. Accepted once the
// key opened the records and the new password is set; a wrong key keeps it open.
class RecoveryKeyDialog : public QDialog {
    Q_OBJECT
public:
    RecoveryKeyDialog(QWidget* parent, DataManager& dm);
    void _open();

private:
    DataManager& dm_;
    QLineEdit* key_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    QLabel* error_ = nullptr;
};

// Runs `work` (a run over every file) under a progress dialog without a cancel
// button; its result and `error`.
using ProgressWork = std::function<bool(const std::function<void(int done, int total)>& progress, QString* error)>;
bool run_with_progress(QWidget* parent, const QString& text, const ProgressWork& work, QString* error);

// Finishes a run of encrypting or decrypting that a stopped program left half done,
// once the records are open; a failure is told. Nothing when none is pending.
void finish_pending_encryption(QWidget* parent, DataManager& dm);

}  // namespace kestrova
