#pragma once
// Print pages: one event report or one minutes record as a self-contained HTML
// page (style, script and pictures inside the file), written into the print folder
// on the desktop and opened in the web browser, which then opens its print dialog.

#include <QString>
#include <vector>

#include "output/output_result.h"
#include "store/records.h"

namespace kestrova::print_generator {

// `members` to look up the assignees' names; `resolve` finds the stored files
// (DataManager::path_resolver; none: the paths as stored).
OutputResult print_event_report(const Event& event, const std::vector<Member>& members, const Settings& settings,
                                const PathResolver& resolve = {});
OutputResult print_minutes(const Minutes& minutes, const Settings& settings, const PathResolver& resolve = {});

// Pictures are embedded at most this many pixels on their longer side.
inline constexpr int kMaxPictureSide = 1600;
inline constexpr int kJpegQuality = 80;
// Pages older than this are removed from the print folder when a new one is written.
inline constexpr int kPageKeepDays = 7;

// The picture file as a data URI, or "" when it cannot be read: decoded upright, at
// most kMaxPictureSide on its longer side, as JPEG (PNG when it has transparent
// pixels); a file no decoder reads, as its own bytes.
QString _img_to_base64(const QString& path);
// The script element that opens the print dialog shortly after the page loads.
QString _print_script();
// The style element shared by both pages.
QString _base_style();
// Writes `html` into the print folder under a name made from `title` and the time,
// removes the pages written there more than kPageKeepDays ago, and opens the new one
// in the browser without waiting for it.
OutputResult _open_in_browser(const QString& html, const QString& title = QStringLiteral("print"));

// The pages themselves, as written (today's date is the one printed on them).
QString event_report_html(const Event& event, const std::vector<Member>& members, const Settings& settings,
                          const PathResolver& resolve = {});
QString minutes_html(const Minutes& minutes, const Settings& settings, const PathResolver& resolve = {});

// The folder "PTA印刷" on the desktop.
QString print_folder();
// The title reduced to letters, numbers, "_", " " and "-" ("print" when nothing is left).
QString safe_title(const QString& title);
// Whether `name` has the form of a page file name this program writes.
bool is_page_name(const QString& name);
// Removes the regular files in `folder` named as pages and last changed more than
// kPageKeepDays ago, except `keep`. Links and other files stay.
void remove_old_pages(const QString& folder, const QString& keep);
// Text with &, <, >, " and ' written as character references.
QString html_escape(const QString& text);

}  // namespace kestrova::print_generator
