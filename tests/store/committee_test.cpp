// 委員選出: the rules, the lottery and the stored selection.
#include "store/committee.h"

#include <cmath>
#include <map>

#include "store/committee_store.h"
#include "store/department_store.h"
#include "store/merge.h"
#include "store/member_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

// One past year of service. An empty dept means no committee seat in that year.
ServiceEntry served(int year, const QString& position, const QString& dept = QString()) {
    ServiceEntry e;
    e.year = year;
    e.position = position;
    e.department_id = dept;
    return e;
}

// With the defaults the family has one child and no service, which makes it eligible with 0 points
// under the default rules.
Family family(const QString& id, std::vector<ServiceEntry> history = {}, int children = 1) {
    return Family{id, id, children, std::move(history)};
}

// Ids are padded to two digits, f00, f01 and so on, so text order and number order agree up to 100
// families; tests pick out single families such as f03 by them.
std::vector<Family> plain_families(int n) {
    std::vector<Family> out;
    for (int i = 0; i < n; ++i) out.push_back(family(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'))));
    return out;
}

// Each placement becomes member@department, for example zero1@d1. The volunteer flag is left out,
// so tests read it from the placement itself.
QStringList ids(const std::vector<Placement>& list) {
    QStringList out;
    for (const Placement& p : list) out << p.member_id + QLatin1Char('@') + p.department_id;
    return out;
}

// Apart from the seats and reserves the rules stay at their defaults.
CommitteeRules one_department(int seats, int reserves = 0) {
    CommitteeRules r;
    r.seats = {{QStringLiteral("d1"), seats}};
    r.reserves = reserves;
    return r;
}

}  // namespace

// A draw is repeated from its number, so the generator must give the same stream on each platform;
// a change here would alter the results that earlier numbers lead to.
TEST(SplitMix64, GivesTheReferenceSequence) {
    // The published test values of the reference implementation for seed 1234567.
    SplitMix64 rng(1234567);
    EXPECT_EQ(rng.next(), 6457827717110365317ULL);
    EXPECT_EQ(rng.next(), 3203168211198807973ULL);
    EXPECT_EQ(rng.next(), 9817491932198370423ULL);
    EXPECT_EQ(rng.next(), 4593380528125082431ULL);
    EXPECT_EQ(rng.next(), 16408922859458223821ULL);
}

// Each case starts from the default rules, applies change and asks for the standing of family m
// for 2026, so "last year" is 2025.
TEST(CommitteeRules, StandingFollowsEachRuleAndEachRuleCanBeSwitchedOff) {
    struct Case {
        const char* what;
        std::vector<ServiceEntry> history;
        std::function<void(CommitteeRules&)> change;
        std::vector<ManualExemption> manual;
        bool eligible;
        int points;
        QString reason;  // the first exemption's text
    };
    const auto none = [](CommitteeRules&) {};
    const auto points_on = [](CommitteeRules& r) { r.points = true; };
    // With the defaults an office exempts for two years and a committee year for one: for 2026 an
    // office in 2024 or 2025 counts and one in 2023 no longer does, while committee service counts
    // from 2025 alone. In the last points case 会計 is worth 0 and 専門部部長 is not in the table, so
    // both years earn the committee's 2 points, 4 in all.
    const std::vector<Case> cases = {
        {"no history", {}, none, {}, true, 0, ""},
        {"会計 last year", {served(2025, "会計")}, none, {}, false, 0, "本部役員 会計（2025年度）"},
        {"会長 two years back", {served(2024, "PTA会長")}, none, {}, false, 0, "本部役員 PTA会長（2024年度）"},
        {"会長 three years back", {served(2023, "PTA会長")}, none, {}, true, 0, ""},
        {"office rule off", {served(2025, "会計")}, [](CommitteeRules& r) { r.office_exemption = false; }, {}, true, 0, ""},
        {"office years 3", {served(2023, "書記")}, [](CommitteeRules& r) { r.office_exemption_years = 3; }, {}, false, 0,
         "本部役員 書記（2023年度）"},
        {"部長 is no exempting office", {served(2024, "専門部部長")}, none, {}, true, 0, ""},
        {"committee last year", {served(2025, "一般会員", "d1")}, none, {}, false, 0, "委員経験 広報部（2025年度）"},
        {"committee two years back", {served(2024, "一般会員", "d1")}, none, {}, true, 0, ""},
        {"recent years 2", {served(2024, "一般会員", "d1")}, [](CommitteeRules& r) { r.recent_service_years = 2; }, {},
         false, 0, "委員経験 広報部（2024年度）"},
        {"recent rule off", {served(2025, "一般会員", "d1")}, [](CommitteeRules& r) { r.recent_service = false; }, {},
         true, 0, ""},
        {"the target year itself does not count", {served(2026, "PTA会長", "d1")}, none, {}, true, 0, ""},
        {"points off by default", {served(2020, "PTA会長"), served(2021, "一般会員", "d1")}, none, {}, true, 0, ""},
        {"points: office and committee years", {served(2020, "PTA会長"), served(2021, "一般会員", "d1"),
                                                served(2022, "専門部副部長", "d1")}, points_on, {}, true, 5, ""},
        {"points: an office without points in a department",
         {served(2019, "会計", "d1"), served(2020, "専門部部長", "d2")},
         [](CommitteeRules& r) { r.points = true; r.office_points = {{"会計", 0}}; r.committee_points = 2; }, {}, true,
         4, ""},
        {"manual exemption with note", {}, none, {{"m", "介護", "祖母の介護"}}, false, 0, "介護（祖母の介護）"},
        {"manual exemption of another family", {}, none, {{"other", "病気", ""}}, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CommitteeRules rules;
        c.change(rules);
        const Standing s = standing_of(family("m", c.history), rules, 2026, c.manual);
        EXPECT_EQ(s.eligible(), c.eligible);
        EXPECT_EQ(s.points, c.points);
        // Plays the part of the department lookup; d1 is the one id it knows.
        const auto name = [](const QString& id) { return id == "d1" ? QStringLiteral("広報部") : QString(); };
        // With no exemption the text is empty, which also avoids calling front() on an empty
        // vector.
        EXPECT_EQ(s.exemptions.empty() ? QString() : exemption_text(s.exemptions.front(), name), c.reason);
    }
}

TEST(CommitteeRules, TheYearInProgressCountsAsServiceUntilTheAdvanceRecordsIt) {
    QTemporaryDir tmp;
    write_bytes(tmp.filePath("data/pta_data.json"), R"({"members": [
        {"id": "a", "parent_name": "A", "children": [{"name": "x", "grade": "1年"}, {"name": "y", "grade": "3年"}], "position": "会計", "department_id": ""},
        {"id": "b", "parent_name": "B", "children": [], "position": "一般会員", "department_id": "",
         "service_history": [{"year": 2025, "position": "一般会員", "department_id": "d1"}]}]})");
    DataManager dm(tmp.path());
    // family_of takes the member, the year in progress and the target year. As 2025 is not in the
    // history yet, a's present office is added as a 2025 entry, and that exempts the family for
    // 2026.
    const Family a = family_of(dm.members().get_member_by_id("a"), 2025, 2026);
    EXPECT_EQ(a.children, 2);
    ASSERT_EQ(a.history.size(), 1u);
    EXPECT_EQ(a.history[0].year, 2025);
    EXPECT_FALSE(standing_of(a, CommitteeRules{}, 2026, {}).eligible());
    // After the advance the settings name the target year: nothing is added.
    EXPECT_TRUE(family_of(dm.members().get_member_by_id("a"), 2026, 2026).history.empty());
    // b holds no post now; its recorded year 2025 in d1 is what rules it out for 2026.
    EXPECT_FALSE(
        standing_of(family_of(dm.members().get_member_by_id("b"), 2025, 2026), CommitteeRules{}, 2026, {}).eligible());
}

