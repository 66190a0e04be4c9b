#pragma once
// 委員選出: the rules by which a PTA chooses next year's committee members, and the
// choice itself as plain functions: who may be chosen and why not, volunteers first,
// and a lottery that gives the same result for the same number on any computer.
//
// A family is one member record: its children all belong to it, so "siblings count
// once" means that a family with several children takes part as one family with one
// lot; switched off, it takes one lot per child at the school (and still at most
// one seat).

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "store/records.h"

namespace kestrova {

struct SeatCount {
    QString department_id;
    int seats = 0;
    bool operator==(const SeatCount&) const = default;
};

struct OfficePoints {
    QString position;
    int points = 0;
    bool operator==(const OfficePoints&) const = default;
};

struct CommitteeRules {
    // Committee members each department needs in the coming year, in the order
    // the departments are filled. A department that is not listed needs none.
    std::vector<SeatCount> seats;
    int reserves = 1;  // 補欠 per department

    // A family that held one of these offices in the last `office_exemption_years`
    // school years is exempt.
    bool office_exemption = true;
    QStringList exempt_offices = {QStringLiteral("PTA会長"), QStringLiteral("PTA副会長"), QStringLiteral("会計"),
                                  QStringLiteral("書記")};
    int office_exemption_years = 2;

    // A family that served in a department in the last `recent_service_years` years is skipped.
    bool recent_service = true;
    int recent_service_years = 1;

    // ポイント制: each past year earns the points of its office, or, in a department
    // without such an office, `committee_points`; the lottery draws from the
    // families with the fewest points first.
    bool points = false;
    std::vector<OfficePoints> office_points = {
        {QStringLiteral("PTA会長"), 3},    {QStringLiteral("PTA副会長"), 2},   {QStringLiteral("会計"), 2},
        {QStringLiteral("書記"), 2},       {QStringLiteral("専門部部長"), 2}, {QStringLiteral("専門部副部長"), 1}};
    int committee_points = 1;

    bool siblings_once = true;

    bool operator==(const CommitteeRules&) const = default;
};

// ---- the lottery's random numbers ----

// SplitMix64 (Steele, Lea and Flood, 2014), the reference algorithm: fixed
// arithmetic on 64-bit words, so the same seed gives the same numbers everywhere.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A whole number in [0, n) without modulo bias (rejection of the short last
    // stretch of the 64-bit range); 0 for n == 0.
    std::uint64_t below(std::uint64_t n);

private:
    std::uint64_t state_;
};

// The items' indexes in the order a lottery calls them: each step picks one of the
// remaining items with a chance in proportion to its weight (at least 1).
std::vector<int> lottery_order(const std::vector<int>& weights, SplitMix64& rng);

// ---- the families and their standing ----

struct ManualExemption {
    QString member_id;
    QString reason;  // 病気, 介護, 転入直後, ...
    QString note;
    bool operator==(const ManualExemption&) const = default;
};

struct Volunteer {
    QString member_id;
    QString department_id;
    bool operator==(const Volunteer&) const = default;
};

struct Family {
    QString member_id;
    QString name;
    int children = 1;
    std::vector<ServiceEntry> history;
    // The school year at whose end the family's last child graduates, when that is
    // before the target year (the advances before it retire the family); 0 otherwise.
    int leaves_after = 0;
};

// Why a family is not drawn.
struct Exemption {
    enum class Kind { Manual, Office, RecentService, Leaving };
    Kind kind = Kind::Manual;
    int year = 0;     // the year of the service or of leaving; 0 for a manual exemption
    QString detail;   // the office, the department id, or the manual reason
    QString note;     // a manual exemption's note
};

struct Standing {
    int points = 0;
    std::vector<Exemption> exemptions;  // empty: the family may be drawn
    bool eligible() const { return exemptions.empty(); }
    // Gone before the year it would serve: not even as a volunteer.
    bool leaving() const { return !exemptions.empty() && exemptions.front().kind == Exemption::Kind::Leaving; }
};

