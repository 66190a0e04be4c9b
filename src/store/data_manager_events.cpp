// DataManager: events with their photos, files and attendance; minutes.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <unordered_map>

#include "store/data_manager_impl.h"
#include "store/school_year.h"

namespace kestrova {

// ---- events ----

std::vector<Event> DataManager::get_events(std::optional<int> year) const {
    // Pointers into the document are filtered and sorted, and views are built from them only at
    // the end. They stay valid because nothing in this const method changes the array.
    std::vector<const Json*> rows;
    const std::string prefix = year ? std::to_string(*year) : std::string();
    if (const Json* arr = d_->arr("events")) {
        rows.reserve(arr->size());
        for (const Json& e : *arr) {
            if (!e.is_object()) continue;
            // The year is matched as the leading text of the date, so 2024 keeps "2024-03-10" and
            // "2024-12-01" alike: this is the year as written, not the school year that
            // add_minutes works out. A date that does not begin with those digits is left out when
            // a year is asked for, but kept when none is.
            if (year && str(e, "date").rfind(prefix, 0) != 0) continue;
            rows.push_back(&e);
        }
    }
    // Dates are compared as text, which follows the calendar as long as they are written year
    // first with padded months and days. The sort is stable, so events of one day keep their order
    // in the document.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json* a, const Json* b) { return str(*a, "date") < str(*b, "date"); });
    return std::vector<Event>(rows.begin(), rows.end());
}

Event DataManager::add_event(const QString& title, const QString& date, const QString& description,
                             const QStringList& assignee_ids, const QString& location,
                             const QString& activity_log) {
    Json e = Json::object();
    e["id"] = utf8(new_identifier());
    e["title"] = utf8(title);
    e["date"] = utf8(date);
    e["description"] = utf8(description);
    e["assignee_ids"] = strings_json(assignee_ids);
    e["location"] = utf8(location);
    e["photos"] = Json::array();
    e["pdfs"] = Json::array();
    e["activity_log"] = utf8(activity_log);
    e["created_at"] = utf8(now_timestamp());
    // changed() can take in another computer's file and rebuild the document, which would leave a
    // plain pointer to the new record dangling. The helper then finds the record again by its id,
    // so the id has to be set before this call.
    const Json* stored = d_->add_record_and_save("events", std::move(e), [this] { changed(); });
    return Event(stored);
}

// Only the fields that `f` holds are passed on. An empty text that is set counts as a value, while
// a field that is not set leaves the record as it was.
bool DataManager::update_event(const QString& id, const EventFields& f) {
    Json* e = find_by_id(d_->arr("events"), utf8(id));
    if (!e) return false;
    // Has to be taken ahead of the first merge: in a shared document it is a full copy that
    // stamp() needs to time the change field by field. In a document of one computer it is a null
    // value and costs nothing.
    const Json before = d_->before(*e);
    if (f.title) merge(*e, "title", utf8(*f.title));
    if (f.date) merge(*e, "date", utf8(*f.date));
    if (f.description) merge(*e, "description", utf8(*f.description));
    if (f.activity_log) merge(*e, "activity_log", utf8(*f.activity_log));
    if (f.assignee_ids) merge(*e, "assignee_ids", strings_json(*f.assignee_ids));
    if (f.location) merge(*e, "location", utf8(*f.location));
    d_->stamp(*e, before, utf8(now_timestamp()), "events");
    changed();
    return true;
}

void DataManager::delete_event(const QString& id) {
    const std::string key = utf8(id);
    const std::string stamp = utf8(now_timestamp());
    // The ids are collected before anything is erased, because both the tombstones and the folders
    // of the minutes are still needed once the records are gone.
    QStringList minutes_ids;
    if (const Json* arr = d_->arr("minutes")) {
        for (const Json& r : *arr)
            if (r.is_object() && str(r, "event_id") == key) minutes_ids << qstr(r, "id");
    }
    d_->remove_record("events", key, stamp);
    // The minutes are matched by their event and not by their own id, so remove_record does not
    // fit here and the tombstones are added by hand below, with the same time as the event's.
    erase_by(d_->arr("minutes"), [&](const Json& r) { return r.is_object() && str(r, "event_id") == key; });
    for (const QString& mid : minutes_ids) {
        // A tombstone names its record by id, so a minutes record without one gets none.
        if (!mid.isEmpty()) d_->add_tombstone("minutes", utf8(mid), stamp);
    }
    // No record can reach these files any more: a child's photo must not outlive its event.
    remove_own_folder(get_photos_dir(base_, id, false));
    // With `create` false, asking for the path does not make a folder just to remove it again.
    remove_own_folder(event_attachments_dir(id, false));
    for (const QString& mid : minutes_ids) {
        // A minutes record of the same id that stays (a hand-edited duplicate) keeps its folder.
        if (!get_minutes_by_id(mid)) remove_own_folder(minutes_attachments_dir(mid, false));
    }
    changed();
}

// Changes nothing. The minutes are picked by the same test as in delete_event, and the two must
// stay in step, or the user is told of other records than those that go. For an unknown event the
// photo and file counts are not filled in here, but minutes that name its id are still listed.
EventDeletion DataManager::preview_delete_event(const QString& id) const {
    EventDeletion d;
    if (const Event e = get_event_by_id(id)) {
        d.photos = int(e.photos().size());
        d.files = int(e.pdfs().size());
    }
    const std::string key = utf8(id);
    if (const Json* arr = d_->arr("minutes")) {
        for (const Json& r : *arr)
            if (r.is_object() && str(r, "event_id") == key) d.minutes.emplace_back(&r);
    }
    return d;
}

// isDir() is also true for a link that leads to a folder, hence the separate isSymLink() test. A
// folder that does not exist is passed over quietly, and a removal that fails is not reported.
void DataManager::remove_own_folder(const QString& dir) const {
    // Only one of the store's folders, and never through a link: removeRecursively
    // takes links inside as links.
    if (is_own_folder(dir) && QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink()) QDir(dir).removeRecursively();
}

// An unknown id gives an Event made from a null pointer, which tests as false;
// preview_delete_event relies on that.
Event DataManager::get_event_by_id(const QString& id) const { return Event(find_by_id(d_->arr("events"), utf8(id))); }

QString DataManager::photos_dir(const QString& event_id) const { return get_photos_dir(base_, event_id); }
QString DataManager::event_attachments_dir(const QString& event_id, bool create) const {
    return get_event_attachments_dir(base_, event_id, create);
}
QString DataManager::minutes_attachments_dir(const QString& minutes_id, bool create) const {
    return get_minutes_attachments_dir(base_, minutes_id, create);
}

// `key` names the list in the event's record and `dir_kind` picks the folder. The file is put in
// place first and the record changed after, so a copy that fails leaves the event untouched.
// Returns the path as recorded, or nothing on failure.
std::optional<QString> DataManager::add_file_to_event(const char* key, const QString& dir_kind,
                                                      const QString& event_id, const QString& src,
                                                      const QString& caption, QString* error) {
    Json* ev = find_by_id(d_->arr("events"), utf8(event_id));
    // `error` is not written for an unknown event; the empty result alone tells the caller.
    if (!ev) return std::nullopt;
    // The id is about to become a folder name, so it is checked before a path is built from it.
    if (!is_plain_component(event_id)) {
        if (error) *error = QStringLiteral("イベントIDが不正です: %1").arg(event_id);
        return std::nullopt;
    }
    const QString dir = dir_kind == QLatin1String("photos") ? photos_dir(event_id) : event_attachments_dir(event_id);
    QString stored;
    QString own_name;  // the name the user knows the file by; the copy's is fresh
    if (is_inside_folder(src, dir)) {
        // No second copy is made, and own_name stays empty, so the new entry is written without
        // `original_name`.
        stored = src;  // already one of ours
    } else {
        auto copied = copy_into_folder(src, dir, error);
        if (!copied) return std::nullopt;
        stored = *copied;
        own_name = QFileInfo(src).fileName();
    }
    const Json before = d_->before(*ev);
    Json* list = member(*ev, key);
    if (!list || !list->is_array()) {
        if (list && !list->is_null()) {
            // A hand-edited value of another type: keep the file, but do not destroy that value.
            if (error) *error = QStringLiteral("イベントの %1 が一覧ではありません").arg(QLatin1String(key));
            // Only a copy made by this call is taken back. When `stored` equals `src`, the file
            // lay in the folder before and stays.
            if (stored != src) QFile::remove(stored);
            return std::nullopt;
        }
        (*ev)[key] = Json::array();
        // Looked up again after the assignment: the old pointer was null or led to a null value,
        // and adding a key can move the values of the record.
        list = &(*ev)[key];
    }
    list->push_back(attachment_json(stored, caption, own_name));
    d_->stamp(*ev, before, utf8(now_timestamp()), "events");
    changed();
    return stored;
}

// Removes the first entry whose path is exactly the same text, then the file behind it where that
// belongs to this event. False means that the event, its list or the entry was not found.
bool DataManager::remove_file_from_event(const char* key, const QString& event_id, const QString& path) {
    Json* ev = find_by_id(d_->arr("events"), utf8(event_id));
    if (!ev) return false;
    Json* list = array(*ev, key);
    if (!list) return false;
    const std::string p = utf8(path);
    for (auto it = list->begin(); it != list->end(); ++it) {
        // An entry is either a bare string, which is the path itself, or an object with a `path`.
        const bool match = it->is_string() ? it->get_ref<const std::string&>() == p : str(*it, "path") == p;
        if (!match) continue;
        const Json before = d_->before(*ev);  // a copy: `it` still points into the event
        // Erasing invalidates the loop's iterator, so the method must return from this branch and
        // not go on to the next entry.
        list->erase(it);
        d_->stamp(*ev, before, utf8(now_timestamp()), "events");
        if (is_plain_component(event_id)) {
            // The string_view makes this a comparison of the characters; two `const char*` would
            // be compared by address.
            const QString dir = std::string_view(key) == "photos" ? get_photos_dir(base_, event_id)
                                                                 : event_attachments_dir(event_id, false);
            // The copy where it lies now: a folder moved since the path was written.
            const QString file = resolve_path(path);
            // An entry that points outside the event's folder loses only its place in the list;
            // the file there is not touched. The entry is gone even if the file cannot be deleted.
            if (is_own_folder(dir) && is_inside_folder(file, dir) && QFileInfo(file).isFile()) QFile::remove(file);
        }
        changed();
        return true;
    }
    return false;
}

bool DataManager::update_file_caption(const char* key, const QString& event_id, const QString& path,
                                      const QString& caption) {
    Json* ev = find_by_id(d_->arr("events"), utf8(event_id));
    if (!ev) return false;
    Json* list = array(*ev, key);
    if (!list) return false;
    const std::string p = utf8(path);
    for (Json& e : *list) {
        // Only object entries can hold a caption, so a bare string with the same path is passed
        // over.
        if (e.is_object() && str(e, "path") == p) {
            // The copy is of the whole event, not of the entry, because the change is stamped on
            // the event's record.
            const Json before = d_->before(*ev);
            e["caption"] = utf8(caption);
            d_->stamp(*ev, before, utf8(now_timestamp()), "events");
            changed();
            return true;
        }
    }
    return false;
}

std::optional<QString> DataManager::add_photo_to_event(const QString& event_id, const QString& src,
                                                       const QString& caption, QString* error) {
    return add_file_to_event("photos", QStringLiteral("photos"), event_id, src, caption, error);
}
bool DataManager::remove_photo_from_event(const QString& event_id, const QString& path) {
    return remove_file_from_event("photos", event_id, path);
}
bool DataManager::update_photo_caption(const QString& event_id, const QString& path, const QString& caption) {
    return update_file_caption("photos", event_id, path, caption);
}
std::optional<QString> DataManager::add_pdf_to_event(const QString& event_id, const QString& src,
                                                     const QString& caption, QString* error) {
    // Any folder kind other than "photos" leads to the attachments folder, so "pdfs" ends up
    // there.
    return add_file_to_event("pdfs", QStringLiteral("pdfs"), event_id, src, caption, error);
}
bool DataManager::remove_pdf_from_event(const QString& event_id, const QString& path) {
    return remove_file_from_event("pdfs", event_id, path);
}
bool DataManager::update_pdf_caption(const QString& event_id, const QString& path, const QString& caption) {
    return update_file_caption("pdfs", event_id, path, caption);
}

// ---- attendance ----

std::vector<AttendanceEntry> DataManager::get_attendance(const QString& event_id) const {
    return get_event_by_id(event_id).attendance();
}

// Each mark carries its own change time through touch(), and the event's record is not stamped.
// The first entry for the member is updated; if there is none, one is appended.
void DataManager::set_attendance(const QString& event_id, const QString& member_id, const QString& status) {
    Json* ev = find_by_id(d_->arr("events"), utf8(event_id));
    if (!ev) return;
    Json* list = member(*ev, "attendance");
    if (!list) {
        (*ev)["attendance"] = Json::array();
        list = &(*ev)["attendance"];
    } else if (!list->is_array()) {
        return;  // a hand-edited value of another type is left alone
    }
    const std::string mid = utf8(member_id);
    const std::string stamp = utf8(now_timestamp());
    for (Json& e : *list) {
        if (e.is_object() && str(e, "member_id") == mid) {
            e["status"] = utf8(status);
            touch(e, stamp);
            changed();
            return;
        }
    }
    Json entry = Json::object();
    entry["member_id"] = mid;
    entry["status"] = utf8(status);
    touch(entry, stamp);
    list->push_back(std::move(entry));
    changed();
}

// Does for a group what set_attendance does for one member, with one time for all of them and a
// single changed() at the end.
void DataManager::set_attendance_many(const QString& event_id, const QStringList& member_ids, const QString& status) {
    // Leaves before an empty `attendance` list could be added to the event or a save set off for
    // nothing.
    if (member_ids.isEmpty()) return;
    Json* ev = find_by_id(d_->arr("events"), utf8(event_id));
    if (!ev) return;
    Json* list = member(*ev, "attendance");
    if (!list) {
        (*ev)["attendance"] = Json::array();
        list = &(*ev)["attendance"];
    } else if (!list->is_array()) {
        return;  // a hand-edited value of another type is left alone
    }
    // Positions, not pointers: appending may move the entries.
    std::unordered_map<std::string, size_t> first_entry;
    first_entry.reserve(list->size() + size_t(member_ids.size()));
    for (size_t i = 0; i < list->size(); ++i) {
        const Json& e = (*list)[i];
        // emplace keeps the position already stored for a key, so of duplicate entries the first
        // is used, as in set_attendance.
        if (e.is_object()) first_entry.emplace(str(e, "member_id"), i);
    }
    const std::string value = utf8(status);
    const std::string stamp = utf8(now_timestamp());
    for (const QString& id : member_ids) {
        std::string mid = utf8(id);
        auto it = first_entry.find(mid);
        if (it != first_entry.end()) {
            (*list)[it->second]["status"] = value;
            touch((*list)[it->second], stamp);
            continue;
        }
        Json entry = Json::object();
        entry["member_id"] = mid;
        entry["status"] = value;
        touch(entry, stamp);
        list->push_back(std::move(entry));
        // Recorded at once, so an id given twice updates its new entry and does not add a second.
        // With three entries before, the new one is at 4 - 1 = 3, and the repeat finds position 3.
        first_entry.emplace(std::move(mid), list->size() - 1);
    }
    changed();
}

// ---- minutes ----

std::vector<Minutes> DataManager::get_minutes(std::optional<int> year) const {
    std::vector<const Json*> rows;
    if (const Json* arr = d_->arr("minutes")) {
        for (const Json& r : *arr) {
            if (!r.is_object()) continue;
            // Compares the year that the record's view reports, where get_events goes by the text
            // of the date.
            if (year && Minutes(&r).year() != year) continue;
            rows.push_back(&r);
        }
    }
    // Newest first, the reverse of get_events. The comparison has to stay strict: with >= equal
    // dates would break the ordering that the sort requires.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json* a, const Json* b) { return str(*a, "date") > str(*b, "date"); });
    return std::vector<Minutes>(rows.begin(), rows.end());
}

// The attachments are recorded as given and no file is copied here. An id passed in is used as it
// is, so it can match a folder already made through minutes_attachments_dir; an empty one gets a
// new id.
Minutes DataManager::add_minutes(const QString& title, const QString& date, const QString& content,
                                 const QString& event_id, const std::vector<Attachment>& attachments,
                                 const QString& minutes_id) {
    const std::string d = utf8(date);
    // The school year (年度) the meeting belongs to; a date that does not start with
    // a year and month counts like an empty one: the school year of today.
    const int first_month = get_settings().school_year_start_month();
    const std::tm now = local_time(d_->clock());
    // std::tm counts years from 1900 and months from 0, so 125 and 1 stand for February 2025.
    const int year = school_year_of_date(date, first_month)
                         .value_or(school_year(now.tm_year + 1900, now.tm_mon + 1, first_month));
    Json r = Json::object();
    r["id"] = utf8(minutes_id.isEmpty() ? new_identifier() : minutes_id);
    r["title"] = utf8(title);
    r["date"] = d;
    r["year"] = year;
    r["content"] = utf8(content);
    r["event_id"] = utf8(event_id);
    r["attachments"] = attachments_json(attachments);
    r["created_at"] = utf8(now_timestamp());
    const Json* stored = d_->add_record_and_save("minutes", std::move(r), [this] { changed(); });
    return Minutes(stored);
}

bool DataManager::update_minutes(const QString& id, const MinutesFields& f) {
    Json* r = find_by_id(d_->arr("minutes"), utf8(id));
    if (!r) return false;
    const Json before = d_->before(*r);
    if (f.title) merge(*r, "title", utf8(*f.title));
    if (f.date) merge(*r, "date", utf8(*f.date));
    if (f.content) merge(*r, "content", utf8(*f.content));
    if (f.event_id) merge(*r, "event_id", utf8(*f.event_id));
    // Replaces the whole list, so the caller passes the entries to keep as well as the new ones.
    // This method does not touch the files themselves.
    if (f.attachments) merge(*r, "attachments", attachments_json(*f.attachments));
    d_->stamp(*r, before, utf8(now_timestamp()), "minutes");
    changed();
    return true;
}

void DataManager::delete_minutes(const QString& id) {
    remove_own_folder(minutes_attachments_dir(id, false));
    // Erases every record with this id, so no duplicate is left that could need the folder removed
    // above. An unknown id leaves no tombstone.
    d_->remove_record("minutes", utf8(id), utf8(now_timestamp()));
    changed();
}

Minutes DataManager::get_minutes_by_id(const QString& id) const {
    return Minutes(find_by_id(d_->arr("minutes"), utf8(id)));
}

Summary DataManager::get_summary() const {
    Summary s;
    if (const Json* arr = d_->arr("members")) {
        for (const Json& m : *arr) {
            // Only active members count: ten records of which two are not active give 8.
            if (m.is_object() && is_active(m)) ++s.total_members;
        }
    }
    // The raw length of the list, or 0 when it is missing. Elements that are not objects count
    // too, although get_events and get_minutes skip them.
    auto count = [&](const char* key) { return d_->arr(key) ? int(d_->arr(key)->size()) : 0; };
    s.total_departments = count("departments");
    s.total_events = count("events");
    s.total_minutes = count("minutes");
    return s;
}
}  // namespace kestrova
