#pragma once
// The three PDF documents: the minutes, the member list and the event report.
//
// Each writer asks where to save, lays the document out on A4 in one Japanese
// font, writes the file, confirms in a "完了" box and, in the share mode, then
// opens the file. The writers read only the records handed to them.

#include <QString>
#include <QStringList>
#include <vector>

#include "output/output_result.h"
#include "store/records.h"

class QWidget;

namespace kestrova {
struct CommitteeReport;
}

namespace kestrova::pdf_generator {

// "print": wide margins for paper. "share": compact, opened in the PDF viewer at once.
enum class Mode { print, share };

// The font every text of a document is set in: "JaFont" when a Japanese TrueType
// file could be registered, else "Helvetica".
QString _get_font();
// The same choice over other candidate files (the first that registers wins).
QString _get_font(const QStringList& candidates);
// The candidate files, in the order they are tried.
QStringList font_candidates();
// The font family that a name returned by _get_font stands for.
QString font_family(const QString& font_name);

// `resolve` finds the attached files (DataManager::path_resolver; none: the paths as stored).
OutputResult export_minutes_pdf(const Minutes& minutes, const Settings& settings, Mode mode = Mode::print,
                                QWidget* parent = nullptr, const PathResolver& resolve = {});
// `members` in the order in which they are to be listed.
OutputResult export_member_list_pdf(const std::vector<Member>& members, const std::vector<Department>& departments,
                                    const Settings& settings, Mode mode = Mode::print, QWidget* parent = nullptr);
// `members` to look up the assignees' names.
OutputResult export_event_report_pdf(const Event& event, const std::vector<Member>& members,
                                     const Settings& settings, Mode mode = Mode::print, QWidget* parent = nullptr);

// The recovery sheet of encrypted records: the PTA's name, the day, the recovery
// key in groups of four and what to do with the sheet. Proposed as
// "Kestrova回復キー_{YYYYMMDD}.pdf"; never opened by itself.
OutputResult export_recovery_sheet(const QString& recovery_key, const Settings& settings, QWidget* parent = nullptr);
// The year's committee selection ("委員選出結果").
OutputResult export_committee_pdf(const CommitteeReport& report, const Settings& settings, Mode mode = Mode::print,
                                  QWidget* parent = nullptr);

}  // namespace kestrova::pdf_generator