// The school year at whose end a family with these children's grades leaves, seen
// from `current_year`: its last child then finishes 6年. No children: the next advance
// retires it. A grade the advance does not move (unknown, empty) never leaves: 0.
int leaving_year(const QStringList& grades, int current_year);

// The family of an active member, selecting for `target_year` while the settings
// say `current_year`: its stored history, and, while the year in progress is still
// before the target, that year's office and department (the advance records them
// only when the year closes), and whether it leaves before the target year.
Family family_of(const Member& m, int current_year, int target_year);

// The family's points and exemptions under `rules` for a selection for `target_year`.
Standing standing_of(const Family& f, const CommitteeRules& rules, int target_year,
                     const std::vector<ManualExemption>& manual);

// One line for an exemption, e.g. "本部役員 会計（2025年度）".
QString exemption_text(const Exemption& e, const std::function<QString(const QString&)>& department_name);

// ---- the draw ----

struct Placement {
    QString member_id;
    QString department_id;
    bool volunteer = false;
    bool operator==(const Placement&) const = default;
};

struct DrawResult {
    std::vector<Standing> standings;  // one per family, in the input order
    std::vector<Placement> chosen;    // by department in the rules' order, volunteers first
    std::vector<Placement> reserves;  // the same, in the order they are called up
    std::vector<SeatCount> unfilled;  // seats no family was left for
};

// Volunteers take their department's seats first (sorted by member id, so the
// order they were ticked in does not matter); where a department has more
// volunteers than seats, a lottery among them decides and the others become that
// department's first reserves. A volunteer is placed even when exempt: they chose
// to serve. The remaining seats, then the remaining reserves, are filled in the
// rules' department order from one lottery order of the eligible families who did
// not volunteer: all families with the fewest points in random order, then those
// with the next fewest, and so on. The same input and `seed` give the same result.
DrawResult draw_committee(const std::vector<Family>& families, const CommitteeRules& rules, int target_year,
                          const std::vector<ManualExemption>& manual, const std::vector<Volunteer>& volunteers,
                          std::uint64_t seed);

// The 抽選番号 as typed: full-width digits (an input method's) are read as digits and
// spaces of any width are dropped; anything else is refused, never skipped, so that
// "12a34" does not quietly become 1234.
struct DrawNumber {
    std::uint64_t value = 0;
    QString error;  // the message for the user; empty when the number is valid
    bool ok() const { return error.isEmpty(); }
};
DrawNumber read_draw_number(const QString& typed);

}  // namespace kestrova

namespace kestrova {

// One draw of a year, kept in the selection's log (`draws`) so that redrawing until
// a wanted result comes leaves a trace.
struct DrawRecord {
    std::uint64_t seed = 0;
    QString at;  // when it was drawn
    std::vector<Placement> chosen;
    std::vector<Placement> reserves;
    bool operator==(const DrawRecord&) const = default;
};

// A chosen family that left before its year began (`vacancies`): the department's
// next reserve moved up into its seat, or none was left and the seat is empty.
struct Vacancy {
    QString department_id;
    QString member_id;   // the family that left
    QString reserve_id;  // the reserve that moved up; "" for an empty seat
    QString at;
    bool operator==(const Vacancy&) const = default;
};

// A year's selection as stored (`committee_selections`): what was in force and what came out.
struct SelectionContent {
    int year = 0;
    std::uint64_t seed = 0;
    CommitteeRules rules;
    std::vector<Volunteer> volunteers;
    std::vector<ManualExemption> exemptions;
    std::vector<Placement> chosen;
    std::vector<Placement> reserves;
    std::vector<DrawRecord> draws;  // every draw of the year, oldest first; empty in older documents
    std::vector<Vacancy> vacancies;
    // Names of departments deleted since (`department_names`), so that a result still names them.
    std::map<QString, QString> department_names;
};

class CommitteeSelection : public RecordView {
public:
    using RecordView::RecordView;
    int year() const;
    QString updated_at() const;
    QString confirmed_at() const;  // "" until confirmed
    bool confirmed() const { return !confirmed_at().isEmpty(); }
    SelectionContent content() const;
};

}  // namespace kestrova
