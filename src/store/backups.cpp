#include "store/backups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <set>

#include "store/data_manager.h"
#include "store/json_util.h"

namespace kestrova::backups {

using namespace detail;

namespace {

const QString kPrefix = QStringLiteral("pta_data");

QString kind_tag(Kind kind) {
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
    QDateTime when;
    bool has_time;
    int sequence = 1;
};
std::optional<NameParts> parse_name(const QString& name, const QDateTime& modified) {
    static const QRegularExpression daily(QStringLiteral("^pta_data-(\\d{8})\\.json$"));
    static const QRegularExpression timed(
        QStringLiteral("^pta_data\\.before-(advance|restore)-(\\d{8})-(\\d{6})(?:-(\\d+))?\\.json$"));
    if (const auto m = daily.match(name); m.hasMatch()) {
        const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
        if (!date.isValid()) return std::nullopt;
        // The name holds the day only; the file's own time tells the hour when it is of that day.
        if (modified.date() == date) return NameParts{Kind::Daily, modified, true};
        return NameParts{Kind::Daily, QDateTime(date, QTime(0, 0)), false};
    }
    if (const auto m = timed.match(name); m.hasMatch()) {
        const QDateTime when = QDateTime::fromString(m.captured(2) + m.captured(3), QStringLiteral("yyyyMMddHHmmss"));
        if (!when.isValid()) return std::nullopt;
        const Kind kind = m.captured(1) == QLatin1String("advance") ? Kind::BeforeAdvance : Kind::BeforeRestore;
        const int sequence = m.captured(4).isEmpty() ? 1 : m.captured(4).toInt();
        return NameParts{kind, when, true, sequence};
    }
    return std::nullopt;
}

// Whether parsed JSON would load as a data document: the checks of the start-up load.
QString shape_problem(const Json& doc) {
    if (!doc.is_object()) return QStringLiteral("データの形式ではありません");
    if (const Json* s = member(doc, "settings"); s && !s->is_object())
        return QStringLiteral("設定の形式が正しくありません");
    for (const char* key : {"members", "departments", "events", "minutes"}) {
        if (const Json* v = member(doc, key); v && !v->is_array())
            return QStringLiteral("%1 の形式が正しくありません").arg(QLatin1String(key));
    }
    return {};
}

}  // namespace

QString kind_label(Kind kind) {
    switch (kind) {
    case Kind::Daily: return QStringLiteral("毎日");
    case Kind::BeforeAdvance: return QStringLiteral("年度更新前");
    case Kind::BeforeRestore: return QStringLiteral("復元前");
    case Kind::Other: break;
    }
    return QStringLiteral("その他");
}

QString BackupInfo::when_text() const {
    return when.toString(has_time ? QStringLiteral("yyyy-MM-dd HH:mm") : QStringLiteral("yyyy-MM-dd"));
}

QString backups_dir(const QString& base) { return QDir(get_data_dir(base)).absoluteFilePath(QStringLiteral("backups")); }

std::optional<QString> write_backup(const DataManager& dm, Kind kind, QString* error) {
    const QString dir = backups_dir(dm.base_dir());
    if (!QDir().mkpath(dir)) {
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
        bytes = QByteArray(text.data(), qsizetype(text.size()));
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
    const QDateTime modified = fi.lastModified();
    info.modified = modified;
    if (const auto parts = parse_name(info.file_name, modified)) {
        info.kind = parts->kind;
        info.when = parts->when;
        info.has_time = parts->has_time;
        info.sequence = parts->sequence;
    } else {
        info.kind = Kind::Other;
        info.when = modified;
    }

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        info.problem = QStringLiteral("ファイルを開けません: %1").arg(f.errorString());
        return info;
    }
    const QByteArray raw = f.readAll();
    std::string_view text(raw.constData(), size_t(raw.size()));
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    Json doc;
    try {
        doc = Json::parse(text.begin(), text.end());
    } catch (const std::exception&) {
        info.problem = QStringLiteral("JSONとして読めません");
        return info;
    }
    info.problem = shape_problem(doc);
    if (!info.problem.isEmpty()) return info;

    info.readable = true;
    if (const Json* s = member(doc, "settings")) info.current_year = Settings(s).current_year();
    if (const Json* members = array(doc, "members")) {
        for (const Json& m : *members) {
            if (m.is_object() && is_active(m)) ++info.active_members;
        }
    }
    if (const Json* events = array(doc, "events")) info.events = int(events->size());
    return info;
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
