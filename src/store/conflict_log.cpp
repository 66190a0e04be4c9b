#include "store/conflict_log.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <optional>
#include <unordered_map>

#include "files/sealed_files.h"
#include "store/data_manager_impl.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"

namespace kestrova {

QString field_label(const QString& kind, const QString& field) {
    // "children|花子" -> the list's label with the entry.
    const qsizetype bar = field.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        static const QHash<QString, QString> lists = {
            {QStringLiteral("children"), QStringLiteral("子ども")},
            {QStringLiteral("service_history"), QStringLiteral("役職の履歴")},
            {QStringLiteral("photos"), QStringLiteral("写真")},
            {QStringLiteral("pdfs"), QStringLiteral("資料")},
            {QStringLiteral("attendance"), QStringLiteral("出欠")},
            {QStringLiteral("attachments"), QStringLiteral("添付ファイル")},
        };
        const QString list = field.left(bar);
        QString entry = field.mid(bar + 1);
        // A stored path reads as its file's name.
        if (list != QLatin1String("service_history")) entry = entry.section(QLatin1Char('/'), -1);
        return lists.value(list, list) + QStringLiteral("（") + entry + QStringLiteral("）");
    }
    static const QHash<QString, QString> common = {
        {QStringLiteral("title"), QStringLiteral("タイトル")},
        {QStringLiteral("date"), QStringLiteral("日付")},
        {QStringLiteral("note"), QStringLiteral("備考")},
        {QStringLiteral("name"), QStringLiteral("名前")},
        {QStringLiteral("description"), QStringLiteral("説明")},
    };
    static const QHash<QString, QString> by_kind = {
        {QStringLiteral("members/parent_name"), QStringLiteral("保護者名")},
        {QStringLiteral("members/parent_kana"), QStringLiteral("ふりがな")},
        {QStringLiteral("members/children"), QStringLiteral("子ども")},
        {QStringLiteral("members/position"), QStringLiteral("役職")},
        {QStringLiteral("members/department_id"), QStringLiteral("専門部")},
        {QStringLiteral("members/active"), QStringLiteral("在籍")},
        {QStringLiteral("members/retired_at"), QStringLiteral("退会日")},
        {QStringLiteral("members/service_history"), QStringLiteral("役職の履歴")},
        {QStringLiteral("departments/name"), QStringLiteral("専門部名")},
        {QStringLiteral("events/title"), QStringLiteral("イベント名")},
        {QStringLiteral("events/location"), QStringLiteral("場所")},
        {QStringLiteral("events/activity_log"), QStringLiteral("活動記録")},
        {QStringLiteral("events/assignee_ids"), QStringLiteral("担当者")},
        {QStringLiteral("events/photos"), QStringLiteral("写真")},
        {QStringLiteral("events/pdfs"), QStringLiteral("資料")},
        {QStringLiteral("events/attendance"), QStringLiteral("出欠")},
        {QStringLiteral("minutes/content"), QStringLiteral("内容")},
        {QStringLiteral("minutes/event_id"), QStringLiteral("関連イベント")},
        {QStringLiteral("minutes/attachments"), QStringLiteral("添付ファイル")},
        {QStringLiteral("settings/pta_name"), QStringLiteral("PTA名")},
        {QStringLiteral("settings/school_name"), QStringLiteral("学校名")},
        {QStringLiteral("settings/current_year"), QStringLiteral("現在の年度")},
        {QStringLiteral("settings/school_year_start_month"), QStringLiteral("年度の始まりの月")},
        {QStringLiteral("settings/password_hash"), QStringLiteral("パスワード")},
        {QStringLiteral("settings/password_enabled"), QStringLiteral("パスワードの使用")},
        {QStringLiteral("settings/committee_rules"), QStringLiteral("委員選出のルール")},
        {QStringLiteral("settings/fee_per_family"), QStringLiteral("会費（1家庭）")},
        {QStringLiteral("settings/fee_per_later_child"), QStringLiteral("会費（2人目以降）")},
        {QStringLiteral("settings/last_advance_at"), QStringLiteral("年度更新の日時")},
        {QStringLiteral("settings/encryption_export_notice"), QStringLiteral("暗号化後の書き出しのお知らせ")},
    };
    if (field.isEmpty()) return QStringLiteral("記録全体");
    const QString k = kind + QLatin1Char('/') + field;
    if (by_kind.contains(k)) return by_kind.value(k);
    return common.value(field, field);
}


