#include "store/document_file.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrova::detail {

std::optional<std::string> ShapeGuard::open_container() {
    if (keys_.size() >= std::size_t(kMaxDepth))
        return "the document nests deeper than " + std::to_string(kMaxDepth) + " levels";
    keys_.push_back(0);
    return std::nullopt;
}

void ShapeGuard::close_container() {
    if (!keys_.empty()) keys_.pop_back();
}

std::optional<std::string> ShapeGuard::key() {
    if (keys_.empty()) return std::nullopt;
    const std::size_t n = ++keys_.back();
    comparisons_ += n - 1;
    if (n > kMaxKeysPerObject) return "an object has more than " + std::to_string(kMaxKeysPerObject) + " keys";
    if (comparisons_ > kMaxKeyComparisons) return std::string("the objects of the document hold too many keys");
    return std::nullopt;
}

Json parse_document(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    ShapeGuard guard;
    // Refused while parsing, before a deep value can exhaust the stack of a later
    // recursive step (copy, dump) or many keys make the ordered lookups crawl.
    const Json::parser_callback_t check = [&guard](int, Json::parse_event_t event, Json&) {
        std::optional<std::string> why;
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start: why = guard.open_container(); break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end: guard.close_container(); break;
        case Json::parse_event_t::key: why = guard.key(); break;
        case Json::parse_event_t::value: break;
        }
        if (why) throw std::runtime_error(*why);
        return true;
    };
    return Json::parse(text.begin(), text.end(), check);
}

namespace {

QString too_large() {
    return QStringLiteral("the file is larger than %1 MB").arg(kMaxDocumentBytes / (1024 * 1024));
}

}  // namespace

#if defined(Q_OS_UNIX)

DocumentFile read_document_file(const QString& path) {
    DocumentFile out;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) {
        // A dangling link counts as no file, as before: the first save creates it.
        if (errno == ENOENT) return out;
        out.state = DocumentFile::State::Unreadable;
        out.reason = qt_error_string(errno);
        return out;
    }
    if (!S_ISREG(st.st_mode)) {
        out.state = DocumentFile::State::NotAFile;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    out.state = DocumentFile::State::Unreadable;
    if (st.st_size > kMaxDocumentBytes) {
        out.reason = too_large();
        return out;
    }
    // Non-blocking, in case a pipe took the file's place since the look above.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        out.reason = qt_error_string(errno);
        return out;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.state = DocumentFile::State::NotAFile;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.reason = qt_error_string(errno);
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        if (bytes.size() + n > kMaxDocumentBytes) {  // it grew while read
            out.reason = too_large();
            ::close(fd);
            return out;
        }
        bytes.append(buf, qsizetype(n));
    }
    ::close(fd);
    out.state = DocumentFile::State::Ok;
    out.bytes = std::move(bytes);
    return out;
}

#else

DocumentFile read_document_file(const QString& path) {
    DocumentFile out;
    const QFileInfo fi(path);
    if (!fi.exists()) return out;
    if (!fi.isFile()) {
        out.state = DocumentFile::State::NotAFile;
        out.reason = QStringLiteral("not a regular file");
        return out;
    }
    out.state = DocumentFile::State::Unreadable;
    if (fi.size() > kMaxDocumentBytes) {
        out.reason = too_large();
        return out;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        out.reason = f.errorString();
        return out;
    }
    out.bytes = f.read(kMaxDocumentBytes + 1);
    if (out.bytes.size() > kMaxDocumentBytes) {
        out.bytes.clear();
        out.reason = too_large();
        return out;
    }
    out.state = DocumentFile::State::Ok;
    return out;
}

#endif

}  // namespace kestrova::detail