TEST(CommitteeDraw, SameNumberSameResultAndOtherNumbersDiffer) {
    const std::vector<Family> families = plain_families(30);
    CommitteeRules rules;
    rules.seats = {{"d1", 3}, {"d2", 2}};
    rules.reserves = 1;
    const DrawResult first = draw_committee(families, rules, 2026, {}, {}, 20260301);
    const DrawResult again = draw_committee(families, rules, 2026, {}, {}, 20260301);
    EXPECT_EQ(first.chosen, again.chosen);
    EXPECT_EQ(first.reserves, again.reserves);
    ASSERT_EQ(first.chosen.size(), 5u);
    // reserves counts per department: 1 for each of d1 and d2 makes two.
    ASSERT_EQ(first.reserves.size(), 2u);
    // Five seats and two reserves, seven different families, by department in the rules' order.
    QStringList all = ids(first.chosen) + ids(first.reserves);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 7);
    EXPECT_EQ(first.chosen[0].department_id, "d1");
    EXPECT_EQ(first.chosen[4].department_id, "d2");
    EXPECT_EQ(first.reserves[0].department_id, "d1");
    // The order of the families in the document does not matter.
    std::vector<Family> reversed(families.rbegin(), families.rend());
    // The draw must not depend on list position, or the same number would give another result once
    // the members are reordered.
    EXPECT_EQ(draw_committee(reversed, rules, 2026, {}, {}, 20260301).chosen, first.chosen);

    int different = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        if (draw_committee(families, rules, 2026, {}, {}, seed).chosen != first.chosen) ++different;
    }
    // One of the ten seeds may match the first result by chance; more would suggest that the seed
    // has too little effect.
    EXPECT_GE(different, 9);
}