namespace {

const RecordKind* record_kind(const std::string& key) {
    for (const RecordKind& k : kRecordKinds) {
        if (key == k.key) return &k;
    }
    return nullptr;
}

const RecordKind* kind_by_label(const QString& label) {
    for (const RecordKind& k : kRecordKinds) {
        if (label == QString::fromUtf8(k.label)) return &k;
    }
    // Lines logged before events were called イベント everywhere.
    if (label == QStringLiteral("行事")) return &kRecordKinds[2];
    return nullptr;
}


bool is_meta(const std::string& key) {
    return key == "id" || key == "created_at" || key == "updated_at" || key == kFieldTimesKey || key == kRemovedKey;
}

QString compact(const Json& v) { return qstr(v.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// The texts of values, with the store at hand for the names behind ids.
struct Texts {
    const DataManager& dm;

    QString member_name(const QString& id) const {
        const Member m = dm.members().get_member_by_id(id);
        return m ? m.parent_name() : id;
    }

    QString file_name(const Json& e) const {
        if (!str(e, "caption").empty()) return qstr(e, "caption");
        if (!str(e, "original_name").empty()) return qstr(e, "original_name");
        return qstr(e, "path").section(QLatin1Char('/'), -1);
    }

    // One entry of a list with identities.
    QString entry(const std::string& list, const Json& e) const {
        if (e.is_null()) return QStringLiteral("（なし）");
        if (!e.is_object()) return value("", "", e);
        if (list == "children") {
            const QString grade = qstr(e, "grade");
            return grade.isEmpty() ? qstr(e, "name") : qstr(e, "name") + QStringLiteral("（") + grade + QStringLiteral("）");
        }
        if (list == "photos" || list == "pdfs" || list == "attachments") return file_name(e);
        if (list == "attendance") {
            const QString status = qstr(e, "status");
            return status.isEmpty() ? QStringLiteral("未入力") : status;
        }
        if (list == "service_history") {
            const Json* y = member(e, "year");
            QString t = y && y->is_number_integer() ? QStringLiteral("%1年度 ").arg(y->get<long long>()) : QString();
            t += qstr(e, "position");
            const QString dept = dm.departments().get_department_name(qstr(e, "department_id"));
            if (!dept.isEmpty()) t += QStringLiteral("・") + dept;
            return t;
        }
        return compact(e);
    }

    // A value of `field` of a record of `kind` (a list entry where `field` has a "|").
    QString value(const std::string& kind, const std::string& field, const Json& v) const {
        if (v.is_null()) return QStringLiteral("（なし）");
        if (const size_t bar = field.find('|'); bar != std::string::npos) return entry(field.substr(0, bar), v);
        if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("はい") : QStringLiteral("いいえ");
        if (v.is_number()) return compact(v);
        if (v.is_string()) {
            const QString s = qstr(v.get_ref<const std::string&>());
            const bool an_id = field == "department_id" || field == "event_id";
            if (s.isEmpty()) return an_id ? QStringLiteral("（なし）") : QStringLiteral("（空欄）");
            if (field == "department_id") {
                const QString name = dm.departments().get_department_name(s);
                return name.isEmpty() ? s : name;
            }
            if (field == "event_id") {
                const Event e = dm.events().get_event_by_id(s);
                return e ? e.title() : s;
            }
            return s;
        }
        if (v.is_array()) {
            if (v.empty()) return QStringLiteral("（なし）");
            const EntryList* list = entry_list(kind, field);
            QStringList parts;
            for (const Json& e : v) {
                if (list) parts << entry(list->key, e);
                else if (field == "assignee_ids" && e.is_string()) parts << member_name(qstr(e.get_ref<const std::string&>()));
                else if (e.is_string()) parts << qstr(e.get_ref<const std::string&>());
                else parts << compact(e);
            }
            return parts.join(QStringLiteral("、"));
        }
        return compact(v);
    }

    // A whole record: what it holds, briefly.
    QString record(const std::string& kind, const Json& rec) const {
        if (!rec.is_object()) return value(kind, "", rec);
        if (kind == "fees") {
            QStringList parts;
            const QString status = qstr(rec, "status");
            parts << (status.isEmpty() ? QStringLiteral("未納") : status);
            if (const Json* a = member(rec, "amount"); a && a->is_number()) parts << compact(*a) + QStringLiteral("円");
            if (!str(rec, "paid_on").empty()) parts << qstr(rec, "paid_on");
            return parts.join(QStringLiteral("・"));
        }
        if (kind == "committee_selections") {
            const Json* chosen = array(rec, "chosen");
            return QStringLiteral("選出 %1件・%2")
                .arg(chosen ? chosen->size() : 0)
                .arg(str(rec, "confirmed_at").empty() ? QStringLiteral("未確定") : QStringLiteral("確定"));
        }
        QStringList parts;
        for (auto it = rec.begin(); it != rec.end(); ++it) {
            const std::string& key = it.key();
            // Its name stands beside it already.
            const RecordKind* k = record_kind(kind);
            if (is_meta(key) || (k && key == k->name_key)) continue;
            const Json& v = *it;
            if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()) ||
                ((v.is_array() || v.is_object()) && v.empty()))
                continue;
            parts << field_label(qstr(kind), qstr(key)) + QStringLiteral(": ") + value(kind, key, v);
        }
        return parts.join(QStringLiteral("、"));
    }
};

// Where an entry's value goes back: a settings key, a field of a record, or an
// entry of one of its lists.
struct Place {
    const RecordKind* kind = nullptr;  // nullptr: the settings
    std::string field;                 // the settings key, the field or the list's key
    const EntryList* list = nullptr;   // a list entry: its list
    std::string entry;                 // ... and its identity there
};

// Where the entry's value would go, or why it cannot go back at all.
std::optional<Place> place_of(const DataManager& dm, const ConflictEntry& e, const Json& lost, QString* why) {
    const std::string kind = utf8(e.kind), field = utf8(e.field);
    Place p;
    if (field.empty()) {
        *why = QStringLiteral("記録全体が置き換わったものは、ここからは戻せません。内容を見て、画面から入力し直してください。");
        return std::nullopt;
    }
    if (kind == "settings") {
        // The password and the keys are never set from a log: a value from the past
        // could lock the officer out or claim the records are plain when they are not.
        if (field == "password_hash" || field == "password_enabled" || field.rfind("encryption", 0) == 0) {
            *why = QStringLiteral("パスワードと暗号化の設定は、競合の記録からは戻せません。「設定」画面で変更してください。");
            return std::nullopt;
        }
        // Written by the school-year advance itself, not typed by anyone.
        if (field == "last_advance_at") {
            *why = QStringLiteral("この項目は自動で記録されるため、元に戻せません。");
            return std::nullopt;
        }
        p.field = field;
        return p;
    }
    p.kind = record_kind(kind);
    if (!p.kind) {
        *why = QStringLiteral("この行の記録の種類が分かりません。");
        return std::nullopt;
    }
    if (p.kind->whole) {
        *why = QStringLiteral("この記録は全体で一つのため、ここからは戻せません。内容を見て、画面から入力し直してください。");
        return std::nullopt;
    }
    const size_t bar = field.find('|');
    if (bar == std::string::npos) {
        if (is_meta(field)) {
            *why = QStringLiteral("この項目は自動で記録されるため、元に戻せません。");
            return std::nullopt;
        }
        p.field = field;
        return p;
    }
    p.field = field.substr(0, bar);
    p.entry = field.substr(bar + 1);
    p.list = entry_list(kind, p.field);
    if (!p.list || p.entry.empty() || !(lost.is_null() || lost.is_object())) {
        *why = QStringLiteral("この項目は元に戻せません。");
        return std::nullopt;
    }
    // A photo or file removed on one computer had its file deleted with it: an
    // entry put back without one would show blank.
    if (p.list->by == EntryList::By::Path && lost.is_object() &&
        !QFileInfo(dm.resolve_path(qstr(lost, "path"))).isFile()) {
        *why = QStringLiteral("ファイル「%1」が見つからないため、元に戻せません。")
                   .arg(qstr(lost, "path").section(QLatin1Char('/'), -1));
        return std::nullopt;
    }
    return p;
}

// The index of the entry with the place's identity in `arr`, or -1.
long entry_index(const Place& p, const Json& arr) {
    const std::vector<std::string> keys = entry_keys(*p.list, arr);
    const auto it = std::find(keys.begin(), keys.end(), p.entry);
    return it == keys.end() ? -1 : long(it - keys.begin());
}

// An attendance entry carries its own change time: not part of its value.
Json without_time(const Place& p, Json e) {
    if (p.list && p.list->by == EntryList::By::Member && e.is_object()) e.erase("updated_at");
    return e;
}

// Whether `holder` (the record, or the settings) already holds `lost` there; false
// with `why` when the place cannot take a value (a list that is no list).
bool holds(const Place& p, const Json& holder, const Json& lost, QString* why) {
    const Json* v = member(holder, p.field.c_str());
    if (!p.list) return lost.is_null() ? !v : (v && equivalent(*v, lost));
    if (v && !v->is_array()) {
        *why = QStringLiteral("この項目は元に戻せません。");
        return false;
    }
    const long i = v ? entry_index(p, *v) : -1;
    if (lost.is_null()) return i < 0;
    return i >= 0 && equivalent(without_time(p, (*v)[size_t(i)]), without_time(p, lost));
}

QString gone_text(const ConflictEntry& e) {
    const QString what = e.name.isEmpty() ? e.kind_label : e.name;
    return QStringLiteral("「%1」は削除されているため、元に戻せません。").arg(what);
}

const QString kAlreadyThere = QStringLiteral("今の値がすでにこの値です。");

// Parses one line of the log; nothing for a line that cannot be read.
std::optional<ConflictEntry> parse_line(const QByteArray& raw, int line, const Texts& texts) {
    QByteArray bytes = raw;
    if (bytes.endsWith('\r')) bytes.chop(1);
    if (bytes.trimmed().isEmpty()) return std::nullopt;
    // JSON escapes its tabs, so the last column is whole; a name with a tab in it
    // is put together again.
    const QList<QByteArray> cols = bytes.split('\t');
    if (cols.size() < 5) return std::nullopt;
    const QByteArray& text = cols.last();
    const Json j = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;

    ConflictEntry e;
    e.line = line;
    e.logged_at = QString::fromUtf8(cols[0]);
    e.kind_label = QString::fromUtf8(cols[1]);
    e.record_id = QString::fromUtf8(cols[cols.size() - 2]);
    QStringList name_parts;
    for (qsizetype i = 2; i < cols.size() - 2; ++i) name_parts << QString::fromUtf8(cols[i]);
    e.name = name_parts.join(QLatin1Char('\t'));

    const bool current_form = member(j, "kind") && member(j, "field") && j["kind"].is_string() && j["field"].is_string();
    std::string kind, field;
    Json kept, lost;
    if (current_form) {
        kind = str(j, "kind");
        field = str(j, "field");
        if (const Json* v = member(j, "kept")) kept = *v;
        if (const Json* v = member(j, "lost")) lost = *v;
        e.kept_at = qstr(j, "kept_at");
        e.lost_at = qstr(j, "lost_at");
        e.lost_on = qstr(j, "lost_on");
        e.kept_on = qstr(j, "kept_on");
        e.kept_text = field.empty() ? texts.record(kind, kept) : texts.value(kind, field, kept);
    } else {
        // An earlier version's line: the whole record not kept, and nothing of the
        // one kept.
        const RecordKind* k = kind_by_label(e.kind_label);
        kind = k ? k->key : "";
        lost = j;
        e.lost_at = qstr(latest_change(j));
        e.kept_text = QStringLiteral("—");
    }
    e.kind = qstr(kind);
    e.field = qstr(field);
    // The kind as it is called now, also on lines logged under an older word.
    if (const RecordKind* k = record_kind(kind)) {
        e.kind_label = QString::fromUtf8(k->label);
    } else if (e.kind_label.isEmpty() && kind == "settings") {
        e.kind_label = QStringLiteral("設定");
    }
    e.lost_text = field.empty() ? texts.record(kind, lost) : texts.value(kind, field, lost);
    e.lost_json = QByteArray::fromStdString(lost.dump(-1, ' ', false, Json::error_handler_t::replace));

    // What the officer knows the record and the field by now: a family for a fee
    // record (logged by its member's id), a year for a selection, a name for an
    // attendance mark.
    const Json& some = lost.is_object() ? lost : kept;
    if (kind == "fees") {
        QString who = texts.member_name(e.name);
        if (const Json* y = member(some, "year"); y && y->is_number_integer())
            who += QStringLiteral("（%1年度）").arg(y->get<long long>());
        e.name = who;
    } else if (kind == "committee_selections" && !e.name.isEmpty()) {
        e.name += QStringLiteral("年度");
    }
    e.field_label = field_label(e.kind, e.field);
    if (e.field.startsWith(QLatin1String("attendance|"))) {
        e.field_label = QStringLiteral("出欠（%1）").arg(texts.member_name(e.field.mid(11)));
    } else if (e.field.startsWith(QLatin1String("service_history|"))) {
        e.field_label = QStringLiteral("役職の履歴（%1）").arg(texts.entry("service_history", some));
    }
    return e;
}

}  // namespace

