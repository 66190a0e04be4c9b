#pragma once
// Reading the data document from its file, with the limits that keep a hostile or
// damaged file from hanging or crashing the program; private to the store.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_util.h"

namespace kestrova::crypto {
class Key;
}

namespace kestrova::detail {

// Far beyond any school's records (10,000 members and 5,000 events with years of
// attendance make a few tens of MB, nested five deep, records of about ten keys).
constexpr int kMaxDepth = 64;                              // nested objects and lists
constexpr std::size_t kMaxKeysPerObject = 10'000;
// Each key is looked up among the keys before it in its object (the key order is
// kept); this bounds those comparisons over the whole document to well under a second.
constexpr std::uint64_t kMaxKeyComparisons = 100'000'000;
constexpr std::int64_t kMaxDocumentBytes = 64ll * 1024 * 1024;

// Counts what a parse has opened; each step gives the reason to refuse, or nothing.
class ShapeGuard {
public:
    std::optional<std::string> open_container();
    void close_container();
    std::optional<std::string> key();

private:
    std::vector<std::size_t> keys_;  // keys so far in each open container
    std::uint64_t comparisons_ = 0;
};

// Parses a whole document (after any byte-order mark) within the limits above;
// throws std::exception with the reason otherwise.
Json parse_document(std::string_view text);

// The text of a document file. A pipe, a device or a folder is never opened for
// reading (a pipe would block the start, a device read without end).
struct DocumentFile {
    enum class State { Ok, Missing, NotAFile, Unreadable };
    State state = State::Missing;
    QByteArray bytes;
    QString reason;
};
DocumentFile read_document_file(const QString& path);

// The document's text: a sealed file is opened with `key` (nullptr: the run's key,
// sealed_files). A sealed file without a key, or one that does not open, is
// Unreadable with the reason; `sealed` says the file was sealed.
DocumentFile read_document_text(const QString& path, const crypto::Key* key = nullptr, bool* sealed = nullptr);

}  // namespace kestrova::detail