TEST(CommitteeDraw, TenThousandDrawsGiveEveryFamilyItsShare) {
    // 10 families, 2 seats: each family is chosen with p = 0.2. Bounds of five
    // standard deviations of the binomial count around its mean.
    const int draws = 10000, n = 10, seats = 2;
    // Here mean is 2000 and sd is sqrt(10000 x 0.2 x 0.8) = 40, so a count must lie between 1800
    // and 2200. The seeds are fixed as 1 to 10000, so the outcome is the same on each run.
    const double p = double(seats) / n, mean = draws * p, sd = std::sqrt(draws * p * (1 - p));
    const std::vector<Family> families = plain_families(n);
    std::map<QString, int> count;
    std::map<QString, int> first_reserve;
    for (int seed = 1; seed <= draws; ++seed) {
        const DrawResult r = draw_committee(families, one_department(seats, 1), 2026, {}, {}, std::uint64_t(seed));
        ASSERT_EQ(r.chosen.size(), size_t(seats));
        for (const Placement& c : r.chosen) ++count[c.member_id];
        // at(0) throws when there is no reserve, instead of reading past the end.
        ++first_reserve[r.reserves.at(0).member_id];
    }
    // A family that was never chosen has no entry in the map and would escape the loop below, so
    // the size is checked first.
    ASSERT_EQ(count.size(), size_t(n));
    double chi2 = 0;
    for (const auto& [id, k] : count) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_GT(k, mean - 5 * sd);
        EXPECT_LT(k, mean + 5 * sd);
        // A family chosen 2040 times, for example, adds 40 x 40 / 2000 = 0.8.
        chi2 += (k - mean) * (k - mean) / mean;
    }
    // The chi-squared statistic over 10 cells (9 degrees of freedom): 0.1 % critical value 27.9.
    EXPECT_LT(chi2, 27.9);
    // Reserves too: each family is the first reserve with p = 0.1.
    const double rmean = draws * 0.1, rsd = std::sqrt(draws * 0.1 * 0.9);
    // The mean is 1000 and the deviation 30, which gives bounds of 850 and 1150.
    for (const auto& [id, k] : first_reserve) {
        EXPECT_GT(k, rmean - 5 * rsd);
        EXPECT_LT(k, rmean + 5 * rsd);
    }
}

TEST(CommitteeDraw, FamiliesCountOnceUnlessTheRuleIsOff) {
    // Families of 2, 1 and 1 children, one seat.
    const std::vector<Family> families = {family("two", {}, 2), family("one", {}, 1), family("uno", {}, 1)};
    const int draws = 10000;
    for (bool once : {true, false}) {
        SCOPED_TRACE(once);
        CommitteeRules rules = one_department(1);
        rules.siblings_once = once;
        int two = 0;
        for (int seed = 1; seed <= draws; ++seed) {
            if (draw_committee(families, rules, 2026, {}, {}, std::uint64_t(seed)).chosen.at(0).member_id == "two") ++two;
        }
        // Counting families, "two" has one chance in three; counting children, it holds 2 of 4,
        // one half. Over 10000 draws that means about 3333 or 5000 wins, and five deviations allow
        // roughly 236 or 250 either way.
        const double p = once ? 1.0 / 3 : 0.5;
        const double sd = std::sqrt(draws * p * (1 - p));
        EXPECT_NEAR(two, draws * p, 5 * sd);
    }
}

TEST(CommitteeDraw, VolunteersComeFirstAndTheLotteryFillsTheRest) {
    std::vector<Family> families = plain_families(8);
    // 会計 in 2025 bars this family from the lottery for 2026, so it can get a seat by volunteering
    // alone.
    families.push_back(family("exempt", {served(2025, "会計")}));
    CommitteeRules rules;
    rules.seats = {{"d1", 2}, {"d2", 2}};
    rules.reserves = 1;
    // An exempt family may volunteer; a second tick of the same family and a tick
    // for a department that needs nobody count for nothing.
    const std::vector<Volunteer> vols = {{"exempt", "d2"}, {"exempt", "d1"}, {"f03", "d9"}};
    for (std::uint64_t seed = 1; seed <= 50; ++seed) {
        const DrawResult r = draw_committee(families, rules, 2026, {}, vols, seed);
        ASSERT_EQ(r.chosen.size(), 4u);
        // chosen is ordered by department, so indexes 0 and 1 are d1, and 2 and 3 are d2. The
        // first tick of "exempt", for d2, decides; as its tick for d1 is ignored, both d1 seats
        // come from the lottery.
        EXPECT_EQ(r.chosen[2], (Placement{"exempt", "d2", true}));
        EXPECT_FALSE(r.chosen[0].volunteer);
        EXPECT_FALSE(r.chosen[3].volunteer);
        EXPECT_EQ(r.chosen[3].department_id, "d2");
        EXPECT_TRUE(r.unfilled.empty());
    }
}

TEST(CommitteeDraw, MoreVolunteersThanSeatsAreDrawnAmongThemselvesAndTheOthersBecomeReserves) {
    const std::vector<Family> families = plain_families(10);
    CommitteeRules rules;
    rules.seats = {{"d1", 2}, {"d2", 1}};
    rules.reserves = 2;
    const std::vector<Volunteer> vols = {{"f00", "d1"}, {"f01", "d1"}, {"f02", "d1"}, {"f03", "d1"}};
    std::map<QString, int> seated;
    for (std::uint64_t seed = 1; seed <= 400; ++seed) {
        const DrawResult r = draw_committee(families, rules, 2026, {}, vols, seed);
        ASSERT_EQ(r.chosen.size(), 3u);
        EXPECT_TRUE(r.chosen[0].volunteer && r.chosen[1].volunteer);
        // The two left over are d1's two reserves; no volunteer is drawn for d2.
        ASSERT_EQ(r.reserves.size(), 4u);
        // reserves lists d1's two before d2's two.
        EXPECT_TRUE(r.reserves[0].volunteer && r.reserves[1].volunteer);
        EXPECT_EQ(r.reserves[1].department_id, "d1");
        EXPECT_FALSE(r.chosen[2].volunteer);
        EXPECT_FALSE(QStringList({"f00", "f01", "f02", "f03"}).contains(r.chosen[2].member_id));
        // Two seats among four volunteers over 400 runs give each a mean of 200 with a deviation
        // of 10, so the margin of 60 used below is six deviations.
        for (int i = 0; i < 2; ++i) ++seated[r.chosen[size_t(i)].member_id];
    }
    // Each of the four volunteers gets a seat in about half the runs.
    for (const auto& [id, k] : seated) EXPECT_NEAR(k, 200, 60) << id.toStdString();
    // A volunteer who was never seated has no entry, so the loop above would not see it; the size
    // does.
    EXPECT_EQ(seated.size(), 4u);
}

