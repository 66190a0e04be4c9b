#pragma once
// What the store's source files share inside the store library: the document's
// owner (DataManager::Impl) and the small helpers on its JSON records. Not for
// anything outside src/store.

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "files/crypto.h"
#include "store/document_age.h"
#include "store/data_manager.h"
#include "store/json_util.h"
#include "store/merge.h"

namespace kestrova {

namespace detail {
// The chosen families (member id, department id) of `year`'s selection when it is
// confirmed; nothing otherwise (committee_store.cpp; the advance needs it).
std::vector<std::pair<std::string, std::string>> confirmed_departments(const Json& doc, int year);
// `year`'s confirmed selection: each seated family that is `gone` gives its seat to
// its department's next reserve not gone, in order, or leaves it empty; written into
// the selection's `vacancies`. False when nothing was gone.
bool fill_committee_vacancies(Json& doc, int year, const std::string& stamp,
                              const std::function<bool(const Json* member)>& gone);
// A department deleted: its seats leave the committee rules and the wishes for it the
// selections not yet confirmed; a selection whose result names it keeps its `name`.
// True when the rules changed (the caller stamps the settings).
bool forget_committee_department(Json& doc, const std::string& id, const std::string& name, const std::string& stamp);
}  // namespace detail

using namespace detail;

namespace {

const std::string kGrades[] = {"1年", "2年", "3年", "4年", "5年", "6年"};
const std::string kDefaultPosition = "一般会員";

inline std::string next_grade(const std::string& g) {
    for (size_t i = 0; i < 6; ++i) {
        if (g == kGrades[i]) return i + 1 < 6 ? kGrades[i + 1] : std::string("卒業");
    }
    return g;
}

inline int grade_rank(const std::string& g) {
    for (int i = 0; i < 6; ++i) {
        if (g == kGrades[i]) return i;
    }
    return -1;
}

inline std::string youngest_grade(const Json& m) {
    const Json* arr = array(m, "children");
    if (!arr || arr->empty()) return {};
    int best = -1;
    const std::string* first = nullptr;
    for (const Json& c : *arr) {
        const std::string& g = str(c, "grade");
        if (!first) first = &g;
        const int r = grade_rank(g);
        if (r >= 0 && (best < 0 || r < best)) best = r;
    }
    if (best >= 0) return kGrades[best];
    return first ? *first : std::string();
}

inline Json children_json(const std::vector<Child>& children) {
    Json arr = Json::array();
    for (const Child& c : children) {
        Json o = Json::object();
        o["name"] = utf8(c.name);
        o["grade"] = utf8(c.grade);
        if (!c.kana.isEmpty()) o["kana"] = utf8(c.kana);
        arr.push_back(std::move(o));
    }
    return arr;
}

// An entry without an own name is written as before: `path` and `caption` alone.
inline Json attachment_json(const QString& path, const QString& caption, const QString& original_name) {
    Json o = Json::object();
    o["path"] = utf8(path);
    o["caption"] = utf8(caption);
    if (!original_name.isEmpty()) o["original_name"] = utf8(original_name);
    return o;
}

inline Json attachments_json(const std::vector<Attachment>& list) {
    Json arr = Json::array();
    for (const Attachment& a : list) arr.push_back(attachment_json(a.path, a.caption, a.original_name));
    return arr;
}

inline Json strings_json(const QStringList& list) {
    Json arr = Json::array();
    for (const QString& s : list) arr.push_back(utf8(s));
    return arr;
}

// An attachment element in its one stored form: `path` and `caption`, and the
// file's own name where the entry has one.
inline Json normalize_attachment(const Json& e) {
    Json o = Json::object();
    if (e.is_object()) {
        const Json* p = member(e, "path");
        const Json* c = member(e, "caption");
        o["path"] = p ? *p : Json("");
        o["caption"] = c ? *c : Json("");
        if (const Json* n = member(e, "original_name"); n && n->is_string()) o["original_name"] = *n;
    } else {
        o["path"] = e.is_string() ? e.get<std::string>() : e.dump(-1, ' ', false, Json::error_handler_t::replace);
        o["caption"] = "";
    }
    return o;
}

inline void normalize_attachment_list(Json& rec, const char* key) {
    Json* arr = array(rec, key);
    if (!arr) return;  // a value of another type is left as it is and reads as empty
    for (Json& e : *arr) e = normalize_attachment(e);
}

// Finds the first object in `arr` whose `id` equals `id`.
inline Json* find_by_id(Json* arr, const std::string& id) {
    if (!arr) return nullptr;
    for (Json& r : *arr) {
        if (r.is_object() && str(r, "id") == id) return &r;
    }
    return nullptr;
}
inline const Json* find_by_id(const Json* arr, const std::string& id) {
    if (!arr) return nullptr;
    for (const Json& r : *arr) {
        if (r.is_object() && str(r, "id") == id) return &r;
    }
    return nullptr;
}

// Removes one of the store's own folders, never through a link: removeRecursively
// takes links inside as links.
inline void remove_own_folder(const QString& dir) {
    if (is_own_folder(dir) && QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink()) QDir(dir).removeRecursively();
}

inline size_t erase_by(Json* arr, const std::function<bool(const Json&)>& pred) {
    if (!arr) return 0;
    size_t removed = 0;
    Json kept = Json::array();
    for (Json& r : *arr) {
        if (pred(r)) {
            ++removed;
        } else {
            kept.push_back(std::move(r));
        }
    }
    *arr = std::move(kept);
    return removed;
}


}  // namespace


// What identifies the document file on disk without reading it.
struct DiskStamp {
    bool exists = false;
    long long size = -1;
    long long mtime_ns = 0;
    unsigned long long inode = 0;
    bool operator==(const DiskStamp&) const = default;
};
DiskStamp disk_stamp(const QString& path);
// A short fingerprint of a document's text.
QByteArray text_hash(const QByteArray& text);

// The login password proven by `password`: a stored hash of the older, fast form
// (unsalted SHA-256) is replaced by the slow, salted one. True when it was (the
// caller stamps the settings and saves). settings_store.cpp.
bool replace_old_password_hash(Json& doc, const QString& password);

struct DataManager::Impl {
    Json doc;
    DiskStamp disk;            // of the document as last read, written or taken in
    QByteArray last_hash;      // of its text then: a file touched but not changed is no merge
    int merges = 0;            // merges taken in, so that views made before one are found again
    bool replacing = false;    // a restore: the records on disk are replaced on purpose
    std::function<void(const MergeNotice&)> on_merged;
    // What the merge at the start took in, told once a handler is set (the window is
    // not there yet when the store loads).
    std::optional<MergeNotice> start_notice;
    Clock clock;
    // The clock of change times never runs behind a time seen in a loaded or merged
    // file (another computer's clock may be ahead): the largest seen, and the last given.
    std::string seen_max;
    bool seen_pending = false;  // a document taken in whose times are not read yet
    std::string last_stamp;
    QString computer_id;
    Json settings_seen;  // the settings as last stamped or taken in
    Writer writer;
    std::function<void(const QString&)> on_save_failed;
    std::function<void(const QString&)> on_backup_failed;
    bool backup_failure_told = false;
    QDate daily_copy_day;  // the day whose copy of the document was seen to
    int defer_depth = 0;
    bool pending = false;
    bool blocked = false;  // an unreadable file could not be set aside: never write over it
    QString blocked_reason;

