// 委員選出: the rules, the lottery and the stored selection.
#include <cmath>
#include <map>

#include "store/committee.h"
#include "store_fixture.h"
#include "store/committee_store.h"
#include "store/member_store.h"

using namespace kestrova;
using namespace kestrova::testing;

namespace {

ServiceEntry served(int year, const QString& position, const QString& dept = QString()) {
    ServiceEntry e;
    e.year = year;
    e.position = position;
    e.department_id = dept;
    return e;
}

Family family(const QString& id, std::vector<ServiceEntry> history = {}, int children = 1) {
    return Family{id, id, children, std::move(history)};
}

std::vector<Family> plain_families(int n) {
    std::vector<Family> out;
    for (int i = 0; i < n; ++i) out.push_back(family(QStringLiteral("f%1").arg(i, 2, 10, QLatin1Char('0'))));
    return out;
}

QStringList ids(const std::vector<Placement>& list) {
    QStringList out;
    for (const Placement& p : list) out << p.member_id + QLatin1Char('@') + p.department_id;
    return out;
}

CommitteeRules one_department(int seats, int reserves = 0) {
    CommitteeRules r;
    r.seats = {{QStringLiteral("d1"), seats}};
    r.reserves = reserves;
    return r;
}

}  // namespace

TEST(SplitMix64, GivesTheReferenceSequence) {
    // The published test values of the reference implementation for seed 1234567.
    SplitMix64 rng(1234567);
    EXPECT_EQ(rng.next(), 6457827717110365317ULL);
    EXPECT_EQ(rng.next(), 3203168211198807973ULL);
    EXPECT_EQ(rng.next(), 9817491932198370423ULL);
    EXPECT_EQ(rng.next(), 4593380528125082431ULL);
    EXPECT_EQ(rng.next(), 16408922859458223821ULL);
}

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
        const auto name = [](const QString& id) { return id == "d1" ? QStringLiteral("広報部") : QString(); };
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
    const Family a = family_of(dm.members().get_member_by_id("a"), 2025, 2026);
    EXPECT_EQ(a.children, 2);
    ASSERT_EQ(a.history.size(), 1u);
    EXPECT_EQ(a.history[0].year, 2025);
    EXPECT_FALSE(standing_of(a, CommitteeRules{}, 2026, {}).eligible());
    // After the advance the settings name the target year: nothing is added.
    EXPECT_TRUE(family_of(dm.members().get_member_by_id("a"), 2026, 2026).history.empty());
    EXPECT_FALSE(standing_of(family_of(dm.members().get_member_by_id("b"), 2025, 2026), CommitteeRules{}, 2026, {}).eligible());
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
    ASSERT_EQ(first.reserves.size(), 2u);
    // Five seats and two reserves, seven different families, by department in the rules' order.
    QStringList all = ids(first.chosen) + ids(first.reserves);
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()).size(), 7);
    EXPECT_EQ(first.chosen[0].department_id, "d1");
    EXPECT_EQ(first.chosen[4].department_id, "d2");
    EXPECT_EQ(first.reserves[0].department_id, "d1");
    // The order of the families in the document does not matter.
    std::vector<Family> reversed(families.rbegin(), families.rend());
    EXPECT_EQ(draw_committee(reversed, rules, 2026, {}, {}, 20260301).chosen, first.chosen);

    int different = 0;
    for (std::uint64_t seed = 1; seed <= 10; ++seed) {
        if (draw_committee(families, rules, 2026, {}, {}, seed).chosen != first.chosen) ++different;
    }
    EXPECT_GE(different, 9);
}

TEST(CommitteeDraw, TenThousandDrawsGiveEveryFamilyItsShare) {
    // 10 families, 2 seats: each family is chosen with p = 0.2. Bounds of five
    // standard deviations of the binomial count around its mean.
    const int draws = 10000, n = 10, seats = 2;
    const double p = double(seats) / n, mean = draws * p, sd = std::sqrt(draws * p * (1 - p));
    const std::vector<Family> families = plain_families(n);
    std::map<QString, int> count;
    std::map<QString, int> first_reserve;
    for (int seed = 1; seed <= draws; ++seed) {
        const DrawResult r = draw_committee(families, one_department(seats, 1), 2026, {}, {}, std::uint64_t(seed));
        ASSERT_EQ(r.chosen.size(), size_t(seats));
        for (const Placement& c : r.chosen) ++count[c.member_id];
        ++first_reserve[r.reserves.at(0).member_id];
    }
    ASSERT_EQ(count.size(), size_t(n));
    double chi2 = 0;
    for (const auto& [id, k] : count) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_GT(k, mean - 5 * sd);
        EXPECT_LT(k, mean + 5 * sd);
        chi2 += (k - mean) * (k - mean) / mean;
    }
    // The chi-squared statistic over 10 cells (9 degrees of freedom): 0.1 % critical value 27.9.
    EXPECT_LT(chi2, 27.9);
    // Reserves too: each family is the first reserve with p = 0.1.
    const double rmean = draws * 0.1, rsd = std::sqrt(draws * 0.1 * 0.9);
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
        const double p = once ? 1.0 / 3 : 0.5;
        const double sd = std::sqrt(draws * p * (1 - p));
        EXPECT_NEAR(two, draws * p, 5 * sd);
    }
}

