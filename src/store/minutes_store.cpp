// Meeting minutes; each belongs to the school year of its date.
#include "store/minutes_store.h"

#include <algorithm>
#include <ctime>

#include "store/data_manager_impl.h"
#include "store/school_year.h"
#include "store/settings_store.h"

namespace kestrova {

QString MinutesStore::minutes_attachments_dir(const QString& minutes_id, bool create) const {
    return get_minutes_attachments_dir(dm_.base_, minutes_id, create);
}

// Sorts pointers, not records, so the document keeps its own order and each returned view points
// at the stored object. The views therefore hold only until the next change to the store.
std::vector<Minutes> MinutesStore::get_minutes(std::optional<int> year) const {
    std::vector<const Json*> rows;
    if (const Json* arr = dm_.d_->arr("minutes")) {
        for (const Json& r : *arr) {
            if (!r.is_object()) continue;
            // Compares two optionals: a record whose year can't be read never matches a requested
            // year, and shows up only when no year is given.
            if (year && Minutes(&r).year() != year) continue;
            rows.push_back(&r);
        }
    }
    // Newest first. Comparing the texts puts dates in calendar order because they start with year
    // and month; an empty date comes last, and records of the same date keep their stored order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json* a, const Json* b) { return str(*a, "date") > str(*b, "date"); });
    return std::vector<Minutes>(rows.begin(), rows.end());
}

Minutes MinutesStore::add_minutes(const QString& title, const QString& date, const QString& content,
                                  const QString& event_id, const std::vector<Attachment>& attachments,
                                  const QString& minutes_id) {
    const std::string d = utf8(date);
    // The school year (年度) the meeting belongs to; a date that does not start with
    // a year and month counts like an empty one: the school year of today.
    const int first_month = dm_.settings().get_settings().school_year_start_month();
    // Taken from the store's clock. tm_year counts from 1900 and tm_mon from 0, hence the
    // additions below. With an April start, "2026-03-10" is stored as 2025.
    const std::tm now = local_time(dm_.d_->clock());
    const int year =
        school_year_of_date(date, first_month).value_or(school_year(now.tm_year + 1900, now.tm_mon + 1, first_month));
    Json r = Json::object();
    r["id"] = utf8(minutes_id.isEmpty() ? new_identifier() : minutes_id);
    r["title"] = utf8(title);
    r["date"] = d;
    r["year"] = year;
    r["content"] = utf8(content);
    r["event_id"] = utf8(event_id);
    r["attachments"] = attachments_json(attachments);
    r["created_at"] = utf8(dm_.now_timestamp());
    // The callback reports the change, so changed() isn't called here as it is in the methods
    // below.
    const Json* stored = dm_.d_->add_record_and_save("minutes", std::move(r), [this] { dm_.changed(); });
    return Minutes(stored);
}

bool MinutesStore::update_minutes(const QString& id, const MinutesFields& f) {
    Json* r = find_by_id(dm_.d_->arr("minutes"), utf8(id));
    if (!r) return false;
    // Copied before the merges, which write into this same record; stamp needs the earlier state
    // beside the new one.
    const Json before = dm_.d_->before(*r);
    if (f.title) merge(*r, "title", utf8(*f.title));
    if (f.date) merge(*r, "date", utf8(*f.date));
    if (f.content) merge(*r, "content", utf8(*f.content));
    if (f.event_id) merge(*r, "event_id", utf8(*f.event_id));
    if (f.attachments) merge(*r, "attachments", attachments_json(*f.attachments));
    dm_.d_->stamp(*r, before, utf8(dm_.now_timestamp()), "minutes");
    dm_.changed();
    return true;
}

void MinutesStore::delete_minutes(const QString& id) {
    // Passes false so that looking up the folder doesn't create one just to remove it.
    remove_own_folder(minutes_attachments_dir(id, false));
    dm_.d_->remove_record("minutes", utf8(id), utf8(dm_.now_timestamp()));
    dm_.changed();
}

// An unknown id gives a view whose valid() is false and whose texts read as empty.
Minutes MinutesStore::get_minutes_by_id(const QString& id) const {
    return Minutes(find_by_id(dm_.d_->arr("minutes"), utf8(id)));
}

}  // namespace kestrova