TEST(CommitteeDraw, FewestPointsFirstExemptNeverAndShortfallReported) {
    CommitteeRules rules = one_department(3, 2);
    rules.points = true;
    rules.recent_service = false;
    // zero2 is exempted by hand and "exempt" is out through its office in 2025. That leaves zero1
    // with 0 points for the first seat, then one1 and one2 in either order, as they have fewer
    // points than "two" with its 2.
    const std::vector<Family> families = {
        family("zero1"), family("zero2"),
        family("one1", {served(2020, "一般会員", "d1")}), family("one2", {served(2019, "一般会員", "d1")}),
        family("two", {served(2018, "会計")}), family("exempt", {served(2025, "PTA会長")})};
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        const DrawResult r = draw_committee(families, rules, 2026, {{"zero2", "病気", ""}}, {}, seed);
        const QStringList chosen = ids(r.chosen);
        ASSERT_EQ(chosen.size(), 3);
        EXPECT_EQ(chosen[0], "zero1@d1");
        EXPECT_TRUE(chosen.contains("one1@d1") && chosen.contains("one2@d1"));
        // Only "two" is left for the two reserves: one reserve short, nobody exempt placed.
        EXPECT_EQ(ids(r.reserves), QStringList{"two@d1"});
        // A missing reserve is not reported here; unfilled is about seats.
        EXPECT_TRUE(r.unfilled.empty());
        // standings follow the order of the families passed in, so index 4 is "two".
        EXPECT_EQ(r.standings[4].points, 2);
    }
    // Without the manual exemption zero2 is back, which makes five eligible families for six
    // seats. "exempt" stays out even though a seat remains empty.
    const DrawResult short_of = draw_committee(families, one_department(6), 2026, {}, {}, 7);
    ASSERT_EQ(short_of.unfilled.size(), 1u);
    EXPECT_EQ(short_of.unfilled[0], (SeatCount{"d1", 1}));
}

TEST_F(StoreTest, RulesAreAbsentUntilSetAndReadBackAsWritten) {
    auto dm = open_with(R"({"settings": {"pta_name": "P"}})");
    EXPECT_EQ(dm->committee().get_committee_rules(), CommitteeRules{});
    // Reading gives the defaults without writing them into the document.
    EXPECT_FALSE(dm->data().at("settings").contains("committee_rules"));
    CommitteeRules r;
    // A department with 0 seats must come back as written and not be dropped.
    r.seats = {{"d1", 3}, {"d2", 0}};
    r.reserves = 2;
    r.office_exemption = false;
    r.exempt_offices = {"PTA会長"};
    r.office_exemption_years = 3;
    r.recent_service_years = 2;
    r.points = true;
    r.office_points = {{"会計", 4}};
    r.committee_points = 2;
    r.siblings_once = false;
    dm->committee().set_committee_rules(r);
    // The first manager is closed before another opens, so the rules compared are those read from
    // disk.
    dm.reset();
    EXPECT_EQ(open()->committee().get_committee_rules(), r);
}

TEST_F(StoreTest, RulesReadForgivinglyFromAHandEditedDocument) {
    auto dm = open_with(R"({"settings": {"committee_rules": {"seats": [{"department_id": "d1", "seats": -4}, 5],
        "reserves": "two", "office_exemption": {"years": 500}, "points": {"enabled": 1}}}})");
    // Each bad value is mended on its own: the 5 is no seat entry and is dropped, -4 seats become
    // 0, the text "two" gives the default of 1, and 500 years are cut to 99. Without an enabled
    // key the office rule stays on, and enabled as the number 1 is not taken for true.
    const CommitteeRules r = dm->committee().get_committee_rules();
    ASSERT_EQ(r.seats.size(), 1u);
    EXPECT_EQ(r.seats[0].seats, 0);
    EXPECT_EQ(r.reserves, 1);
    EXPECT_EQ(r.office_exemption_years, 99);
    EXPECT_TRUE(r.office_exemption);
    EXPECT_FALSE(r.points);
}

