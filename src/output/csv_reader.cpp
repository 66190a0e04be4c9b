/*
 * Turns the bytes of a CSV file into rows in two steps: decode finds the encoding and yields text,
 * and parse splits that text into fields. parse is a single pass with one state flag, and it
 * reports no errors: malformed quoting still gives rows.
 */
#include "output/csv_reader.h"

#include <QStringDecoder>

namespace kestrova::csv {

// A byte-order mark settles the encoding, so a fault after it is final. Without one, UTF-8 is
// tried before CP932, because its strict byte patterns rarely fit Japanese CP932 text by accident.
std::optional<QString> decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes.mid(3));
        if (utf8.hasError()) return std::nullopt;
        return text;
    }
    {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        if (!utf8.hasError()) return text;
    }
    // Qt reaches CP932 through ICU; "windows-31j" is its IANA name.
    for (const char* name : {"windows-31j", "Shift_JIS"}) {
        // A new decoder for each attempt, since it carries its error state along. A name this Qt
        // build cannot resolve is skipped.
        QStringDecoder sjis(name);
        if (!sjis.isValid()) continue;
        QString text = sjis(bytes);
        if (!sjis.hasError()) return text;
    }
    return std::nullopt;
}

std::vector<QStringList> parse(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool any = false;        // the row has a field or a separator
    const auto end_field = [&] {
        row << field;
        field.clear();
    };
    const auto end_row = [&] {
        end_field();
        // An empty line gives one empty field with `any` unset and is dropped. A line holding only
        // "" sets `any` and stays, as a row with one empty field.
        const bool blank = row.size() == 1 && row.first().isEmpty() && !any;
        if (!blank) rows.push_back(row);
        row.clear();
        any = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    // Only the quoting ends here; the field goes on until a comma or a line end.
                    quoted = false;
                }
            } else if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
                // A line break inside a field is kept as the program's own "\n".
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            end_field();
            any = true;
        } else if (c == QLatin1Char('\r')) {
            // CR LF counts as one line end; a CR alone ends the row too.
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n')) ++i;
            end_row();
        } else if (c == QLatin1Char('\n')) {
            end_row();
        } else {
            field += c;
            any = true;
        }
    }
    // Delivers a last row without a line end, or one whose quote was never closed. After a final
    // line break nothing is pending, so no extra row appears.
    if (any || !field.isEmpty() || !row.isEmpty()) end_row();
    return rows;
}

}  // namespace kestrova::csv
