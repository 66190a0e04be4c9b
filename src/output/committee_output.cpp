/*
 * Turns one year's committee selection into a print page and a PDF story. committee_report does
 * the gathering: it resolves ids to names and formats stamps and lists, so the two layouts work on
 * the same finished texts and need no access to the records. committee_html and committee_story
 * then show the same sections in the same order, and leave out vacancies, volunteers, exemptions
 * and draws when there are none. print_committee passes the page on to the browser, while the
 * story is only returned, for the caller to render. A section added to one layout has to be added
 * to the other by hand.
 */
#include "output/committee_output.h"

#include <map>

#include "output/output_text.h"
#include "output/print_generator.h"
#include "platform/desktop.h"
#include "store/committee.h"

namespace kestrova {

using namespace output_text;

namespace {

// Works on the text alone, without parsing or time zone conversion: "2026-02-20T19:05:33" is cut
// to its first 16 characters and the T becomes a space, giving "2026-02-20 19:05". An empty stamp
// stays empty.
QString stamp_minutes(const QString& stamp) { return stamp.left(16).replace(QLatin1Char('T'), QLatin1Char(' ')); }

QString title_of(const CommitteeReport& r) { return QStringLiteral("%1年度 委員選出結果").arg(r.year); }

}  // namespace

// Copies everything the documents show into plain values, so the report stays usable after the
// selection and the records have changed or gone.
CommitteeReport committee_report(const CommitteeSelection& selection, const std::vector<Member>& members,
                                 const std::vector<Department>& departments) {
    // Lookup tables built once, so that each name below is found without searching the vectors
    // again. If an id occurred twice, the later record's name would win.
    std::map<QString, QString> dept_names, member_names;
    for (const Department& d : departments) dept_names[d.id()] = d.name();
    for (const Member& m : members) member_names[m.id()] = m.parent_name();
    const SelectionContent c = selection.content();
    // An empty string from the lookup is the signal that makes department_names_with fall back to
    // the name kept in the selection. The lambda refers to dept_names by reference, so `dept` must
    // not be used after this function returns.
    const DepartmentName dept = department_names_with(
        [&](const QString& id) {
            const auto it = dept_names.find(id);
            return it == dept_names.end() ? QString() : it->second;
        },
        c.department_names);
    // Unlike departments, members have no kept name to fall back on here. A deleted family gets a
    // placeholder, so its row, volunteer entry or exemption still appears and the lists keep their
    // length.
    const auto name = [&](const QString& id) {
        const auto it = member_names.find(id);
        return it == member_names.end() ? QStringLiteral("（削除された会員）") : it->second;
    };
    CommitteeReport r;
    r.year = c.year;
    r.seed = c.seed;
    // A confirmed result carries the time of confirmation. Until then the selection's last update
    // is shown as the time of the draw.
    r.state = selection.confirmed() ? QStringLiteral("確定（%1）").arg(stamp_minutes(selection.confirmed_at()))
                                    : QStringLiteral("未確定（%1 抽選）").arg(stamp_minutes(selection.updated_at()));
    r.rules = rules_summary(c.rules, dept);
    // The vacancies go in here as well as into vacancy_lines: the rows show who holds each seat
    // now, the lines tell how it came to that.
    r.rows = result_rows(c.chosen, c.reserves, name, dept, c.vacancies);
    r.vacancies = vacancy_lines(c.vacancies, name, dept);
    for (const Volunteer& v : c.volunteers) r.volunteers.emplace_back(name(v.member_id), dept(v.department_id));
    for (const ManualExemption& x : c.exemptions) r.exempted << name(x.member_id);
    r.earlier_draws = earlier_draws_text(c.draws, selection.confirmed());
    for (const DrawRecord& d : c.draws) r.draws.push_back({d.seed, stamp_minutes(d.at)});
    return r;
}

namespace print_generator {

// Builds the body piece by piece and wraps it in the document at the end. Texts from the report
// and the settings go through html_escape before they join the markup, and a new field taken from
// the records needs the same. The date is a parameter, so the caller decides which day is printed.
QString committee_html(const CommitteeReport& r, const Settings& settings, const QDate& today) {
    QString body;
    QString pta = pta_name(settings);
    if (!settings.school_name().isEmpty()) pta += ideographic_space() + settings.school_name();
    body += QStringLiteral("<div class=\"pta-name\">") + html_escape(pta) + QStringLiteral("</div>\n");
    body += QStringLiteral("<h1>") + html_escape(title_of(r)) + QStringLiteral("</h1>\n");
    // arg() applies to the first literal alone, before the pieces are joined, so a percent sign in
    // the state text is never taken for a placeholder.
    body += QStringLiteral("<div class=\"meta\">抽選番号：%1").arg(r.seed) + ideographic_space() + ideographic_space() +
            html_escape(r.state) + ideographic_space() + ideographic_space() + QStringLiteral("印刷日：") +
            japanese_date(today) + QStringLiteral("</div>\n<hr>\n");
    body += QStringLiteral("<h2>🗳️ 選出結果</h2>\n<table class=\"info-table\">\n"
                           "<tr><td>専門部</td><td><b>区分</b></td><td><b>保護者名</b></td><td><b>選出</b></td></tr>\n");
    // The order is the one result_rows built: chosen families first, then the reserves. With no
    // rows the table still shows its headings.
    for (const ResultRow& row : r.rows) {
        body += QStringLiteral("<tr><td>") + html_escape(row.department) + QStringLiteral("</td><td>") +
                html_escape(row.kind) + QStringLiteral("</td><td>") + html_escape(row.name) +
                QStringLiteral("</td><td>") + html_escape(row.how) + QStringLiteral("</td></tr>\n");
    }
    body += QStringLiteral("</table>\n");
    if (!r.vacancies.isEmpty()) {
        body += QStringLiteral("<h2>🔁 年度更新での繰り上げ・欠員</h2>\n<div class=\"content\">");
        // Each line is escaped before the <br> is added; escaping the joined text instead would
        // print the tags as text.
        for (const QString& line : r.vacancies) body += html_escape(line) + QStringLiteral("<br>\n");
        body += QStringLiteral("</div>\n");
    }
    if (!r.volunteers.empty()) {
        body += QStringLiteral("<h2>✋ 立候補</h2>\n<table class=\"info-table\">\n");
        for (const auto& [name, dept] : r.volunteers) {
            body += QStringLiteral("<tr><td>") + html_escape(name) + QStringLiteral("</td><td>") + html_escape(dept) +
                    QStringLiteral("</td></tr>\n");
        }
        body += QStringLiteral("</table>\n");
    }
    if (!r.exempted.isEmpty()) {
        body += QStringLiteral("<h2>🚫 個別の免除</h2>\n<div class=\"content\">") +
                html_escape(r.exempted.join(QStringLiteral("、"))) + QStringLiteral("</div>\n");
    }
    // earlier_draws is empty exactly when there are no draws, so this one test covers both the
    // sentence and the table.
    if (!r.draws.empty()) {
        body += QStringLiteral("<h2>🎲 抽選の記録</h2>\n<div class=\"content\">") + html_escape(r.earlier_draws) +
                QStringLiteral("</div>\n<table class=\"info-table\">\n"
                               "<tr><td><b>回</b></td><td><b>抽選番号</b></td><td><b>日時</b></td></tr>\n");
        // The index starts at 0 and the printed count at 1. The first arg() fills %1 with the
        // count and the second fills %2 with that draw's seed.
        for (size_t i = 0; i < r.draws.size(); ++i) {
            body += QStringLiteral("<tr><td>%1回目</td><td>%2</td><td>").arg(i + 1).arg(r.draws[i].seed) +
                    html_escape(r.draws[i].at) + QStringLiteral("</td></tr>\n");
        }
        body += QStringLiteral("</table>\n");
    }
    body += QStringLiteral("<h2>📋 ルール</h2>\n<div class=\"content\">") + html_escape(r.rules) +
            QStringLiteral("</div>\n");
    body += QStringLiteral("<div class=\"footer\">") + html_escape(pta_name(settings)) + ideographic_space() +
            credit() + QStringLiteral("</div>\n");
    // The title is escaped a second time here because title_of returns plain text; the heading
    // above escaped its own copy.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>") +
           html_escape(title_of(r)) + QStringLiteral("</title>\n") + _base_style() + _print_script() +
           QStringLiteral("</head>\n<body>\n") + body + QStringLiteral("</body>\n</html>\n");
}

// Takes the current date from the platform at the moment of printing. The name handed over with
// the page holds the year, for example "委員選出結果_2026".
OutputResult print_committee(const CommitteeReport& report, const Settings& settings) {
    return _open_in_browser(committee_html(report, settings, platform::today()),
                            QStringLiteral("委員選出結果_%1").arg(report.year));
}

}  // namespace print_generator

namespace pdf_generator {

// For 2026 the name begins "委員選出結果_2026年度_", followed by the compact date and the extension.
QString committee_file_name(int year, const QDate& today) {
    return QStringLiteral("委員選出結果_%1年度_").arg(year) + compact_date(today) + QStringLiteral(".pdf");
}

// The PDF counterpart of committee_html. Texts go in as they are, without html_escape, since no
// HTML is built here. The date stands in the closing line rather than beside the state, and the
// school name gets a paragraph of its own.
pdf::Story committee_story(const CommitteeReport& r, const Settings& s, const QDate& today) {
    using pdf::Paragraph;
    using pdf::ParagraphStyle;
    const ParagraphStyle small{QStringLiteral("JaSmall"), 9, 14, pdf::grey(), Qt::AlignLeft, 0};
    const ParagraphStyle title{QStringLiteral("JaTitle"), 16, 22, pdf::black(), Qt::AlignHCenter, 6};
    const ParagraphStyle body{QStringLiteral("JaBody"), 11, 18, pdf::black(), Qt::AlignLeft, 4};
    const ParagraphStyle section{QStringLiteral("JaSection"), 12, 18, QColor(0x2c, 0x5f, 0x9e), Qt::AlignLeft, 4};
    // Gives the three tables one look. The first row is expected to be the headings, and there
    // must be one width for each column. Every call below shares out the same 160 mm: 45+30+60+25,
    // 80+80 and 30+50+80.
    const auto table_of = [](std::vector<qreal> widths, std::vector<QStringList> rows) {
        pdf::Table t;
        t.col_widths_mm = std::move(widths);
        t.rows = std::move(rows);
        t.font_size = 10;
        t.header_background = QColor(0x4A, 0x90, 0xD9);
        t.header_text = pdf::white();
        t.row_backgrounds = {pdf::white(), QColor(0xF0, 0xF4, 0xF8)};
        t.grid_color = pdf::grey();
        return t;
    };

    pdf::Story story;
    story.push_back(Paragraph{pta_name(s), small});
    if (!s.school_name().isEmpty()) story.push_back(Paragraph{s.school_name(), small});
    story.push_back(pdf::Spacer{4});
    story.push_back(Paragraph{title_of(r), title});
    story.push_back(pdf::Rule{1, pdf::black()});
    story.push_back(pdf::Spacer{3});
    story.push_back(Paragraph{QStringLiteral("抽選番号：%1").arg(r.seed) + ideographic_space() + r.state, body});
    story.push_back(pdf::Spacer{3});

    // Starts with the heading row and appends the results, so the table is never without rows. The
    // cells must keep this order: department, kind, name, how.
    std::vector<QStringList> rows = {{QStringLiteral("専門部"), QStringLiteral("区分"), QStringLiteral("保護者名"),
                                      QStringLiteral("選出")}};
    for (const ResultRow& row : r.rows) rows.push_back({row.department, row.kind, row.name, row.how});
    story.push_back(table_of({45, 30, 60, 25}, rows));
    if (!r.vacancies.isEmpty()) {
        story.push_back(pdf::Spacer{4});
        story.push_back(Paragraph{QStringLiteral("年度更新での繰り上げ・欠員"), section});
        for (const QString& line : r.vacancies) story.push_back(Paragraph{line, body});
    }

    if (!r.volunteers.empty()) {
        story.push_back(pdf::Spacer{4});
        story.push_back(Paragraph{QStringLiteral("立候補"), section});
        std::vector<QStringList> v = {{QStringLiteral("保護者名"), QStringLiteral("専門部")}};
        for (const auto& [name, dept] : r.volunteers) v.push_back({name, dept});
        story.push_back(table_of({80, 80}, v));
    }
    if (!r.exempted.isEmpty()) {
        story.push_back(pdf::Spacer{4});
        story.push_back(Paragraph{QStringLiteral("個別の免除"), section});
        story.push_back(Paragraph{r.exempted.join(QStringLiteral("、")), body});
    }
    if (!r.draws.empty()) {
        story.push_back(pdf::Spacer{4});
        story.push_back(Paragraph{QStringLiteral("抽選の記録"), section});
        story.push_back(Paragraph{r.earlier_draws, body});
        std::vector<QStringList> d = {{QStringLiteral("回"), QStringLiteral("抽選番号"), QStringLiteral("日時")}};
        // Numbers the draws from 1, as the print page does, and turns the seed into text because
        // table cells are strings.
        for (size_t i = 0; i < r.draws.size(); ++i)
            d.push_back({QStringLiteral("%1回目").arg(i + 1), QString::number(r.draws[i].seed), r.draws[i].at});
        story.push_back(table_of({30, 50, 80}, d));
    }
    // The rules come last and are not conditional, because rules_summary returns a text even when
    // no seats are set.
    story.push_back(pdf::Spacer{4});
    story.push_back(Paragraph{QStringLiteral("ルール"), section});
    story.push_back(Paragraph{r.rules, body});
    story.push_back(pdf::Spacer{8});
    story.push_back(pdf::Rule{0.5, pdf::grey()});
    story.push_back(Paragraph{QStringLiteral("作成日：") + japanese_date(today) + ideographic_space() + credit(), small});
    return story;
}

}  // namespace pdf_generator

}  // namespace kestrova
