// Folders, copies and the atomic file write of the store.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <iterator>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "files/file_store.h"
#include "files/timestamp.h"
#include "files/file_calls.h"
#include "files/sealed_files.h"

namespace kestrova {

QString get_base_dir() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString get_data_dir(const QString& base) { return QDir(base).absoluteFilePath(QStringLiteral("data")); }

bool make_private_path(const QString& dir) {
#if defined(Q_OS_UNIX)
    // The missing part, from the first folder that exists down.
    QStringList missing;
    QString cur = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    while (!QFileInfo::exists(cur)) {
        const QString parent = QFileInfo(cur).path();
        if (parent == cur) break;
        missing.prepend(cur);
        cur = parent;
    }
    for (const QString& d : missing) {
        if (::mkdir(QFile::encodeName(d).constData(), 0700) != 0 && errno != EEXIST) return false;
    }
    return QFileInfo(dir).isDir();
#else
    return QDir().mkpath(dir);
#endif
}

QString get_data_path(const QString& base) {
    const QString dir = get_data_dir(base);
    make_private_path(dir);
    return QDir(dir).absoluteFilePath(QStringLiteral("pta_data.json"));
}

bool data_folder_writable(const QString& base) {
    const QString dir = get_data_dir(base);
    if (!make_private_path(dir)) return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

namespace {

bool same_path(const QString& a, const QString& b) {
#if defined(Q_OS_WIN)
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

// Whether the clean absolute `path` lies below the clean absolute `folder`, by whole components.
bool below(const QString& path, QString folder) {
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    if (path.size() <= folder.size()) return false;
    return same_path(path.left(folder.size()), folder);
}

QString clean_absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The path with every symbolic link in the part that exists resolved; the part that
// does not exist yet stays as written.
QString resolved_path(const QString& path) {
    QString cur = clean_absolute(path);
    QString rest;
    for (;;) {
        const QString canonical = QFileInfo(cur).canonicalFilePath();
        if (!canonical.isEmpty()) return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        const QFileInfo fi(cur);
        const QString parent = fi.path();
        if (parent == cur || fi.fileName().isEmpty()) return QDir::cleanPath(cur + QLatin1Char('/') + rest);
        rest = rest.isEmpty() ? fi.fileName() : fi.fileName() + QLatin1Char('/') + rest;
        cur = parent;
    }
}

const char* const kAttachmentKinds[] = {"photos", "event_attachments", "minutes_attachments"};

QString sub_dir(const QString& base, const char* kind, const QString& id, bool create) {
    // An identifier read from the document ("..", "a/../../b") names no folder at
    // all, so that nothing is created in, copied to or deleted from a folder elsewhere.
    if (!is_plain_component(id)) return QString();
    const QString dir = QDir(get_data_dir(base)).absoluteFilePath(QLatin1String(kind) + QLatin1Char('/') + id);
    // Nor does a link in the data folder lead us to create one elsewhere.
    if (create && is_own_folder(dir)) make_private_path(dir);
    return dir;
}

}  // namespace

QString get_photos_dir(const QString& base, const QString& event_id, bool create) {
    return sub_dir(base, "photos", event_id, create);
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
    // Inside by its text, and still inside where the links of either lead.
    return below(clean_absolute(path), clean_absolute(folder)) && below(resolved_path(path), resolved_path(folder));
}

bool is_own_folder(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QFileInfo dir(clean_absolute(folder));
    const QFileInfo kind_dir(dir.path());
    const QString data = kind_dir.path();
    const QString id = dir.fileName();
    const QString kind = kind_dir.fileName();
    if (!is_plain_component(id) || QFileInfo(data).fileName() != QLatin1String("data")) return false;
    if (std::none_of(std::begin(kAttachmentKinds), std::end(kAttachmentKinds),
                     [&](const char* k) { return kind == QLatin1String(k); }))
        return false;
    // The data folder itself may be a link (records kept on another disk); nothing below it may.
    return same_path(resolved_path(dir.filePath()),
                     QDir::cleanPath(resolved_path(data) + QLatin1Char('/') + kind + QLatin1Char('/') + id));
}

QString resolve_stored_path(const QString& stored, const QString& data_dir) {
    if (stored.isEmpty() || data_dir.isEmpty()) return stored;
    // Decided on the cleaned text ("a/../b" is "b"), whole parts compared; a backslash separates too.
    QString text = stored;
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QStringList parts = QDir::cleanPath(text).split(QLatin1Char('/'));
    const qsizetype n = parts.size();
    if (n < 4 || parts[n - 4] != QLatin1String("data")) return stored;
    const QString& kind = parts[n - 3];
    if (std::none_of(std::begin(kAttachmentKinds), std::end(kAttachmentKinds),
                     [&](const char* k) { return kind == QLatin1String(k); }))
        return stored;
    const QString& id = parts[n - 2];
    const QString& file = parts[n - 1];
    if (!is_plain_component(id) || !is_plain_component(file)) return stored;
    const QString here = QDir::cleanPath(clean_absolute(data_dir) + QLatin1Char('/') + kind + QLatin1Char('/') + id +
                                         QLatin1Char('/') + file);
    // A link below the data folder does not lead out of it.
    return is_inside_folder(here, data_dir) ? here : QString();
}

std::optional<QString> copy_into_folder(const QString& src, const QString& folder, QString* error) {
    const QFileInfo info(src);
    if (!info.exists() || !info.isFile()) {
        if (error) *error = QStringLiteral("ファイルが見つかりません: %1").arg(src);
        return std::nullopt;
    }
    if (!is_own_folder(folder)) {
        if (error) *error = QStringLiteral("データフォルダの外にはコピーできません: %1").arg(QDir::toNativeSeparators(folder));
        return std::nullopt;
    }
    if (!make_private_path(folder)) {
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

    if (sealed_files::has_key()) {
        // Encrypted records: the copy is sealed for its new place as it is written;
        // no plain byte of it reaches the data folder. A sealed source (another
        // folder's file merged by hand) is opened first, not sealed twice.
        const std::optional<QByteArray> plain = sealed_files::read_source(src, error);
        if (!plain) return std::nullopt;
        if (!write_file_atomically(dst, sealed_files::stored_form(*plain, dst), error)) return std::nullopt;
    } else {
        QFile in(src);
        if (!in.copy(dst)) {
            if (error) *error = in.errorString();
            QFile::remove(dst);
            return std::nullopt;
        }
    }
    // QFile::copy keeps the original's permission bits: the copy is a family's
    // record in our folder, so it is the owner's only. The times are kept.
    QFile out(dst);
    if (out.open(QIODevice::ReadWrite)) {
        out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
        out.setFileTime(info.lastRead(), QFileDevice::FileAccessTime);
        out.close();
    }
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return dst;
}

// ---- the atomic write ----

namespace {

// "pta_data.json" -> "pta_data.json.Ab3xY9.tmp"
const QRegularExpression& own_temporary_pattern() {
    static const QRegularExpression re(QStringLiteral("^pta_data[^/]*\\.json\\.[A-Za-z0-9]{6}\\.tmp$"));
    return re;
}

QString random_tag() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i) tag += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
    return tag;
}

}  // namespace

bool is_own_temporary_name(const QString& file_name) { return own_temporary_pattern().match(file_name).hasMatch(); }

#if defined(Q_OS_UNIX)

int FileCalls::open(const char* path, int flags, int mode) { return ::open(path, flags, mode_t(mode)); }
long FileCalls::write(int fd, const void* data, std::size_t size) { return long(::write(fd, data, size)); }
int FileCalls::fsync(int fd) { return ::fsync(fd); }
int FileCalls::close(int fd) { return ::close(fd); }
int FileCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileCalls::unlink(const char* path) { return ::unlink(path); }
int FileCalls::sync_dir(const char* dir) {
    const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read (a drop box) cannot be synced by us at all.
    if (fd < 0) return errno == EACCES || errno == EPERM ? 0 : -1;
    const int r = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    errno = err;
    return r;
}

FileCalls& system_file_calls() {
    static FileCalls calls;
    return calls;
}

namespace {

// A file system that cannot sync (some network and FUSE ones) says so with these;
// the data is then as safe as that file system makes it.
bool sync_unsupported(int err) { return err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP; }

QString failure(const QString& what, int err) { return what + QStringLiteral(": ") + qt_error_string(err); }

// A link to the document is written through, as the editors of such setups expect.
QString final_target(const QString& path) {
    QFileInfo fi(clean_absolute(path));
    for (int depth = 0; depth < 40 && fi.isSymLink(); ++depth) fi.setFile(fi.symLinkTarget());
    return fi.isSymLink() ? clean_absolute(path) : clean_absolute(fi.filePath());
}

}  // namespace

namespace {

// A new file's permission bits: the store's own files are the owner's only.
constexpr int kPrivateMode = 0600;
constexpr int kExportMode = 0666;  // less the umask

bool write_with_mode(FileCalls& calls, const QString& path, const QByteArray& bytes, QString* error, int new_mode) {
    const QString target = final_target(path);
    const QFileInfo target_info(target);
    const QByteArray dir = QFile::encodeName(target_info.path());
    const QByteArray final_name = QFile::encodeName(target);

    // The temporary name adds 11 bytes; a name near the system's limit of 255 gives
    // way, cut where no UTF-8 character is split.
    QByteArray stem = QFile::encodeName(target_info.fileName());
    if (stem.size() > 255 - 11) {
        stem.truncate(255 - 11);
        qsizetype lead = stem.size() - 1;
        while (lead > 0 && (uchar(stem[lead]) & 0xC0) == 0x80) --lead;
        const uchar c = uchar(stem[lead]);
        const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (stem.size() - lead < length) stem.truncate(lead);
    }
    QByteArray tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = dir + '/' + stem + '.' + random_tag().toLatin1() + ".tmp";
        fd = calls.open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, new_mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        if (error) *error = failure(QStringLiteral("一時ファイルを作成できません"), errno);
        return false;
    }
    // A document that exists keeps its permission bits, as a replaced file should.
    struct stat st {};
    if (::stat(final_name.constData(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);

    auto abandon = [&](const QString& why) {
        if (fd >= 0) calls.close(fd);
        calls.unlink(tmp.constData());
        if (error) *error = why;
        return false;
    };
    const char* p = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    while (left > 0) {
        const long n = calls.write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return abandon(failure(QStringLiteral("書き込めません"), errno));
        if (n == 0) return abandon(failure(QStringLiteral("書き込めません"), ENOSPC));
        p += n;
        left -= std::size_t(n);
    }
    // The sync is where a full disk, a quota or a failing device shows at the latest:
    // without it the rename could put a document in place that was never written.
    if (calls.fsync(fd) != 0 && !sync_unsupported(errno))
        return abandon(failure(QStringLiteral("ディスクに書き出せません"), errno));
    const int closed = calls.close(fd);
    fd = -1;
    if (closed != 0 && errno != EINTR) return abandon(failure(QStringLiteral("ファイルを閉じられません"), errno));
    if (calls.rename(tmp.constData(), final_name.constData()) != 0)
        return abandon(failure(QStringLiteral("ファイルを置き換えられません"), errno));
    // Without the folder's sync a power cut could bring back the older document after
    // the save was reported done.
    if (calls.sync_dir(dir.constData()) != 0 && !sync_unsupported(errno)) {
        if (error) *error = failure(QStringLiteral("フォルダをディスクに書き出せません"), errno);
        return false;
    }
    return true;
}

}  // namespace

bool write_file_atomically(FileCalls& calls, const QString& path, const QByteArray& bytes, QString* error) {
    return write_with_mode(calls, path, bytes, error, kPrivateMode);
}

bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    return write_with_mode(system_file_calls(), path, bytes, error, kPrivateMode);
}

bool write_export_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    return write_with_mode(system_file_calls(), path, bytes, error, kExportMode);
}

int remove_leftover_temporaries(const QString& dir) {
    int removed = 0;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!is_own_temporary_name(name)) continue;
        const QByteArray p = QFile::encodeName(QDir(dir).filePath(name));
        struct stat st {};
        // Only files of ours: never through a link, never a folder or a device.
        if (::lstat(p.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(p.constData()) == 0) ++removed;
    }
    return removed;
}

#else  // not Unix: Qt's own atomic replacement

int FileCalls::open(const char*, int, int) { return -1; }
long FileCalls::write(int, const void*, std::size_t) { return -1; }
int FileCalls::fsync(int) { return -1; }
int FileCalls::close(int) { return -1; }
int FileCalls::rename(const char*, const char*) { return -1; }
int FileCalls::unlink(const char*) { return -1; }
int FileCalls::sync_dir(const char*) { return -1; }

FileCalls& system_file_calls() {
    static FileCalls calls;
    return calls;
}

bool write_file_atomically(FileCalls&, const QString& path, const QByteArray& bytes, QString* error) {
    return write_file_atomically(path, bytes, error);
}

bool write_export_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    return write_file_atomically(path, bytes, error);
}

bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error) *error = f.errorString();
        return false;
    }
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = f.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            if (error) *error = f.errorString();
            f.cancelWriting();
            return false;
        }
        done += n;
    }
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

int remove_leftover_temporaries(const QString& dir) {
    int removed = 0;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (is_own_temporary_name(fi.fileName()) && !fi.isSymLink() && QFile::remove(fi.filePath())) ++removed;
    }
    return removed;
}

#endif

}  // namespace kestrova