std::vector<ConflictEntry> ConflictLog::entries(QString* error) const {
    std::vector<ConflictEntry> out;
    const QString path = dm_.conflict_log_path();
    if (!QFileInfo::exists(path)) return out;
    QString why;
    const std::optional<QByteArray> bytes = sealed_files::read_file(path, &why);
    if (!bytes) {
        if (error) *error = why;
        return out;
    }
    const Texts texts{dm_};
    const QList<QByteArray> lines = bytes->split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (std::optional<ConflictEntry> e = parse_line(lines[i], int(i), texts)) out.push_back(std::move(*e));
    }
    // Whether each can go back, with the records indexed once per kind.
    std::unordered_map<std::string, std::unordered_map<std::string, const Json*>> index;
    const Json& doc = dm_.d_->doc;
    for (ConflictEntry& e : out) {
        const Json lost = Json::parse(e.lost_json.toStdString(), nullptr, false);
        const std::optional<Place> p = place_of(dm_, e, lost, &e.why_not);
        if (!p) continue;
        const Json* holder = nullptr;
        if (!p->kind) {
            holder = member(doc, "settings");
        } else {
            auto [at, fresh] = index.try_emplace(p->kind->key);
            if (fresh) {
                if (const Json* arr = array(doc, p->kind->key))
                    for (const Json& r : *arr)
                        if (r.is_object()) at->second.emplace(str(r, "id"), &r);
            }
            const auto found = at->second.find(utf8(e.record_id));
            holder = found == at->second.end() ? nullptr : found->second;
        }
        if (!holder || !holder->is_object()) {
            e.why_not = p->kind ? gone_text(e) : QStringLiteral("設定が見つかりません。");
            continue;
        }
        if (holds(*p, *holder, lost, &e.why_not)) {
            e.why_not = kAlreadyThere;
            continue;
        }
        e.restorable = e.why_not.isEmpty();
    }
    // The log is written in time order: newest first is its lines backwards, unless
    // a line says otherwise (a log put together from two).
    std::stable_sort(out.begin(), out.end(), [](const ConflictEntry& a, const ConflictEntry& b) {
        if (a.logged_at != b.logged_at) return a.logged_at.toUtf8() > b.logged_at.toUtf8();
        return a.line > b.line;
    });
    return out;
}

