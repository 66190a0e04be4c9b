#include "store/backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <set>

#include <nlohmann/json.hpp>

#include "store/data_manager.h"
#include "store/document_file.h"
#include "store/merge.h"
#include "files/file_calls.h"

namespace kestrova::backups {

namespace {

const QString kPrefix = QStringLiteral("pta_data");

QString kind_tag(Kind kind) {
    if (kind == Kind::BeforeMerge) return QStringLiteral("before-merge");
    return kind == Kind::BeforeRestore ? QStringLiteral("before-restore") : QStringLiteral("before-advance");
}

// The time part of a name from a store time stamp: "2025-04-15T10:30:00.123456" -> "20250415-103000".
QString name_stamp(const QString& timestamp) {
    return timestamp.left(10).remove(QLatin1Char('-')) + QLatin1Char('-') +
           timestamp.mid(11, 8).remove(QLatin1Char(':'));
}

// Kind and time read from a file name; nothing for a name of none of the known forms.
struct NameParts {
    Kind kind;
    QDate day;                  // invalid when the name carries no date
    std::optional<QTime> time;  // the time of day, when the name carries it too
    int sequence = 1;
};
std::optional<NameParts> parse_name(const QString& name) {
    static const QRegularExpression daily(QStringLiteral("^pta_data-(\\d{8})\\.json$"));
    static const QRegularExpression timed(QStringLiteral(
        "^pta_data\\.(before-advance|before-restore|before-merge|conflict)-(\\d{8})-(\\d{6})(?:-(\\d+))?\\.json$"));
    // The sync clients' own names, as a conflict copy was moved here before it was
    // renamed on the way; "-2", "-3" when a name was taken.
    static const QRegularExpression syncthing(
        QStringLiteral("^pta_data\\.sync-conflict-(\\d{8})-(\\d{6})-[A-Za-z0-9]+(?:-\\d+)?\\.json$"));
    static const QRegularExpression dropbox(
        QStringLiteral("^pta_data \\(([^()]*conflicted copy[^()]*)\\)(?:-\\d+)?\\.json$"));
    static const QRegularExpression dropbox_day(QStringLiteral("(\\d{4}-\\d{2}-\\d{2})(?: (\\d{6}))?"));
    static const QRegularExpression numbered(QStringLiteral("^pta_data \\(\\d+\\)(?:-\\d+)?\\.json$"));
    static const QRegularExpression computer(QStringLiteral("^pta_data-(?!\\d{8}\\.json$)[^.\\\\/]+\\.json$"));
    const auto day_of = [](const QString& digits) { return QDate::fromString(digits, QStringLiteral("yyyyMMdd")); };
    const auto time_of = [](const QString& digits) -> std::optional<QTime> {
        const QTime t = QTime::fromString(digits, QStringLiteral("HHmmss"));
        return t.isValid() ? std::optional<QTime>(t) : std::nullopt;
    };

    if (const auto m = daily.match(name); m.hasMatch()) {
        const QDate day = day_of(m.captured(1));
        if (!day.isValid()) return std::nullopt;
        return NameParts{Kind::Daily, day, std::nullopt};
    }
    if (const auto m = timed.match(name); m.hasMatch()) {
        const QDate day = day_of(m.captured(2));
        const auto time = time_of(m.captured(3));
        if (!day.isValid() || !time) return std::nullopt;
        const QString tag = m.captured(1);
        const Kind kind = tag == QLatin1String("before-advance")  ? Kind::BeforeAdvance
                          : tag == QLatin1String("before-merge") ? Kind::BeforeMerge
                          : tag == QLatin1String("conflict")     ? Kind::Conflict
                                                                 : Kind::BeforeRestore;
        const int sequence = m.captured(4).isEmpty() ? 1 : m.captured(4).toInt();
        return NameParts{kind, day, time, sequence};
    }
    if (const auto m = syncthing.match(name); m.hasMatch()) {
        const QDate day = day_of(m.captured(1));
        return NameParts{Kind::Conflict, day, day.isValid() ? time_of(m.captured(2)) : std::nullopt};
    }
    if (const auto m = dropbox.match(name); m.hasMatch()) {
        NameParts parts{Kind::Conflict, QDate(), std::nullopt};
        if (const auto d = dropbox_day.match(m.captured(1)); d.hasMatch()) {
            parts.day = QDate::fromString(d.captured(1), QStringLiteral("yyyy-MM-dd"));
            if (parts.day.isValid() && !d.captured(2).isEmpty()) parts.time = time_of(d.captured(2));
        }
        return parts;
    }
    if (numbered.match(name).hasMatch() || computer.match(name).hasMatch())
        return NameParts{Kind::Conflict, QDate(), std::nullopt};
    return std::nullopt;
}

// "2025-04-15T10:30:00[.ffffff]" as the store writes its time stamps.
QDateTime stamp_time(std::string_view s) {
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':')
        return QDateTime();
    return QDateTime::fromString(QString::fromLatin1(s.data(), 19), Qt::ISODate);
}

// When the copy was made: from its name where that carries a time, then from the
// latest change inside it, then from the file. A day in the name alone takes the
// time of a change made on that day; without one only the day is known.
void settle_when(BackupInfo& info, const std::optional<NameParts>& parts) {
    info.kind = parts ? parts->kind : Kind::Other;
    info.sequence = parts ? parts->sequence : 1;
    info.has_time = true;
    if (parts && parts->day.isValid() && parts->time) {
        info.when = QDateTime(parts->day, *parts->time);
    } else if (parts && parts->day.isValid()) {
        const bool same_day = info.last_change.isValid() && info.last_change.date() == parts->day;
        info.when = same_day ? info.last_change : QDateTime(parts->day, QTime(0, 0));
        info.has_time = same_day;
    } else if (info.last_change.isValid()) {
        info.when = info.last_change;
    } else {
        info.when = info.modified;
    }
}

// Reads what the list shows from a document in one pass, without building it in
// memory (a full parse of a few MB per copy made the first visit of the settings
// screen take seconds). The same parser as the load, so a copy counted readable
// here is one the load accepts; the shape checks are those of the load.
class Summariser final : public nlohmann::json_sax<Json> {
public:
    QString problem;
    std::optional<int> current_year;
    int active_members = 0;
    int events = 0;
    int minutes = 0;
    std::string last_change;  // the largest time stamp of a change, as written

