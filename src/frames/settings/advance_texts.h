#pragma once
// The texts of the school-year advance: the question asked before it and the
// report after it, composed from the store's preview and result.

#include <QString>
#include <QStringList>

namespace kestrova {

struct AdvancePreview;

// "【年度更新の確認】..." with the active count, the families leaving at this
// advance (the first five by name, then how many more) and those leaving next year.
QString advance_confirmation_text(int active_count, const AdvancePreview& preview);

// "✅ 年度更新が完了しました..." with the counts and every retired parent's name.
QString advance_completion_text(int advanced_count, const QStringList& retired_names);

}  // namespace kestrova
