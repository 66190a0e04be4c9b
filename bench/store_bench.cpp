// Store figures for a large school: load, save, the member order and the bulk attendance.
//   store_bench [MEMBERS] [EVENTS]
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "sample_data.h"
#include "store/data_manager.h"
#include "store/event_store.h"
#include "store/member_store.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

// Keeps the smallest time, since other work on the machine can only add to it. The start value is
// larger than any real time, so the first run replaces it; runs must be at least 1.
template <class F>
double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return best;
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
    std::printf("document: %d members, %d events, %.1f KiB\n", members, events, QFileInfo(file).size() / 1024.0);

    std::unique_ptr<DataManager> dm;
    // This comes first because dm is empty until it has run; the last manager loaded serves the
    // figures below. From the second round on, the old manager is destroyed inside the timing,
    // after the new one is built.
    std::printf("load:               %8.2f ms\n", best_ms(5, [&] { dm = std::make_unique<DataManager>(tmp.path()); }));
    std::printf("save:               %8.2f ms\n", best_ms(5, [&] { dm->save(); }));
    std::printf("get_members():      %8.2f ms\n", best_ms(20, [&] { (void)dm->members().get_members(); }));
    std::printf("get_members(true):  %8.2f ms\n", best_ms(20, [&] { (void)dm->members().get_members(true); }));
    std::printf("get_events():       %8.2f ms\n", best_ms(20, [&] { (void)dm->events().get_events(); }));
    // front() needs at least one event, so EVENTS must be 1 or more.
    const QString ev = dm->events().get_events().front().id();
    QStringList ids;
    for (const Member& m : dm->members().get_members(true)) ids << m.id();
    std::printf("bulk attendance (one save, %lld members): %8.2f ms\n", static_cast<long long>(ids.size()),
                best_ms(3, [&] {
                    // Made inside the lambda, so its end, and with it the one save, falls within
                    // the time of each run.
                    DataManager::DeferredSave once(*dm);
                    for (const QString& id : ids) dm->events().set_attendance(ev, id, STATUS_PRESENT);
                }));
    return 0;
}
