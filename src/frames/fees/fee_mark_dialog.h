#pragma once
// The dialog that marks one or several families 納入済 (date, way, note) or 免除
// (reason). It only gathers and checks the input and hands it to the callback,
// which stores it with one write. A payment date after today or outside the
// school year is stored only after a yes.

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <functional>

#include "store/fees.h"

class QComboBox;
class QLineEdit;

namespace kestrova {

class DateEntry;

class FeeMarkDialog : public QDialog {
    Q_OBJECT
public:
    // `status` is FEE_PAID or FEE_EXEMPT; `families` is how many rows are marked.
    FeeMarkDialog(QWidget* owner, const QString& status, int families, const QDate& today,
                  std::function<void(const FeeChange&)> callback);

    FeeChange change() const;
    void _save();
    // The school year the marking is for, to ask about a date outside it.
    void set_school_year(int year, int first_month);
    // Escape and キャンセル: asks first when something was changed.
    void reject() override;

    DateEntry* date_entry() const { return date_; }
    QComboBox* method_menu() const { return method_; }
    QLineEdit* note_entry() const { return note_; }

private:
    QStringList _entered() const;

    QStringList opened_with_;
    QString status_;
    QDate today_;
    int year_ = 0;  // 0: not asked about
    int first_month_ = 4;
    std::function<void(const FeeChange&)> callback_;
    DateEntry* date_ = nullptr;
    QComboBox* method_ = nullptr;
    QLineEdit* note_ = nullptr;
};

}  // namespace kestrova
