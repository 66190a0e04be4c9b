// The committee selection's result as a print page and a PDF.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output/committee_output.h"
#include "output/pdf_generator.h"
#include "pdf_tools.h"
#include "records_fixture.h"
#include "store/committee.h"
#include "support/fake_desktop.h"

using namespace kestrova;
using kestrova::testing::FakeDesktop;
using kestrova::testing::RecordsFixture;

namespace {

// Follows one stored selection through committee_report and checks the outcome as report fields,
// as the HTML print page and as text read back from the PDF. The record is built to hit the
// special cases: m1 volunteered, m2 was drawn, the reserve "gone" has no member record, and m3 is
// exempted with a private reason. A separate test feeds result_rows and vacancy_lines directly, to
// cover seats given up after the draw.
const Json kSelection = Json::parse(R"({"id": "s", "year": 2026, "seed": 4711,
  "rules": {"seats": [{"department_id": "d1", "seats": 2}], "reserves": 1},
  "volunteers": [{"member_id": "m1", "department_id": "d1"}],
  "exemptions": [{"member_id": "m3", "reason": "介護", "note": "祖母の介護"}],
  "chosen": [{"member_id": "m1", "department_id": "d1", "volunteer": true},
             {"member_id": "m2", "department_id": "d1", "volunteer": false}],
  "reserves": [{"member_id": "gone", "department_id": "d1", "volunteer": false}],
  "draws": [{"seed": 1234, "at": "2026-02-20T18:50:01.5", "chosen": [], "reserves": []},
            {"seed": 99, "at": "2026-02-20T18:55:00", "chosen": [], "reserves": []},
            {"seed": 4711, "at": "2026-02-20T19:00:00", "chosen": [], "reserves": []}],
  "confirmed_at": "2026-02-20T19:05:33.120000", "created_at": "2026-02-20T19:00:00", "updated_at": "2026-02-20T19:05:33"})");

class CommitteeOutput : public ::testing::Test {
protected:
    RecordsFixture fx;
    Settings settings = fx.settings(R"({"pta_name":"さくら小学校PTA","school_name":"市立さくら小学校"})");
    std::vector<Member> members = {fx.member(R"({"id":"m1","parent_name":"山田 花子"})"),
                                   fx.member(R"({"id":"m2","parent_name":"<b>佐藤</b> & 𠮷田"})"),
                                   fx.member(R"({"id":"m3","parent_name":"鈴木 由美"})")};
    std::vector<Department> departments = {fx.department(R"({"id":"d1","name":"広報部"})")};
    // Declared last because fields are initialised in order and the report is made from the
    // members and departments above. The selection is handed over by address; kSelection lives as
    // long as the program.
    CommitteeReport report = committee_report(CommitteeSelection(&kSelection), members, departments);
};

// Drops blanks and line breaks, so that the checks do not depend on where the PDF's text was
// broken or spaced.
QString squeezed(QString s) { return s.remove(QRegularExpression(QStringLiteral("\\s"))); }

}  // namespace

TEST_F(CommitteeOutput, ReportGathersNamesStateAndReasons) {
    EXPECT_EQ(report.year, 2026);
    EXPECT_EQ(report.seed, 4711u);
    // confirmed_at is 19:05:33.120000; seconds and fraction are cut off for display.
    EXPECT_EQ(report.state, "確定（2026-02-20 19:05）");
    // Two chosen members and then one reserve, in that order.
    ASSERT_EQ(report.rows.size(), 3u);
    EXPECT_EQ(report.rows[0].name, "山田 花子");
    EXPECT_EQ(report.rows[0].how, "立候補");
    EXPECT_EQ(report.rows[1].how, "抽選");
    EXPECT_EQ(report.rows[2].kind, "補欠 1");
    // No member has the id "gone": the row stays and a fixed text stands in for the name.
    EXPECT_EQ(report.rows[2].name, "（削除された会員）");
    EXPECT_EQ(report.exempted, QStringList{"鈴木 由美"});
    // Three draws are stored, and the last has the selection's own seed, 4711; that leaves two
    // earlier ones.
    EXPECT_EQ(report.earlier_draws, "確定前の抽選：2回");
    ASSERT_EQ(report.draws.size(), 3u);
    EXPECT_EQ(report.draws[0].seed, 1234u);
    EXPECT_EQ(report.draws[0].at, "2026-02-20 18:50");
    EXPECT_TRUE(report.rules.startsWith("必要人数: 広報部 2名（補欠 各1名）"));
}

