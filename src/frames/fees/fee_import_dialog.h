#pragma once
// FeeImportDialog: the preview of a payment CSV before anything is stored: each
// row with the family it matched and whether it is taken, or why not; "取込"
// stores the rows that can be taken with one write.

#include <QDialog>
#include <functional>

#include "frames/fees/fee_import.h"

class QLabel;
class QTreeWidget;

namespace kestrova {

class FeeImportDialog : public QDialog {
    Q_OBJECT
public:
    FeeImportDialog(QWidget* owner, DataManager& dm, int year, PaymentPlan plan, std::function<void()> callback);
    void _import();

private:
    DataManager& dm_;
    int year_;
    PaymentPlan plan_;
    std::function<void()> callback_;
};

}  // namespace kestrova