TEST_F(StoreTest, SelectionIsRedoneUntilConfirmedAndTheAdvanceSeatsTheChosen) {
    clock_now = local_time(2026, 2, 20, 19, 0, 0);
    auto dm = open_with(R"({"settings": {"current_year": 2025}, "members": [
        {"id": "a", "parent_name": "A", "children": [{"name": "a", "grade": "1年"}], "position": "一般会員", "department_id": "d1"},
        {"id": "b", "parent_name": "B", "children": [{"name": "b", "grade": "2年"}], "position": "一般会員", "department_id": ""}]})");
    SelectionContent c;
    c.year = 2026;
    c.seed = 4711;
    c.rules = CommitteeRules{};
    c.rules.seats = {{"d2", 1}};
    c.volunteers = {{"b", "d2"}};
    c.exemptions = {{"a", "転入直後", "4月転入"}};
    c.chosen = {{"a", "d2", false}};
    ASSERT_TRUE(dm->committee().save_committee_selection(c));
    // Kept to show that the second save updates this record instead of adding another for 2026.
    const QString id = dm->committee().get_committee_selection(2026).id();
    clock_now = local_time(2026, 2, 20, 19, 5, 0);
    c.chosen = {{"b", "d2", true}};
    c.reserves = {{"a", "d2", false}};
    ASSERT_TRUE(dm->committee().save_committee_selection(c));  // redone: the same record, new content
    ASSERT_EQ(dm->committee().get_committee_selections().size(), 1u);
    const CommitteeSelection sel = dm->committee().get_committee_selection(2026);
    EXPECT_EQ(sel.id(), id);
    // created_at stays at the time of the first save, and updated_at moves to the second.
    EXPECT_EQ(sel.created_at(), "2026-02-20T19:00:00");
    EXPECT_EQ(sel.updated_at(), "2026-02-20T19:05:00");
    EXPECT_FALSE(sel.confirmed());
    const SelectionContent back = sel.content();
    EXPECT_EQ(back.seed, 4711u);
    EXPECT_EQ(back.rules, c.rules);
    EXPECT_EQ(back.volunteers, c.volunteers);
    EXPECT_EQ(back.exemptions, c.exemptions);
    EXPECT_EQ(back.chosen, c.chosen);
    EXPECT_EQ(back.reserves, c.reserves);

    // Confirmed before the year begins: the members stay as they are until the advance.
    ASSERT_TRUE(dm->committee().confirm_committee_selection(2026));
    // A selection is confirmed once. The second call is refused, and so is the save further down,
    // because a confirmed result must no longer change.
    EXPECT_FALSE(dm->committee().confirm_committee_selection(2026));
    EXPECT_TRUE(dm->committee().get_committee_selection(2026).confirmed());
    // The target year 2026 is still ahead of current_year 2025, so b has no seat yet.
    EXPECT_EQ(dm->members().get_member_by_id("b").department_id(), "");
    EXPECT_FALSE(dm->committee().save_committee_selection(c));

    // The past year's posts must go into the history before the chosen are seated; the other way
    // round, b's new seat in d2 would be recorded as service in 2025.
    dm->advance_year();
    const Member a = dm->members().get_member_by_id("a");
    const Member b = dm->members().get_member_by_id("b");
    EXPECT_EQ(a.department_id(), "");  // last year's department went into the history
    EXPECT_EQ(a.service_history().at(0).department_id, "d1");
    EXPECT_EQ(b.department_id(), "d2");
    EXPECT_EQ(b.position(), "一般会員");
    // b was a plain member without a department in 2025, and such a year leaves no entry.
    EXPECT_TRUE(b.service_history().empty());
}

TEST_F(StoreTest, SelectionConfirmedOnceTheYearHasBegunSeatsTheChosenAtOnce) {
    auto dm = open_with(R"({"settings": {"current_year": 2026}, "members": [
        {"id": "b", "parent_name": "B", "children": [{"name": "b", "grade": "2年"}], "position": "会計", "department_id": ""}]})");
    EXPECT_FALSE(dm->committee().confirm_committee_selection(2026));  // nothing drawn yet
    SelectionContent c;
    c.year = 2026;
    c.chosen = {{"b", "d2", false}};
    ASSERT_TRUE(dm->committee().save_committee_selection(c));
    ASSERT_TRUE(dm->committee().confirm_committee_selection(2026));
    // current_year is already the year of the selection, so there is no advance to wait for. The
    // office of 会計 stays beside the new seat.
    EXPECT_EQ(dm->members().get_member_by_id("b").department_id(), "d2");
    EXPECT_EQ(dm->members().get_member_by_id("b").position(), "会計");
}

