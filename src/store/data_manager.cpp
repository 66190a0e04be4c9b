#include "store/data_manager.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unordered_map>

#include "files/crypto.h"
#include "files/file_calls.h"
#include "files/sealed_files.h"
#include "store/backups.h"
#include "store/committee_store.h"
#include "store/data_manager_impl.h"
#include "store/department_store.h"
#include "store/document_file.h"
#include "store/document_form.h"
#include "store/event_store.h"
#include "store/fees.h"
#include "store/json_util.h"
#include "store/member_store.h"
#include "store/merge.h"
#include "store/minutes_store.h"
#include "store/school_year.h"
#include "store/service_history.h"
#include "store/settings_store.h"

namespace kestrova {

using namespace detail;

const QStringList POSITIONS = {QStringLiteral("PTA会長"),    QStringLiteral("PTA副会長"),  QStringLiteral("会計"),
                               QStringLiteral("書記"),       QStringLiteral("会計監査"),   QStringLiteral("専門部部長"),
                               QStringLiteral("専門部副部長"), QStringLiteral("一般会員")};
const QStringList GRADES = {QStringLiteral("1年"), QStringLiteral("2年"), QStringLiteral("3年"),
                            QStringLiteral("4年"), QStringLiteral("5年"), QStringLiteral("6年")};
const QString GRADUATED = QStringLiteral("卒業");

QString grade_next(const QString& grade) { return qstr(next_grade(utf8(grade))); }

namespace {

int calendar_year(std::chrono::system_clock::time_point t) { return local_time(t).tm_year + 1900; }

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
    // One id per computer and data folder: two programs on two synced folders of one
    // machine are two computers too. A folder moved elsewhere gets a new id; it is not
    // taken for another computer's, for sharing begins only at a merge.
    {
        QByteArray machine = QSysInfo::machineUniqueId();
        if (machine.isEmpty()) machine = QSysInfo::machineHostName().toUtf8();
        d_->computer_id = QString::fromLatin1(
            QCryptographicHash::hash(machine + '\n' + QDir(get_data_dir(base_)).absolutePath().toUtf8(),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(16));
    }
    path_ = get_data_path(base_);

    // Temporary files of a run killed in the middle of a save.
    remove_leftover_temporaries(get_data_dir(base_));
    remove_leftover_temporaries(backups::backups_dir(base_));
    remove_leftover_temporaries(QDir(get_data_dir(base_)).filePath(QStringLiteral("computers")));
    // And of a photo or attachment being written (copied in, or sealed by a run).
    remove_attachment_temporaries(base_);

    const int year = current_calendar_year();
    const DocumentFile file = read_document_file(path_);
    if (file.state == DocumentFile::State::Missing) {
        d_->doc = default_document(year);
        return;
    }
    QString reason = file.reason;
    if (file.state == DocumentFile::State::Ok && crypto::is_sealed(file.bytes)) {
        // Encrypted records wait for the password. When their keyring cannot be read,
        // a copy's opens them (the same data key); without one the file is
        // unreadable like any other.
        std::optional<crypto::Keyring> ring = crypto::read_keyring(file.bytes, &reason);
        if (ring || spare_keyring(base_)) {
            d_->doc = default_document(year);
            d_->ring = std::move(ring);
            d_->locked = true;
            d_->sealed_doc = file.bytes;
            d_->disk = disk_stamp(path_);
            d_->blocked = true;
            d_->blocked_reason = QStringLiteral("暗号化された記録がまだ開かれていないため、保存しません");
            return;
        }
    } else if (file.state == DocumentFile::State::Ok) {
        try {
            d_->doc = load_document(file.bytes, year);
            d_->disk = disk_stamp(path_);
            d_->took_document();
            merge_own_copy_at_start(file.bytes);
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
    d_->doc = default_document(year);
    set_aside(reason);
}

// The file is there but unusable: keep it safe from this run's saves.
void DataManager::set_aside(const QString& reason) {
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

DataManager::~DataManager() {
    // The key does not outlive the records it opened.
    if (d_->key) {
        sealed_files::set_key(nullptr);
        sealed_files::set_rules({});
    }
}

const Json& DataManager::data() const { return d_->doc; }

QString DataManager::resolve_path(const QString& stored) const { return resolve_stored_path(stored, get_data_dir(base_)); }

PathResolver DataManager::path_resolver() const {
    return [data_dir = get_data_dir(base_)](const QString& stored) { return resolve_stored_path(stored, data_dir); };
}

// Wall time, never behind the last time given, and past any time seen in a loaded or
// merged file: a change made after seeing another computer's is later than it,
// whatever the two clocks say.
QString DataManager::now_timestamp() const {
    std::string s = utf8(format_timestamp(d_->clock()));
    const std::string& seen = d_->seen();
    if (!seen.empty() && s <= seen) {
        // Behind a time seen: each change one step past the last, so that two changes
        // here keep their order on the other computer too.
        s = stamp_after(std::max(seen, d_->last_stamp));
    } else if (s < d_->last_stamp) {
        s = stamp_after(d_->last_stamp);  // the clock was set back
    }
    d_->last_stamp = s;
    return qstr(s);
}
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
    const QDate today = QDate::fromString(format_timestamp(d_->clock()).left(10), QStringLiteral("yyyy-MM-dd"));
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
            // Another computer's changes since the load are merged in, not written over;
            // a restore replaces the records on purpose.
            if (!d_->replacing) take_in_disk_changes();
            if (!d_->save_refused.isEmpty()) throw std::runtime_error(std::exchange(d_->save_refused, QString()).toStdString());
            // A shared document says which computer wrote it.
            if (d_->shared() && str(d_->doc, kWrittenByKey) != utf8(d_->computer_id))
                d_->doc[kWrittenByKey] = utf8(d_->computer_id);
            drop_old_tombstones(d_->doc, utf8(format_timestamp(d_->clock() - std::chrono::hours(24 * 400))));
            // Encrypted records are sealed on a second core while the text is made,
            // numbered above every document they were made from or seen here.
            const std::uint64_t counter = d_->key ? next_save_counter(d_->save_counter, d_->seen_saves) : 0;
            const crypto::SealAs as = d_->key ? d_->document_seal(counter) : crypto::SealAs();
            std::string text = d_->key ? dump_sealed(d_->doc, *d_->key, as, d_->sealed_buffer)
                                       : d_->doc.dump(2, ' ', false, Json::error_handler_t::replace);
            ++write_count_;
            // Written from the text itself: a copy of a large document costs as much as the write.
            const QByteArray plain = QByteArray::fromRawData(text.data(), qsizetype(text.size()));
            ok = d_->writer(path_, d_->key ? d_->sealed_buffer : plain, &error);
            if (ok) {
                d_->disk = disk_stamp(path_);
                d_->last_hash = text_hash(plain);
                write_own_copy(d_->key ? d_->sealed_buffer : plain);
                if (d_->key) {
                    d_->save_counter = counter;
                    d_->note_seen_save(d_->document_writer(), as.stamp);
                }
            }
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

// ---- the faces of the record kinds ----

// A const store hands out faces that only read: the const face object allows no
// changing call.
#define KESTROVA_FACE(Face, name)                    \
    Face DataManager::name() { return Face(*this); } \
    const Face DataManager::name() const { return Face(const_cast<DataManager&>(*this)); }
KESTROVA_FACE(SettingsStore, settings)
KESTROVA_FACE(MemberStore, members)
KESTROVA_FACE(DepartmentStore, departments)
KESTROVA_FACE(EventStore, events)
KESTROVA_FACE(MinutesStore, minutes)
KESTROVA_FACE(CommitteeStore, committee)
KESTROVA_FACE(FeeStore, fees)
#undef KESTROVA_FACE

// ---- school-year advance ----

AdvancePreview DataManager::preview_advance_year() const {
    AdvancePreview p;
    for (const Member& m : members().get_members(true)) {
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
    // The year being closed is the one in the settings; the caller raises it afterwards.
    const int closing_year = settings().get_settings().current_year().value_or(current_calendar_year());
    advance_members(d_->doc, closing_year, stamp, d_->shared(), &result);
    // Written only here, so that a document never advanced keeps its settings as they were.
    merge(d_->doc["settings"], "last_advance_at", stamp);
    d_->stamp_settings_now(stamp);
    changed();
    return result;
}

// The advance itself over a document: each active family's office of the closing year
// into its history, children a grade up, a family whose last child leaves retired.
// Also applied, with the advance's own time, to another computer's records that had
// not seen it; its history entries get ids of their own making, so both agree.
void advance_members(Json& doc, int closing_year, const std::string& stamp, bool shared, AdvanceResult* result,
                     bool keep_times) {
    // The fee ledger of the closing year is kept with the children and amounts of that year.
    close_fee_year(doc, closing_year);
    // The committee confirmed for the year that begins takes its departments; a chosen
    // family that this advance retires (or that left before) gives its seat to the
    // next reserve of its department.
    fill_committee_vacancies(doc, closing_year + 1, stamp, [](const Json* m) {
        if (!m || !is_active(*m)) return true;
        const Json* kids = array(*m, "children");
        if (!kids) return true;
        return std::none_of(kids->begin(), kids->end(),
                            [](const Json& c) { return c.is_object() && next_grade(str(c, "grade")) != "卒業"; });
    });
    std::unordered_map<std::string, std::string> next_department;
    for (auto& [id, dept] : confirmed_departments(doc, closing_year + 1)) next_department.emplace(id, dept);
    Json* members = array(doc, "members");
    if (!members) return;
    for (Json& m : *members) {
        if (!m.is_object() || !is_active(m)) continue;
        const Json before = shared ? m : Json();
        const std::string history_id = utf8(
            QUuid::createUuidV5(QUuid(QStringLiteral("6f1c2a52-3c1e-4b8e-9a51-2f0d5c7e9b10")),
                                qstr(str(m, "id")) + QLatin1Char('|') + QString::number(closing_year))
                .toString(QUuid::WithoutBraces));
        record_service_year(m, closing_year, stamp, history_id);
        Json next = Json::array();
        if (const Json* kids = array(m, "children")) {
            for (const Json& c : *kids) {
                if (!c.is_object()) continue;
                const std::string grade = next_grade(str(c, "grade"));
                if (grade == "卒業") continue;
                Json child = Json::object();
                child["name"] = str(c, "name");
                child["grade"] = grade;
                if (const Json* kana = member(c, "kana")) child["kana"] = *kana;
                next.push_back(std::move(child));
            }
        }
        const bool retire = next.empty();
        m["children"] = std::move(next);
        if (!keep_times) merge(m, "updated_at", stamp);
        if (retire) {
            m["active"] = false;
            m["retired_at"] = stamp;
            if (result) result->retired.emplace_back(&m);
        } else {
            m["position"] = kDefaultPosition;
            const auto chosen = next_department.find(str(m, "id"));
            m["department_id"] = chosen == next_department.end() ? std::string() : chosen->second;
            if (result) result->advanced.emplace_back(&m);
        }
        if (!keep_times) stamp_record(m, before, stamp, shared, "members");
    }
}

QString DataManager::advance_made_today() const {
    // Only the advance's own stamp counts: a family retired today by other means (an
    // imported roster row) is no sign that the year moved on.
    const QString last = settings().get_settings().last_advance_at();
    return last.startsWith(format_timestamp(d_->clock()).left(10)) ? last : QString();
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
    const DocumentFile file = read_document_text(path, d_->key_ptr());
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
    // Shared with another computer: the restore travels as one, what was changed
    // there before it gives way, what is changed after it stays.
    const bool shared = d_->shared();
    if (shared) {
        if (const Json* c = member(d_->doc, kComputersKey)) next[kComputersKey] = *c;
        next[kRestoredAtKey] = utf8(now_timestamp());
    }
    std::swap(d_->doc, next);
    d_->took_document();
    d_->replacing = true;
    ++d_->merges;
    const bool saved = save();
    d_->replacing = false;
    d_->on_save_failed = std::move(handler);
    if (saved) return true;
    // The file on disk was not replaced either: hand back the records as they were.
    std::swap(d_->doc, next);
    d_->took_document();
    if (error) *error = reason;
    return false;
}

}  // namespace kestrova
