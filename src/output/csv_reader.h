#pragma once
// Reading CSV files as spreadsheet programs write them: UTF-8 with or without a
// byte-order mark, or Shift_JIS (CP932) as Japanese Windows programs still write
// by default; rows ended by CR LF or LF; fields in double quotes may hold commas,
// doubled quotes and line breaks.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kestrova::csv {

// The text of the file's bytes, or nothing when they are neither UTF-8 nor CP932.
std::optional<QString> decode(const QByteArray& bytes);

// The rows of a CSV text. Rows that are wholly empty are left out; a CR LF
// inside a quoted field becomes LF.
std::vector<QStringList> parse(const QString& text);

}  // namespace kestrova::csv