TEST(CommitteeRules, FamiliesThatLeaveBeforeTheTargetYearAreNotDrawn) {
    struct Case {
        const char* what;
        QStringList grades;
        int current, target;
        int leaves_after;  // 0: stays
    };
    // A child in 6年 leaves at the end of the current year. 5年 in 2026 becomes 6年 in 2027, so that
    // family leaves after 2027: it is still there for the target 2027 but not for 2028. A younger
    // sibling keeps the family, and so does a child in 年長, which the advance does not move.
    const std::vector<Case> cases = {
        {"6年 selecting for next year", {"6年"}, 2026, 2027, 2026},
        {"5年 selecting for next year", {"5年"}, 2026, 2027, 0},
        {"5年 selecting two years ahead", {"5年"}, 2026, 2028, 2027},
        {"a younger sibling stays", {"6年", "3年"}, 2026, 2027, 0},
        {"after the advance the year is the current one", {"6年"}, 2027, 2027, 0},
        {"no children: the advance retires the family", {}, 2026, 2027, 2026},
        {"a grade the advance does not move", {"6年", "年長"}, 2026, 2027, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps one document from reaching the next.
        QTemporaryDir tmp;
        Json m = {{"id", "m"}, {"parent_name", "M"}, {"children", Json::array()}};
        for (const QString& g : c.grades) m["children"].push_back({{"name", "c"}, {"grade", g.toStdString()}});
        write_bytes(tmp.filePath("data/pta_data.json"), QByteArray::fromStdString(Json({{"members", {m}}}).dump()));
        DataManager dm(tmp.path());
        const Family f = family_of(dm.members().get_member_by_id("m"), c.current, c.target);
        EXPECT_EQ(f.leaves_after, c.leaves_after);
        const Standing s = standing_of(f, CommitteeRules{}, c.target, {});
        // No other exemption is in play here, so leaving and eligible must be opposites.
        EXPECT_EQ(s.leaving(), c.leaves_after != 0);
        EXPECT_EQ(s.eligible(), c.leaves_after == 0);
        if (c.leaves_after)
            EXPECT_EQ(exemption_text(s.exemptions.front(), {}), QStringLiteral("卒業で退会（%1年度末）").arg(c.leaves_after));
    }

    // A leaving family is not placed even when it volunteers; the seat goes to the lottery.
    std::vector<Family> families = plain_families(4);
    families[0].leaves_after = 2026;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        const DrawResult r = draw_committee(families, one_department(2, 1), 2027, {}, {{"f00", "d1"}}, seed);
        const QStringList all = ids(r.chosen) + ids(r.reserves);
        // Three families remain for two seats and one reserve, so each of them is placed and f00
        // is the one missing.
        EXPECT_EQ(all.size(), 3);
        EXPECT_FALSE(all.contains("f00@d1"));
    }
}

namespace {

// Members written as "id:grade@department", "!" before the id for a family already retired.
Json member_json(const QString& written) {
    const bool retired = written.startsWith('!');
    // With the mark cut off, the text splits into id and grade: "!a:3年" gives a and 3年. Text
    // without a colon has no parts[1] to read.
    const QStringList parts = written.mid(retired ? 1 : 0).split(':');
    Json m = {{"id", parts[0].toStdString()}, {"parent_name", parts[0].toStdString()},
              {"children", {{{"name", "c"}, {"grade", parts[1].toStdString()}}}},
              {"position", "一般会員"}, {"department_id", ""}};
    if (retired) m["active"] = false;
    return m;
}

Json placements_of(const QStringList& placements) {
    // Starting from an explicit array makes an empty list dump as [] rather than null.
    Json arr = Json::array();
    for (const QString& s : placements) {
        const QStringList p = s.split('@');
        arr.push_back({{"member_id", p[0].toStdString()}, {"department_id", p[1].toStdString()}, {"volunteer", false}});
    }
    return arr;
}

// A vacancy that no reserve could fill has an empty reserve_id and reads like "a>@d2".
QStringList vacancy_ids(const std::vector<Vacancy>& list) {
    QStringList out;
    for (const Vacancy& v : list) out << v.member_id + '>' + v.reserve_id + '@' + v.department_id;
    return out;
}

}  // namespace

