/*
 * Brings the data document from disk to JSON in two steps that fail in different ways.
 * read_document_text() gets the raw bytes from read_document_file(), which has one form for Unix
 * and one for other systems, and unseals them when needed; trouble comes back as a state with a
 * reason, and the bytes are left empty in every state but Ok. parse_document() then takes the text
 * and throws instead. During the parse a builder reports containers and keys to a ShapeGuard,
 * whose reason to refuse it turns into an exception.
 */
#include "store/document_file.h"

#include "files/crypto.h"
#include "files/sealed_files.h"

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

// Objects and lists both count as levels: 64 may be open at once and the 65th is refused before it
// is pushed. A list gets a counter too, which stays 0, so that each close pops the right one.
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
    // The nth key of an object costs n - 1 comparisons, so ten keys add 45. An object with the
    // full 10,000 keys adds 49,995,000; two of them fit under the document's total, and a third is
    // refused at its 142nd key.
    comparisons_ += n - 1;
    if (n > kMaxKeysPerObject) return "an object has more than " + std::to_string(kMaxKeysPerObject) + " keys";
    if (comparisons_ > kMaxKeyComparisons) return std::string("the objects of the document hold too many keys");
    return std::nullopt;
}

namespace {

// nlohmann's own document builder with the guard's checks at every container and
// key. The parser calls these statically, so the parse costs what a plain parse
// does (a parser callback made loading a large document a third slower).
class GuardedDomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    // The `true` makes the base class throw on a syntax error, which is why parse_document() can
    // ignore the result of sax_parse().
    GuardedDomParser(Json& root, ShapeGuard& guard) : Base(root, true), guard_(guard) {}

    bool start_object(std::size_t n) {
        // The check comes before the base call, so a refused container is never built.
        check(guard_.open_container());
        return Base::start_object(n);
    }
    bool end_object() {
        guard_.close_container();
        return Base::end_object();
    }
    bool start_array(std::size_t n) {
        check(guard_.open_container());
        return Base::start_array(n);
    }
    bool end_array() {
        guard_.close_container();
        return Base::end_array();
    }
    bool key(Json::string_t& k) {
        check(guard_.key());
        return Base::key(k);
    }

private:
    static void check(const std::optional<std::string>& why) {
        if (why) throw std::runtime_error(*why);
    }
    ShapeGuard& guard_;
};

}  // namespace

Json parse_document(std::string_view text) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // Refused while parsing, before a deep value can exhaust the stack of a later
    // recursive step (copy, dump) or many keys make the ordered lookups crawl.
    ShapeGuard guard;
    Json doc;
    GuardedDomParser builder(doc, guard);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return doc;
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
    // Set ahead of the steps that can fail, so that the early returns below carry it; only a
    // complete read changes it to Ok.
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
    // Asks about the opened descriptor, not the path, because the path may name something else by
    // now. It also refreshes the size used for the reserve.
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
            // The reason is taken before close(), which may change errno.
            out.reason = qt_error_string(errno);
            ::close(fd);
            return out;
        }
        if (n == 0) break;
        // Tested before the append, so `bytes` never grows past the limit. A file of exactly the
        // limit is accepted.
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
    // Asks for one byte more than the limit: getting it shows that the file grew after the size
    // check, without reading the rest.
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

DocumentFile read_document_text(const QString& path, const crypto::Key* key, bool* sealed) {
    DocumentFile file = read_document_file(path);
    if (sealed) *sealed = false;
    if (file.state != DocumentFile::State::Ok || !crypto::is_sealed(file.bytes)) return file;
    if (sealed) *sealed = true;
    // Declared outside the branch because `key` may point into it until crypto::open() has run.
    std::optional<crypto::Key> run_key;
    if (!key) {
        run_key = sealed_files::key();
        if (run_key) key = &*run_key;
    }
    file.state = DocumentFile::State::Unreadable;
    if (!key) {
        // Sealed bytes are dropped, so a caller cannot take them for the document's text.
        file.bytes.clear();
        file.reason = QStringLiteral("このファイルは暗号化されています。記録を開いてから読み込んでください。");
        return file;
    }
    QString error;
    std::optional<QByteArray> plain = crypto::open(*key, file.bytes, &error);
    file.bytes.clear();
    if (!plain) {
        file.reason = error;
        return file;
    }
    file.state = DocumentFile::State::Ok;
    file.bytes = std::move(*plain);
    return file;
}

}  // namespace kestrova::detail
