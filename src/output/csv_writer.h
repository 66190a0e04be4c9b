#pragma once
// CSV files as spreadsheet programs read them: UTF-8 beginning with a byte-order
// mark, fields separated by commas, every row ended by CR LF, and a field quoted
// only when it holds a comma, a double quote, a CR or an LF (quotes inside doubled).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace kestrova::csv {

QByteArray to_bytes(const std::vector<QStringList>& rows);

// Writes the rows to `path` through a temporary file that takes the place of any
// existing file only once it is complete, so a failed write leaves the older file
// as it was. False with `error` set on failure.
bool write_file(const QString& path, const std::vector<QStringList>& rows, QString* error = nullptr);

}  // namespace kestrova::csv
