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

#include "store/records.h"

namespace kestrova {

extern const QStringList POSITIONS;   // offices, "一般会員" last (the default)
extern const QStringList GRADES;      // "1年" .. "6年", youngest first
extern const QString GRADUATED;       // "卒業", the grade after "6年"
QString grade_next(const QString& grade);  // the promotion map; unknown grades stay

// Attendance statuses. Inline, so that they are initialised before any later
// namespace-scope object in a file that includes this header uses them.
inline const QString STATUS_PRESENT = QStringLiteral("出席");
inline const QString STATUS_ABSENT = QStringLiteral("欠席");
inline const QString STATUS_PROXY = QStringLiteral("委任状");
inline const QString STATUS_NONE = QStringLiteral("未入力");
// The order a double click steps through.
inline const QStringList STATUS_OPTIONS = {STATUS_PRESENT, STATUS_ABSENT, STATUS_PROXY, STATUS_NONE};

// ---- folders (all absolute, below a base folder) ----
// The folder of an event or minutes record is "" for an identifier that is not one
// plain path component: such a record has no folder of its own.
QString get_base_dir();  // the folder of the program's executable
QString get_data_dir(const QString& base);
QString get_data_path(const QString& base);  // creates `data` if missing
QString get_photos_dir(const QString& base, const QString& event_id, bool create = true);
QString get_event_attachments_dir(const QString& base, const QString& event_id, bool create = true);
QString get_minutes_attachments_dir(const QString& base, const QString& minutes_id, bool create = true);

// Whether `data` under `base` can be created and a file written in it.
bool data_folder_writable(const QString& base);

// True for an identifier that names exactly one ordinary path component.
bool is_plain_component(const QString& id);
// Whether `path` lies inside `folder`, after both are made absolute and cleaned, and
// still does once the symbolic links of both are followed; whole components are
// compared, so "/a/bc" is not inside "/a/b".
bool is_inside_folder(const QString& path, const QString& folder);
// Whether `folder` is one of the store's attachment folders, `data`/photos,
// event_attachments or minutes_attachments/<one plain component>, reached without a
// symbolic link below `data` (the data folder itself may be one). It need not exist.
// Only such a folder is ever created, copied into or emptied by the store.
bool is_own_folder(const QString& folder);
// Where the file that a path stored in the document names lies in the data folder
// `data_dir`. A path whose last parts are `data`/photos, event_attachments or
// minutes_attachments/<id>/<file> (whatever comes before, a Windows drive and "\"
// separators included) names that file below `data_dir`, wherever it was written;
// "" when that place would lead outside `data_dir` (a link). Any other path is
// returned as stored.
QString resolve_stored_path(const QString& stored, const QString& data_dir);
// Copies `src` into `folder` under a fresh UUID name with the lower-cased extension
// (a name no file in the folder has), keeping time stamps and permission bits.
// Returns the new path, or nothing with `error` set; refuses any folder that is not
// one of the store's own (is_own_folder), an empty one included.
std::optional<QString> copy_into_folder(const QString& src, const QString& folder, QString* error = nullptr);
// Writes `bytes` to `path` so that a failure at any point leaves the previous file
// whole. Returns false with `error` set on failure.
bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Local time stamp, YYYY-MM-DDTHH:MM:SS.ffffff (the fraction left out when zero).
QString format_timestamp(std::chrono::system_clock::time_point t);
QString new_identifier();  // UUID version 4, 36 lower-case characters

// ---- field sets for the update operations; only the set fields are merged ----
struct MemberFields {
    std::optional<QString> parent_name;
    std::optional<std::vector<Child>> children;
    std::optional<QString> position;
    std::optional<QString> department_id;
    std::optional<QString> note;
    // Written only when not empty; an empty one removes a stored reading.
    std::optional<QString> parent_kana;
};
struct DepartmentFields {
    std::optional<QString> name;
    std::optional<QString> description;
};
struct EventFields {
    std::optional<QString> title;
    std::optional<QString> date;
    std::optional<QString> description;
    std::optional<QString> activity_log;
    std::optional<QStringList> assignee_ids;
    std::optional<QString> location;
};
struct MinutesFields {
    std::optional<QString> title;
    std::optional<QString> date;
    std::optional<QString> content;
    std::optional<QString> event_id;
    std::optional<std::vector<Attachment>> attachments;
};
struct SettingsFields {
    std::optional<QString> pta_name;
    std::optional<QString> school_name;
    std::optional<int> current_year;
    std::optional<int> school_year_start_month;  // 1 to 12
};

struct AdvancePreview {
    std::vector<Member> last_year;   // youngest child in 6年: leave at this advance
    std::vector<Member> graduating;  // youngest child in 5年: leave at the next one
};
struct AdvanceResult {
    std::vector<Member> retired;
    std::vector<Member> advanced;
};
// What goes with an event when it is deleted.
struct EventDeletion {
    int photos = 0;  // entries of `photos`
    int files = 0;   // entries of `pdfs`
    std::vector<Minutes> minutes;  // the linked minutes, in stored order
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

