/*
 * Builds the wording and the result rows for a committee selection from plain data. Names come
 * through functions passed in by the caller, so nothing here looks up a record itself. The central
 * step is result_rows, which follows each chosen seat through the vacancies to its present holder.
 * vacancy_lines reads the same vacancies but reports each of them. department_names_with builds a
 * name function that the others can be given.
 */
#include "output/committee_texts.h"

#include <algorithm>
#include <map>
#include <set>

namespace kestrova {

// Sorts a copy, so the caller's list keeps its order. The sort is stable: entries of the same year
// stay in the order they were stored.
QString history_text(const std::vector<ServiceEntry>& history, const DepartmentName& department_name) {
    std::vector<ServiceEntry> sorted = history;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.year > b.year; });
    QStringList parts;
    for (const ServiceEntry& e : sorted) {
        QStringList what;
        // The ordinary membership position is left out here and put back below only if nothing
        // else was found. For 2024 with 広報部 the result is "2024 広報部"; without a department it is
        // "2024 一般会員".
        if (!e.position.isEmpty() && e.position != QStringLiteral("一般会員")) what << e.position;
        if (!e.department_id.isEmpty()) {
            const QString name = department_name(e.department_id);
            what << (name.isEmpty() ? QStringLiteral("専門部") : name);
        }
        if (what.isEmpty()) what << (e.position.isEmpty() ? QStringLiteral("一般会員") : e.position);
        parts << QStringLiteral("%1 %2").arg(e.year).arg(what.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral("、"));
}

// The order of the tests matters. A leaving family shows only its first exemption, and front()
// relies on leaving() being true only when the list has at least one entry. Other exempted
// families show all of theirs.
QString standing_text(const Standing& s, const DepartmentName& department_name) {
    if (s.eligible()) return QStringLiteral("対象");
    if (s.leaving()) return QStringLiteral("対象外: ") + exemption_text(s.exemptions.front(), department_name);
    QStringList parts;
    for (const Exemption& e : s.exemptions) parts << exemption_text(e, department_name);
    return QStringLiteral("免除: ") + parts.join(QStringLiteral("、"));
}

QString rules_summary(const CommitteeRules& r, const DepartmentName& department_name) {
    QStringList parts;
    int seats = 0;
    for (const SeatCount& s : r.seats) {
        // Departments without seats are not listed. With seats of 2, 0 and 1 the line names two
        // departments, and the sum of 3 selects the normal wording below. A sum of 0 selects the
        // hint to set the numbers instead.
        if (s.seats <= 0) continue;
        seats += s.seats;
        parts << QStringLiteral("%1 %2名").arg(department_name(s.department_id)).arg(s.seats);
    }
    QString line = seats ? QStringLiteral("必要人数: ") + parts.join(QStringLiteral("・")) +
                               QStringLiteral("（補欠 各%1名）").arg(r.reserves)
                         : QStringLiteral("必要人数が未設定です（⚙️ 設定 → 🗳️ 委員選出のルール）");
    QStringList rules;
    // Needs both the switch and at least one office; with an empty list the parentheses would have
    // nothing to name.
    if (r.office_exemption && !r.exempt_offices.isEmpty())
        rules << QStringLiteral("本部役員（%1）は%2年免除").arg(r.exempt_offices.join(QStringLiteral("・"))).arg(r.office_exemption_years);
    if (r.recent_service) rules << QStringLiteral("直近%1年の委員経験者を除く").arg(r.recent_service_years);
    if (r.points) rules << QStringLiteral("ポイントの少ない家庭から抽選");
    // One of the two wordings is added in every case, so the part after the slash is never empty.
    rules << (r.siblings_once ? QStringLiteral("きょうだいは1家庭1くじ") : QStringLiteral("子ども1人につき1くじ"));
    return line + QStringLiteral("　／　") + rules.join(QStringLiteral("、"));
}

