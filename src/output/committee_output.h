#pragma once
// The result of a year's committee selection as a print page and a PDF
// ("委員選出結果"), in the style of the other documents.

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "output/committee_texts.h"
#include "output/output_result.h"
#include "output/pdf_layout.h"
#include "store/records.h"

class QWidget;

namespace kestrova {

class CommitteeSelection;

// What the documents show, gathered from the stored selection and the records.
struct CommitteeReport {
    int year = 0;
    std::uint64_t seed = 0;
    QString state;  // "確定（2026-02-20 19:05）" or "未確定（2026-02-20 19:05 抽選）"
    QString rules;  // rules_summary of the rules in force
    std::vector<ResultRow> rows;
    QStringList vacancies;  // vacancy_lines: seats a family's leaving opened
    std::vector<std::pair<QString, QString>> volunteers;  // name, department
    // The names of the families exempted by hand. The sheet is handed out at the
    // meeting: the reasons and notes are private and stay on the screen.
    QStringList exempted;
    QString earlier_draws;  // earlier_draws_text
    struct Draw {
        std::uint64_t seed = 0;
        QString at;  // "2026-02-20 19:05"
    };
    std::vector<Draw> draws;  // every draw of the year, oldest first
};

CommitteeReport committee_report(const CommitteeSelection& selection, const std::vector<Member>& members,
                                 const std::vector<Department>& departments);

namespace print_generator {
QString committee_html(const CommitteeReport& report, const Settings& settings, const QDate& today);
OutputResult print_committee(const CommitteeReport& report, const Settings& settings);
}  // namespace print_generator

namespace pdf_generator {
QString committee_file_name(int year, const QDate& today);
pdf::Story committee_story(const CommitteeReport& report, const Settings& settings, const QDate& today);
}  // namespace pdf_generator

}  // namespace kestrova