    // ---- settings and password ----
    Settings get_settings() const;
    void update_settings(const SettingsFields& fields);
    static QString hash_password(const QString& password);
    void set_password(const QString& password);
    bool check_password(const QString& typed) const;
    bool is_password_enabled() const;

    // ---- members ----
    std::vector<Member> get_members(bool active_only = false) const;
    Member add_member(const QString& parent_name, const std::vector<Child>& children,
                      const QString& position, const QString& department_id = QString(),
                      const QString& note = QString(), const QString& parent_kana = QString());
    bool update_member(const QString& id, const MemberFields& fields);
    // Marks an active member as retired as the advance does (`active` false,
    // `retired_at` now) and saves; true if a member with that id exists. Used for
    // a retired family read from a roster; a member already retired is left as it is.
    bool retire_member(const QString& id);
    void delete_member(const QString& id);
    Member get_member_by_id(const QString& id) const;
    static QString get_youngest_grade(const Member& m);
    static QString get_children_display(const Member& m);

    // ---- departments ----
    std::vector<Department> get_departments() const;
    Department add_department(const QString& name, const QString& description = QString());
    bool update_department(const QString& id, const DepartmentFields& fields);
    void delete_department(const QString& id);
    Department get_department_by_id(const QString& id) const;
    QString get_department_name(const QString& id) const;

    // ---- school-year advance ----
    AdvancePreview preview_advance_year() const;
    AdvanceResult advance_year();
    // The time stamp of an advance made on the store's today (the settings'
    // `last_advance_at`), or "" when none was.
    QString advance_made_today() const;

    // ---- events ----
    std::vector<Event> get_events(std::optional<int> year = std::nullopt) const;
    Event add_event(const QString& title, const QString& date, const QString& description = QString(),
                    const QStringList& assignee_ids = {}, const QString& location = QString(),
                    const QString& activity_log = QString());
    bool update_event(const QString& id, const EventFields& fields);
    // Removes the event and its linked minutes, with the folders of both.
    void delete_event(const QString& id);
    EventDeletion preview_delete_event(const QString& id) const;
    Event get_event_by_id(const QString& id) const;

    // Copies the file into the event's folder. Nothing (and no error) when no event
    // has the id; nothing with `error` set when the copy failed.
    std::optional<QString> add_photo_to_event(const QString& event_id, const QString& src,
                                              const QString& caption = QString(), QString* error = nullptr);
    bool remove_photo_from_event(const QString& event_id, const QString& path);
    bool update_photo_caption(const QString& event_id, const QString& path, const QString& caption);
    std::optional<QString> add_pdf_to_event(const QString& event_id, const QString& src,
                                            const QString& caption = QString(), QString* error = nullptr);
    bool remove_pdf_from_event(const QString& event_id, const QString& path);
    bool update_pdf_caption(const QString& event_id, const QString& path, const QString& caption);

    // ---- attendance ----
    std::vector<AttendanceEntry> get_attendance(const QString& event_id) const;
    void set_attendance(const QString& event_id, const QString& member_id, const QString& status);
    // The same for many members at once, with one write: the event is found once and
    // its entries indexed once (the first entry of a member is the one changed, as above).
    void set_attendance_many(const QString& event_id, const QStringList& member_ids, const QString& status);

    // ---- minutes ----
    std::vector<Minutes> get_minutes(std::optional<int> year = std::nullopt) const;
    Minutes add_minutes(const QString& title, const QString& date, const QString& content = QString(),
                        const QString& event_id = QString(), const std::vector<Attachment>& attachments = {},
                        const QString& minutes_id = QString());
    bool update_minutes(const QString& id, const MinutesFields& fields);
    void delete_minutes(const QString& id);
    Minutes get_minutes_by_id(const QString& id) const;

    Summary get_summary() const;

    // ---- folders of this store ----
    QString photos_dir(const QString& event_id) const;  // creates it
    QString event_attachments_dir(const QString& event_id, bool create = true) const;
    QString minutes_attachments_dir(const QString& minutes_id, bool create = true) const;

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
    std::optional<QString> add_file_to_event(const char* key, const QString& dir_kind, const QString& event_id,
                                             const QString& src, const QString& caption, QString* error);
    bool remove_file_from_event(const char* key, const QString& event_id, const QString& path);
    void remove_own_folder(const QString& dir) const;
    bool update_file_caption(const char* key, const QString& event_id, const QString& path, const QString& caption);

public:
    // ---- restoring a copy ----
    // Loads the document at `path` in place of the current one, with the checks and
    // defaults of the start-up load, and saves it. On any failure the current
    // document stays as it was, in memory and on disk, and `error` says why.
    bool replace_document_from(const QString& path, QString* error = nullptr);
};

}  // namespace kestrova
