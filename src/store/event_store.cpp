// Events with their photos, files and attendance.
#include "store/event_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "store/data_manager_impl.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"

namespace kestrova {

// Collects pointers to the stored rows, sorts those and builds the events last, so the stored
// order is not touched. Entries that are not objects are passed over.
std::vector<Event> EventStore::get_events(std::optional<int> year) const {
    std::vector<const Json*> rows;
    const std::string prefix = year ? std::to_string(*year) : std::string();
    if (const Json* arr = dm_.d_->arr("events")) {
        rows.reserve(arr->size());
        for (const Json& e : *arr) {
            if (!e.is_object()) continue;
            // Compares only the start of the text: 2024 keeps "2024-05-01" and drops "2023-12-31".
            if (year && str(e, "date").rfind(prefix, 0) != 0) continue;
            rows.push_back(&e);
        }
    }
    // Dates are compared as text, which is order in time only while they are written year first
    // with padded months and days. The stable sort keeps events of one date in stored order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json* a, const Json* b) { return str(*a, "date") < str(*b, "date"); });
    return std::vector<Event>(rows.begin(), rows.end());
}

Event EventStore::add_event(const QString& title, const QString& date, const QString& description,
                            const QStringList& assignee_ids, const QString& location, const QString& activity_log) {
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
    e["created_at"] = utf8(dm_.now_timestamp());
    // The save is passed in as a callback, so the record is added first and changed() runs from
    // within the call. The returned event is made from the stored record, as `e` has been moved
    // away.
    const Json* stored = dm_.d_->add_record_and_save("events", std::move(e), [this] { dm_.changed(); });
    return Event(stored);
}

bool EventStore::update_event(const QString& id, const EventFields& f) {
    Json* e = find_by_id(dm_.d_->arr("events"), utf8(id));
    if (!e) return false;
    // Has to be taken before the first merge, since stamp() is given the earlier state beside the
    // changed record.
    const Json before = dm_.d_->before(*e);
    if (f.title) merge(*e, "title", utf8(*f.title));
    if (f.date) merge(*e, "date", utf8(*f.date));
    if (f.description) merge(*e, "description", utf8(*f.description));
    if (f.activity_log) merge(*e, "activity_log", utf8(*f.activity_log));
    if (f.assignee_ids) merge(*e, "assignee_ids", strings_json(*f.assignee_ids));
    if (f.location) merge(*e, "location", utf8(*f.location));
    dm_.d_->stamp(*e, before, utf8(dm_.now_timestamp()), "events");
    dm_.changed();
    return true;
}

void EventStore::delete_event(const QString& id) {
    const std::string key = utf8(id);
    const std::string stamp = utf8(dm_.now_timestamp());
    QStringList minutes_ids;
    // The ids are collected before the rows are erased, because the tombstones and the folder
    // removal below still need them.
    if (const Json* arr = dm_.d_->arr("minutes")) {
        for (const Json& r : *arr)
            if (r.is_object() && str(r, "event_id") == key) minutes_ids << qstr(r, "id");
    }
    // The event and its minutes share one time stamp, taken once at the top.
    dm_.d_->remove_record("events", key, stamp);
    erase_by(dm_.d_->arr("minutes"), [&](const Json& r) { return r.is_object() && str(r, "event_id") == key; });
    for (const QString& mid : minutes_ids) {
        // A minutes record without an id is erased as well but gets no tombstone, as there is no
        // id to file it under.
        if (!mid.isEmpty()) dm_.d_->add_tombstone("minutes", utf8(mid), stamp);
    }
    // No record can reach these files any more: a child's photo must not outlive its event.
    remove_own_folder(get_photos_dir(dm_.base_, id, false));
    // `false` keeps the lookup from creating the folder only to have it removed.
    remove_own_folder(event_attachments_dir(id, false));
    for (const QString& mid : minutes_ids) {
        // A minutes record of the same id that stays (a hand-edited duplicate) keeps its folder.
        if (!MinutesStore(dm_).get_minutes_by_id(mid))
            remove_own_folder(get_minutes_attachments_dir(dm_.base_, mid, false));
    }
    dm_.changed();
}

EventDeletion EventStore::preview_delete_event(const QString& id) const {
    EventDeletion d;
    if (const Event e = get_event_by_id(id)) {
        d.photos = int(e.photos().size());
        d.files = int(e.pdfs().size());
    }
    const std::string key = utf8(id);
    if (const Json* arr = dm_.d_->arr("minutes")) {
        // The same test as in delete_event(), so the preview lists the minutes that a deletion
        // would erase. It runs even when the event itself is not found.
        for (const Json& r : *arr)
            if (r.is_object() && str(r, "event_id") == key) d.minutes.emplace_back(&r);
    }
    return d;
}

Event EventStore::get_event_by_id(const QString& id) const {
    return Event(find_by_id(dm_.d_->arr("events"), utf8(id)));
}

QString EventStore::photos_dir(const QString& event_id) const { return get_photos_dir(dm_.base_, event_id); }

QString EventStore::event_attachments_dir(const QString& event_id, bool create) const {
    return get_event_attachments_dir(dm_.base_, event_id, create);
}

// `key` names the list in the record and `dir_kind` the folder on disk. The file is put in place
// first and the entry added after it, so a failed copy leaves the event as it was. The result is
// the stored path, which is also what the remove and caption methods look for.
std::optional<QString> EventStore::add_file_to_event(const char* key, const QString& dir_kind, const QString& event_id,
                                                     const QString& src, const QString& caption, QString* error) {
    Json* ev = find_by_id(dm_.d_->arr("events"), utf8(event_id));
    if (!ev) return std::nullopt;
    // The id becomes a folder name below, so one that is not a plain path component is refused
    // before a folder is looked up or created.
    if (!is_plain_component(event_id)) {
        if (error) *error = QStringLiteral("イベントIDが不正です: %1").arg(event_id);
        return std::nullopt;
    }
    const QString dir = dir_kind == QLatin1String("photos") ? photos_dir(event_id) : event_attachments_dir(event_id);
    QString stored;
    QString own_name;  // the name the user knows the file by; the copy's is fresh
    // A file already in the event's folder is listed where it lies, without a second copy;
    // `own_name` then stays empty.
    if (is_inside_folder(src, dir)) {
        stored = src;  // already one of ours
    } else {
        auto copied = copy_into_folder(src, dir, error);
        if (!copied) return std::nullopt;
        stored = *copied;
        own_name = QFileInfo(src).fileName();
    }
    const Json before = dm_.d_->before(*ev);
    Json* list = member(*ev, key);
    if (!list || !list->is_array()) {
        if (list && !list->is_null()) {
            // A hand-edited value of another type: keep the file, but do not destroy that value.
            if (error) *error = QStringLiteral("イベントの %1 が一覧ではありません").arg(QLatin1String(key));
            // Only a copy made by this call is removed. When `stored` equals `src` the file was
            // there before and must stay.
            if (stored != src) QFile::remove(stored);
            return std::nullopt;
        }
        (*ev)[key] = Json::array();
        // Fetched again after the assignment: `list` was null or pointed at a null value, and
        // adding a key can move the values of an object that keeps its key order.
        list = &(*ev)[key];
    }
    list->push_back(attachment_json(stored, caption, own_name));
    dm_.d_->stamp(*ev, before, utf8(dm_.now_timestamp()), "events");
    dm_.changed();
    return stored;
}

// Takes out the first entry that names the path, then deletes the file if it lies in a folder of
// the store. The entry goes even when the file has to stay, and the result is false only when no
// event, list or entry matches.
bool EventStore::remove_file_from_event(const char* key, const QString& event_id, const QString& path) {
    Json* ev = find_by_id(dm_.d_->arr("events"), utf8(event_id));
    if (!ev) return false;
    Json* list = array(*ev, key);
    if (!list) return false;
    const std::string p = utf8(path);
    for (auto it = list->begin(); it != list->end(); ++it) {
        // An entry may be a bare path string or an object with a `path`; both forms are matched
        // against the text exactly as stored.
        const bool match = it->is_string() ? it->get_ref<const std::string&>() == p : str(*it, "path") == p;
        if (!match) continue;
        const Json before = dm_.d_->before(*ev);  // a copy: `it` still points into the event
        // Erasing invalidates `it`, which is harmless only because this branch returns without
        // another loop step.
        list->erase(it);
        dm_.d_->stamp(*ev, before, utf8(dm_.now_timestamp()), "events");
        if (is_plain_component(event_id)) {
            const QString dir = std::string_view(key) == "photos" ? get_photos_dir(dm_.base_, event_id)
                                                                  : event_attachments_dir(event_id, false);
            // The copy where it lies now: a folder moved since the path was written.
            const QString file = dm_.resolve_path(path);
            // All three tests must hold before a file is deleted: the folder is the store's own,
            // the file lies inside it, and it is a regular file. An entry that points elsewhere,
            // say to a user's original, loses only its place in the list.
            if (is_own_folder(dir) && is_inside_folder(file, dir) && QFileInfo(file).isFile()) QFile::remove(file);
        }
        dm_.changed();
        return true;
    }
    return false;
}

bool EventStore::update_file_caption(const char* key, const QString& event_id, const QString& path,
                                     const QString& caption) {
    Json* ev = find_by_id(dm_.d_->arr("events"), utf8(event_id));
    if (!ev) return false;
    Json* list = array(*ev, key);
    if (!list) return false;
    const std::string p = utf8(path);
    for (Json& e : *list) {
        // A bare path string has no place for a caption, so it is not matched and the call returns
        // false if nothing else fits. Of several entries with the same path only the first is
        // changed.
        if (e.is_object() && str(e, "path") == p) {
            const Json before = dm_.d_->before(*ev);
            e["caption"] = utf8(caption);
            dm_.d_->stamp(*ev, before, utf8(dm_.now_timestamp()), "events");
            dm_.changed();
            return true;
        }
    }
    return false;
}

std::optional<QString> EventStore::add_photo_to_event(const QString& event_id, const QString& src,
                                                      const QString& caption, QString* error) {
    return add_file_to_event("photos", QStringLiteral("photos"), event_id, src, caption, error);
}

bool EventStore::remove_photo_from_event(const QString& event_id, const QString& path) {
    return remove_file_from_event("photos", event_id, path);
}

bool EventStore::update_photo_caption(const QString& event_id, const QString& path, const QString& caption) {
    return update_file_caption("photos", event_id, path, caption);
}

std::optional<QString> EventStore::add_pdf_to_event(const QString& event_id, const QString& src, const QString& caption,
                                                    QString* error) {
    // The kind only has to differ from "photos" to lead to the attachments folder; the list is
    // chosen by the first argument.
    return add_file_to_event("pdfs", QStringLiteral("pdfs"), event_id, src, caption, error);
}

bool EventStore::remove_pdf_from_event(const QString& event_id, const QString& path) {
    return remove_file_from_event("pdfs", event_id, path);
}

bool EventStore::update_pdf_caption(const QString& event_id, const QString& path, const QString& caption) {
    return update_file_caption("pdfs", event_id, path, caption);
}

std::vector<AttendanceEntry> EventStore::get_attendance(const QString& event_id) const {
    return get_event_by_id(event_id).attendance();
}

void EventStore::set_attendance(const QString& event_id, const QString& member_id, const QString& status) {
    set_attendance_many(event_id, {member_id}, status);
}

// Sets one status for all the given members. Those with an entry have it changed in place and the
// others get a new one at the end; members who are not named keep theirs. An empty list, an
// unknown event or a value that is not a list returns before anything is saved.
void EventStore::set_attendance_many(const QString& event_id, const QStringList& member_ids, const QString& status) {
    if (member_ids.isEmpty()) return;
    Json* ev = find_by_id(dm_.d_->arr("events"), utf8(event_id));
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
        // emplace() does not replace a known key, so the first entry wins: for members a, b, a the
        // index holds a at 0 and b at 1, and the entry at 2 is left as it is.
        if (e.is_object()) first_entry.emplace(str(e, "member_id"), i);
    }
    const std::string value = utf8(status);
    const std::string stamp = utf8(dm_.now_timestamp());
    for (const QString& id : member_ids) {
        std::string mid = utf8(id);
        auto it = first_entry.find(mid);
        if (it != first_entry.end()) {
            (*list)[it->second]["status"] = value;
            // The time goes on the member's entry, not on the event, unlike the other edits here,
            // which stamp the whole event.
            touch((*list)[it->second], stamp);
            continue;
        }
        Json entry = Json::object();
        entry["member_id"] = mid;
        entry["status"] = value;
        touch(entry, stamp);
        list->push_back(std::move(entry));
        // The new entry is indexed at once, so an id given twice in `member_ids` finds it the
        // second time and is not appended again. `mid` may be moved only here, after the entry has
        // taken its copy.
        first_entry.emplace(std::move(mid), list->size() - 1);
    }
    // Called once after the loop, however many members were marked.
    dm_.changed();
}

}  // namespace kestrova
