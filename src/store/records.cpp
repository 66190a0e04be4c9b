/*
 * Reads the stored JSON records into Qt values at the moment of each call. The views cache nothing
 * and own nothing: a text getter goes through RecordView::text, and a list getter builds a fresh
 * vector, so changing a returned list leaves the document as it was. A view on a null pointer
 * answers with the same defaults as a record with missing keys, which lets callers use a failed
 * lookup without a check. Numbers pass through whole_number, which separates "no usable value"
 * from zero.
 */
#include "store/records.h"

#include "store/school_year.h"

#include <algorithm>

#include "store/json_util.h"

namespace kestrova {

using namespace detail;

namespace {

// Accepts two stored shapes, an object and a bare path text, and skips elements of other types.
// For example ["a.pdf", {"path": "b.pdf", "caption": "Plan"}] gives two attachments, the first
// with an empty caption and original_name.
std::vector<Attachment> attachments_of(const Json* rec, const char* key) {
    std::vector<Attachment> out;
    if (!rec) return out;
    const Json* arr = array(*rec, key);
    if (!arr) return out;
    out.reserve(arr->size());
    for (const Json& e : *arr) {
        if (e.is_object()) {
            out.push_back({qstr(e, "path"), qstr(e, "caption"), qstr(e, "original_name")});
        } else if (e.is_string()) {
            out.push_back({qstr(e.get_ref<const std::string&>()), QString()});
        }
    }
    return out;
}

// Only a JSON integer counts: 2025 is read, while 2025.0 and "2025" give nothing.
std::optional<int> whole_number(const Json* v) {
    if (!v) return std::nullopt;
    if (v->is_number_integer()) {
        // Read in the wider type first, so the limits are compared before narrowing to int;
        // 3000000000 gives nothing instead of a wrapped number.
        const auto n = v->get<long long>();
        if (n < INT_MIN || n > INT_MAX) return std::nullopt;
        return int(n);
    }
    return std::nullopt;
}

}  // namespace

// Cuts after whichever separator comes last, so "files\2025/plan.pdf" gives "plan.pdf". With no
// separator both searches return -1, the cut starts at 0 and the whole path is shown.
QString Attachment::shown_name() const {
    if (!original_name.isEmpty()) return original_name;
    // A path written on Windows separates its parts with a backslash, wherever it is read.
    return path.mid(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
}

QString RecordView::text(const char* key) const { return j_ ? qstr(*j_, key) : QString(); }
QString RecordView::id() const { return text("id"); }
QString RecordView::created_at() const { return text("created_at"); }
// An empty text counts as present, which text() alone can't tell from a missing key.
bool RecordView::has_text(const char* key) const {
    const Json* v = j_ ? member(*j_, key) : nullptr;
    return v && v->is_string();
}

QString Member::parent_name() const { return text("parent_name"); }
QString Member::parent_kana() const { return text("parent_kana"); }
std::vector<Child> Member::children() const {
    std::vector<Child> out;
    if (!j_) return out;
    const Json* arr = array(*j_, "children");
    if (!arr) return out;
    out.reserve(arr->size());
    for (const Json& c : *arr) {
        if (c.is_object()) out.push_back({qstr(c, "name"), qstr(c, "grade"), qstr(c, "kana")});
    }
    return out;
}
bool Member::has_children() const {
    const Json* arr = j_ ? array(*j_, "children") : nullptr;
    return arr && !arr->empty();
}
// The earlier form always yields exactly one child, even when its name and grade are both empty,
// and that child has no kana.
std::vector<Child> Member::children_or_single() const {
    if (has_children()) return children();
    return {Child{child_name(), grade()}};
}
QString Member::position() const { return text("position"); }
QString Member::department_id() const { return text("department_id"); }
QString Member::note() const { return text("note"); }
// A null view counts as active, like a record that doesn't say.
bool Member::active() const { return j_ ? is_active(*j_) : true; }
QString Member::retired_at() const { return text("retired_at"); }
std::vector<ServiceEntry> Member::service_history() const {
    std::vector<ServiceEntry> out;
    const Json* arr = j_ ? array(*j_, "service_history") : nullptr;
    if (!arr) return out;
    for (const Json& e : *arr) {
        if (!e.is_object()) continue;
        // An entry whose year is missing or no whole number is kept, with year 0, so its other
        // fields still reach the caller.
        out.push_back({qstr(e, "id"), whole_number(member(e, "year")).value_or(0), qstr(e, "position"),
                       qstr(e, "department_id"), qstr(e, "note"), qstr(e, "created_at"), qstr(e, "updated_at")});
    }
    return out;
}
QString Member::child_name() const { return text("child_name"); }
QString Member::grade() const { return text("grade"); }

QString Department::name() const { return text("name"); }
QString Department::description() const { return text("description"); }

QString Event::title() const { return text("title"); }
QString Event::date() const { return text("date"); }
QString Event::description() const { return text("description"); }
// Elements that are no texts are left out; order and duplicates stay as stored.
QStringList Event::assignee_ids() const {
    QStringList out;
    const Json* arr = j_ ? array(*j_, "assignee_ids") : nullptr;
    if (!arr) return out;
    for (const Json& v : *arr) {
        if (v.is_string()) out << qstr(v.get_ref<const std::string&>());
    }
    return out;
}
QString Event::location() const { return text("location"); }
std::vector<Attachment> Event::photos() const { return attachments_of(j_, "photos"); }
std::vector<Attachment> Event::pdfs() const { return attachments_of(j_, "pdfs"); }
QString Event::activity_log() const { return text("activity_log"); }
std::vector<AttendanceEntry> Event::attendance() const {
    std::vector<AttendanceEntry> out;
    const Json* arr = j_ ? array(*j_, "attendance") : nullptr;
    if (!arr) return out;
    out.reserve(arr->size());
    for (const Json& e : *arr) {
        if (e.is_object()) out.push_back({qstr(e, "member_id"), qstr(e, "status")});
    }
    return out;
}

QString Minutes::title() const { return text("title"); }
QString Minutes::date() const { return text("date"); }
// Nothing, not 0, when the year can't be read, so a filter by year can't mistake it for a real
// one.
std::optional<int> Minutes::year() const { return j_ ? whole_number(member(*j_, "year")) : std::nullopt; }
QString Minutes::content() const { return text("content"); }
QString Minutes::event_id() const { return text("event_id"); }
std::vector<Attachment> Minutes::attachments() const { return attachments_of(j_, "attachments"); }

QString Settings::pta_name() const { return text("pta_name"); }
QString Settings::school_name() const { return text("school_name"); }
QString Settings::last_advance_at() const { return text("last_advance_at"); }
QString Settings::password_hash() const { return text("password_hash"); }
// Only a stored boolean true enables it; 1 or "true" reads as off. The type is tested first
// because get<bool> throws on other types.
bool Settings::password_enabled() const {
    const Json* v = j_ ? member(*j_, "password_enabled") : nullptr;
    return v && v->is_boolean() && v->get<bool>();
}
std::optional<int> Settings::current_year() const {
    return j_ ? whole_number(member(*j_, "current_year")) : std::nullopt;
}
// The result is within 1 to 12 whatever the document holds: a stored 0, 13 or "9" gives the
// default, so callers need no range check.
int Settings::school_year_start_month() const {
    const std::optional<int> m = j_ ? whole_number(member(*j_, "school_year_start_month")) : std::nullopt;
    return m && *m >= 1 && *m <= 12 ? *m : kDefaultSchoolYearStartMonth;
}

}  // namespace kestrova