TEST(CommitteeTexts, ResultRowsFollowTheVacanciesAndNameDeletedDepartments) {
    struct Case {
        const char* what;
        std::vector<Placement> chosen, reserves;
        std::vector<Vacancy> vacancies;
        QStringList rows;  // "department kind name how"
    };
    // The third value marks a volunteer, which decides between 立候補 and 抽選 in the rows below.
    const Placement a{"a", "d1", true}, b{"b", "d1", false}, r1{"r1", "d1", false}, r2{"r2", "d1", false},
        x{"x", "d9", false};
    // A vacancy names the department, who left and who moved up. When b leaves for r1, R1 takes
    // B's place in the list and R2 goes from reserve 2 to reserve 1. When r1 leaves too, the seat
    // passes on to R2 and no reserve is left. Without a successor the row says 欠員 and its last
    // text is empty, hence the blank at the end.
    const std::vector<Case> cases = {
        {"as drawn", {a, b}, {r1, r2}, {},
         {"広報部 委員 A 立候補", "広報部 委員 B 抽選", "広報部 補欠 1 R1 抽選", "広報部 補欠 2 R2 抽選"}},
        {"a reserve moved up", {a, b}, {r1, r2}, {{"d1", "b", "r1", ""}},
         {"広報部 委員 A 立候補", "広報部 委員 R1 繰り上げ", "広報部 補欠 1 R2 抽選"}},
        {"the moved-up reserve left too", {a, b}, {r1, r2}, {{"d1", "b", "r1", ""}, {"d1", "r1", "r2", ""}},
         {"広報部 委員 A 立候補", "広報部 委員 R2 繰り上げ"}},
        {"no reserve: an empty seat", {a}, {}, {{"d1", "a", "", ""}}, {"広報部 委員 （欠員） "}},
        {"a deleted department keeps its name", {x}, {}, {}, {"文化部 委員 X 抽選"}},
    };
    // The lookup knows d1 only. For d9 it returns an empty text, and the name then comes from the
    // id and name pairs given second.
    const DepartmentName dept = department_names_with(
        [](const QString& id) { return id == "d1" ? QStringLiteral("広報部") : QString(); }, {{"d9", "文化部"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList rows;
        // Names are the ids in upper case, so each expected row shows which id it came from.
        for (const ResultRow& r : result_rows(c.chosen, c.reserves, [](const QString& id) { return id.toUpper(); }, dept,
                                              c.vacancies))
            rows << QStringList{r.department, r.kind, r.name, r.how}.join(' ');
        EXPECT_EQ(rows, c.rows);
    }
    EXPECT_EQ(vacancy_lines({{"d1", "b", "r1", ""}, {"d9", "x", "", ""}}, [](const QString& id) { return id.toUpper(); },
                            dept),
              (QStringList{"広報部：B（退会）→ 補欠 R1 が委員に", "文化部：X（退会）→ 補欠がいないため欠員"}));
}

TEST_F(CommitteeOutput, PrintPageEscapesTheRecordsTexts) {
    const QString html = print_generator::committee_html(report, settings, QDate(2025, 4, 15));
    EXPECT_TRUE(html.contains("<h1>2026年度 委員選出結果</h1>"));
    EXPECT_TRUE(html.contains("&lt;b&gt;佐藤&lt;/b&gt; &amp; 𠮷田"));
    EXPECT_FALSE(html.contains("<b>佐藤"));
    EXPECT_TRUE(html.contains("抽選番号：4711"));
    // Exempted by name only: the reason and the note are private.
    EXPECT_TRUE(html.contains("鈴木 由美"));
    // The word stands in both the reason and the note, so one search covers both.
    EXPECT_FALSE(html.contains("介護"));
    EXPECT_TRUE(html.contains("確定前の抽選：2回"));
    // Draws are numbered from 1 in stored order.
    EXPECT_TRUE(html.contains("<td>1回目</td><td>1234</td><td>2026-02-20 18:50</td>"));
}

TEST_F(CommitteeOutput, PdfHoldsTheResultAsText) {
    QTemporaryDir dir;
    FakeDesktop desktop;
    FakeDesktop::Scope scope(desktop);
    const QString path = dir.filePath("committee.pdf");
    // The queued path answers the save dialog that the export opens.
    desktop.save_answers.push_back(path);
    const OutputResult r = pdf_generator::export_committee_pdf(report, settings);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    ASSERT_EQ(desktop.save_requests.size(), 1u);
    // The export gets no date argument, unlike committee_html, so this name needs the test's today
    // to be 2025-04-15.
    EXPECT_EQ(desktop.save_requests[0].proposed_name, "委員選出結果_2026年度_20250415.pdf");
    const QString text = squeezed(kestrova::testing::pdf_text(path));
    // Written without blanks to match the squeezed text. A PDF has no markup, so the tags in m2's
    // name appear as typed.
    for (const char* expected : {"2026年度委員選出結果", "抽選番号：4711", "山田花子", "<b>佐藤</b>&𠮷田", "補欠1",
                                 "（削除された会員）", "個別の免除鈴木由美", "確定前の抽選：2回", "3回目4711"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
    // The sheet is handed out: no exemption's reason or note on it.
    for (const char* hidden : {"介護", "祖母"}) EXPECT_FALSE(text.contains(QString::fromUtf8(hidden))) << hidden;
}
