#pragma once
// What kind of file a stored path names: a picture or a document, and the mark a
// document is shown with. Screens, PDFs and print pages all decide the same way.

#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace kestrova::media {

// The lower-cased extension with its dot (".jpg"), or "" when there is none
// (a leading dot, as in ".profile", starts the name, not an extension).
inline QString extension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : name.mid(dot).toLower();
}

// `ext` as extension() gives it.
inline bool is_image_extension(const QString& ext) {
    static const QStringList exts = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                     QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".webp")};
    return exts.contains(ext);
}

inline bool is_picture(const QString& path) { return is_image_extension(extension(path)); }

// The mark of an attached document: 📄 PDF, 📊 spreadsheet, 📝 word processor, 📎 anything else.
inline QString kind_icon(const QString& path) {
    const QString ext = extension(path);
    if (ext == QLatin1String(".pdf")) return QStringLiteral("📄");
    if (ext == QLatin1String(".xlsx") || ext == QLatin1String(".xls") || ext == QLatin1String(".xlsm"))
        return QStringLiteral("📊");
    if (ext == QLatin1String(".docx") || ext == QLatin1String(".doc") || ext == QLatin1String(".docm"))
        return QStringLiteral("📝");
    return QStringLiteral("📎");
}

}  // namespace kestrova::media
