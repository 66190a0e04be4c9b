#pragma once
// Whether a sealed document is older than one this computer has already opened or
// written for the same folder: a copy put back in its place (by hand, by a sync
// client restoring an old version, or by someone undoing changes) is opened only
// after the officer has been asked.
//
// Each sealed document's authenticated header carries a save counter, one above
// every document it was made from. This computer remembers, per folder and per
// computer that wrote a document, the highest counter it has seen and that save's
// time. Counters are compared within one writer only: the other computer's document
// written before it saw ours has a lower counter and is not older, it is merged.
// The memory lives in the local settings (outside the data folder), so that a
// whole data folder put back from an older copy is noticed too.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kestrova {

class DataManager;

struct SeenSave {
    std::uint64_t counter = 0;
    std::int64_t saved_at_ms = 0;  // 0: not known (a document of the earlier form)
};
// By the computer that wrote the document.
using SeenSaves = std::map<std::string, SeenSave>;

// The newest save seen from `writer` when it is newer than a document of `counter`
// from the same writer; nothing when the document is not older.
std::optional<SeenSave> newer_seen(const SeenSaves& seen, const std::string& writer, std::uint64_t counter);
// The counter of the next save: above the document it is made from and above every
// document seen here, so that no later start takes it for an older one.
std::uint64_t next_save_counter(std::uint64_t current, const SeenSaves& seen);

// The local settings file that holds what was seen, by folder; the default lies in
// the user's configuration folder. Tests point it elsewhere.
QString seen_saves_file();
void set_seen_saves_file(const QString& path);
SeenSaves read_seen_saves(const QString& folder_id);
// Raises the memory of `writer` to `save` (never lowers it); false when it cannot be written.
bool remember_seen_save(const QString& folder_id, const std::string& writer, const SeenSave& save);

// The two times the question names.
struct OlderDocument {
    QDateTime opened_saved_at;  // invalid: not known
    QDateTime newest_saved_at;
};

// The face over the store: after the records were opened with the password.
class DocumentAge {
public:
    explicit DocumentAge(DataManager& dm) : dm_(dm) {}
    // Set when the opened document is older than one seen: nothing is written and
    // nothing merged until open_anyway().
    std::optional<OlderDocument> older() const;
    // The officer chose to keep working with it: its next save is numbered above
    // every document seen, so it is not asked about again.
    void open_anyway();
    // The question's text, naming both times.
    static QString question(const OlderDocument& older);

private:
    DataManager& dm_;
};

}  // namespace kestrova