    // Records encrypted at rest: the data key and its wraps while they are open.
    std::optional<crypto::Key> key;
    std::optional<crypto::Keyring> ring;
    bool locked = false;     // sealed on disk, waiting for the password
    // Opened with the recovery sheet's key: a new password may be set without the old.
    bool recovered = false;
    QByteArray sealed_doc;   // the sealed file read at the start, opened by unlock
    QString save_refused;    // why the save under way must not write (set by the merge before it)
    QByteArray sealed_buffer;  // the sealed bytes of the last save, its room kept for the next
    // The save counter of the records (the highest of the documents they were made
    // from), and what this computer remembers of the folder's saves (document_age.h).
    std::uint64_t save_counter = 0;
    SeenSaves seen_saves;
    std::optional<OlderDocument> older;  // opened older than one seen: waits for the question
    QByteArray held_text;                // its text, merged with this computer's copy once accepted
    // Files sealed in the form without a binding remain: read until the upgrade run
    // has bound them (the document's header says so while it is due).
    bool unbound_files = false;

    const crypto::Key* key_ptr() const { return key ? &*key : nullptr; }
    // How the document is sealed at a save numbered `counter`: its keyring, the
    // counter, the time, and whether files without a binding remain.
    crypto::SealAs document_seal(std::uint64_t counter) const;
    // Tells the readers of stored files what the folder's state lets through.
    void apply_read_rules(const QString& base) const;
    // The computer the document's counter counts for: the one named in a shared
    // document, this one for a document of one computer.
    std::string document_writer() const;
    // Remembers a document of `writer` seen or written here, where it is the newest.
    void note_seen_save(const std::string& writer, const crypto::SaveStamp& stamp);

