#pragma once
// The layouts of the three PDF documents as stories of blocks, apart from any
// dialog or file, so that their content can be checked directly.

#include <QDate>
#include <QString>
#include <optional>
#include <vector>

#include "output/pdf_layout.h"
#include "store/records.h"

namespace kestrova::pdf_generator {

// Proposed file names.
QString minutes_file_name(const Minutes& minutes, const QDate& today);
QString member_list_file_name(const QDate& today);
QString event_report_file_name(const Event& event, const QDate& today);

pdf::Story minutes_story(const Minutes& minutes, const Settings& settings, const QDate& today,
                         const PathResolver& resolve = {});
pdf::Story member_list_story(const std::vector<Member>& members, const std::vector<Department>& departments,
                             const Settings& settings, const QDate& today);
pdf::Story event_report_story(const Event& event, const std::vector<Member>& members, const Settings& settings,
                              const QDate& today);

// A picture fitted, proportions kept, to the largest size inside `box_mm` (small
// pictures are enlarged), read with its EXIF rotation applied and reduced to the
// pixels the printed size needs. Nothing when the file cannot be read as a picture.
std::optional<pdf::Picture> load_picture(const QString& path, const QSizeF& box_mm);

}  // namespace kestrova::pdf_generator