TEST_F(StoreTest, TheAdvanceMovesReservesUpIntoTheSeatsOfFamiliesThatLeft) {
    struct Case {
        const char* what;
        QStringList members;   // member_json
        QStringList chosen;    // "id@department"
        QStringList reserves;
        QStringList vacancies;  // "left>reserve@department"
        QStringList seated;     // "id@department" of the members after the advance
    };
    // The reserves of the seat's own department are taken in their order, passing over those who
    // retire in the same advance. In the fifth case x is a reserve for d2, so a's seat goes to r2
    // and b's to r3, and x ends without a department.
    const std::vector<Case> cases = {
        {"nobody leaves", {"a:3年", "r:2年"}, {"a@d1"}, {"r@d1"}, {}, {"a@d1", "r@"}},
        {"the reserve moves up", {"a:6年", "b:3年", "r:2年"}, {"a@d1", "b@d1"}, {"r@d1"}, {"a>r@d1"},
         {"b@d1", "r@d1"}},
        {"a reserve that leaves too is passed over", {"a:6年", "r1:6年", "r2:1年"}, {"a@d1"}, {"r1@d1", "r2@d1"},
         {"a>r2@d1"}, {"r2@d1"}},
        {"no reserve of the department: the seat is empty", {"a:6年", "r:2年"}, {"a@d2"}, {"r@d1"}, {"a>@d2"},
         {"r@"}},
        {"reserves of the own department, in order", {"a:6年", "b:6年", "x:1年", "r2:1年", "r3:2年"},
         {"a@d1", "b@d1"}, {"x@d2", "r2@d1", "r3@d1"}, {"a>r2@d1", "b>r3@d1"}, {"x@", "r2@d1", "r3@d1"}},
        {"a family retired before the advance", {"!a:3年", "r:2年"}, {"a@d1"}, {"r@d1"}, {"a>r@d1"}, {"r@d1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is for 2027 and already confirmed, so the advance from 2026 is the step
        // that seats it.
        Json doc = {{"settings", {{"current_year", 2026}}}, {"members", Json::array()}};
        for (const QString& m : c.members) doc["members"].push_back(member_json(m));
        const Json selection = {{"id", "s"},
                                {"year", 2027},
                                {"seed", 1},
                                {"chosen", placements_of(c.chosen)},
                                {"reserves", placements_of(c.reserves)},
                                {"confirmed_at", "2027-02-20T19:05:00"},
                                {"updated_at", "2027-02-20T19:05:00"}};
        doc["committee_selections"] = {selection};
        auto dm = open_with(QByteArray::fromStdString(doc.dump()));
        dm->advance_year();
        const CommitteeSelection sel = dm->committee().get_committee_selection(2027);
        EXPECT_EQ(vacancy_ids(sel.content().vacancies), c.vacancies);
        // A selection nobody left is written as it was.
        if (c.vacancies.isEmpty()) EXPECT_EQ(sel.json(), selection);
        QStringList seated;
        // With true the list leaves out retired families, which is why a is absent from the
        // expected seats once it has left.
        for (const Member& m : dm->members().get_members(true)) seated << m.id() + '@' + m.department_id();
        seated.sort();
        QStringList expected = c.seated;
        expected.sort();
        EXPECT_EQ(seated, expected);
        // This case's manager is gone before open_with starts the next one.
        dm.reset();
    }
}

TEST_F(StoreTest, ConfirmedOnceTheYearHasBegunAChosenFamilyThatLeftGivesItsSeatToTheReserve) {
    Json doc = {{"settings", {{"current_year", 2027}}}, {"members", {member_json("!a:3年"), member_json("r:2年")}}};
    doc["committee_selections"] = {{{"id", "s"}, {"year", 2027}, {"seed", 1}, {"chosen", placements_of({"a@d1"})},
                                    {"reserves", placements_of({"r@d1"})}, {"confirmed_at", ""}}};
    auto dm = open_with(QByteArray::fromStdString(doc.dump()));
    // a is retired already and 2027 has begun, so confirming has to find the empty seat itself and
    // put r into it at once.
    ASSERT_TRUE(dm->committee().confirm_committee_selection(2027));
    EXPECT_EQ(vacancy_ids(dm->committee().get_committee_selection(2027).content().vacancies), QStringList{"a>r@d1"});
    EXPECT_EQ(dm->members().get_member_by_id("r").department_id(), "d1");
}

TEST_F(StoreTest, EveryDrawOfTheYearIsKeptWithItsNumberTimeAndResult) {
    clock_now = local_time(2026, 2, 20, 19, 0, 0);
    // A selection of an older version: one draw, no log.
    auto dm = open_with(R"({"committee_selections": [{"id": "s", "year": 2026, "seed": 11,
        "chosen": [{"member_id": "a", "department_id": "d1", "volunteer": false}], "reserves": [],
        "confirmed_at": "", "created_at": "2026-02-19T18:00:00", "updated_at": "2026-02-19T18:00:00"}]})");
    // Reading the old record does not make up a log for it; the log begins with the next save.
    EXPECT_TRUE(dm->committee().get_committee_selection(2026).content().draws.empty());
    SelectionContent c;
    c.year = 2026;
    c.seed = 22;
    c.chosen = {{"b", "d1", false}};
    c.reserves = {{"a", "d1", false}};
    // This save keeps the earlier result as draw 11, under the record's own time of 18:00, and
    // adds 22. Without that step the new content would replace the only trace of draw 11.
    ASSERT_TRUE(dm->committee().save_committee_selection(c));
    clock_now = local_time(2026, 2, 20, 19, 5, 0);
    c.seed = 33;
    c.chosen = {{"a", "d1", false}};
    c.reserves = {};
    ASSERT_TRUE(dm->committee().save_committee_selection(c));
    ASSERT_TRUE(dm->committee().confirm_committee_selection(2026));
    dm.reset();
    const SelectionContent back = open()->committee().get_committee_selection(2026).content();
    // Two saves and the older record make three draws; confirming adds no fourth.
    const std::vector<DrawRecord> expected = {
        {11, "2026-02-19T18:00:00", {{"a", "d1", false}}, {}},
        {22, "2026-02-20T19:00:00", {{"b", "d1", false}}, {{"a", "d1", false}}},
        {33, "2026-02-20T19:05:00", {{"a", "d1", false}}, {}},
    };
    EXPECT_EQ(back.draws, expected);
    EXPECT_EQ(back.seed, 33u);
}

