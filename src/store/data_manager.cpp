#include "store/data_manager.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <unordered_map>
#include <cstdio>
#include <ctime>

#include "store/backups.h"
#include "store/document_file.h"
#include "store/file_calls.h"
#include "store/json_util.h"
#include "store/school_year.h"

namespace kestrova {

using namespace detail;

const QStringList POSITIONS = {QStringLiteral("PTA会長"), QStringLiteral("PTA副会長"), QStringLiteral("会計"),
                               QStringLiteral("専門部部長"), QStringLiteral("専門部副部長"),
                               QStringLiteral("一般会員")};
const QStringList GRADES = {QStringLiteral("1年"), QStringLiteral("2年"), QStringLiteral("3年"),
                            QStringLiteral("4年"), QStringLiteral("5年"), QStringLiteral("6年")};
const QString GRADUATED = QStringLiteral("卒業");

namespace {

const std::string kGrades[] = {"1年", "2年", "3年", "4年", "5年", "6年"};
const std::string kDefaultPosition = "一般会員";

std::string next_grade(const std::string& g) {
    for (size_t i = 0; i < 6; ++i) {
        if (g == kGrades[i]) return i + 1 < 6 ? kGrades[i + 1] : std::string("卒業");
    }
    return g;
}

int grade_rank(const std::string& g) {
    for (int i = 0; i < 6; ++i) {
        if (g == kGrades[i]) return i;
    }
    return -1;
}

std::string youngest_grade(const Json& m) {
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

Json children_json(const std::vector<Child>& children) {
    Json arr = Json::array();
    for (const Child& c : children) {
        Json o = Json::object();
        o["name"] = utf8(c.name);
        o["grade"] = utf8(c.grade);
        arr.push_back(std::move(o));
    }
    return arr;
}

// An entry without an own name is written as before: `path` and `caption` alone.
Json attachment_json(const QString& path, const QString& caption, const QString& original_name) {
    Json o = Json::object();
    o["path"] = utf8(path);
    o["caption"] = utf8(caption);
    if (!original_name.isEmpty()) o["original_name"] = utf8(original_name);
    return o;
}

Json attachments_json(const std::vector<Attachment>& list) {
    Json arr = Json::array();
    for (const Attachment& a : list) arr.push_back(attachment_json(a.path, a.caption, a.original_name));
    return arr;
}

Json strings_json(const QStringList& list) {
    Json arr = Json::array();
    for (const QString& s : list) arr.push_back(utf8(s));
    return arr;
}

// An attachment element in its one stored form: `path` and `caption`, and the
// file's own name where the entry has one.
Json normalize_attachment(const Json& e) {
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

void normalize_attachment_list(Json& rec, const char* key) {
    Json* arr = array(rec, key);
    if (!arr) return;  // a value of another type is left as it is and reads as empty
    for (Json& e : *arr) e = normalize_attachment(e);
}

// Finds the first object in `arr` whose `id` equals `id`.
Json* find_by_id(Json* arr, const std::string& id) {
    if (!arr) return nullptr;
    for (Json& r : *arr) {
        if (r.is_object() && str(r, "id") == id) return &r;
    }
    return nullptr;
}
const Json* find_by_id(const Json* arr, const std::string& id) {
    if (!arr) return nullptr;
    for (const Json& r : *arr) {
        if (r.is_object() && str(r, "id") == id) return &r;
    }
    return nullptr;
}

size_t erase_by(Json* arr, const std::function<bool(const Json&)>& pred) {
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

QString grade_next(const QString& grade) { return qstr(next_grade(utf8(grade))); }

struct DataManager::Impl {
    Json doc;
    Clock clock;
    Writer writer;
    std::function<void(const QString&)> on_save_failed;
    std::function<void(const QString&)> on_backup_failed;
    bool backup_failure_told = false;
    QDate daily_copy_day;  // the day whose copy of the document was seen to
    int defer_depth = 0;
    bool pending = false;
    bool blocked = false;  // an unreadable file could not be set aside: never write over it
    QString blocked_reason;

    Json* arr(const char* key) { return array(doc, key); }
    const Json* arr(const char* key) const { return array(doc, key); }
    // A collection for appending; the load guarantees it is an array.
    Json& collection(const char* key) {
        Json& v = doc[key];
        if (!v.is_array()) v = Json::array();
        return v;
    }
};

namespace {

std::tm local_time(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
#if defined(_WIN32)
    localtime_s(&tm, &tt);
#else
    localtime_r(&tt, &tm);
#endif
    return tm;
}

int calendar_year(std::chrono::system_clock::time_point t) { return local_time(t).tm_year + 1900; }

Json default_settings(int year) {
    Json s = Json::object();
    s["pta_name"] = "";
    s["school_name"] = "";
    s["password_hash"] = "";
    s["password_enabled"] = false;
    s["current_year"] = year;
    return s;
}

Json default_document(int year) {
    Json d = Json::object();
    d["settings"] = default_settings(year);
    d["members"] = Json::array();
    d["departments"] = Json::array();
    d["events"] = Json::array();
    d["minutes"] = Json::array();
    return d;
}

// Parses and normalises a stored document; throws on anything it cannot use.
Json load_document(const QByteArray& raw, int year) {
    Json doc = parse_document(std::string_view(raw.constData(), size_t(raw.size())));
    if (!doc.is_object()) throw std::runtime_error("the document is not a JSON object");

    const Json defaults = default_document(year);
    for (const auto& [key, value] : defaults.items()) {
        if (!doc.contains(key)) doc[key] = value;
    }
    if (!doc["settings"].is_object()) throw std::runtime_error("settings is not an object");
    for (const char* key : {"members", "departments", "events", "minutes"}) {
        if (!doc[key].is_array()) throw std::runtime_error(std::string(key) + " is not a list");
    }
    Json& settings = doc["settings"];
    for (const auto& [key, value] : defaults["settings"].items()) {
        if (!settings.contains(key)) settings[key] = value;
    }
    for (Json& ev : doc["events"]) {
        if (!ev.is_object()) continue;
        normalize_attachment_list(ev, "photos");
        if (!ev.contains("pdfs")) {
            ev["pdfs"] = Json::array();
        } else {
            normalize_attachment_list(ev, "pdfs");
        }
    }
    for (Json& mn : doc["minutes"]) {
        if (mn.is_object()) normalize_attachment_list(mn, "attachments");
    }
    return doc;
}

// A name beside the unreadable file that no save of this run uses.
QString set_aside_name(const QString& path, const QString& stamp) {
    const QFileInfo fi(path);
    QString base = fi.dir().absoluteFilePath(fi.completeBaseName() + QStringLiteral(".unreadable-") + stamp);
    QString candidate = base + QStringLiteral(".json");
    for (int i = 2; QFileInfo::exists(candidate); ++i) candidate = base + QStringLiteral("-%1.json").arg(i);
    return candidate;
}

}  // namespace

DataManager::DataManager(const QString& base_dir, Clock clock) : d_(std::make_unique<Impl>()) {
    d_->clock = clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); });
    d_->writer = [](const QString& p, const QByteArray& b, QString* e) { return write_file_atomically(p, b, e); };
    base_ = base_dir.isEmpty() ? get_base_dir() : QDir(base_dir).absolutePath();
    path_ = get_data_path(base_);

    // Temporary files of a run killed in the middle of a save.
    remove_leftover_temporaries(get_data_dir(base_));
    remove_leftover_temporaries(backups::backups_dir(base_));

    const int year = current_calendar_year();
    const DocumentFile file = read_document_file(path_);
    if (file.state == DocumentFile::State::Missing) {
        d_->doc = default_document(year);
        return;
    }
    QString reason = file.reason;
    if (file.state == DocumentFile::State::Ok) {
        try {
            d_->doc = load_document(file.bytes, year);
            return;
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        }
    }
    if (file.state == DocumentFile::State::NotAFile) {
        // A folder, a pipe or a device is not moved (a device node is no one's
        // records), and nothing is written in its place.
        d_->doc = default_document(year);
        d_->blocked = true;
        d_->blocked_reason = QStringLiteral("データファイルの場所にあるのが通常のファイルではないため、保存しません");
        load_problem_ = LoadProblem{reason, QString(), true};
        return;
    }
    // The file is there but unusable: keep it safe from this run's saves.
    d_->doc = default_document(year);
    // "2025-04-15T10:30:00.123456" -> "20250415-103000"
    const QString now = format_timestamp(d_->clock());
    const QString stamp = now.left(10).remove(QLatin1Char('-')) + QLatin1Char('-') + now.mid(11, 8).remove(QLatin1Char(':'));
    const QString aside = set_aside_name(path_, stamp);
    LoadProblem problem{reason, QString()};
    if (QFile::rename(path_, aside)) {
        problem.set_aside_path = aside;
    } else {
        d_->blocked = true;
        d_->blocked_reason = QStringLiteral("読み込めなかったデータファイルを退避できないため、上書きしません");
    }
    load_problem_ = problem;
}

DataManager::~DataManager() = default;

const Json& DataManager::data() const { return d_->doc; }

QString DataManager::resolve_path(const QString& stored) const { return resolve_stored_path(stored, get_data_dir(base_)); }

PathResolver DataManager::path_resolver() const {
    return [data_dir = get_data_dir(base_)](const QString& stored) { return resolve_stored_path(stored, data_dir); };
}

QString DataManager::now_timestamp() const { return format_timestamp(d_->clock()); }
int DataManager::current_calendar_year() const { return calendar_year(d_->clock()); }

// ---- saving ----

void DataManager::set_save_failed_handler(std::function<void(const QString&)> handler) {
    d_->on_save_failed = std::move(handler);
}
void DataManager::set_writer(Writer writer) { d_->writer = std::move(writer); }
void DataManager::set_backup_failed_handler(std::function<void(const QString&)> handler) {
    d_->on_backup_failed = std::move(handler);
}

void DataManager::keep_daily_copy() {
    const QDate today = QDate::fromString(now_timestamp().left(10), QStringLiteral("yyyy-MM-dd"));
    if (!today.isValid() || today == d_->daily_copy_day) return;
    // Tried once a day: a copy that cannot be made does not slow every save.
    d_->daily_copy_day = today;
    QString error;
    if (backups::keep_daily_copy(base_, path_, today, &error)) return;
    if (error.isEmpty()) error = QStringLiteral("unknown error");
    std::printf("バックアップエラー: %s\n", error.toUtf8().constData());
    std::fflush(stdout);
    if (d_->backup_failure_told) return;
    d_->backup_failure_told = true;
    if (d_->on_backup_failed) d_->on_backup_failed(error);
}

bool DataManager::save() {
    QString error;
    bool ok = false;
    if (d_->blocked) {
        error = d_->blocked_reason;
    } else {
        // The document as the day found it, before the first save of the day replaces it.
        keep_daily_copy();
        try {
            const std::string text = d_->doc.dump(2, ' ', false, Json::error_handler_t::replace);
            ++write_count_;
            // Written from the text itself: a copy of a large document costs as much as the write.
            ok = d_->writer(path_, QByteArray::fromRawData(text.data(), qsizetype(text.size())), &error);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (ok) {
        d_->pending = false;
        return true;
    }
    if (error.isEmpty()) error = QStringLiteral("unknown error");
    std::printf("保存エラー: %s\n", error.toUtf8().constData());
    std::fflush(stdout);
    if (d_->on_save_failed) d_->on_save_failed(error);
    return false;
}

bool DataManager::changed() {
    if (d_->defer_depth > 0) {
        d_->pending = true;
        return true;
    }
    return save();
}

DataManager::DeferredSave::DeferredSave(DataManager& dm) : dm_(dm) { ++dm_.d_->defer_depth; }
DataManager::DeferredSave::~DeferredSave() {
    if (--dm_.d_->defer_depth == 0 && dm_.d_->pending) dm_.save();
}

// ---- settings and password ----

Settings DataManager::get_settings() const {
    const Json* s = member(d_->doc, "settings");
    return Settings(s);
}

void DataManager::update_settings(const SettingsFields& f) {
    Json& s = d_->doc["settings"];
    if (f.pta_name) merge(s, "pta_name", utf8(*f.pta_name));
    if (f.school_name) merge(s, "school_name", utf8(*f.school_name));
    if (f.current_year) merge(s, "current_year", *f.current_year);
    if (f.school_year_start_month) merge(s, "school_year_start_month", *f.school_year_start_month);
    changed();
}

QString DataManager::hash_password(const QString& password) {
    return QString::fromLatin1(QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void DataManager::set_password(const QString& password) {
    Json& s = d_->doc["settings"];
    if (password.isEmpty()) {
        merge(s, "password_hash", "");
        merge(s, "password_enabled", false);
    } else {
        merge(s, "password_hash", utf8(hash_password(password)));
        merge(s, "password_enabled", true);
    }
    changed();
}

bool DataManager::check_password(const QString& typed) const {
    const Settings s = get_settings();
    if (!s.password_enabled()) return true;
    const QString stored = s.password_hash();
    return !stored.isEmpty() && hash_password(typed) == stored;
}

bool DataManager::is_password_enabled() const { return get_settings().password_enabled(); }

// ---- members ----

QString DataManager::get_youngest_grade(const Member& m) { return m ? qstr(youngest_grade(m.json())) : QString(); }

QString DataManager::get_children_display(const Member& m) {
    QStringList parts;
    for (const Child& c : m.children()) parts << c.name + QLatin1Char('(') + c.grade + QLatin1Char(')');
    return parts.join(QStringLiteral("、"));
}

std::vector<Member> DataManager::get_members(bool active_only) const {
    struct Keyed {
        std::string grade;
        const std::string* name;
        const Json* rec;
    };
    std::vector<Keyed> rows;
    if (const Json* arr = d_->arr("members")) {
        rows.reserve(arr->size());
        for (const Json& m : *arr) {
            if (!m.is_object()) continue;
            if (active_only && !is_active(m)) continue;
            rows.push_back({youngest_grade(m), &str(m, "parent_name"), &m});
        }
    }
    // Byte order of UTF-8 is code point order.
    std::stable_sort(rows.begin(), rows.end(), [](const Keyed& a, const Keyed& b) {
        if (a.grade != b.grade) return a.grade < b.grade;
        return *a.name < *b.name;
    });
    std::vector<Member> out;
    out.reserve(rows.size());
    for (const Keyed& k : rows) out.emplace_back(k.rec);
    return out;
}

Member DataManager::add_member(const QString& parent_name, const std::vector<Child>& children,
                               const QString& position, const QString& department_id, const QString& note) {
    Json m = Json::object();
    m["id"] = utf8(new_identifier());
    m["parent_name"] = utf8(parent_name);
    m["children"] = children_json(children);
    m["position"] = utf8(position);
    m["department_id"] = utf8(department_id);
    m["note"] = utf8(note);
    m["active"] = true;
    m["created_at"] = utf8(now_timestamp());
    Json& arr = d_->collection("members");
    arr.push_back(std::move(m));
    const Json* stored = &arr.back();
    changed();
    return Member(stored);
}

bool DataManager::update_member(const QString& id, const MemberFields& f) {
    Json* m = find_by_id(d_->arr("members"), utf8(id));
    if (!m) return false;
    if (f.parent_name) merge(*m, "parent_name", utf8(*f.parent_name));
    if (f.children) merge(*m, "children", children_json(*f.children));
    if (f.position) merge(*m, "position", utf8(*f.position));
    if (f.department_id) merge(*m, "department_id", utf8(*f.department_id));
    if (f.note) merge(*m, "note", utf8(*f.note));
    changed();
    return true;
}

bool DataManager::retire_member(const QString& id) {
    Json* m = find_by_id(d_->arr("members"), utf8(id));
    if (!m) return false;
    if (!is_active(*m)) return true;
    merge(*m, "active", false);
    merge(*m, "retired_at", utf8(now_timestamp()));
    changed();
    return true;
}

void DataManager::delete_member(const QString& id) {
    const std::string key = utf8(id);
    erase_by(d_->arr("members"), [&](const Json& r) { return r.is_object() && str(r, "id") == key; });
    changed();
}

Member DataManager::get_member_by_id(const QString& id) const {
    return Member(find_by_id(d_->arr("members"), utf8(id)));
}

// ---- departments ----

std::vector<Department> DataManager::get_departments() const {
    std::vector<const Json*> rows;
    if (const Json* arr = d_->arr("departments")) {
        for (const Json& r : *arr) {
            if (r.is_object()) rows.push_back(&r);
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json* a, const Json* b) { return str(*a, "name") < str(*b, "name"); });
    return std::vector<Department>(rows.begin(), rows.end());
}

Department DataManager::add_department(const QString& name, const QString& description) {
    Json r = Json::object();
    r["id"] = utf8(new_identifier());
    r["name"] = utf8(name);
    r["description"] = utf8(description);
    r["created_at"] = utf8(now_timestamp());
    Json& arr = d_->collection("departments");
    arr.push_back(std::move(r));
    const Json* stored = &arr.back();
    changed();
    return Department(stored);
}

bool DataManager::update_department(const QString& id, const DepartmentFields& f) {
    Json* r = find_by_id(d_->arr("departments"), utf8(id));
    if (!r) return false;
    if (f.name) merge(*r, "name", utf8(*f.name));
    if (f.description) merge(*r, "description", utf8(*f.description));
    changed();
    return true;
}

void DataManager::delete_department(const QString& id) {
    const std::string key = utf8(id);
    erase_by(d_->arr("departments"), [&](const Json& r) { return r.is_object() && str(r, "id") == key; });
    if (Json* members = d_->arr("members")) {
        for (Json& m : *members) {
            Json* dep = member(m, "department_id");
            if (dep && dep->is_string() && dep->get_ref<const std::string&>() == key) {
                *dep = "";
            }
        }
    }
    changed();
}

Department DataManager::get_department_by_id(const QString& id) const {
    return Department(find_by_id(d_->arr("departments"), utf8(id)));
}

QString DataManager::get_department_name(const QString& id) const {
    const Json* r = find_by_id(d_->arr("departments"), utf8(id));
    return r ? qstr(*r, "name") : QString();
}

// ---- school-year advance ----

AdvancePreview DataManager::preview_advance_year() const {
    AdvancePreview p;
    for (const Member& m : get_members(true)) {
        const std::string g = youngest_grade(m.json());
        if (g == kGrades[5]) {
            p.last_year.push_back(m);
        } else if (g == kGrades[4]) {
            p.graduating.push_back(m);
        }
    }
    return p;
}

AdvanceResult DataManager::advance_year() {
    AdvanceResult result;
    const std::string stamp = utf8(now_timestamp());
    if (Json* members = d_->arr("members")) {
        for (Json& m : *members) {
            if (!m.is_object() || !is_active(m)) continue;
            Json next = Json::array();
            if (const Json* kids = array(m, "children")) {
                for (const Json& c : *kids) {
                    if (!c.is_object()) continue;
                    const std::string grade = next_grade(str(c, "grade"));
                    if (grade == "卒業") continue;
                    Json child = Json::object();
                    child["name"] = str(c, "name");
                    child["grade"] = grade;
                    next.push_back(std::move(child));
                }
            }
            const bool retire = next.empty();
            m["children"] = std::move(next);
            if (retire) {
                m["active"] = false;
                m["retired_at"] = stamp;
                result.retired.emplace_back(&m);
            } else {
                m["position"] = kDefaultPosition;
                m["department_id"] = "";
                result.advanced.emplace_back(&m);
            }
        }
    }
    // Written only here, so that a document never advanced keeps its settings as they were.
    merge(d_->doc["settings"], "last_advance_at", stamp);
    changed();
    return result;
}

QString DataManager::advance_made_today() const {
    // Only the advance's own stamp counts: a family retired today by other means (an
    // imported roster row) is no sign that the year moved on.
    const QString last = get_settings().last_advance_at();
    return last.startsWith(now_timestamp().left(10)) ? last : QString();
}

// ---- events ----

std::vector<Event> DataManager::get_events(std::optional<int> year) const {
    std::vector<const Json*> rows;
    const std::string prefix = year ? std::to_string(*year) : std::string();
    if (const Json* arr = d_->arr("events")) {
        rows.reserve(arr->size());
        for (const Json& e : *arr) {
            if (!e.is_object()) continue;
            if (year && str(e, "date").rfind(prefix, 0) != 0) continue;
            rows.push_back(&e);
        }
    }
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
    Json& arr = d_->collection("events");
    arr.push_back(std::move(e));
    const Json* stored = &arr.back();
    changed();
    return Event(stored);
}

bool DataManager::update_event(const QString& id, const EventFields& f) {
    Json* e = find_by_id(d_->arr("events"), utf8(id));
    if (!e) return false;
    if (f.title) merge(*e, "title", utf8(*f.title));
    if (f.date) merge(*e, "date", utf8(*f.date));
    if (f.description) merge(*e, "description", utf8(*f.description));
    if (f.activity_log) merge(*e, "activity_log", utf8(*f.activity_log));
    if (f.assignee_ids) merge(*e, "assignee_ids", strings_json(*f.assignee_ids));
    if (f.location) merge(*e, "location", utf8(*f.location));
    changed();
    return true;
}

void DataManager::delete_event(const QString& id) {
    const std::string key = utf8(id);
    QStringList minutes_ids;
    if (const Json* arr = d_->arr("minutes")) {
        for (const Json& r : *arr)
            if (r.is_object() && str(r, "event_id") == key) minutes_ids << qstr(r, "id");
    }
    erase_by(d_->arr("events"), [&](const Json& r) { return r.is_object() && str(r, "id") == key; });
    erase_by(d_->arr("minutes"), [&](const Json& r) { return r.is_object() && str(r, "event_id") == key; });
    // No record can reach these files any more: a child's photo must not outlive its event.
    remove_own_folder(get_photos_dir(base_, id, false));
    remove_own_folder(event_attachments_dir(id, false));
    for (const QString& mid : minutes_ids) {
        // A minutes record of the same id that stays (a hand-edited duplicate) keeps its folder.
        if (!get_minutes_by_id(mid)) remove_own_folder(minutes_attachments_dir(mid, false));
    }
    changed();
}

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

void DataManager::remove_own_folder(const QString& dir) const {
    // Only one of the store's folders, and never through a link: removeRecursively
    // takes links inside as links.
    if (is_own_folder(dir) && QFileInfo(dir).isDir() && !QFileInfo(dir).isSymLink()) QDir(dir).removeRecursively();
}

Event DataManager::get_event_by_id(const QString& id) const { return Event(find_by_id(d_->arr("events"), utf8(id))); }

QString DataManager::photos_dir(const QString& event_id) const { return get_photos_dir(base_, event_id); }
QString DataManager::event_attachments_dir(const QString& event_id, bool create) const {
    return get_event_attachments_dir(base_, event_id, create);
}
QString DataManager::minutes_attachments_dir(const QString& minutes_id, bool create) const {
    return get_minutes_attachments_dir(base_, minutes_id, create);
}

std::optional<QString> DataManager::add_file_to_event(const char* key, const QString& dir_kind,
                                                      const QString& event_id, const QString& src,
                                                      const QString& caption, QString* error) {
    Json* ev = find_by_id(d_->arr("events"), utf8(event_id));
    if (!ev) return std::nullopt;
    if (!is_plain_component(event_id)) {
        if (error) *error = QStringLiteral("イベントIDが不正です: %1").arg(event_id);
        return std::nullopt;
    }
    const QString dir = dir_kind == QLatin1String("photos") ? photos_dir(event_id) : event_attachments_dir(event_id);
    QString stored;
    QString own_name;  // the name the user knows the file by; the copy's is fresh
    if (is_inside_folder(src, dir)) {
        stored = src;  // already one of ours
    } else {
        auto copied = copy_into_folder(src, dir, error);
        if (!copied) return std::nullopt;
        stored = *copied;
        own_name = QFileInfo(src).fileName();
    }
    Json* list = member(*ev, key);
    if (!list || !list->is_array()) {
        if (list && !list->is_null()) {
            // A hand-edited value of another type: keep the file, but do not destroy that value.
            if (error) *error = QStringLiteral("イベントの %1 が一覧ではありません").arg(QLatin1String(key));
            if (stored != src) QFile::remove(stored);
            return std::nullopt;
        }
        (*ev)[key] = Json::array();
        list = &(*ev)[key];
    }
    list->push_back(attachment_json(stored, caption, own_name));
    changed();
    return stored;
}

bool DataManager::remove_file_from_event(const char* key, const QString& event_id, const QString& path) {
    Json* ev = find_by_id(d_->arr("events"), utf8(event_id));
    if (!ev) return false;
    Json* list = array(*ev, key);
    if (!list) return false;
    const std::string p = utf8(path);
    for (auto it = list->begin(); it != list->end(); ++it) {
        const bool match = it->is_string() ? it->get_ref<const std::string&>() == p : str(*it, "path") == p;
        if (!match) continue;
        list->erase(it);
        if (is_plain_component(event_id)) {
            const QString dir = std::string_view(key) == "photos" ? get_photos_dir(base_, event_id)
                                                                 : event_attachments_dir(event_id, false);
            // The copy where it lies now: a folder moved since the path was written.
            const QString file = resolve_path(path);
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
        if (e.is_object() && str(e, "path") == p) {
            e["caption"] = utf8(caption);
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
    for (Json& e : *list) {
        if (e.is_object() && str(e, "member_id") == mid) {
            e["status"] = utf8(status);
            changed();
            return;
        }
    }
    Json entry = Json::object();
    entry["member_id"] = mid;
    entry["status"] = utf8(status);
    list->push_back(std::move(entry));
    changed();
}

void DataManager::set_attendance_many(const QString& event_id, const QStringList& member_ids, const QString& status) {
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
        if (e.is_object()) first_entry.emplace(str(e, "member_id"), i);
    }
    const std::string value = utf8(status);
    for (const QString& id : member_ids) {
        std::string mid = utf8(id);
        auto it = first_entry.find(mid);
        if (it != first_entry.end()) {
            (*list)[it->second]["status"] = value;
            continue;
        }
        Json entry = Json::object();
        entry["member_id"] = mid;
        entry["status"] = value;
        list->push_back(std::move(entry));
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
            if (year && Minutes(&r).year() != year) continue;
            rows.push_back(&r);
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Json* a, const Json* b) { return str(*a, "date") > str(*b, "date"); });
    return std::vector<Minutes>(rows.begin(), rows.end());
}

Minutes DataManager::add_minutes(const QString& title, const QString& date, const QString& content,
                                 const QString& event_id, const std::vector<Attachment>& attachments,
                                 const QString& minutes_id) {
    const std::string d = utf8(date);
    // The school year (年度) the meeting belongs to; a date that does not start with
    // a year and month counts like an empty one: the school year of today.
    const int first_month = get_settings().school_year_start_month();
    const std::tm now = local_time(d_->clock());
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
    Json& arr = d_->collection("minutes");
    arr.push_back(std::move(r));
    const Json* stored = &arr.back();
    changed();
    return Minutes(stored);
}

bool DataManager::update_minutes(const QString& id, const MinutesFields& f) {
    Json* r = find_by_id(d_->arr("minutes"), utf8(id));
    if (!r) return false;
    if (f.title) merge(*r, "title", utf8(*f.title));
    if (f.date) merge(*r, "date", utf8(*f.date));
    if (f.content) merge(*r, "content", utf8(*f.content));
    if (f.event_id) merge(*r, "event_id", utf8(*f.event_id));
    if (f.attachments) merge(*r, "attachments", attachments_json(*f.attachments));
    changed();
    return true;
}

void DataManager::delete_minutes(const QString& id) {
    remove_own_folder(minutes_attachments_dir(id, false));
    const std::string key = utf8(id);
    erase_by(d_->arr("minutes"), [&](const Json& r) { return r.is_object() && str(r, "id") == key; });
    changed();
}

Minutes DataManager::get_minutes_by_id(const QString& id) const {
    return Minutes(find_by_id(d_->arr("minutes"), utf8(id)));
}

Summary DataManager::get_summary() const {
    Summary s;
    if (const Json* arr = d_->arr("members")) {
        for (const Json& m : *arr) {
            if (m.is_object() && is_active(m)) ++s.total_members;
        }
    }
    auto count = [&](const char* key) { return d_->arr(key) ? int(d_->arr(key)->size()) : 0; };
    s.total_departments = count("departments");
    s.total_events = count("events");
    s.total_minutes = count("minutes");
    return s;
}

// ---- restoring a copy ----

bool DataManager::replace_document_from(const QString& path, QString* error) {
    const DocumentFile file = read_document_file(path);
    if (file.state != DocumentFile::State::Ok) {
        if (error) *error = file.state == DocumentFile::State::Missing ? QStringLiteral("no such file") : file.reason;
        return false;
    }
    Json next;
    try {
        next = load_document(file.bytes, current_calendar_year());
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return false;
    }
    // The reason of a failed save reaches the caller as well as the usual handler.
    QString reason;
    auto handler = d_->on_save_failed;
    d_->on_save_failed = [&reason, &handler](const QString& r) {
        reason = r;
        if (handler) handler(r);
    };
    std::swap(d_->doc, next);
    const bool saved = save();
    d_->on_save_failed = std::move(handler);
    if (saved) return true;
    // The file on disk was not replaced either: hand back the records as they were.
    std::swap(d_->doc, next);
    if (error) *error = reason;
    return false;
}

}  // namespace kestrova
