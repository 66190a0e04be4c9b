#pragma once
// The texts of the school-year advance: the question asked before it, the warning
// before a second run on one day and the report after it, composed from the
// store's preview and result.

#include <QString>
#include <QStringList>

namespace kestrova {

struct AdvancePreview;

// The settings page's note of what the advance does, bullet by bullet.
QString advance_settings_note();

// "【年度更新の確認】..." with the change of year, the active count, the families
// leaving at this advance (the first five by name, then how many more) and those
// leaving next year, what happens to offices and departments (kept in the service
// history); it ends with where the copy made beforehand can be restored.
QString advance_confirmation_text(int current_year, int active_count, const AdvancePreview& preview);

// The warning before a second advance on the day of one; `made_at` is the earlier
// advance's time stamp (YYYY-MM-DDTHH:MM:SS...).
QString advance_second_run_text(const QString& made_at, int current_year);

// The completion box: "✅ 年度更新が完了しました..." with the counts, the first ten
// retired parents' names and "…他N名", and the copy made before the advance
// (`copy_label`, as the restore list names it). When names are left out, its
// details hold every name.
struct AdvanceReport {
    QString text;
    QString details;  // "" when the text names everyone
};
AdvanceReport advance_completion_report(int advanced_count, const QStringList& retired_names,
                                        const QString& copy_label);

}  // namespace kestrova
