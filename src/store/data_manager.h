#pragma once
// DataManager: the one owner of the data document `data/pta_data.json` and of the
// copied files in the folders beside it.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "files/file_store.h"
#include "files/timestamp.h"
#include "store/records.h"
#include "store/vocabulary.h"

namespace kestrova {

// Whether a file beside the document is a copy a sync client made when two
// computers changed it at once: "pta_data.sync-conflict-20261215-101010-ABCDEFG.json",
// "pta_data (conflicted copy 2026-12-15).json" (also "(PC's conflicted copy ...)"),
// "pta_data (1).json", "pta_data-PCNAME.json". Never the document itself, the
// store's own temporary files, the set-aside unreadable files or daily copies.
bool is_conflict_copy_name(const QString& file_name);

struct AdvancePreview {
    std::vector<Member> last_year;   // youngest child in 6年: leave at this advance
    std::vector<Member> graduating;  // youngest child in 5年: leave at the next one
};
struct AdvanceResult {
    std::vector<Member> retired;
    std::vector<Member> advanced;
};
struct Summary {
    int total_members = 0;
    int total_departments = 0;
    int total_events = 0;
    int total_minutes = 0;
};

// What happened to a document that existed but could not be loaded.
struct LoadProblem {
    QString reason;
    QString set_aside_path;  // where the unreadable file now lies; empty if it could not be moved
    // Something other than a regular file stands at the document's place (a folder,
    // a pipe, a device): it is neither read, nor moved, nor written over.
    bool not_a_file = false;
};

// One record that a merge takes in from another copy of the document.
struct MergeRow {
    enum class What { Added, Changed, Deleted };
    QString kind;        // the document's key: "members", "events", ...
    QString kind_label;  // "会員", "行事", ...
    QString name;        // what the user knows the record by
    What what = What::Added;
};

// What a merge with another computer's copy did, for the officer: what came in, and
// apart from it, this computer's own saved changes that a later change replaced
// and records one side deleted while the other changed them.
struct MergeNotice {
    QString summary;         // "会員 2件, 行事 1件"; "" when nothing came in
    QStringList replaced;    // "高橋 明美の備考: 他のパソコンの変更（10:42）を採用しました"
    QStringList deletions;   // "高橋 明美: 他のパソコンで削除されました（こちらの変更 10:40 は削除より前）"
    bool any() const { return !summary.isEmpty() || !replaced.isEmpty() || !deletions.isEmpty(); }
};

namespace detail {
struct MergeResult;
}
class SettingsStore;
class MemberStore;
class DepartmentStore;
class EventStore;
class MinutesStore;
class CommitteeStore;
class FeeStore;
namespace crypto {
class Key;
struct Keyring;
}

class DataManager {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Writer = std::function<bool(const QString& path, const QByteArray& bytes, QString* error)>;

    // Loads `base_dir/data/pta_data.json` at once. An empty base means the program's folder.
    explicit DataManager(const QString& base_dir = QString(), Clock clock = {});
    ~DataManager();
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    const QString& path() const { return path_; }
    const QString& base_dir() const { return base_; }

    // Where the file of a stored attachment path lies now (resolve_stored_path
    // against this store's data folder); every reader of a stored file asks here.
    QString resolve_path(const QString& stored) const;
    // The same as a function for the document writers; it holds no reference to the store.
    PathResolver path_resolver() const;
    const Json& data() const;

    // The load fell back to the default document although a file existed.
    const std::optional<LoadProblem>& load_problem() const { return load_problem_; }

    // ---- saving ----
    bool save();
    // Called with the reason whenever a save fails (after the console line).
    void set_save_failed_handler(std::function<void(const QString& reason)> handler);
    // Replaces the file writer (tests count or fail writes through it). The bytes it
    // is given live only during the call: a writer that keeps them must copy them.
    void set_writer(Writer writer);
    // Called once per run with the reason when the day's copy of the document in
    // `data/backups` cannot be written (after a console line); the save goes on.
    void set_backup_failed_handler(std::function<void(const QString& reason)> handler);
    int write_count() const { return write_count_; }

    // While one of these lives, changing operations only mark the document as
    // changed; the outermost scope writes it once when it ends.
    class DeferredSave {
    public:
        explicit DeferredSave(DataManager& dm);
        ~DeferredSave();
        DeferredSave(const DeferredSave&) = delete;
        DeferredSave& operator=(const DeferredSave&) = delete;
    private:
        DataManager& dm_;
    };

    // ---- the record kinds, each through its own face ----
    // A face is a light handle over this store; the const ones only read.
    SettingsStore settings();  // store/settings_store.h
    const SettingsStore settings() const;
    MemberStore members();  // store/member_store.h
    const MemberStore members() const;
    DepartmentStore departments();  // store/department_store.h
    const DepartmentStore departments() const;
    EventStore events();  // store/event_store.h
    const EventStore events() const;
    MinutesStore minutes();  // store/minutes_store.h
    const MinutesStore minutes() const;
    CommitteeStore committee();  // store/committee_store.h
    const CommitteeStore committee() const;
    FeeStore fees();  // store/fees.h
    const FeeStore fees() const;

    // ---- school-year advance ----
    AdvancePreview preview_advance_year() const;
    AdvanceResult advance_year();
    // The time stamp of an advance made on the store's today (the settings'
    // `last_advance_at`), or "" when none was.
    QString advance_made_today() const;

    Summary get_summary() const;

    // The current local time stamp and calendar year, from the store's clock.
    QString now_timestamp() const;
    int current_calendar_year() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString base_;
    QString path_;
    std::optional<LoadProblem> load_problem_;
    int write_count_ = 0;

