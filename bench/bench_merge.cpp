// Two computers' copies of a large school's records: the three-way merge against
// one load, and the look at the file before a save against the save itself.
//   bench_merge [MEMBERS] [EVENTS]
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench_util.h"
#include "sample_data.h"
#include "store/data_manager.h"
#include "store/document_form.h"
#include "store/merge.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

template <class F>
double median_ms(int runs, F&& f) {
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return bench::median(t);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int members = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int events = argc > 2 ? std::atoi(argv[2]) : 300;
    QTemporaryDir tmp;
    {
        DataManager dm(tmp.path());
        fill_large_data(dm, members, events);
    }
    const QString file = tmp.filePath(QStringLiteral("data/pta_data.json"));
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    std::printf("document: %d members, %d events, %.1f KiB\n", members, events, bytes.size() / 1024.0);

    // Each side changes a tenth of the members, one in a hundred on both; each adds
    // and deletes a few; attendance is set on both sides for one event.
    // A folder shared by two computers: changes timed field by field.
    detail::Json base = detail::load_document(bytes, 2025);
    base["computers"] = detail::Json::object();
    detail::Json ours = base, theirs = base;
    // Every top-level key first: adding one moves the others.
    theirs["tombstones"] = detail::Json::array();
    auto& om = ours["members"];
    auto& tm = theirs["members"];
    auto edit = [](detail::Json& rec, const char* key, const char* value, const char* at) {
        const detail::Json before = rec;
        rec[key] = value;
        detail::stamp_record(rec, before, at, true, "members");
    };
    for (size_t i = 0; i < om.size(); i += 10) edit(om[i], "note", "こちらの変更", "2026-12-16T10:00:00");
    for (size_t i = 5; i < tm.size(); i += 10) edit(tm[i], "note", "あちらの変更", "2026-12-16T11:00:00");
    for (size_t i = 0; i < tm.size(); i += 100) edit(tm[i], "position", "会計", "2026-12-16T11:00:00");
    for (int i = 0; i < 20; ++i) {
        om.push_back({{"id", "new-o-" + std::to_string(i)}, {"parent_name", "新 会員"}, {"created_at", "2026-12-16"}});
        tm.push_back({{"id", "new-t-" + std::to_string(i)}, {"parent_name", "新 会員"}, {"created_at", "2026-12-16"}});
    }
    for (int i = 0; i < 20; ++i) {
        const std::string id = tm[size_t(7 + i * 50)]["id"];
        theirs["tombstones"].push_back({{"kind", "members"}, {"id", id}, {"deleted_at", "2026-12-16T11:00:00"}});
    }
    for (int i = 19; i >= 0; --i) tm.erase(size_t(7 + i * 50));
    auto& oa = ours["events"][0]["attendance"];
    auto& ta = theirs["events"][0]["attendance"];
    for (size_t i = 0; i < om.size(); i += 3) {
        oa.push_back({{"member_id", om[i]["id"]}, {"status", "出席"}, {"updated_at", "2026-12-16T10:00:00"}});
        ta.push_back({{"member_id", om[i]["id"]}, {"status", "欠席"}, {"updated_at", "2026-12-16T11:00:00"}});
    }

    const int runs = 7;
    const double load_doc = median_ms(runs, [&] { (void)detail::load_document(bytes, 2025); });
    std::unique_ptr<DataManager> dm;
    const double load_store = median_ms(runs, [&] { dm = std::make_unique<DataManager>(tmp.path()); });
    size_t taken = 0;
    const double merge = median_ms(runs, [&] { taken = detail::merge_documents(&base, ours, theirs).changes.size(); });
    // What timing every field costs the document: each member's fields all changed once.
    detail::Json stamped = base;
    for (detail::Json& m : stamped["members"]) {
        const detail::Json before = m;
        for (const char* key : {"parent_name", "position", "department_id", "note"}) m[key] = m.value(key, "") + "x";
        detail::stamp_record(m, before, "2026-12-16T10:00:00.123456", true, "members");
    }
    const size_t plain_size = base.dump(2).size(), stamped_size = stamped.dump(2).size();
    std::printf("document with every member's fields timed: %.1f KiB = %.2fx\n", stamped_size / 1024.0,
                double(stamped_size) / double(plain_size));
    std::printf("load (parse and normalise): %8.2f ms\n", load_doc);
    std::printf("load (the store's start):   %8.2f ms\n", load_store);
    std::printf("three-way merge:            %8.2f ms = %.2fx the store's load (%zu records taken in)\n", merge,
                merge / load_store, taken);

    const double save = median_ms(runs, [&] { dm->save(); });
    // Nothing changed on disk: the look before a save finds the file as written.
    const double check = median_ms(101, [&] { (void)dm->merge_from_disk(); });
    std::printf("save:                       %8.2f ms\n", save);
    std::printf("check before a save:        %8.4f ms = %.4fx a save\n", check, check / save);
    return 0;
}
