/*
 * Works out who may serve on a committee and draws the members by lot. A member record becomes a
 * Family in family_of, standing_of gives that family its points and exemptions, and draw_committee
 * seats the volunteers before it fills the rest from the eligible families. One generator runs
 * through the whole draw, so the result hangs on the order and number of the calls to it: adding,
 * dropping or moving a lottery changes what a given number yields. For the same reason lists are
 * sorted by member id before they are shuffled.
 */
#include "store/committee.h"

#include <algorithm>
#include <map>
#include <set>

#include "store/vocabulary.h"

namespace kestrova {

namespace {

// The position that counts as no office: held_office treats it like an empty one.
const QString kGeneralMember = QStringLiteral("一般会員");

bool held_office(const ServiceEntry& e) { return !e.position.isEmpty() && e.position != kGeneralMember; }

// Code-point order of the ids, the same on every computer and locale.
bool id_less(const QString& a, const QString& b) { return a.toStdString() < b.toStdString(); }

}  // namespace

// The state moves on by a fixed step before it is mixed, so even seed 0 gives varied numbers. The
// unsigned overflow wraps and is part of the algorithm.
std::uint64_t SplitMix64::next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::uint64_t SplitMix64::below(std::uint64_t n) {
    if (n == 0) return 0;
    // 2^64 mod n: the numbers under it would make the low results more likely.
    const std::uint64_t threshold = (0 - n) % n;
    // For n = 6 the threshold is 4: the numbers 0 to 3 are refused, and the count of those left is
    // a multiple of 6, so each remainder is equally likely. A refused number still moves the
    // generator on.
    for (;;) {
        const std::uint64_t r = next();
        if (r >= threshold) return r % n;
    }
}

std::vector<int> lottery_order(const std::vector<int>& weights, SplitMix64& rng) {
    std::vector<int> left(weights.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = int(i);
    // Must stay equal to the summed weights of the items in `left`, each raised to at least 1 in
    // the same way. Otherwise the walk below could run past the end of the list.
    std::uint64_t total = 0;
    for (int w : weights) total += std::uint64_t(std::max(w, 1));
    std::vector<int> order;
    order.reserve(left.size());
    while (!left.empty()) {
        std::uint64_t r = rng.below(total);
        size_t k = 0;
        // Lays the weights end to end and finds the stretch that r falls in. With weights 1, 3, 2
        // and r = 4, the first takes 1 and leaves 3, the second takes 3 and leaves 0, and the
        // third is picked.
        for (;; ++k) {
            const std::uint64_t w = std::uint64_t(std::max(weights[size_t(left[k])], 1));
            if (r < w) break;
            r -= w;
        }
        order.push_back(left[k]);
        total -= std::uint64_t(std::max(weights[size_t(left[k])], 1));
        // erase keeps the rest in order, which the next random number relies on to mean the same
        // item in every run.
        left.erase(left.begin() + std::ptrdiff_t(k));
    }
    return order;
}

int leaving_year(const QStringList& grades, int current_year) {
    int last = current_year;
    for (const QString& g : grades) {
        const int rank = int(GRADES.indexOf(g));
        // One grade outside GRADES settles it for the whole family, whatever the other children's
        // grades are.
        if (rank < 0) return 0;
        // The child with the most grades still to go decides. If GRADES had six entries, a child
        // at index 3 in 2025 would give 2025 + 5 - 3 = 2027. Starting from `current_year` covers
        // the empty list.
        last = std::max(last, current_year + int(GRADES.size()) - 1 - rank);
    }
    return last;
}

Family family_of(const Member& m, int current_year, int target_year) {
    Family f;
    f.member_id = m.id();
    f.name = m.parent_name();
    // At least one, so that a record without children still has a lot in the draw.
    f.children = std::max(1, int(m.children().size()));
    f.history = m.service_history();
    if (current_year < target_year) {
        QStringList grades;
        for (const Child& c : m.children()) grades << c.grade;
        const int leaves = leaving_year(grades, current_year);
        // Set only when the family is gone before the target year; a later leaving year stays 0
        // and is no obstacle.
        if (leaves > 0 && leaves < target_year) f.leaves_after = leaves;
        ServiceEntry now;
        now.year = current_year;
        now.position = m.position();
        now.department_id = m.department_id();
        const bool served = held_office(now) || !now.department_id.isEmpty();
        // If the history already holds this year's entry, adding it again would count its points
        // twice.
        const bool recorded = std::any_of(f.history.begin(), f.history.end(), [&](const ServiceEntry& e) {
            return e.year == current_year && e.position == now.position && e.department_id == now.department_id;
        });
        if (served && !recorded) f.history.push_back(now);
    }
    return f;
}

Standing standing_of(const Family& f, const CommitteeRules& rules, int target_year,
                     const std::vector<ManualExemption>& manual) {
    Standing s;
    // Gone before the year: no other reason matters.
    if (f.leaves_after > 0 && f.leaves_after < target_year) {
        // Alone and first in the list: Standing::leaving() looks only at the front entry. The
        // points stay 0, as no history is read.
        s.exemptions.push_back({Exemption::Kind::Leaving, f.leaves_after, {}, {}});
        return s;
    }
    for (const ManualExemption& x : manual) {
        if (x.member_id == f.member_id) {
            Exemption e;
            e.kind = Exemption::Kind::Manual;
            e.detail = x.reason;
            e.note = x.note;
            s.exemptions.push_back(e);
        }
    }
    // The most recent service gives the reason shown.
    const ServiceEntry* office = nullptr;
    const ServiceEntry* dept = nullptr;
    for (const ServiceEntry& e : f.history) {
        if (e.year >= target_year) continue;  // only past years count
        if (rules.points) {
            int pts = 0;
            for (const OfficePoints& op : rules.office_points) {
                // No break, so the last matching row wins if an office is listed twice.
                if (op.position == e.position) pts = op.points;
            }
            // An office with no points of its own, or with 0, falls back to the committee points
            // if the entry names a department. An entry thus earns one or the other, not both.
            if (pts <= 0 && !e.department_id.isEmpty()) pts = rules.committee_points;
            s.points += std::max(pts, 0);
        }
        // With a target of 2026 and two years, services in 2024 and 2025 count. The strict
        // comparison keeps the earlier entry when two share a year.
        if (rules.office_exemption && e.year >= target_year - rules.office_exemption_years &&
            rules.exempt_offices.contains(e.position) && (!office || e.year > office->year))
            office = &e;
        if (rules.recent_service && e.year >= target_year - rules.recent_service_years && !e.department_id.isEmpty() &&
            (!dept || e.year > dept->year))
            dept = &e;
    }
    if (office) s.exemptions.push_back({Exemption::Kind::Office, office->year, office->position, {}});
    // A family already exempt by its office needs no second reason for the same year.
    if (dept && !(office && office->year == dept->year))
        s.exemptions.push_back({Exemption::Kind::RecentService, dept->year, dept->department_id, {}});
    return s;
}

QString exemption_text(const Exemption& e, const std::function<QString(const QString&)>& department_name) {
    switch (e.kind) {
    case Exemption::Kind::Manual:
        // The two-argument arg() fills both places in one pass, so a "%2" typed in the reason is
        // left as it is.
        return e.note.isEmpty() ? e.detail : QStringLiteral("%1（%2）").arg(e.detail, e.note);
    case Exemption::Kind::Office:
        return QStringLiteral("本部役員 %1（%2年度）").arg(e.detail).arg(e.year);
    case Exemption::Kind::RecentService: {
        // Without a lookup function the department id itself is shown; an empty name gives way to
        // a general word.
        const QString name = department_name ? department_name(e.detail) : e.detail;
        return QStringLiteral("委員経験 %1（%2年度）").arg(name.isEmpty() ? QStringLiteral("専門部") : name).arg(e.year);
    }
    case Exemption::Kind::Leaving:
        return QStringLiteral("卒業で退会（%1年度末）").arg(e.year);
    }
    return {};
}

DrawResult draw_committee(const std::vector<Family>& families, const CommitteeRules& rules, int target_year,
                          const std::vector<ManualExemption>& manual, const std::vector<Volunteer>& volunteers,
                          std::uint64_t seed) {
    DrawResult out;
    SplitMix64 rng(seed);
    std::map<QString, int> index;  // member id -> place in `families`
    for (size_t i = 0; i < families.size(); ++i) {
        out.standings.push_back(standing_of(families[i], rules, target_year, manual));
        // emplace keeps the first place if an id comes twice.
        index.emplace(families[i].member_id, int(i));
    }

    // Each family volunteers for one department at most: the first tick counts. A
    // tick for a department that needs nobody is no volunteering.
    std::set<QString> needed;
    for (const SeatCount& sc : rules.seats) needed.insert(sc.department_id);
    std::set<QString> volunteered;
    std::map<QString, std::vector<QString>> by_department;
    for (const Volunteer& v : volunteers) {
        const auto at = index.find(v.member_id);
        // A refused tick does not use up the family's choice: a later one for a department on the
        // list can still count.
        if (at == index.end() || volunteered.count(v.member_id) || !needed.count(v.department_id)) continue;
        if (out.standings[size_t(at->second)].leaving()) continue;
        volunteered.insert(v.member_id);
        by_department[v.department_id].push_back(v.member_id);
    }

    std::map<QString, std::vector<Placement>> chosen, reserves;  // by department
    std::map<QString, int> open_seats, open_reserves;
    for (const SeatCount& sc : rules.seats) {
        if (open_seats.count(sc.department_id)) continue;  // listed twice: the first counts
        const int seats = std::max(sc.seats, 0);
        std::vector<QString> vols = by_department[sc.department_id];
        // Sorted even when no lottery follows, since this is also the order in which the placed
        // volunteers are listed.
        std::sort(vols.begin(), vols.end(), id_less);
        std::vector<QString> placed = vols;
        std::vector<QString> waiting;
        // Draws random numbers only when there are too many volunteers. Each has weight 1,
        // whatever the number of children.
        if (int(vols.size()) > seats) {
            const std::vector<int> order = lottery_order(std::vector<int>(vols.size(), 1), rng);
            placed.clear();
            for (size_t k = 0; k < order.size(); ++k) {
                (int(k) < seats ? placed : waiting).push_back(vols[size_t(order[k])]);
            }
        }
        for (const QString& id : placed) chosen[sc.department_id].push_back({id, sc.department_id, true});
        for (const QString& id : waiting) reserves[sc.department_id].push_back({id, sc.department_id, true});
        open_seats[sc.department_id] = seats - int(placed.size());
        // Waiting volunteers use up the reserve places first and are all kept, even beyond the
        // limit. With 2 seats, 5 volunteers and 1 reserve, 2 are seated, 3 wait and no place is
        // left for the pool.
        open_reserves[sc.department_id] = std::max(0, std::max(rules.reserves, 0) - int(waiting.size()));
    }

    // The pool: eligible families who did not volunteer, by points, each group in lottery order.
    std::map<int, std::vector<int>> groups;
    for (size_t i = 0; i < families.size(); ++i) {
        if (volunteered.count(families[i].member_id) || !out.standings[i].eligible()) continue;
        groups[out.standings[i].points].push_back(int(i));
    }
    std::vector<int> pool;
    for (auto& [points, members] : groups) {
        std::sort(members.begin(), members.end(),
                  [&](int a, int b) { return id_less(families[size_t(a)].member_id, families[size_t(b)].member_id); });
        std::vector<int> weights;
        // More children mean a better chance of an early call, yet the family is in the pool once
        // and so gets one place at most.
        for (int i : members) weights.push_back(rules.siblings_once ? 1 : families[size_t(i)].children);
        for (int k : lottery_order(weights, rng)) pool.push_back(members[size_t(k)]);
    }

    size_t next = 0;
    // `next` is shared by all calls and only moves forward, so nobody is placed twice. Returns how
    // many places stayed empty once the pool ran out.
    auto take = [&](std::vector<Placement>& into, const QString& dept, int count) {
        int placed = 0;
        for (; placed < count && next < pool.size(); ++placed) {
            into.push_back({families[size_t(pool[next++])].member_id, dept, false});
        }
        return count - placed;
    };
    std::set<QString> done;
    std::vector<QString> departments;  // the rules' order, each once
    for (const SeatCount& sc : rules.seats) {
        if (done.insert(sc.department_id).second) departments.push_back(sc.department_id);
    }
    for (const QString& d : departments) {
        const int missing = take(chosen[d], d, open_seats[d]);
        if (missing > 0) out.unfilled.push_back({d, missing});
    }
    // Runs after every department has its seats, so no family becomes a reserve while a seat could
    // still use it. Missing reserves are not reported.
    for (const QString& d : departments) take(reserves[d], d, open_reserves[d]);
    for (const QString& d : departments) {
        out.chosen.insert(out.chosen.end(), chosen[d].begin(), chosen[d].end());
        out.reserves.insert(out.reserves.end(), reserves[d].begin(), reserves[d].end());
    }
    return out;
}

DrawNumber read_draw_number(const QString& typed) {
    DrawNumber out;
    QString digits;
    bool other = false;
    for (const QChar c : typed) {
        const char16_t u = c.unicode();
        if (c.isSpace()) continue;  // also the ideographic space U+3000
        if (u >= u'0' && u <= u'9') {
            digits += c;
        } else if (u >= 0xFF10 && u <= 0xFF19) {  // ０..９
            digits += QChar(u'0' + (u - 0xFF10));
        } else {
            other = true;
        }
    }
    // Blank input gets its own message; text with no digit at all gets the one about the format.
    if (digits.isEmpty() && !other) {
        out.error = QStringLiteral("抽選番号を入力してください");
    } else if (other || digits.size() > 9) {
        out.error = QStringLiteral("抽選番号は9桁までの数字で入力してください（全角の数字も使えます）");
    } else {
        out.value = digits.toULongLong();
    }
    return out;
}

}  // namespace kestrova
