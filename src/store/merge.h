#pragma once
// Merging two versions of the data document, as two computers sharing one data
// folder produce them: record by record, field by field, and entry by entry in the
// lists whose entries have an identity. A pure function on JSON documents; the
// store calls it before a save that would overwrite another computer's file.
// Private to the store, its tests and its benchmarks (it includes nlohmann).

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include "store/json_util.h"

namespace kestrova::detail {

// The record kinds: top-level lists of objects with an `id`, a `created_at` and an
// `updated_at`. `name_key` is what the user knows a record by. A kind merged
// `whole` takes one side's version of a record entire (a fee record, a drawn
// selection: their fields only make sense together); the others field by field.
struct RecordKind {
    const char* key;
    const char* label;
    const char* name_key;
    bool whole = false;
};
inline constexpr RecordKind kRecordKinds[] = {
    {"members", "会員", "parent_name"},
    {"departments", "専門部", "name"},
    {"events", "イベント", "title"},
    {"minutes", "議事録", "title"},
    {"committee_selections", "委員選出", "year", true},
    {"fees", "会費", "member_id", true},
};

// When the settings last changed: a top-level key, so that the settings object
// keeps its stored form.
inline constexpr const char* kSettingsTimeKey = "settings_updated_at";

// The top-level key of the deletions: [{"kind", "id", "deleted_at"}].
inline constexpr const char* kTombstonesKey = "tombstones";

// In a tombstone of a shared document: the last change of the version deleted.
inline constexpr const char* kTombSeenKey = "seen";

// Written once the data folder is shared by more than one computer (the first
// merge, or another computer's last document found beside this one): the
// computers by id, {"name", "seen_at"}. While it is absent the document keeps
// exactly its earlier form; once present, changes are stamped field by field.
inline constexpr const char* kComputersKey = "computers";
// Top-level, in a shared document: the id of the computer that wrote it. With each
// computer's "seen" in kComputersKey (the latest time it had merged from each other
// computer), a merge tells a value replaced unseen from one replaced later on purpose.
inline constexpr const char* kWrittenByKey = "written_by";
// Per record: when each field (and each entry of a list with identities, as
// "list|key") last changed. Only in a shared document.
inline constexpr const char* kFieldTimesKey = "field_times";
// Per record: entries removed from its lists ("list|key" -> time), so that a
// removal travels to the other computer instead of the entry coming back.
inline constexpr const char* kRemovedKey = "removed";
// Top-level, in a shared document: when each settings key last changed.
inline constexpr const char* kSettingsTimesKey = "settings_times";
// Top-level: when a copy was restored. Whatever the other computer changed before
// it gives way to the restored records; what it changed after it stays.
inline constexpr const char* kRestoredAtKey = "restored_at";

// Equal values, the keys of objects in any order (two computers may write one
// record's keys in different orders).
bool equivalent(const Json& a, const Json& b);

// When a record last changed: `updated_at`, else `created_at`, else "" (oldest).
const std::string& change_time(const Json& rec);
// The latest change of a record including its field times and attendance entries.
std::string latest_change(const Json& rec);

// A list of a record whose entries are known by an identity, merged entry by entry.
struct EntryList {
    const char* kind;
    const char* key;
    enum class By { Path, Member, Name, YearOffice } by;
};
inline constexpr EntryList kEntryLists[] = {
    {"members", "children", EntryList::By::Name},
    {"members", "service_history", EntryList::By::YearOffice},
    {"events", "photos", EntryList::By::Path},
    {"events", "pdfs", EntryList::By::Path},
    {"events", "attendance", EntryList::By::Member},
    {"minutes", "attachments", EntryList::By::Path},
};
const EntryList* entry_list(std::string_view kind, std::string_view key);
// The identities of a list's entries in order ("" for an entry without one); a
// repeated name gets "#2", "#3", ... so that two children of one name stay two.
std::vector<std::string> entry_keys(const EntryList& list, const Json& arr);

// Records `rec` (changed from `before`) as changed at `stamp`: its `updated_at`,
// and in a shared document the time of each field that differs, each entry added
// or changed, and a removal mark for each entry gone.
void stamp_record(Json& rec, const Json& before, const std::string& stamp, bool shared, std::string_view kind);
// The same for the settings: `settings_updated_at`, and per key in a shared document.
void stamp_settings(Json& doc, const Json& before, const std::string& stamp, bool shared);

// One record that the merge takes from the other side.
struct MergeChange {
    enum class What { Added, Changed, Deleted };
    const RecordKind* kind = nullptr;
    std::string id;
    std::string name;
    What what = What::Added;
};
// A record changed on both sides: `other` is the version not kept.
struct MergeConflict {
    const RecordKind* kind = nullptr;
    std::string id;
    Json other;
};
// One value that two changes gave: the later one kept, the other here. `ours_lost`:
// this computer's own saved value was replaced.
struct FieldConflict {
    const RecordKind* kind = nullptr;  // nullptr: the settings
    std::string id;
    std::string name;
    std::string field;  // "note", "children|花子", a settings key
    Json kept, lost;    // null: absent (removed)
    std::string kept_at, lost_at;
    bool ours_lost = false;
};
// A record one side deleted while the other had changed it.
struct DeletionClash {
    const RecordKind* kind = nullptr;
    std::string id;
    std::string name;
    std::string deleted_at, changed_at;
    bool deleted_here = false;  // the deletion was this computer's
    bool kept = false;          // the change came after the deletion: the record stays
};
struct MergeResult {
    Json doc;
    std::vector<MergeChange> changes;  // relative to `ours`
    std::vector<MergeConflict> conflicts;
    std::vector<FieldConflict> field_conflicts;
    std::vector<DeletionClash> deletion_clashes;
    int settings_changed = 0;          // settings keys taken from `theirs`
    // The password's hash came from `theirs` (its later change): so does its keyring.
    bool password_from_theirs = false;
    // The largest time stamp in `theirs`: the clock runs past it from now on.
    std::string max_time;
    // `doc` holds nothing that `theirs` lacks (records in another order aside):
    // taking `theirs` as it stands is the merge, and writing it back is needless.
    bool same_as_theirs = true;
    bool any() const { return !changes.empty() || settings_changed > 0; }
};

// Merges `theirs` into `ours`.
//
// Records: one present on one side only is kept, unless the other side deleted it
// (a tombstone) after its last change, or restored a copy after it. Present on
// both, they merge field by field: a field with the same value is that value; else
// the later change wins (field times where the document is shared; a record
// without them falls back on its `updated_at`, and with a `base` (the version last
// written here) a field equal to the base's was not changed on that side). The
// value not kept is a field conflict. Lists with identities merge entry by entry
// the same way, removals by their marks. Records with a natural key (a fee record
// per family and year, a selection per year) are matched by it; a confirmed
// selection wins over one not confirmed; two confirmed ones that differ are both
// kept. Settings merge key by key with their times.
MergeResult merge_documents(const Json* base, const Json& ours, const Json& theirs);

// "会員 2件, 行事 1件" for what a merge took in; "" when nothing.
QString merge_summary_text(const MergeResult& r);

// Drops tombstones older than `cutoff` (a time stamp of the store's form).
void drop_old_tombstones(Json& doc, const std::string& cutoff);

// The largest time stamp anywhere the merge reads one (records, entries, field
// times, tombstones, settings): what a clock that never runs behind must pass.
std::string max_time_in(const Json& doc);

// The stamp just after `t` (one microsecond later), in the same form.
std::string stamp_after(const std::string& t);

}  // namespace kestrova::detail
