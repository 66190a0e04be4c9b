/*
 * Serialises rows to CSV bytes in memory first, then hands the finished bytes to the export writer
 * in one piece.
 */
#include "output/csv_writer.h"

#include "files/file_store.h"

namespace kestrova::csv {

namespace {

// Testing single bytes is enough, because UTF-8 never uses ASCII values inside a multi-byte
// character. The field a"b becomes "a""b".
void append_field(QByteArray& out, const QString& field) {
    const QByteArray bytes = field.toUtf8();
    const bool quote = bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n');
    if (!quote) {
        out += bytes;
        return;
    }
    out += '"';
    for (const char c : bytes) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

// An empty list still gives the byte-order mark.
QByteArray to_bytes(const std::vector<QStringList>& rows) {
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0) out += ',';
            append_field(out, row[i]);
        }
        out += "\r\n";
    }
    return out;
}

bool write_file(const QString& path, const std::vector<QStringList>& rows, QString* error) {
    return write_export_atomically(path, to_bytes(rows), error);
}

}  // namespace kestrova::csv
