// The two-officer sync model over many seeded schedules, with its figures:
//   bench_sync_model [SCHEDULES] [STEPS] [FIRST_SEED]
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "store/sync_model.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int schedules = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int steps = argc > 2 ? std::atoi(argv[2]) : 40;
    // The arguments are read by position, so a first seed needs both counts before it. A printed
    // result can be asked for again with the same three values.
    const unsigned first = argc > 3 ? unsigned(std::atoi(argv[3])) : 100000u;
    const auto t0 = std::chrono::steady_clock::now();
    const kestrova::sync_model::Outcome o = kestrova::sync_model::run_schedules(schedules, steps, first);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("schedules %d, operations %lld, %.1f s\n", o.schedules, o.operations, s);
    std::printf("lost changes %d, resurrected %d, vanished %d, diverged %d\n", o.lost, o.resurrected, o.vanished,
                o.diverged);
    for (const std::string& f : o.first_failures) std::printf("  %s\n", f.c_str());
    // Status 1 if any of the four counts is not zero, so a script can tell a failed run; the time
    // taken does not affect it.
    return (o.lost || o.resurrected || o.vanished || o.diverged) ? 1 : 0;
}
