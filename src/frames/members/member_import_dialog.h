#pragma once
// MemberImportDialog: the preview of a roster before anything is stored. Each row
// as it will be stored, rows that cannot be stored with their reasons, rows that
// look like stored members left out unless chosen; "取込" stores the chosen rows
// in one write.

#include <QDialog>
#include <functional>

#include "frames/members/member_import.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace kestrova {

class MemberImportDialog : public QDialog {
    Q_OBJECT
public:
    MemberImportDialog(QWidget* owner, DataManager& dm, ImportPlan plan, std::function<void()> callback);

    // The rows that "取込" would store now.
    std::vector<ImportRow> chosen_rows() const;
    void _import();

private:
    void _build();
    void _update_rows();

    DataManager& dm_;
    ImportPlan plan_;
    std::function<void()> callback_;
    QTreeWidget* table_ = nullptr;
    QCheckBox* create_departments_ = nullptr;
    QLabel* summary_ = nullptr;
    QPushButton* import_ = nullptr;
};

}  // namespace kestrova