// Works in two passes: the chosen seats first, collecting who moved up, then the reserves without
// those families. The passes cannot be swapped, since the second depends on the set filled by the
// first.
std::vector<ResultRow> result_rows(const std::vector<Placement>& chosen, const std::vector<Placement>& reserves,
                                   const std::function<QString(const QString&)>& member_name,
                                   const DepartmentName& department_name, const std::vector<Vacancy>& vacancies) {
    std::vector<ResultRow> out;
    const auto how = [](const Placement& p) { return p.volunteer ? QStringLiteral("立候補") : QStringLiteral("抽選"); };
    std::set<QString> moved_up;
    for (const Placement& p : chosen) {
        // Followed through the vacancies: a reserve that moved up may have left as well.
        QString seat = p.member_id;
        bool replaced = false;
        // One pass is enough only if the vacancies are in the order they happened. With A→B
        // followed by B→C, the seat goes from A to B to C, and both B and C are noted as moved up.
        // An empty reserve id leaves the seat vacant. The department must match too, so a vacancy
        // elsewhere does not touch this seat.
        for (const Vacancy& v : vacancies) {
            if (v.member_id != seat || v.department_id != p.department_id) continue;
            seat = v.reserve_id;
            replaced = true;
            if (!seat.isEmpty()) moved_up.insert(seat);
        }
        const QString dept = department_name(p.department_id);
        if (!replaced) {
            out.push_back({dept, QStringLiteral("委員"), member_name(p.member_id), how(p)});
        } else if (seat.isEmpty()) {
            out.push_back({dept, QStringLiteral("委員"), QStringLiteral("（欠員）"), QString()});
        } else {
            out.push_back({dept, QStringLiteral("委員"), member_name(seat), QStringLiteral("繰り上げ")});
        }
    }
    // Counts from 1 within each department and only over the reserves still waiting: if the first
    // of three moved up, the other two become 補欠 1 and 補欠 2.
    std::map<QString, int> called;
    for (const Placement& p : reserves) {
        if (moved_up.count(p.member_id)) continue;
        const int n = ++called[p.department_id];
        out.push_back({department_name(p.department_id), QStringLiteral("補欠 %1").arg(n), member_name(p.member_id), how(p)});
    }
    return out;
}

// Keeps each step of a chain: A→B and B→C give two lines, where result_rows shows only C. Both
// names are passed to a single arg() call, so a name containing "%2" is not filled in again.
QStringList vacancy_lines(const std::vector<Vacancy>& vacancies, const std::function<QString(const QString&)>& member_name,
                          const DepartmentName& department_name) {
    QStringList out;
    for (const Vacancy& v : vacancies) {
        const QString head = QStringLiteral("%1：%2（退会）→ ").arg(department_name(v.department_id), member_name(v.member_id));
        out << head + (v.reserve_id.isEmpty() ? QStringLiteral("補欠がいないため欠員")
                                              : QStringLiteral("補欠 %1 が委員に").arg(member_name(v.reserve_id)));
    }
    return out;
}

QString earlier_draws_text(const std::vector<DrawRecord>& draws, bool confirmed) {
    if (draws.empty()) return {};
    // The last draw is the current one and does not count: three draws give 2, a single draw gives
    // 0.
    const int before = int(draws.size()) - 1;
    return (confirmed ? QStringLiteral("確定前の抽選：%1回") : QStringLiteral("この抽選の前の抽選：%1回")).arg(before);
}

// Captures copies of both arguments, so the returned function may outlive them. Whatever `live`
// itself refers to must still exist when it is called.
DepartmentName department_names_with(const DepartmentName& live, const std::map<QString, QString>& kept) {
    return [live, kept](const QString& id) {
        const QString now = live(id);
        if (!now.isEmpty()) return now;
        const auto it = kept.find(id);
        return it == kept.end() ? QString() : it->second;
    };
}

}  // namespace kestrova
