#pragma once
// The settings page's rules for choosing next year's committee members (委員選出):
// seats per department, reserves, which offices exempt and for how long, whether
// recent committee service is skipped, the point system, and whether a family
// counts once. "ルールを保存" writes them to the settings' `committee_rules`.

#include <QWidget>
#include <vector>

#include "store/committee.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QSpinBox;

namespace kestrova {

class DataManager;

class CommitteeRulesPanel : public QWidget {
    Q_OBJECT
public:
    CommitteeRulesPanel(QWidget* parent, DataManager& dm);

    // Re-reads the rules and the departments.
    void refresh();
    // The rules as the fields show them.
    CommitteeRules rules() const;
    void _save();

private:
    struct SeatRow {
        QString department_id;
        QSpinBox* seats;
    };
    struct OfficeRow {
        QString position;
        QCheckBox* exempt;
        QSpinBox* points;
    };
    DataManager& dm_;
    QGridLayout* seats_grid_ = nullptr;
    QGridLayout* office_grid_ = nullptr;
    QLabel* no_departments_ = nullptr;
    std::vector<SeatRow> seat_rows_;
    std::vector<OfficeRow> office_rows_;
    QSpinBox* reserves_ = nullptr;
    QCheckBox* office_exemption_ = nullptr;
    QSpinBox* office_years_ = nullptr;
    QCheckBox* recent_service_ = nullptr;
    QSpinBox* recent_years_ = nullptr;
    QCheckBox* points_ = nullptr;
    QSpinBox* committee_points_ = nullptr;
    QCheckBox* siblings_once_ = nullptr;
};

}  // namespace kestrova