    bool null() override { return value(Kind::scalar); }
    bool boolean(bool v) override { return value(Kind::scalar, !v); }
    bool number_integer(number_integer_t v) override { return integer(v); }
    bool number_unsigned(number_unsigned_t v) override {
        return integer(v > number_unsigned_t(INT_MAX) ? number_integer_t(INT_MAX) + 1 : number_integer_t(v));
    }
    bool number_float(number_float_t, const string_t&) override { return value(Kind::scalar); }
    bool string(string_t& v) override {
        if (!value(Kind::scalar)) return false;
        if (v > last_change && is_change_time() && stamp_time(v).isValid()) last_change = v;
        return true;
    }
    bool binary(binary_t&) override { return value(Kind::scalar); }
    bool start_object(std::size_t) override {
        if (!value(Kind::object) || !within(shape_.open_container())) return false;
        open_.push_back({false, {}});
        if (depth_ == 2 && top_ == Top::members) {
            in_member_ = true;
            member_active_ = true;
        }
        ++depth_;
        return true;
    }
    bool end_object() override {
        shape_.close_container();
        open_.pop_back();
        --depth_;
        if (depth_ == 2 && top_ == Top::members && in_member_) {
            if (member_active_) ++active_members;
            in_member_ = false;
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (!value(Kind::array) || !within(shape_.open_container())) return false;
        open_.push_back({true, {}});
        ++depth_;
        return true;
    }
    bool end_array() override {
        shape_.close_container();
        open_.pop_back();
        --depth_;
        return true;
    }
    bool key(string_t& k) override {
        if (!within(shape_.key())) return false;
        open_.back().key = k;
        if (depth_ == 1) {
            top_ = k == "members"       ? Top::members
                   : k == "events"      ? Top::events
                   : k == "settings"    ? Top::settings
                   : k == "departments" ? Top::departments
                   : k == "minutes"     ? Top::minutes
                                        : Top::other;
        } else if (depth_ == 2 && top_ == Top::settings) {
            at_year_key_ = k == "current_year";
        } else if (depth_ == 3 && top_ == Top::members) {
            at_active_key_ = k == "active";
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        problem = QStringLiteral("JSONとして読めません");
        return false;
    }

private:
    enum class Kind { scalar, object, array };
    enum class Top { other, settings, members, departments, events, minutes };

    bool integer(number_integer_t v) {
        if (!value(Kind::scalar)) return false;
        if (at_current_year()) current_year = v < INT_MIN || v > INT_MAX ? std::nullopt : std::optional<int>(int(v));
        return true;
    }
    // A value that tells when something changed: a record's or the document's own
    // "..._at" stamps, and the times kept per field, per removed entry and per
    // setting. When another computer was last seen is no change of these records.
    bool is_change_time() const {
        if (open_.empty() || open_.back().array) return false;
        const std::string& k = open_.back().key;
        if (k.size() > 3 && k.compare(k.size() - 3, 3, "_at") == 0 && k != "seen_at") return true;
        if (open_.size() < 2 || open_[open_.size() - 2].array) return false;
        const std::string& parent = open_[open_.size() - 2].key;
        return parent == detail::kFieldTimesKey || parent == detail::kRemovedKey || parent == detail::kSettingsTimesKey;
    }
    bool at_current_year() const { return depth_ == 2 && top_ == Top::settings && at_year_key_; }
    // Every value passes here first, where it stands in the document.
    bool value(Kind kind, bool is_false = false) {
        if (depth_ == 0 && kind != Kind::object) return fail(QStringLiteral("データの形式ではありません"));
        if (depth_ == 1) {
            if (top_ == Top::settings && kind != Kind::object)
                return fail(QStringLiteral("設定の形式が正しくありません"));
            if (top_ != Top::settings && top_ != Top::other && kind != Kind::array)
                return fail(QStringLiteral("一覧の形式が正しくありません"));
        }
        if (depth_ == 2 && top_ == Top::events) ++events;
        if (depth_ == 2 && top_ == Top::minutes) ++minutes;
        // `active` reads as true unless it is literally false.
        if (depth_ == 3 && top_ == Top::members && in_member_ && at_active_key_) member_active_ = !is_false;
        // Only a whole number is a year (set by `integer` after this).
        if (at_current_year()) current_year.reset();
        return true;
    }
    bool fail(const QString& why) {
        problem = why;
        return false;
    }
    // The limits of the load, so that a copy listed as readable is one a restore accepts.
    bool within(const std::optional<std::string>& refused) {
        return !refused || fail(QStringLiteral("データの形が大きすぎるか深すぎます (%1)").arg(QString::fromStdString(*refused)));
    }

    int depth_ = 0;
    Top top_ = Top::other;
    bool at_year_key_ = false;
    bool at_active_key_ = false;
    bool in_member_ = false;
    bool member_active_ = true;
    detail::ShapeGuard shape_;
    struct Open {
        bool array;
        std::string key;  // the last key read in an object
    };
    std::vector<Open> open_;
};

}  // namespace

QString kind_label(Kind kind) {
    switch (kind) {
    case Kind::Daily: return QStringLiteral("毎日");
    case Kind::BeforeAdvance: return QStringLiteral("年度更新前");
    case Kind::BeforeRestore: return QStringLiteral("復元前");
    case Kind::BeforeMerge: return QStringLiteral("統合前");
    case Kind::Conflict: return QStringLiteral("他のパソコンの競合コピー");
    case Kind::Other: break;
    }
    return QStringLiteral("その他");
}

QString BackupInfo::when_text() const {
    return when.toString(has_time ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd"));
}

QString BackupInfo::label() const { return QStringLiteral("%1（%2）").arg(when_text(), kind_label(kind)); }

QString BackupInfo::summary_text() const {
    const QString year = current_year ? QStringLiteral("%1年度").arg(*current_year) : QStringLiteral("年度不明");
    return QStringLiteral("%1・在籍会員 %2名・イベント %3件・議事録 %4件").arg(year).arg(active_members).arg(events).arg(minutes);
}

QString backups_dir(const QString& base) { return QDir(get_data_dir(base)).absoluteFilePath(QStringLiteral("backups")); }

std::optional<QString> write_backup(const DataManager& dm, Kind kind, QString* error) {
    const QString dir = backups_dir(dm.base_dir());
    if (!make_private_path(dir)) {
        if (error) *error = QStringLiteral("フォルダを作成できません: %1").arg(QDir::toNativeSeparators(dir));
        return std::nullopt;
    }
    const QString stem = kPrefix + QLatin1Char('.') + kind_tag(kind) + QLatin1Char('-') + name_stamp(dm.now_timestamp());
    QString path = QDir(dir).absoluteFilePath(stem + QStringLiteral(".json"));
    for (int i = 2; QFileInfo::exists(path); ++i) path = QDir(dir).absoluteFilePath(stem + QStringLiteral("-%1.json").arg(i));

    QByteArray bytes;
    try {
        // The form of the store's own save, so that a copy reads like the data file.
        const std::string text = dm.data().dump(2, ' ', false, Json::error_handler_t::replace);
        // Sealed like the document while the records are encrypted.
        bytes = dm.stored_document(QByteArray(text.data(), qsizetype(text.size())));
    } catch (const std::exception& e) {
        if (error) *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
    if (!write_file_atomically(path, bytes, error)) return std::nullopt;
    return path;
}

BackupInfo read_backup_info(const QString& path) {
    const QFileInfo fi(path);
    BackupInfo info;
    info.path = fi.absoluteFilePath();
    info.file_name = fi.fileName();
    info.modified = fi.lastModified();
    const std::optional<NameParts> parts = parse_name(info.file_name);

    const detail::DocumentFile file = detail::read_document_text(path);
    if (file.state != detail::DocumentFile::State::Ok) {
        info.problem = QStringLiteral("ファイルを開けません: %1")
                           .arg(file.state == detail::DocumentFile::State::Missing ? QStringLiteral("no such file")
                                                                                   : file.reason);
        settle_when(info, parts);
        return info;
    }
    const QByteArray& raw = file.bytes;
    std::string_view text(raw.constData(), size_t(raw.size()));
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Summariser sum;
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &sum);
    if (!parsed || !sum.problem.isEmpty()) {
        info.problem = sum.problem.isEmpty() ? QStringLiteral("JSONとして読めません") : sum.problem;
        settle_when(info, parts);
        return info;
    }
    info.readable = true;
    info.current_year = sum.current_year;
    info.active_members = sum.active_members;
    info.events = sum.events;
    info.minutes = sum.minutes;
    info.last_change = stamp_time(sum.last_change);
    settle_when(info, parts);
    return info;
}

QString conflict_copy_name(const QString& path) {
    const BackupInfo info = read_backup_info(path);
    // A day without a time of day from the name: the file's own time, when it is of
    // that day (the copy has not travelled yet), else the start of the day.
    QDateTime when = info.when;
    if (!info.has_time && info.modified.date() == when.date()) when = info.modified;
    return kPrefix + QStringLiteral(".conflict-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
           QStringLiteral(".json");
}

std::vector<BackupInfo> BackupCatalog::list(const QString& base) {
    const QDir dir(backups_dir(base));
    std::vector<BackupInfo> out;
    std::set<QString> seen;
    for (const QFileInfo& fi : dir.entryInfoList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString path = fi.absoluteFilePath();
        seen.insert(path);
        Cached& c = cache_[path];
        if (c.size != fi.size() || c.modified != fi.lastModified()) {
            c.size = fi.size();
            c.modified = fi.lastModified();
            c.info = read_backup_info(path);
        }
        out.push_back(c.info);
    }
    std::erase_if(cache_, [&](const auto& entry) { return !seen.count(entry.first); });
    std::stable_sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) {
        if (a.when != b.when) return a.when > b.when;
        if (a.sequence != b.sequence) return a.sequence > b.sequence;
        if (a.modified != b.modified) return a.modified > b.modified;
        return a.file_name > b.file_name;
    });
    return out;
}

std::optional<BackupInfo> newest_readable_backup(const QString& base) {
    BackupCatalog catalog;
    for (BackupInfo& info : catalog.list(base))
        if (info.readable) return std::move(info);
    return std::nullopt;
}

QString daily_copy_name(const QDate& day) {
    return kPrefix + QLatin1Char('-') + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".json");
}

bool keep_daily_copy(const QString& base, const QString& document_path, const QDate& day, QString* error) {
    const QString dir = backups_dir(base);
    const QString path = QDir(dir).absoluteFilePath(daily_copy_name(day));
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) return true;  // an earlier run made it today
    const detail::DocumentFile doc = detail::read_document_file(document_path);
    if (doc.state == detail::DocumentFile::State::Missing) return true;  // nothing saved yet
    if (doc.state != detail::DocumentFile::State::Ok) {
        if (error) *error = QStringLiteral("データファイルを読めません: %1").arg(doc.reason);
        return false;
    }
    if (!make_private_path(dir)) {
        if (error) *error = QStringLiteral("フォルダを作成できません: %1").arg(QDir::toNativeSeparators(dir));
        return false;
    }
    if (!write_file_atomically(path, doc.bytes, error)) return false;

    // Only the daily copies are pruned, by the date in their names; copies made
    // before an advance or a restore and the user's own files stay.
    static const QRegularExpression daily(QStringLiteral("^pta_data-\\d{8}\\.json$"));
    QStringList names;
    for (const QFileInfo& fi : QDir(dir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!fi.isSymLink() && daily.match(fi.fileName()).hasMatch()) names << fi.fileName();
    }
    for (qsizetype i = 0; i + kKeptDailyCopies < names.size(); ++i) QFile::remove(QDir(dir).filePath(names[i]));
    return true;
}

bool restore_backup(DataManager& dm, const QString& path, QString* kept, QString* error) {
    const BackupInfo info = read_backup_info(path);
    if (!info.readable) {
        if (error) *error = info.problem;
        return false;
    }
    // The records about to be replaced are kept first: without that copy, no restore.
    const auto copy = write_backup(dm, Kind::BeforeRestore, error);
    if (!copy) return false;
    if (kept) *kept = *copy;
    return dm.replace_document_from(path, error);
}

}  // namespace kestrova::backups
