#pragma once
// CommitteeFrame (🗳️ 委員選出): next year's committee members chosen in front of
// everyone. Every active family with its history, points and exemption; the user
// ticks volunteers (立候補) and adds exemptions (病気・介護・転入直後…); "抽選する"
// places the volunteers and draws the remaining seats and reserves from the number
// "抽選番号", so anyone can run the same number again and check the result. Each
// draw is stored as the year's selection and may be redone until it is confirmed.

#include <QString>
#include <map>
#include <set>
#include <vector>

#include "frames/screen.h"
#include "store/committee.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace kestrova {

class ElidedLabel;

class CommitteeFrame : public Screen {
    Q_OBJECT
public:
    CommitteeFrame(QWidget* parent, DataManager& dm, ScreenHost& app);
    void refresh() override;

    enum Column { COL_NAME = 0, COL_CHILDREN, COL_HISTORY, COL_POINTS, COL_STATE, COL_VOLUNTEER };
    static constexpr int MemberIdRole = Qt::UserRole;

    int target_year() const;
    // The family's volunteering and exemption as the screen holds them.
    void set_volunteer(const QString& member_id, const QString& department_id);  // "" removes it
    void set_exemption(const QString& member_id, const QString& reason, const QString& note);  // "" removes it
    void _draw();
    void _confirm();
    void _print();
    void _export_pdf();

private:
    void _build();
    void _load_year();
    void _fill_families();
    void _fill_result();
    void _on_family_select();
    void _panel_changed();
    QString _department_name(const QString& id) const;
    bool _locked() const;

    std::vector<Family> families_;
    CommitteeRules rules_;
    std::vector<Volunteer> volunteers_;
    std::vector<ManualExemption> exemptions_;
    std::map<QString, QString> dept_names_;
    std::map<QString, QString> kept_dept_names_;  // the stored selection's names of deleted departments
    std::set<QString> leaving_;                   // families gone before the target year
    std::map<QString, QString> member_names_;
    bool filling_ = false;
    QString panel_id_;  // the family the panel shows

    QSpinBox* year_ = nullptr;
    QLineEdit* seed_ = nullptr;
    QLabel* rules_line_ = nullptr;
    // The year confirmed on two computers with different results: which one stands.
    QWidget* twice_ = nullptr;
    QLabel* twice_text_ = nullptr;
    QWidget* twice_buttons_ = nullptr;
    void _fill_twice();
    QTreeWidget* families_view_ = nullptr;
    ElidedLabel* chosen_family_ = nullptr;
    QCheckBox* volunteer_ = nullptr;
    QComboBox* volunteer_dept_ = nullptr;
    QCheckBox* exempt_ = nullptr;
    QComboBox* exempt_reason_ = nullptr;
    QLineEdit* exempt_note_ = nullptr;
    QTreeWidget* result_view_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* new_seed_ = nullptr;
    QPushButton* draw_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* print_ = nullptr;
    QPushButton* pdf_ = nullptr;
};

}  // namespace kestrova