TEST(CommitteeDraw, VolunteersComeFirstAndTheLotteryFillsTheRest) {
    std::vector<Family> families = plain_families(8);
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
        EXPECT_TRUE(r.reserves[0].volunteer && r.reserves[1].volunteer);
        EXPECT_EQ(r.reserves[1].department_id, "d1");
        EXPECT_FALSE(r.chosen[2].volunteer);
        EXPECT_FALSE(QStringList({"f00", "f01", "f02", "f03"}).contains(r.chosen[2].member_id));
        for (int i = 0; i < 2; ++i) ++seated[r.chosen[size_t(i)].member_id];
    }
    // Each of the four volunteers gets a seat in about half the runs.
    for (const auto& [id, k] : seated) EXPECT_NEAR(k, 200, 60) << id.toStdString();
    EXPECT_EQ(seated.size(), 4u);
}

TEST(CommitteeDraw, FewestPointsFirstExemptNeverAndShortfallReported) {
    CommitteeRules rules = one_department(3, 2);
    rules.points = true;
    rules.recent_service = false;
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
        EXPECT_TRUE(r.unfilled.empty());
        EXPECT_EQ(r.standings[4].points, 2);
    }
    const DrawResult short_of = draw_committee(families, one_department(6), 2026, {}, {}, 7);
    ASSERT_EQ(short_of.unfilled.size(), 1u);
    EXPECT_EQ(short_of.unfilled[0], (SeatCount{"d1", 1}));
}

TEST_F(StoreTest, RulesAreAbsentUntilSetAndReadBackAsWritten) {
    auto dm = open_with(R"({"settings": {"pta_name": "P"}})");
    EXPECT_EQ(dm->committee().get_committee_rules(), CommitteeRules{});
    EXPECT_FALSE(dm->data().at("settings").contains("committee_rules"));
    CommitteeRules r;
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
    dm.reset();
    EXPECT_EQ(open()->committee().get_committee_rules(), r);
}

TEST_F(StoreTest, RulesReadForgivinglyFromAHandEditedDocument) {
    auto dm = open_with(R"({"settings": {"committee_rules": {"seats": [{"department_id": "d1", "seats": -4}, 5],
        "reserves": "two", "office_exemption": {"years": 500}, "points": {"enabled": 1}}}})");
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
    const QString id = dm->committee().get_committee_selection(2026).id();
    clock_now = local_time(2026, 2, 20, 19, 5, 0);
    c.chosen = {{"b", "d2", true}};
    c.reserves = {{"a", "d2", false}};
    ASSERT_TRUE(dm->committee().save_committee_selection(c));  // redone: the same record, new content
    ASSERT_EQ(dm->committee().get_committee_selections().size(), 1u);
    const CommitteeSelection sel = dm->committee().get_committee_selection(2026);
    EXPECT_EQ(sel.id(), id);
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
    EXPECT_FALSE(dm->committee().confirm_committee_selection(2026));
    EXPECT_TRUE(dm->committee().get_committee_selection(2026).confirmed());
    EXPECT_EQ(dm->members().get_member_by_id("b").department_id(), "");
    EXPECT_FALSE(dm->committee().save_committee_selection(c));

    dm->advance_year();
    const Member a = dm->members().get_member_by_id("a");
    const Member b = dm->members().get_member_by_id("b");
    EXPECT_EQ(a.department_id(), "");  // last year's department went into the history
    EXPECT_EQ(a.service_history().at(0).department_id, "d1");
    EXPECT_EQ(b.department_id(), "d2");
    EXPECT_EQ(b.position(), "一般会員");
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
    EXPECT_EQ(dm->members().get_member_by_id("b").department_id(), "d2");
    EXPECT_EQ(dm->members().get_member_by_id("b").position(), "会計");
}
