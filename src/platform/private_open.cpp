#include "platform/private_open.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

#include "files/sealed_files.h"

#if defined(Q_OS_UNIX)
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrova::platform::private_open {

namespace {

QString base_path() {
    QString root = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (root.isEmpty()) root = QDir::tempPath();
    return QDir(root).absoluteFilePath(QStringLiteral("kestrova-open"));
}

// Whether `path` is a real folder of ours, put to mode 0700. A missing one is made.
bool make_private(const QString& path, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("一時フォルダを安全に使えません（%1）: %2").arg(why, QDir::toNativeSeparators(path));
        return false;
    };
#if defined(Q_OS_UNIX)
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return fail(QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return fail(QString::fromLocal8Bit(strerror(errno)));
    if (S_ISLNK(st.st_mode)) return fail(QStringLiteral("リンクになっています"));
    if (!S_ISDIR(st.st_mode)) return fail(QStringLiteral("フォルダではありません"));
    if (st.st_uid != ::geteuid()) return fail(QStringLiteral("別の利用者のものです"));
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return fail(QString::fromLocal8Bit(strerror(errno)));
    return true;
#else
    const QFileInfo info(path);
    if (info.isSymLink()) return fail(QStringLiteral("リンクになっています"));
    if (info.exists() && !info.isDir()) return fail(QStringLiteral("フォルダではありません"));
    if (!info.exists() && !QDir().mkpath(path)) return fail(QStringLiteral("作成できません"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
#endif
}

// Each copy's folder starts with the run's process number, so that a run cleaning
// up leaves alone the copies another running Kestrova (another data folder) opened.
QString run_prefix() {
#if defined(Q_OS_UNIX)
    return QString::number(::getpid()) + QLatin1Char('-');
#else
    return QString();
#endif
}

// Whether the copies in the folder `name` belong to a run that has ended (or to this one).
bool left_by_ended_run(const QString& name) {
#if defined(Q_OS_UNIX)
    bool number = false;
    const long pid = name.section(QLatin1Char('-'), 0, 0).toLong(&number);
    if (!number || pid <= 0 || pid == long(::getpid())) return true;
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#else
    Q_UNUSED(name);
    return true;
#endif
}

}  // namespace

std::optional<QString> folder(QString* error) {
    const QString path = base_path();
    if (!make_private(path, error)) return std::nullopt;
    return path;
}

QString safe_component(const QString& name) {
    // Only the last component: a name that carries folders (either separator) loses them.
    QString out = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral(":*?\"<>|").contains(c)) c = QLatin1Char('_');
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
    // File systems allow 255 bytes in a name: cut whole characters, keep the extension.
    while (QFile::encodeName(out).size() > 255) {
        const QString ext = QFileInfo(out).suffix();
        const qsizetype keep = ext.isEmpty() || ext.size() > 16 ? out.size() : out.size() - ext.size() - 1;
        QString stem = out.left(keep);
        stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
        out = keep == out.size() ? stem : stem + QLatin1Char('.') + ext;
        if (stem.isEmpty()) return {};
    }
    return out;
}

std::optional<QString> path_to_open(const QString& file, const QString& name, QString* error) {
    // A plain file already under the name the user knows opens where it lies; one
    // stored under a made-up name is copied, so that the other program's title and
    // "save as" show 案内.pdf, not the stored name.
    // (An attachment of encrypted records that does not start sealed is damaged:
    // read_file refuses it below.)
    if (!sealed_files::is_sealed_file(file) && !sealed_files::must_be_sealed(file)) {
        const QString known = safe_component(name);
        if (known.isEmpty() || known == QFileInfo(file).fileName()) return file;
    }
    const auto plain = sealed_files::read_file(file, error);
    if (!plain) return std::nullopt;
    const auto base = folder(error);
    if (!base) return std::nullopt;
    // A fresh subfolder per copy: two attachments of the same name both open, and
    // the name the other program shows is the one the user knows.
    QTemporaryDir sub(QDir(*base).absoluteFilePath(run_prefix() + QStringLiteral("XXXXXX")));
    if (!sub.isValid()) {
        if (error) *error = QStringLiteral("一時フォルダを作成できません: %1").arg(sub.errorString());
        return std::nullopt;
    }
    sub.setAutoRemove(false);
    QString shown = safe_component(name);
    if (shown.isEmpty()) shown = safe_component(QFileInfo(file).fileName());
    if (shown.isEmpty()) shown = QStringLiteral("file");
    const QString copy = QDir(sub.path()).absoluteFilePath(shown);
    QFile out(copy);
    const bool written = out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         out.write(*plain) == plain->size() && out.flush();
    if (!written) {
        if (error) *error = QStringLiteral("一時ファイルを書き込めません: %1").arg(out.errorString());
        out.close();
        QDir(sub.path()).removeRecursively();
        return std::nullopt;
    }
    out.close();
    return copy;
}

void clean() {
    const QString path = base_path();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return;
    if (!make_private(path, nullptr)) return;
    // removeRecursively removes a link found inside, never what it points to.
    const QDir dir(path);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink()) {
            if (left_by_ended_run(entry.fileName())) QDir(entry.filePath()).removeRecursively();
        } else {
            QFile::remove(entry.filePath());
        }
    }
}

}  // namespace kestrova::platform::private_open
