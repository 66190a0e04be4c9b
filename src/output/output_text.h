#pragma once
// Small text helpers shared by the PDF and print-page writers.

#include <QDate>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include "media/file_kinds.h"
#include "store/records.h"

namespace kestrova::output_text {

// "2025年04月05日"
inline QString japanese_date(const QDate& d) { return d.toString(QStringLiteral("yyyy年MM月dd日")); }
// "20250405"
inline QString compact_date(const QDate& d) { return d.toString(QStringLiteral("yyyyMMdd")); }

// The text of `key`, or `fallback` when the record lacks the field (an empty text stays empty).
inline QString text_or(const RecordView& r, const char* key, const QString& text, const QString& fallback) {
    return r.has_text(key) ? text : fallback;
}

// The PTA name of the settings; "PTA" only when the field is missing altogether.
inline QString pta_name(const Settings& s) { return text_or(s, "pta_name", s.pta_name(), QStringLiteral("PTA")); }

using media::extension;
using media::is_image_extension;

// `stem` + `tail` as a file name the usual file systems accept (255 bytes): a
// long stem is cut at a whole character (grapheme cluster).
QString fit_file_name(const QString& stem, const QString& tail);

// Where the file of a stored entry lies now; the path as stored when no resolver is given.
inline QString file_of(const Attachment& a, const PathResolver& resolve) { return resolve ? resolve(a.path) : a.path; }

// A path read from the document names an existing ordinary file.
inline bool is_existing_file(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

// The names of the members whose id is among `ids`, in the order of `members`.
template <class Members>
QStringList assignee_names(const Members& members, const QStringList& ids) {
    QStringList out;
    for (const auto& m : members)
        if (ids.contains(m.id())) out << m.parent_name();
    return out;
}

inline const QString& credit() {
    static const QString c = QStringLiteral("Kestrova（Brindlemoor）");
    return c;
}
inline const QString& ideographic_space() {
    static const QString s = QString(QChar(0x3000));
    return s;
}

}  // namespace kestrova::output_text
