#pragma once
// A model of two officers at work at once: two stores on two folders kept in step by
// a sync client that replaces the document by a rename, leaves conflict copies,
// delivers stale copies late and lands inside a save; clocks skewed by up to an
// hour; programs killed and started again. Every change a store makes is written
// down with the time the store gave it; after a final quiet sync both folders must
// hold every change by the merge rules: the latest change of each value, a record
// present unless deleted after its last change, and both folders the same.
// Used by the store tests (a few hundred schedules) and bench_sync_model (thousands).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/settings_store.h"

namespace kestrova::sync_model {

using Json = nlohmann::ordered_json;
using Plain = nlohmann::json;  // compared without key order

struct Outcome {
    int schedules = 0;
    long long operations = 0;
    int lost = 0;          // values whose latest change is not what both folders hold
    int resurrected = 0;   // records present though deleted after their last change
    int vanished = 0;      // records missing though changed after any deletion
    int diverged = 0;      // schedules whose two folders differ at the end
    std::vector<std::string> first_failures;  // what went wrong first, for the reader
    void fail(const std::string& what) {
        if (first_failures.size() < 8) first_failures.push_back(what);
    }
};

namespace detail_model {

inline QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void write_by_rename(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString tmp = path + QStringLiteral(".sync-tmp");
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    f.write(bytes);
    f.close();
    QFile::remove(path);
    QFile::rename(tmp, path);
}

// A value written and the time the store gave it.
struct Write {
    std::string at;
    Plain value;  // null: removed
};

// What every value should be: the latest write of each (record, field), and the
// deletions of each record.
struct Model {
    std::map<std::string, std::vector<Write>> values;  // "members/id/note" -> writes
    std::map<std::string, std::string> last_change;    // "members/id" -> latest change time
    std::map<std::string, std::string> deleted;        // "members/id" -> latest deletion time
    void write(const std::string& rec, const std::string& field, const std::string& at, const Plain& v) {
        values[rec + "/" + field].push_back({at, v});
        std::string& t = last_change[rec];
        if (at > t) t = at;
    }
    void remove(const std::string& rec, const std::string& at) {
        std::string& t = deleted[rec];
        if (at > t) t = at;
    }
};

class Officer {
public:
    Officer(const QString& base, std::chrono::seconds skew, const std::chrono::system_clock::time_point* now)
        : base_(base), skew_(skew), now_(now) {
        start();
    }
    void start() {
        dm_ = std::make_unique<DataManager>(base_, [this] { return *now_ + skew_; });
    }
    void kill() {
        dm_.reset();
        start();
    }
    DataManager& dm() { return *dm_; }
    QString file() const { return QDir(base_).filePath(QStringLiteral("data/pta_data.json")); }
    QString data_dir() const { return QDir(base_).filePath(QStringLiteral("data")); }

private:
    QString base_;
    std::chrono::seconds skew_;
    const std::chrono::system_clock::time_point* now_;
    std::unique_ptr<DataManager> dm_;
};

inline const Json* find_rec(const Json& doc, const char* kind, const std::string& id) {
    auto it = doc.find(kind);
    if (it == doc.end() || !it->is_array()) return nullptr;
    for (const Json& r : *it) {
        if (r.is_object() && r.value("id", "") == id) return &r;
    }
    return nullptr;
}

inline std::string field_time(const Json& rec, const std::string& key) {
    auto ft = rec.find("field_times");
    if (ft != rec.end() && ft->is_object() && ft->contains(key)) return (*ft)[key].get<std::string>();
    auto rm = rec.find("removed");
    if (rm != rec.end() && rm->is_object() && rm->contains(key)) return (*rm)[key].get<std::string>();
    return rec.value("updated_at", "");
}

// The value a field holds in a document, in the model's terms.
inline Plain value_in(const Json& doc, const std::string& key) {
    // key: kind/id/field, where field may be "photos|path" or "attendance|member".
    const size_t a = key.find('/'), b = key.find('/', a + 1);
    const std::string kind = key.substr(0, a), id = key.substr(a + 1, b - a - 1), field = key.substr(b + 1);
    if (kind == "settings") {
        auto st = doc.find("settings");
        if (st == doc.end() || !st->contains(field)) return Plain();
        return Plain::parse((*st)[field].dump());
    }
    const Json* rec = find_rec(doc, kind.c_str(), id);
    if (!rec) return Plain();
    const size_t bar = field.find('|');
    if (bar == std::string::npos) {
        auto it = rec->find(field);
        return it == rec->end() ? Plain() : Plain::parse(it->dump());
    }
    const std::string list = field.substr(0, bar), entry = field.substr(bar + 1);
    auto it = rec->find(list);
    if (it == rec->end() || !it->is_array()) return Plain();
    for (const Json& e : *it) {
        if (list == "attendance" && e.value("member_id", "") == entry) return Plain(e.value("status", ""));
        if (list == "photos" && e.value("path", "") == entry) return Plain(true);
        if (list == "children" && e.value("name", "") == entry) return Plain(e.value("grade", ""));
    }
    return Plain();
}

// The records and settings of a document without its bookkeeping, for comparing
// the two folders.
inline Plain content_of(const Json& doc) {
    Plain out = Plain::object();
    for (const char* kind : {"members", "events", "departments", "minutes"}) {
        Plain recs = Plain::object();
        if (auto it = doc.find(kind); it != doc.end() && it->is_array()) {
            for (const Json& r : *it) {
                Plain p = Plain::parse(r.dump());
                p.erase("field_times");
                p.erase("removed");
                p.erase("updated_at");
                for (const char* list : {"photos", "attendance", "children"}) {
                    if (p.contains(list) && p[list].is_array()) {
                        std::vector<std::string> items;
                        for (auto& e : p[list]) items.push_back(e.dump());
                        std::sort(items.begin(), items.end());
                        p[list] = items;
                    }
                }
                recs[r.value("id", "")] = p;
            }
        }
        out[kind] = recs;
    }
    if (auto it = doc.find("settings"); it != doc.end()) out["settings"] = Plain::parse(it->dump());
    return out;
}

}  // namespace detail_model

// Runs `count` seeded schedules of `steps` steps each, from `first_seed`.
// KESTROVA_MODEL_TRACE=1 prints each step, for reading one failing seed.
inline Outcome run_schedules(int count, int steps, unsigned first_seed = 1) {
    using namespace detail_model;
    Outcome out;
    const bool trace = qEnvironmentVariableIsSet("KESTROVA_MODEL_TRACE");
    auto say = [&](const std::string& s) {
        if (trace) std::printf("%s\n", s.c_str());
    };
    for (int s = 0; s < count; ++s) {
        const unsigned seed = first_seed + unsigned(s);
        std::mt19937 rng(seed);
        auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
        QTemporaryDir dir_a, dir_b, src;
        std::chrono::system_clock::time_point now = std::chrono::system_clock::from_time_t(1797552000);  // 2026-12-18
        // The two computers start from one shared document.
        {
            Json seed_doc = Json::parse(R"({"settings":{"pta_name":"PTA","school_name":"小学校","current_year":2026,
                "password_hash":"","password_enabled":false},"members":[],"departments":[],"events":[],"minutes":[],
                "computers":{}})");
            for (int i = 0; i < 4; ++i) {
                seed_doc["members"].push_back({{"id", "m" + std::to_string(i)},
                                               {"parent_name", "会員" + std::to_string(i)},
                                               {"children", Json::array({{{"name", "子" + std::to_string(i)}, {"grade", "2年"}}})},
                                               {"position", "一般会員"},
                                               {"department_id", ""},
                                               {"note", ""},
                                               {"active", true},
                                               {"created_at", "2026-04-01T09:00:00"}});
            }
            seed_doc["events"].push_back({{"id", "e0"}, {"title", "運動会"}, {"date", "2026-10-10"},
                                          {"description", ""}, {"location", ""}, {"photos", Json::array()},
                                          {"pdfs", Json::array()}, {"attendance", Json::array()},
                                          {"created_at", "2026-04-01T09:00:00"}});
            const QByteArray bytes = QByteArray::fromStdString(seed_doc.dump(2));
            write_by_rename(QDir(dir_a.path()).filePath("data/pta_data.json"), bytes);
            write_by_rename(QDir(dir_b.path()).filePath("data/pta_data.json"), bytes);
        }
        const QString photo = QDir(src.path()).filePath(QStringLiteral("p.jpg"));
        {
            QFile f(photo);
            f.open(QIODevice::WriteOnly);
            f.write("\xff\xd8\xff\xe0 not really a picture");
        }
        auto skew = [&] { return std::chrono::seconds(std::uniform_int_distribution<int>(-3600, 3600)(rng)); };
        Officer a(dir_a.path(), skew(), &now), b(dir_b.path(), skew(), &now);
        Officer* officers[2] = {&a, &b};
        std::vector<QByteArray> history[2];  // each folder's document as it was written
        Model model;
        int counter = 0;
        // A delivery that lands inside the other's save, once in a while.
        std::optional<QByteArray> inside_save[2];
        auto rewire = [&](int w) {
            officers[w]->dm().set_writer([&, w](const QString& p, const QByteArray& bytes, QString* e) {
                if (inside_save[w]) {
                    write_by_rename(officers[w]->file(), *inside_save[w]);
                    inside_save[w].reset();
                }
                return write_file_atomically(p, bytes, e);
            });
        };
        rewire(0);
        rewire(1);
        auto doc = [&](int w) -> const Json& { return officers[w]->dm().data(); };
        auto members_of = [&](int w) {
            std::vector<std::string> ids;
            if (auto it = doc(w).find("members"); it != doc(w).end())
                for (const Json& m : *it) ids.push_back(m.value("id", ""));
            return ids;
        };
        auto deliver = [&](int from, int to, bool stale) {
            if (stale && !history[from].empty()) {
                write_by_rename(officers[to]->file(), history[from][size_t(pick(int(history[from].size())))]);
            } else {
                write_by_rename(officers[to]->file(), read_all(officers[from]->file()));
            }
        };
        for (int step = 0; step < steps; ++step) {
            now += std::chrono::seconds(1 + pick(90));
            const int w = pick(2);
            DataManager& dm = officers[w]->dm();
            const int r = pick(100);
            say("step " + std::to_string(step) + " officer " + std::to_string(w) + " r " + std::to_string(r) + " at " +
                dm.now_timestamp().toStdString());
            ++out.operations;
            if (r < 40) {
                // A change by an officer, its time read before the save that may merge.
                DataManager::DeferredSave hold(dm);
                const std::vector<std::string> ids = members_of(w);
                const int what = pick(8);
                const std::string tag = std::to_string(w) + ":" + std::to_string(++counter);
                if (what == 0 && !ids.empty()) {
                    const std::string id = ids[size_t(pick(int(ids.size())))];
                    dm.members().update_member(QString::fromStdString(id),
                                               MemberFields{.note = QString::fromStdString("備考" + tag)});
                    if (const Json* m = find_rec(doc(w), "members", id)) {
                        model.write("members/" + id, "note", field_time(*m, "note"), Plain("備考" + tag));
                        say("  note " + id + " at " + field_time(*m, "note"));
                    }
                } else if (what == 1 && !ids.empty()) {
                    const std::string id = ids[size_t(pick(int(ids.size())))];
                    const QString pos = POSITIONS[pick(int(POSITIONS.size()))];
                    // Setting the office it already has changes nothing, and is no change to keep.
                    const bool changes = dm.members().get_member_by_id(QString::fromStdString(id)).position() != pos;
                    dm.members().update_member(QString::fromStdString(id), MemberFields{.position = pos});
                    const Json* m = find_rec(doc(w), "members", id);
                    if (m && changes)
                        model.write("members/" + id, "position", field_time(*m, "position"), Plain(pos.toStdString()));
                } else if (what == 2 && !ids.empty()) {
                    const std::string id = ids[size_t(pick(int(ids.size())))];
                    const Member m = dm.members().get_member_by_id(QString::fromStdString(id));
                    std::vector<Child> kids = m.children();
                    const std::string name = "子" + tag;
                    kids.push_back(Child{QString::fromStdString(name), QStringLiteral("1年")});
                    dm.members().update_member(QString::fromStdString(id), MemberFields{.children = kids});
                    if (const Json* rec = find_rec(doc(w), "members", id))
                        model.write("members/" + id, "children|" + name, field_time(*rec, "children|" + name), Plain("1年"));
                } else if (what == 3 && !ids.empty() && pick(3) == 0) {
                    const std::string id = ids[size_t(pick(int(ids.size())))];
                    dm.members().delete_member(QString::fromStdString(id));
                    for (const Json& t : doc(w)["tombstones"]) {
                        if (t.value("id", "") == id) {
                            model.remove("members/" + id, t.value("deleted_at", ""));
                            say("  deleted " + id + " at " + t.value("deleted_at", ""));
                        }
                    }
                } else if (what == 4) {
                    const Member m =
                        dm.members().add_member(QString::fromStdString("新" + tag), {}, QStringLiteral("一般会員"));
                    const std::string id = m.id().toStdString();
                    model.write("members/" + id, "parent_name", m.json().value("created_at", ""), Plain("新" + tag));
                } else if (what == 5 && !ids.empty()) {
                    const std::string mid = ids[size_t(pick(int(ids.size())))];
                    const QString status = pick(2) ? STATUS_PRESENT : STATUS_ABSENT;
                    dm.events().set_attendance(QStringLiteral("e0"), QString::fromStdString(mid), status);
                    if (const Json* e = find_rec(doc(w), "events", "e0")) {
                        for (const Json& en : (*e)["attendance"]) {
                            if (en.value("member_id", "") == mid) {
                                model.write("events/e0", "attendance|" + mid, en.value("updated_at", ""),
                                            Plain(status.toStdString()));
                                say("  attendance " + mid + " " + status.toStdString() + " " + en.value("updated_at", ""));
                            }
                        }
                    }
                } else if (what == 6) {
                    if (const auto stored = dm.events().add_photo_to_event(QStringLiteral("e0"), photo)) {
                        const std::string p = stored->toStdString();
                        if (const Json* e = find_rec(doc(w), "events", "e0"))
                            model.write("events/e0", "photos|" + p, field_time(*e, "photos|" + p), Plain(true));
                    }
                } else if (what == 7) {
                    const Event e = dm.events().get_event_by_id(QStringLiteral("e0"));
                    const auto photos = e ? e.photos() : std::vector<Attachment>{};
                    if (!photos.empty()) {
                        const QString p = photos[size_t(pick(int(photos.size())))].path;
                        dm.events().remove_photo_from_event(QStringLiteral("e0"), p);
                        if (const Json* ev = find_rec(doc(w), "events", "e0"))
                            model.write("events/e0", "photos|" + p.toStdString(), field_time(*ev, "photos|" + p.toStdString()),
                                        Plain());
                    } else {
                        dm.settings().update_settings(SettingsFields{.pta_name = QString::fromStdString("PTA" + tag)});
                        const Json& st = doc(w)["settings_times"];
                        model.write("settings/-", "pta_name", st.value("pta_name", ""), Plain("PTA" + tag));
                    }
                }
            } else if (r < 70) {
                // The sync client brings the other folder's file, now or a stale one.
                deliver(1 - w, w, pick(6) == 0);
                if (pick(2)) dm.merge_from_disk();
            } else if (r < 78) {
                // It lands inside the next save here.
                inside_save[w] = read_all(officers[1 - w]->file());
            } else if (r < 84) {
                // Both changed at once: the sync client keeps the other's as a conflict copy.
                const QString copy = QDir(officers[w]->data_dir()).filePath(QStringLiteral("pta_data (1).json"));
                write_by_rename(copy, read_all(officers[1 - w]->file()));
                const QStringList copies = dm.conflict_copies();
                if (!copies.isEmpty()) dm.merge_conflict_copies(copies);
            } else if (r < 90) {
                // The file arrives and the program is killed before it merged it.
                deliver(1 - w, w, false);
                officers[w]->kill();
                rewire(w);
            } else {
                dm.merge_from_disk();
            }
            if (trace) {
                if (const Json* e = find_rec(doc(w), "events", "e0")) say("  e0 here: " + e->dump());
            }
            history[w].push_back(read_all(officers[w]->file()));
            if (history[w].size() > 12) history[w].erase(history[w].begin());
        }
        // A final quiet sync: each takes the other's file in turn until both agree.
        for (int round = 0; round < 6; ++round) {
            inside_save[0].reset();
            inside_save[1].reset();
            now += std::chrono::seconds(60);
            deliver(0, 1, false);
            b.dm().merge_from_disk();
            deliver(1, 0, false);
            a.dm().merge_from_disk();
            if (read_all(a.file()) == read_all(b.file())) break;
        }
        const Json final_a = Json::parse(read_all(a.file()).toStdString());
        const Json final_b = Json::parse(read_all(b.file()).toStdString());
        ++out.schedules;
        if (content_of(final_a) != content_of(final_b) || content_of(a.dm().data()) != content_of(final_a)) {
            ++out.diverged;
            out.fail("seed " + std::to_string(seed) + ": the folders differ");
        }
        // Every value holds its latest change, unless a later deletion took its record.
        for (const auto& [key, writes] : model.values) {
            const Write* last = &writes.front();
            for (const Write& wr : writes) {
                if (wr.at > last->at || (wr.at == last->at && wr.value.dump() > last->value.dump())) last = &wr;
            }
            const size_t a1 = key.find('/'), b1 = key.find('/', a1 + 1);
            const std::string rec = key.substr(0, b1);
            const auto del = model.deleted.find(rec);
            const bool deleted_after = del != model.deleted.end() && del->second >= model.last_change[rec];
            if (deleted_after) continue;  // counted with the records below
            if (del != model.deleted.end() && last->at <= del->second) continue;  // before a deletion that lost
            const Plain held = value_in(final_a, key);
            if (held != last->value) {
                ++out.lost;
                out.fail("seed " + std::to_string(seed) + ": " + key + " holds " + held.dump() + ", the latest change (" +
                         last->at + ") is " + last->value.dump());
            }
        }
        for (const auto& [rec, at] : model.deleted) {
            const size_t slash = rec.find('/');
            const bool present = find_rec(final_a, rec.substr(0, slash).c_str(), rec.substr(slash + 1)) != nullptr;
            const bool should = model.last_change[rec] > at;
            if (present && !should) {
                ++out.resurrected;
                out.fail("seed " + std::to_string(seed) + ": " + rec + " came back");
            } else if (!present && should) {
                ++out.vanished;
                out.fail("seed " + std::to_string(seed) + ": " + rec + " changed after its deletion is gone");
            }
        }
    }
    return out;
}

}  // namespace kestrova::sync_model
