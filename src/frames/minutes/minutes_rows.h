#pragma once
// The minutes screen's data, out of the widgets: the year choices, the list rows
// of one year (by the year stored on each record) or of all years, newest first,
// and what the preview says about a record's attached files. The screen only
// shows what these return.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "store/records.h"

namespace kestrova {

class DataManager;

// The year choice that lists every record.
extern const QString ALL_YEARS;  // "すべて"

// "すべて", then `this_year` - 3 .. `this_year` + 1.
QStringList minutes_year_choices(int this_year);
// The year a choice stands for; nothing for "すべて" (or any text that is no year).
std::optional<int> year_of_choice(const QString& choice);

struct MinutesRow {
    QString id;
    QString date;
    QString title;
};

// The records whose stored `year` is `year` (every record without one), newest
// date first; records of the same date in the order they were stored.
std::vector<MinutesRow> minutes_rows(const DataManager& dm, std::optional<int> year);

// The record's attachments whose file exists, in stored order, each with `path`
// where its file lies now (found by `resolve`, DataManager::path_resolver).
std::vector<Attachment> existing_attachments(const Minutes& m, const PathResolver& resolve);
// "📎 添付ファイル N件（クリックで開く）", or "" for none.
QString attachment_line(int count);

}  // namespace kestrova