    bool changed();  // saves now, or marks the document for the deferred save
    void keep_daily_copy();  // before the first save of each day

public:
    // ---- other computers sharing the data folder ----
    // Called after another computer's changes were merged in (before a save, or by
    // merge_from_disk), with what came in and what of this computer's was replaced.
    void set_merged_handler(std::function<void(const MergeNotice& notice)> handler);
    // Takes in the document file if another program replaced it since it was loaded
    // or last written, and writes the merged document when this store had changes
    // of its own. True when something was taken in.
    bool merge_from_disk();
    // Where the values not kept by a merge (changed on both computers) are logged;
    // read and put back through store/conflict_log.h.
    QString conflict_log_path() const;
    // What merging the document at `path` (another computer's copy) would take in:
    // no common version, so the newer change wins and tombstones delete.
    // `missing_files` gets the photos and files its records refer to that are found
    // neither here nor beside that document ("運動会: IMG_0012.jpg").
    std::optional<std::vector<MergeRow>> preview_merge_file(const QString& path, QString* error = nullptr,
                                                            QStringList* missing_files = nullptr) const;
    // Merges the documents at `paths` in that order and saves once; on any failure
    // nothing changes and `error` says why. The photos and files their records refer
    // to are copied from beside each document (its data folder) into this one's.
    std::optional<std::vector<MergeRow>> merge_files(const QStringList& paths, QString* error = nullptr);

    // The copies a sync client left beside the document (see is_conflict_copy_name),
    // sorted by name.
    QStringList conflict_copies() const;
    // Merges the copies as merge_files does, saves once, then moves each copy into
    // data/backups (under a free name; never deleted). `moved` gets the new paths.
    std::optional<std::vector<MergeRow>> merge_conflict_copies(const QStringList& paths, QString* error = nullptr,
                                                               QStringList* moved = nullptr);

private:
    friend class SettingsStore;
    friend class MemberStore;
    friend class DepartmentStore;
    friend class EventStore;
    friend class MinutesStore;
    friend class CommitteeStore;
    friend class FeeStore;
    friend class ConflictLog;
    friend class CommitteeResults;
    friend class DocumentAge;
    bool take_in_disk_changes(bool* needs_write = nullptr);
    void merge_own_copy_at_start(const QByteArray& loaded);
    bool write_own_copy(const QByteArray& stored_bytes);
    // This computer's last written (or taken in) document, in data/computers: merged
    // at the start, and the common version of a merge.
    QString own_copy_path() const;
    std::optional<QByteArray> read_own_copy() const;
    void bring_files(Json& other, const QString& other_dir, bool copy, QStringList* missing,
                     QStringList* copied) const;
    void log_conflicts(const detail::MergeResult& r, const Json& theirs);
    void apply_unseen_advance(Json& ours, Json& theirs) const;
    void mark_shared();
    void log_conflicts_sealed(const QByteArray& lines);

public:
    // ---- records encrypted at rest (store/crypto.h, store/sealed_files.h) ----
    // The document on disk is sealed and not opened yet: the records read as the
    // empty default and nothing is written until unlock() or unlock_with_recovery().
    bool is_locked() const;
    // Whether the records are kept encrypted (the document is sealed).
    bool is_encrypted() const;
    // Opens the sealed document with the password (a key derivation of about half a
    // second). False for a wrong password, nothing changed. A document that then
    // does not open (cut or changed) is set aside like any unreadable one
    // (load_problem()), and true is returned: the password was right.
    bool unlock(const QString& password);
    // The same with the recovery sheet's key as typed (spaces and dashes ignored,
    // letters in any case). The caller then requires a new password (set_password, which
    // takes it without the old one).
    bool unlock_with_recovery(const QString& typed_key);
    // Turns encryption on: a new data key, wrapped with `password` (the password set;
    // false with `error` when it is wrong or none is set) and with `recovery_key`
    // (crypto::new_recovery_key(), already written on its sheet). The document is
    // sealed first, then every copy in data/backups, photo and attachment, each file
    // replaced crash-safely; `progress(done, total)` after each. A run cut short is
    // finished at the next start (finish_encryption_run).
    bool enable_encryption(const QString& password, const QString& recovery_key,
                           const std::function<void(int done, int total)>& progress = {}, QString* error = nullptr);
    // Turns it off with the current password (false with `error` when it is wrong,
    // nothing changed): every file back to its plain form, the document last.
    bool disable_encryption(const QString& password, const std::function<void(int done, int total)>& progress = {},
                            QString* error = nullptr);
    // A run of either kind that a stopped program left half done (known once the
    // records are open), and finishing it.
    bool encryption_run_pending() const;
    bool finish_encryption_run(const std::function<void(int done, int total)>& progress = {},
                               QString* error = nullptr);
    // True once after encryption was turned on: the first export then says that
    // exported files are not protected. Taking it clears it (saved).
    bool take_export_notice();

    // The bytes a document file holds for `text`: sealed, with the wrapped keys,
    // while the records are encrypted (the store's saves and its copies).
    QByteArray stored_document(const QByteArray& text) const;

private:
    bool open_with_key(crypto::Key&& key);
    bool unlock_by(const std::function<std::optional<crypto::Key>(const crypto::Keyring&)>& unwrap);
    bool run_sealing(bool on, const std::function<void(int, int)>& progress, QString* error);
    void set_aside(const QString& reason);
    bool save_or_say(QString* error);

public:
    // ---- restoring a copy ----
    // Loads the document at `path` in place of the current one, with the checks and
    // defaults of the start-up load, and saves it. On any failure the current
    // document stays as it was, in memory and on disk, and `error` says why.
    bool replace_document_from(const QString& path, QString* error = nullptr);
};

}  // namespace kestrova
