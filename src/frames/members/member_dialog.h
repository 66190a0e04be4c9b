#pragma once
// MemberDialog: one member with their children, position, department and note.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "store/records.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QVBoxLayout;

namespace kestrova {

class DataManager;
class ServiceHistoryList;

class MemberDialog : public QDialog {
    Q_OBJECT
public:
    struct ChildRow {
        QLineEdit* name;
        QComboBox* grade;
        QFrame* frame;
        QLineEdit* kana;  // the child's ふりがな
    };

    // `member` invalid for a new member. `callback` runs after a successful save.
    MemberDialog(QWidget* owner, DataManager& dm, const Member& member, std::function<void()> callback);

    void _add_child_row(const QString& name = QString(), const QString& grade = QString(),
                        const QString& kana = QString());
    void _remove_child_row(QFrame* frame);
    void _save();
    const std::vector<ChildRow>& child_rows() const { return rows_; }

    // キャンセル, Escape and the close button: asks first when anything was changed.
    void reject() override;

private:
    void _build();
    void _fill(const Member& m);
    // Every field as it stands, to compare with what the dialog opened with.
    QStringList _entered() const;

    DataManager& dm_;
    QString member_id_;
    std::function<void()> callback_;
    // Parallel lists fixed at opening: "(なし)" and the department names, "" and the ids.
    QStringList dept_names_;
    QStringList dept_ids_;
    std::vector<ChildRow> rows_;

    QLineEdit* parent_name_ = nullptr;
    QLineEdit* parent_kana_ = nullptr;
    QVBoxLayout* children_layout_ = nullptr;
    QComboBox* position_ = nullptr;
    QComboBox* department_ = nullptr;
    QLineEdit* note_ = nullptr;
    ServiceHistoryList* history_ = nullptr;
    QStringList opened_with_;
};

}  // namespace kestrova
