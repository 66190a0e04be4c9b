#pragma once
// FeeImportDialog: the preview of a payment CSV before anything is stored: each
// row with the family it matched and whether it is taken, or why not. A row whose
// name matched no family (or several) is matched by hand in its 世帯 column. A
// file without a date column is told above the rows. "取込" asks first when a
// payment date lies after today or outside the year, then stores the rows that
// can be taken with one write.

#include <QDialog>
#include <functional>

#include "frames/fees/fee_import.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova {

class FeeImportDialog : public QDialog {
    Q_OBJECT
public:
    FeeImportDialog(QWidget* owner, DataManager& dm, int year, PaymentPlan plan, std::function<void()> callback);
    void _import();
    // Matches row `row` (an index into the plan) by hand, as its 世帯 menu does.
    void _match(int row, const QString& member_id);

    const PaymentPlan& plan() const { return plan_; }
    QTreeWidget* preview() const { return table_; }

private:
    void _show_rows();

    DataManager& dm_;
    int year_;
    PaymentPlan plan_;
    std::function<void()> callback_;
    QTreeWidget* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* import_ = nullptr;
};

}  // namespace kestrova
