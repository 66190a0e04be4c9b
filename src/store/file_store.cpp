// Folders, copies and the atomic file write of the store.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include "store/data_manager.h"

namespace kestrova {

QString get_base_dir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString get_data_dir(const QString& base) { return QDir(base).absoluteFilePath(QStringLiteral("data")); }

QString get_data_path(const QString& base) {
    const QString dir = get_data_dir(base);
    QDir().mkpath(dir);
    return QDir(dir).absoluteFilePath(QStringLiteral("pta_data.json"));
}

bool data_folder_writable(const QString& base) {
    const QString dir = get_data_dir(base);
    if (!QDir().mkpath(dir)) return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

namespace {

QString sub_dir(const QString& base, const char* kind, const QString& id, bool create) {
    // An identifier read from the document ("..", "a/../../b") names no folder at
    // all, so that nothing is created in, copied to or deleted from a folder elsewhere.
    if (!is_plain_component(id)) return QString();
    const QString dir = QDir(get_data_dir(base)).absoluteFilePath(QLatin1String(kind) + QLatin1Char('/') + id);
    if (create) QDir().mkpath(dir);
    return dir;
}

}  // namespace

QString get_photos_dir(const QString& base, const QString& event_id) {
    return sub_dir(base, "photos", event_id, true);
}
QString get_event_attachments_dir(const QString& base, const QString& event_id, bool create) {
    return sub_dir(base, "event_attachments", event_id, create);
}
QString get_minutes_attachments_dir(const QString& base, const QString& minutes_id, bool create) {
    return sub_dir(base, "minutes_attachments", minutes_id, create);
}

bool is_plain_component(const QString& id) {
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) return false;
    for (const QChar c : id) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0) || c == QLatin1Char(':')) return false;
    }
    return true;
}

bool is_inside_folder(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString f = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
#if defined(Q_OS_WIN)
    return p.startsWith(f, Qt::CaseInsensitive) && p.size() > f.size();
#else
    return p.startsWith(f) && p.size() > f.size();
#endif
}

std::optional<QString> copy_into_folder(const QString& src, const QString& folder, QString* error) {
    const QFileInfo info(src);
    if (!info.exists() || !info.isFile()) {
        if (error) *error = QStringLiteral("ファイルが見つかりません: %1").arg(src);
        return std::nullopt;
    }
    if (folder.isEmpty()) {
        if (error) *error = QStringLiteral("保存先のフォルダが不正です");
        return std::nullopt;
    }
    if (!QDir().mkpath(folder)) {
        if (error) *error = QStringLiteral("フォルダを作成できません: %1").arg(folder);
        return std::nullopt;
    }
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "archive.tar.gz" keeps ".gz"; a leading dot alone (".bashrc") is no extension.
    const QString ext = dot > 0 ? name.mid(dot).toLower() : QString();
    // A file left in the folder under the name drawn (a copy from an earlier run)
    // would make the copy fail: draw again.
    QString dst;
    do {
        dst = QDir(folder).absoluteFilePath(new_identifier() + ext);
    } while (QFileInfo::exists(dst));

    QFile in(src);
    if (!in.copy(dst)) {
        if (error) *error = in.errorString();
        QFile::remove(dst);
        return std::nullopt;
    }
    // QFile::copy keeps the permission bits; the times are set here.
    QFile out(dst);
    if (out.open(QIODevice::ReadWrite)) {
        out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        out.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        out.close();
    }
    out.setPermissions(info.permissions());
    return dst;
}

bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    // Unbuffered, so that a short write shows in write()'s result and not only later.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = f.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error) *error = f.errorString().isEmpty() ? QStringLiteral("write failed") : f.errorString();
            f.cancelWriting();
            return false;
        }
        done += n;
    }
    if (!f.flush() || f.error() != QFileDevice::NoError) {
        if (error) *error = f.errorString();
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace kestrova
