#pragma once
// Copies of the data document in `data/backups/`, and putting one back.
//
// Copies this module writes are named by what they were made before and when:
//   pta_data.before-advance-YYYYMMDD-HHMMSS.json   before a school-year advance
//   pta_data.before-restore-YYYYMMDD-HHMMSS.json   the records replaced by a restore
//   pta_data.before-merge-YYYYMMDD-HHMMSS.json     before another file was merged in
//   pta_data.conflict-YYYYMMDD-HHMMSS.json         a sync client's conflict copy, merged
// (a "-2", "-3", ... before ".json" when the second is taken). The store's daily
// copies, pta_data-YYYYMMDD.json, are listed beside them, and so are conflict
// copies moved here under the sync client's own names; any other .json file in
// the folder is listed as well, as a copy of unknown kind.
//
// A copy's time comes from its name where the name carries one, then from the
// latest change recorded inside it, and only then from the file itself: copying
// the folder to a stick gives every file the time of that copy.

#include <QDateTime>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace kestrova {

class DataManager;

namespace backups {

enum class Kind { Daily, BeforeAdvance, BeforeRestore, Other, BeforeMerge, Conflict };

// "毎日", "年度更新前", "復元前", "その他", "統合前", "他のパソコンの競合コピー".
QString kind_label(Kind kind);

struct BackupInfo {
    QString path;
    QString file_name;
    Kind kind = Kind::Other;
    QDateTime when;         // when the copy was made (local time)
    QDateTime modified;     // the file's own time
    QDateTime last_change;  // the latest change recorded in the document, if any
    int sequence = 1;       // 2, 3, ... for later copies made within the same second
    bool has_time = true;   // false when only the day is known
    bool readable = false;  // the copy can be loaded as a data document
    QString problem;        // why it cannot, when it cannot
    std::optional<int> current_year;
    int active_members = 0;
    int events = 0;
    int minutes = 0;

    // "2025-04-15 10:30", or the date alone when the time is unknown.
    QString when_text() const;
    // "2025-04-15 10:30（年度更新前）": how the list and every message name the copy.
    QString label() const;
    // "2025年度・在籍会員 12名・イベント 8件・議事録 5件" ("年度不明" without a year).
    QString summary_text() const;
};

// `data/backups` below the store's base folder (not created here).
QString backups_dir(const QString& base);

// Writes the document as it stands in memory into `data/backups`, named for `kind`
// (BeforeAdvance, BeforeRestore or BeforeMerge) and the store's clock. The path written, or
// nothing with `error` set; a failed write leaves no partial file.
std::optional<QString> write_backup(const DataManager& dm, Kind kind, QString* error = nullptr);

// What one file holds; never throws, whatever the file contains.
BackupInfo read_backup_info(const QString& path);

// The name a sync client's conflict copy at `path` takes in `data/backups`:
// "pta_data.conflict-YYYYMMDD-HHMMSS.json" at the copy's time (see above), so that
// neither the other computer's or user's name nor a later file copy decides it.
QString conflict_copy_name(const QString& path);

// The copies in `data/backups` below `base`, newest first. Each file is read once
// and remembered while its size and modification time stay the same, so that
// showing the list again costs only a look at the folder.
class BackupCatalog {
public:
    std::vector<BackupInfo> list(const QString& base);

private:
    struct Cached {
        qint64 size = -1;
        QDateTime modified;
        BackupInfo info;
    };
    std::map<QString, Cached> cache_;
};

// The newest copy in `data/backups` below `base` that can be loaded, if any.
std::optional<BackupInfo> newest_readable_backup(const QString& base);

// The daily copies kept: the newest by the date in their names.
constexpr int kKeptDailyCopies = 30;

// "pta_data-20250415.json"
QString daily_copy_name(const QDate& day);

// The copy of the day: the document file at `document_path` as it stands, copied to
// `data/backups/pta_data-YYYYMMDD.json` for `day` unless that copy exists already;
// after a new copy only the newest kKeptDailyCopies daily copies stay. True when
// there is nothing to do (no document yet); false with `error` set when the copy
// could not be made.
bool keep_daily_copy(const QString& base, const QString& document_path, const QDate& day, QString* error = nullptr);

// Puts the copy at `path` in place of the current records: first the current
// document is kept as a BeforeRestore copy, then the copy is loaded and saved.
// On any failure the store's document stays exactly as it was (a kept copy that
// was already written stays too). `kept` gets the path of the kept copy.
bool restore_backup(DataManager& dm, const QString& path, QString* kept = nullptr, QString* error = nullptr);

}  // namespace backups
}  // namespace kestrova
