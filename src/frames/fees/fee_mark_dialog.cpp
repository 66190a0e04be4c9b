/*
 * Gathers one FeeChange for several families and hands it to the callback once it passes the
 * checks. The date and the way are built only for FEE_PAID, so date_ and method_ stay null in the
 * exempt form and are tested before use; note_ exists in both, as the remark or as the reason.
 * set_school_year() has to be called before saving if odd dates are to be asked about, since a
 * year of 0 skips that question.
 */
#include "frames/fees/fee_mark_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/theme.h"
#include "frames/widgets/calendar_picker.h"
#include "frames/widgets/look.h"
#include "frames/widgets/ui_helpers.h"
#include "platform/desktop.h"

namespace kestrova {

using theme::label;

FeeMarkDialog::FeeMarkDialog(QWidget* owner, const QString& status, int families, const QDate& today,
                             std::function<void(const FeeChange&)> callback)
    : QDialog(owner), status_(status), today_(today), callback_(std::move(callback)) {
    const bool paid = status == FEE_PAID;
    setObjectName(QStringLiteral("fee_mark_dialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(paid ? QStringLiteral("納入済にする") : QStringLiteral("免除にする"));
    const int height = paid ? 330 : 230;
    theme::center_window(this, 380, height);
    setFixedSize(380, height);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(32, 20, 32, 16);
    col->setSpacing(4);
    auto* heading = label(this, QStringLiteral("%1世帯を%2にします").arg(families).arg(status), 15, true);
    heading->setObjectName(QStringLiteral("mark_heading"));
    heading->setAlignment(Qt::AlignHCenter);
    col->addWidget(heading);
    col->addSpacing(12);

    if (paid) {
        col->addWidget(label(this, QStringLiteral("納入日 *"), 12));
        date_ = new DateEntry(this, today);
        date_->entry()->setAccessibleName(QStringLiteral("納入日"));
        date_->setObjectName(QStringLiteral("paid_on_entry"));
        col->addWidget(date_);
        col->addSpacing(8);
        col->addWidget(label(this, QStringLiteral("方法 *"), 12));
        method_ = new QComboBox(this);
        method_->setObjectName(QStringLiteral("method_menu"));
        method_->setFont(theme::font(12));
        method_->setFixedWidth(120);
        method_->addItems(FEE_METHODS);
        col->addWidget(method_);
        col->addSpacing(8);
        col->addWidget(label(this, QStringLiteral("備考"), 12));
        note_ = text_entry(this, QStringLiteral("note_entry"), QStringLiteral("例: 兄弟分まとめて"));
        note_->setAccessibleName(QStringLiteral("備考"));
    } else {
        col->addWidget(label(this, QStringLiteral("免除の理由 *"), 12));
        note_ = text_entry(this, QStringLiteral("reason_entry"), QStringLiteral("例: 役員免除"));
        note_->setAccessibleName(QStringLiteral("免除の理由"));
    }
    col->addWidget(note_);
    col->addStretch(1);
    QPushButton* save = look::dialog_buttons(this, col).save;
    connect(save, &QPushButton::clicked, this, &FeeMarkDialog::_save);
    look::return_saves(this, save);
    // Taken once the fields hold their defaults, so today's date and the first way do not count as
    // changes.
    opened_with_ = _entered();
    (date_ ? static_cast<QWidget*>(date_->entry()) : note_)->setFocus(Qt::OtherFocusReason);
}

// Reads the date as typed, not as parsed, so a half-typed date also counts as a change. A field
// the form lacks gives an empty string both times and never differs.
QStringList FeeMarkDialog::_entered() const {
    return {date_ ? date_->entry()->text() : QString(), method_ ? method_->currentText() : QString(), note_->text()};
}

// Closing the window comes through here too, while accept() does not, so saving never asks about
// discarding.
void FeeMarkDialog::reject() {
    if (_entered() != opened_with_ && !confirm_discard(this)) return;
    QDialog::reject();
}

// In the exempt form the date and the way keep their defaults. The note is trimmed, so a reason
// made of spaces alone counts as empty.
FeeChange FeeMarkDialog::change() const {
    FeeChange c;
    c.status = status_;
    if (date_) c.paid_on = date_->get();
    if (method_) c.method = method_->currentText();
    c.note = note_->text().trimmed();
    return c;
}

void FeeMarkDialog::_save() {
    // The date field checks its own text first, so the checks below work on a date it has
    // accepted. Each failed check returns with the dialog open and the input kept.
    if (date_ && !date_->accept_or_warn()) return;
    const QString problem = fee_change_problem(change());
    if (!problem.isEmpty()) {
        platform::show_warning(this, QStringLiteral("入力エラー"), problem);
        return;
    }
    if (year_ != 0 && status_ == FEE_PAID) {
        const QString question = payment_date_question(change().paid_on, year_, first_month_, today_);
        if (!question.isEmpty() && !platform::ask_yes_no(this, QStringLiteral("確認"), question)) return;
    }
    // The callback runs while the dialog is still open, so a message it shows appears before the
    // dialog closes.
    if (callback_) callback_(change());
    accept();
}

void FeeMarkDialog::set_school_year(int year, int first_month) {
    year_ = year;
    first_month_ = first_month;
}

}  // namespace kestrova