TEST_F(StoreTest, DeletingADepartmentTakesItsSeatsAndWishesAndKeepsItsNameInResults) {
    auto dm = open_with(R"({"settings": {"committee_rules": {"seats": [{"department_id": "d1", "seats": 2},
            {"department_id": "d2", "seats": 1}], "reserves": 1}},
        "departments": [{"id": "d1", "name": "広報部"}, {"id": "d2", "name": "校外部"}, {"id": "d3", "name": "文化部"}],
        "committee_selections": [
          {"id": "s1", "year": 2025, "seed": 1, "chosen": [{"member_id": "a", "department_id": "d1", "volunteer": true}],
           "reserves": [], "volunteers": [{"member_id": "a", "department_id": "d1"}], "confirmed_at": "2025-02-01T10:00:00"},
          {"id": "s2", "year": 2026, "seed": 2, "chosen": [{"member_id": "b", "department_id": "d2", "volunteer": false}],
           "reserves": [], "volunteers": [{"member_id": "c", "department_id": "d1"}, {"member_id": "e", "department_id": "d2"}],
           "confirmed_at": ""}]})");
    EXPECT_TRUE(dm->committee().uses_department("d1"));
    EXPECT_FALSE(dm->committee().uses_department("d3"));
    // A copy, not a reference, or the comparisons after the deletion would look at the same
    // document twice.
    const Json before = dm->data();
    dm->departments().delete_department("d3");  // used by nothing: the committee's records stay as they were
    EXPECT_EQ(dm->data().at("committee_selections"), before.at("committee_selections"));
    EXPECT_EQ(dm->data().at("settings").at("committee_rules"), before.at("settings").at("committee_rules"));

    dm->departments().delete_department("d1");
    dm.reset();
    dm = open();
    EXPECT_EQ(dm->committee().get_committee_rules().seats, (std::vector<SeatCount>{{"d2", 1}}));
    // The confirmed selection is a result on record: its placement and its wish for d1 stay, and
    // the name 広報部 is stored with it, as the deleted department can no longer supply it.
    const SelectionContent confirmed = dm->committee().get_committee_selection(2025).content();
    EXPECT_EQ(confirmed.chosen, (std::vector<Placement>{{"a", "d1", true}}));
    EXPECT_EQ(confirmed.volunteers.size(), 1u);
    EXPECT_EQ(confirmed.department_names, (std::map<QString, QString>{{"d1", "広報部"}}));
    const SelectionContent open_one = dm->committee().get_committee_selection(2026).content();
    // The selection still open loses c's wish for d1 and keeps e's for d2. Its result uses d2
    // alone, so no name has to be saved.
    EXPECT_EQ(open_one.volunteers, (std::vector<Volunteer>{{"e", "d2"}}));
    EXPECT_TRUE(open_one.department_names.empty());
}

TEST(CommitteeDrawNumber, FullWidthAndSpacesFoldOtherCharactersAreRefused) {
    const QString empty = QStringLiteral("抽選番号を入力してください");
    const QString digits_only = QStringLiteral("抽選番号は9桁までの数字で入力してください（全角の数字も使えます）");
    struct Case {
        QString typed;
        std::uint64_t value;
        QString error;
    };
    // Leading zeros carry no value, so 000123 is 123. Nine digits are the limit, and 1234567890
    // has ten. ① stands for a number but is no decimal digit, so the whole text is refused rather
    // than read as 23.
    const std::vector<Case> cases = {
        {"20280310", 20280310, ""},
        {"２０２８０３１０", 20280310, ""},
        {" 2028 0310 ", 20280310, ""},
        {"２０２８　０３１０", 20280310, ""},  // ideographic space
        {"000123", 123, ""},
        {"", 0, empty},
        {"　 ", 0, empty},
        {"12a34", 0, digits_only},
        {"2028-03-10", 0, digits_only},
        {"①２３", 0, digits_only},
        {"1234567890", 0, digits_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const DrawNumber n = read_draw_number(c.typed);
        EXPECT_EQ(n.error, c.error);
        // Refused input gives the value 0, so a caller has to look at error before using the
        // number.
        EXPECT_EQ(n.value, c.value);
    }
}

TEST(CommitteeDrawLog, DrawsMadeOnTwoComputersAreAllKeptInTimeOrder) {
    using detail::merge_documents;
    using detail::MergeResult;
    // The seed doubles as the last digit of the minutes in updated_at, so it has to be a single
    // digit: seed 3 gives 19:03:00 and makes that document the later one.
    const auto doc = [](const char* seed, const char* draws) {
        return Json::parse(std::string(R"({"committee_selections": [{"id": "s", "year": 2027, "seed": )") + seed +
                           R"(, "chosen": [], "reserves": [], "draws": [)" + draws +
                           R"(], "confirmed_at": "", "updated_at": "2027-02-20T19:0)" + seed + R"(:00"}]})");
    };
    // This draw is in both documents and must come out of the merge once.
    const char* first = R"({"seed": 1, "at": "2027-02-20T19:01:00", "chosen": [], "reserves": []})";
    const char* here = R"({"seed": 3, "at": "2027-02-20T19:03:00", "chosen": [], "reserves": []})";
    const char* there = R"({"seed": 2, "at": "2027-02-20T19:02:00", "chosen": [], "reserves": []})";
    const Json ours = doc("3", (std::string(first) + ", " + here).c_str());
    const Json theirs = doc("2", (std::string(first) + ", " + there).c_str());
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        // Both orders are tried, because two computers may each pass their own document first and
        // must still end with the same result.
        const MergeResult r = flip ? merge_documents(nullptr, theirs, ours) : merge_documents(nullptr, ours, theirs);
        ASSERT_EQ(r.doc["committee_selections"].size(), 1u);
        const Json& kept = r.doc["committee_selections"][0];
        EXPECT_EQ(kept["seed"], 3);  // the later draw stands
        std::vector<int> seeds;
        for (const Json& d : kept["draws"]) seeds.push_back(d["seed"].get<int>());
        // Draw 2 from the other document goes between 1 and 3 by its time, not to the end of the
        // list.
        EXPECT_EQ(seeds, (std::vector<int>{1, 2, 3}));
    }
}
