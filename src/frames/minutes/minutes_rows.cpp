/*
 * Turns stored minutes into plain values for the widgets: a choice text becomes an optional year,
 * that year selects the rows, and a record's attachments are narrowed to the files on disk, whose
 * count fills the preview's line.
 */
#include "frames/minutes/minutes_rows.h"

#include <QFileInfo>

#include "store/data_manager.h"
#include "store/minutes_store.h"

namespace kestrova {

const QString ALL_YEARS = QStringLiteral("すべて");

QStringList minutes_year_choices(int this_year) {
    QStringList out{ALL_YEARS};
    // For 2025 the years run from 2022 to 2026, oldest first.
    for (int y = this_year - 3; y <= this_year + 1; ++y) out << QString::number(y);
    return out;
}

std::optional<int> year_of_choice(const QString& choice) {
    bool ok = false;
    const int y = choice.toInt(&ok);
    return ok ? std::optional<int>(y) : std::nullopt;
}

std::vector<MinutesRow> minutes_rows(const DataManager& dm, std::optional<int> year) {
    std::vector<MinutesRow> out;
    for (const Minutes& m : dm.minutes().get_minutes(year)) out.push_back({m.id(), m.date(), m.title()});
    return out;
}

std::vector<Attachment> existing_attachments(const Minutes& m, const PathResolver& resolve) {
    std::vector<Attachment> out;
    // Taken by value, so the edits below leave the record itself unchanged.
    for (Attachment a : m.attachments()) {
        if (a.path.isEmpty()) continue;
        // The name shown stays the stored one even when the path is replaced.
        if (a.original_name.isEmpty()) a.original_name = a.shown_name();
        a.path = resolve ? resolve(a.path) : a.path;
        // Tested after resolving, since `resolve` may return another path or an empty one.
        if (!a.path.isEmpty() && QFileInfo::exists(a.path)) out.push_back(std::move(a));
    }
    return out;
}

QString attachment_line(int count) {
    if (count <= 0) return {};
    return QStringLiteral("📎 添付ファイル %1件（クリックで開く）").arg(count);
}

}  // namespace kestrova