bool ConflictLog::put_back(const ConflictEntry& entry, QString* error) {
    QString why;
    auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    const Json lost = Json::parse(entry.lost_json.toStdString(), nullptr, false);
    if (lost.is_discarded()) return fail(QStringLiteral("この行は読み取れません。"));
    const std::optional<Place> p = place_of(dm_, entry, lost, &why);
    if (!p) return fail(why);
    DataManager::Impl& d = *dm_.d_;

    if (!p->kind) {
        Json* s = member(d.doc, "settings");
        if (!s || !s->is_object()) return fail(QStringLiteral("設定が見つかりません。"));
        if (holds(*p, *s, lost, &why)) return true;
        if (lost.is_null()) s->erase(p->field);
        else (*s)[p->field] = lost;
        d.stamp_settings_now(utf8(dm_.now_timestamp()));
    } else {
        Json* rec = find_by_id(d.arr(p->kind->key), utf8(entry.record_id));
        if (!rec) return fail(gone_text(entry));
        if (holds(*p, *rec, lost, &why)) return true;
        if (!why.isEmpty()) return fail(why);
        const Json before = d.before(*rec);
        const std::string stamp = utf8(dm_.now_timestamp());
        if (!p->list) {
            if (lost.is_null()) rec->erase(p->field);
            else (*rec)[p->field] = lost;
        } else {
            Json* arr = member(*rec, p->field.c_str());
            if (!arr) {
                (*rec)[p->field] = Json::array();
                arr = member(*rec, p->field.c_str());
            }
            const long i = entry_index(*p, *arr);
            if (lost.is_null()) {
                if (i >= 0) arr->erase(size_t(i));
            } else {
                Json e = lost;
                // An attendance mark is timed by itself: now, so that it wins.
                if (p->list->by == EntryList::By::Member) e["updated_at"] = stamp;
                if (i >= 0) (*arr)[size_t(i)] = std::move(e);
                else arr->push_back(std::move(e));
            }
        }
        d.stamp(*rec, before, stamp, p->kind->key);
    }
    if (!dm_.changed()) return fail(QStringLiteral("値は戻しましたが、保存できませんでした。"));
    return true;
}

}  // namespace kestrova