    // Another computer shares the data folder: changes are timed field by field.
    bool shared() const { return doc.is_object() && doc.contains(kComputersKey); }
    // What a record was before a change, where the change is to be timed per field.
    Json before(const Json& rec) const { return shared() ? rec : Json(); }
    // Marks `rec` of `kind` as changed at `stamp` from `before`.
    void stamp(Json& rec, const Json& before, const std::string& at, const char* kind) {
        stamp_record(rec, before, at, shared(), kind);
    }
    // Marks the settings changed since they were last stamped or taken in.
    void stamp_settings_now(const std::string& at) {
        stamp_settings(doc, settings_seen.is_object() ? settings_seen : Json::object(), at, shared());
        const Json* s = member(doc, "settings");  // looked up after: a key added moves the values
        settings_seen = s ? *s : Json::object();
    }
    // The same for a settings change that a document of one computer does not time.
    void stamp_settings_if_shared(const std::string& at) {
        if (shared()) stamp_settings_now(at);
    }
    // The same for a record change that a document of one computer does not time.
    void stamp_if_shared(Json& rec, const Json& before, const std::string& at, const char* kind) {
        if (shared()) stamp(rec, before, at, kind);
    }
    // How far this computer has seen the changes of the computer that wrote a file it
    // merged: kept in its own entry, so that the other side tells its values replaced
    // unseen from those replaced on purpose.
    void note_seen(const std::string& writer, const std::string& max_time) {
        const std::string me = utf8(computer_id);
        if (writer.empty() || writer == me || max_time.empty()) return;
        Json& entry = doc[kComputersKey][me];
        if (!entry.is_object()) entry = Json::object();
        Json& seen = entry["seen"];
        if (!seen.is_object()) seen = Json::object();
        if (str(seen, writer.c_str()) < max_time) seen[writer] = max_time;
    }
    // A document was loaded, merged or restored: its settings as the base of the
    // next stamp, its times as seen.
    void took_document() {
        const Json* s = member(doc, "settings");
        settings_seen = s ? *s : Json::object();
        seen_pending = true;  // read at the first change: the start does not wait for it
    }
    // The largest time seen, once the document's own are read.
    const std::string& seen() {
        if (seen_pending) {
            seen_pending = false;
            const std::string m = max_time_in(doc);
            if (m > seen_max) seen_max = m;
        }
        return seen_max;
    }

    Json* arr(const char* key) { return array(doc, key); }
    const Json* arr(const char* key) const { return array(doc, key); }
    // A collection for appending; the load guarantees it is an array.
    Json& collection(const char* key) {
        Json& v = doc[key];
        if (!v.is_array()) v = Json::array();
        return v;
    }

    // Appends a new record of `kind` and returns where it is stored.
    const Json* add_record(const char* kind, Json rec) {
        Json& arr = collection(kind);
        arr.push_back(std::move(rec));
        return &arr.back();
    }
    // The same, then `save` (the store's changed()); a merge with another computer's
    // file during that save rebuilds the document, so the record is found again by id.
    template <class Save>
    const Json* add_record_and_save(const char* kind, Json rec, Save&& save) {
        const std::string id = str(rec, "id");
        const int before = merges;
        const Json* stored = add_record(kind, std::move(rec));
        save();
        return merges != before ? find_by_id(arr(kind), id) : stored;
    }
    // Removes the records of `kind` with `id` and leaves a tombstone, so that a
    // merge with another computer's copy deletes it there too. Returns how many.
    size_t remove_record(const char* kind, const std::string& id, const std::string& stamp) {
        // In a shared document the tombstone says which version was deleted, so that a
        // change the deletion never saw is told apart from one it did.
        std::string seen;
        if (shared()) {
            if (const Json* r = find_by_id(arr(kind), id)) seen = latest_change(*r);
        }
        const size_t n = erase_by(arr(kind), [&](const Json& r) { return r.is_object() && str(r, "id") == id; });
        if (n > 0) add_tombstone(kind, id, stamp, seen);
        return n;
    }
    void add_tombstone(const char* kind, const std::string& id, const std::string& stamp,
                       const std::string& seen = {}) {
        Json t = Json::object();
        t["kind"] = kind;
        t["id"] = id;
        t["deleted_at"] = stamp;
        if (!seen.empty()) t[kTombSeenKey] = seen;
        collection("tombstones").push_back(std::move(t));
    }
};

// The school-year advance over `doc` (see DataManager::advance_year); `result` may be
// null. `keep_times`: the records keep their change times (the advance applied to
// another computer's copy that had not seen it, at the advance's own time).
void advance_members(Json& doc, int closing_year, const std::string& stamp, bool shared, AdvanceResult* result,
                     bool keep_times = false);

// The keyring of the newest sealed copy in data/backups: the copies hold the same
// data key, so a document whose own keyring cannot be read still opens.
std::optional<crypto::Keyring> spare_keyring(const QString& base);

// The document as the store writes it (dump(2), bad UTF-8 replaced), sealed into
// `sealed` by a second thread while the text is being made.
std::string dump_sealed(const Json& doc, const crypto::Key& key, const crypto::SealAs& as, QByteArray& sealed);

// Removes what writes stopped before their rename left beside photos and attachments.
void remove_attachment_temporaries(const QString& base);

// Marks an entry (an attendance mark) as changed now; it carries its own time.
inline void touch(Json& rec, const std::string& stamp) { merge(rec, "updated_at", stamp); }

}  // namespace kestrova
