#pragma once
// Merging two versions of the data document record by record, as two computers
// sharing one data folder produce them. A pure function on JSON documents; the
// store calls it before a save that would overwrite another computer's file.
// Private to the store, its tests and its benchmarks (it includes nlohmann).

#include <QString>
#include <string>
#include <vector>

#include "store/json_util.h"

namespace kestrova::detail {

// The record kinds: top-level lists of objects with an `id`, a `created_at` and an
// `updated_at`. `name_key` is what the user knows a record by.
struct RecordKind {
    const char* key;
    const char* label;
    const char* name_key;
};
inline constexpr RecordKind kRecordKinds[] = {
    {"members", "会員", "parent_name"},
    {"departments", "専門部", "name"},
    {"events", "行事", "title"},
    {"minutes", "議事録", "title"},
    {"committee_selections", "委員選出", "year"},
    {"fees", "会費", "member_id"},
};

// When the settings last changed: a top-level key, so that the settings object
// keeps its stored form.
inline constexpr const char* kSettingsTimeKey = "settings_updated_at";

// The top-level key of the deletions: [{"kind", "id", "deleted_at"}].
inline constexpr const char* kTombstonesKey = "tombstones";

// When a record last changed: `updated_at`, else `created_at`, else "" (oldest).
const std::string& change_time(const Json& rec);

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
struct MergeResult {
    Json doc;
    std::vector<MergeChange> changes;  // relative to `ours`
    std::vector<MergeConflict> conflicts;
    int settings_changed = 0;          // settings keys taken from `theirs`
    // `doc` holds nothing that `theirs` lacks (records in another order aside):
    // taking `theirs` as it stands is the merge, and writing it back is needless.
    bool same_as_theirs = true;
    bool any() const { return !changes.empty() || settings_changed > 0; }
};

// Merges `theirs` into `ours`. With a `base` (what both started from) three ways:
// a record changed on one side only takes that side (unless that side's change is
// older than the other's version: a stale copy); changed on both, the newer
// change time wins (on equal times the greater text, the same on both computers)
// and the other version is a conflict;
// deleted on one side and unchanged on the other, deleted; deleted on one side and
// changed on the other, the change is kept. Without a base the newer change time
// wins and a tombstone deletes a record not changed after it. A record missing
// on one side without a tombstone there is kept (that copy never had it). Attendance entries
// merge per member the same way, settings key by key, other keys as whole values.
MergeResult merge_documents(const Json* base, const Json& ours, const Json& theirs);

// "会員 2件, 行事 1件" for what a merge took in; "" when nothing.
QString merge_summary_text(const MergeResult& r);

// Drops tombstones older than `cutoff` (a time stamp of the store's form).
void drop_old_tombstones(Json& doc, const std::string& cutoff);

}  // namespace kestrova::detail
