#pragma once
// What the committee selection screen, its print page and its PDF show, as plain
// texts built from the families, their standing, the rules and a result.

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "store/committee.h"

namespace kestrova {

using DepartmentName = std::function<QString(const QString& id)>;

// A family's service, newest first: "2025 会計、2024 広報部" ("" for none). A year
// as 一般会員 shows its department alone.
QString history_text(const std::vector<ServiceEntry>& history, const DepartmentName& department_name);

// The state column: "対象", "対象外: 卒業で退会（…）" for a family that leaves before the
// year, or "免除: " and the exemptions' texts joined by "、".
QString standing_text(const Standing& s, const DepartmentName& department_name);

// The rules in force in one line: "必要人数: 広報部 2名・校外部 1名（補欠 各1名）　／　本部役員は2年免除、…".
QString rules_summary(const CommitteeRules& rules, const DepartmentName& department_name);

struct ResultRow {
    QString department;  // the department's name
    QString kind;        // "委員" or "補欠 1", "補欠 2", ...
    QString name;        // the family's parent name
    QString how;         // "立候補" or "抽選"
};

// The chosen families, then each department's reserves in the order they are called up.
// A chosen family that left shows the reserve that moved up into its seat ("繰り上げ"),
// or "（欠員）"; a reserve that moved up is no longer listed as one.
std::vector<ResultRow> result_rows(const std::vector<Placement>& chosen, const std::vector<Placement>& reserves,
                                   const std::function<QString(const QString& member_id)>& member_name,
                                   const DepartmentName& department_name, const std::vector<Vacancy>& vacancies = {});

// One line for each seat a family's leaving opened: "広報部：柴田 明美（退会）→ 補欠 山田 花子 が委員に"
// or "広報部：柴田 明美（退会）→ 補欠がいないため欠員".
QStringList vacancy_lines(const std::vector<Vacancy>& vacancies,
                          const std::function<QString(const QString& member_id)>& member_name,
                          const DepartmentName& department_name);

// How many draws of the year came before the one stored: "確定前の抽選：2回" (confirmed) or
// "この抽選の前の抽選：2回"; "" when the selection keeps no log (an older document's).
QString earlier_draws_text(const std::vector<DrawRecord>& draws, bool confirmed);

// The department's name now, else the one a selection kept when it was deleted.
DepartmentName department_names_with(const DepartmentName& live, const std::map<QString, QString>& kept);

}  // namespace kestrova
