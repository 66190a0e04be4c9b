#pragma once
// The store's word lists: offices, grades and attendance statuses.

#include <QString>
#include <QStringList>

namespace kestrova {

extern const QStringList POSITIONS;   // offices, "一般会員" last (the default)
extern const QStringList GRADES;      // "1年" .. "6年", youngest first
extern const QString GRADUATED;       // "卒業", the grade after "6年"
QString grade_next(const QString& grade);  // the promotion map; unknown grades stay

// Attendance statuses. Inline, so that they are initialised before any later
// namespace-scope object in a file that includes this header uses them.
inline const QString STATUS_PRESENT = QStringLiteral("出席");
inline const QString STATUS_ABSENT = QStringLiteral("欠席");
inline const QString STATUS_PROXY = QStringLiteral("委任状");
inline const QString STATUS_NONE = QStringLiteral("未入力");
// The order a double click steps through.
inline const QStringList STATUS_OPTIONS = {STATUS_PRESENT, STATUS_ABSENT, STATUS_PROXY, STATUS_NONE};

}  // namespace kestrova
