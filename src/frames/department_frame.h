#pragma once
// DepartmentFrame: the departments, the members of the selected one, and adding,
// editing and deleting departments. DepartmentDialog: one department's name and
// description.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>

#include "frames/screen.h"
#include "store/records.h"

class QLineEdit;
class QListWidget;
class QTreeWidget;

namespace kestrova {

class DepartmentFrame : public Screen {
    Q_OBJECT
public:
    DepartmentFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    // Refills the list; no department is selected afterwards and the member table is empty.
    void refresh() override;

    void _open_add_dialog();
    void add_new() override { _open_add_dialog(); }
    void _open_edit_dialog();
    void _delete_selected();

private:
    void _build();
    // The list row of the selected department, or -1.
    int _selected_row() const;
    void _show_members();

    QListWidget* list_ = nullptr;
    QStringList ids_;  // parallel to the list rows
    QTreeWidget* members_ = nullptr;
};

class DepartmentDialog : public QDialog {
    Q_OBJECT
public:
    // `department` invalid for a new one. `callback` runs after a successful save.
    DepartmentDialog(QWidget* owner, DataManager& dm, const Department& department, std::function<void()> callback);
    void _save();
    // Escape and キャンセル: asks first when something was typed.
    void reject() override;

private:
    QStringList _entered() const;

    DataManager& dm_;
    QString department_id_;
    QStringList opened_with_;
    std::function<void()> callback_;
    QLineEdit* name_ = nullptr;
    QLineEdit* description_ = nullptr;
};

}  // namespace kestrova
