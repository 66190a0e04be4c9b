// Two officers at work at once on one synced folder, over seeded random schedules:
// no change lost, no deleted record back, both folders the same at the end.
// bench_sync_model runs thousands more.
#include <gtest/gtest.h>

#include "sync_model.h"

namespace kestrova::testing {
namespace {

TEST(SyncModel, TwoStoresOnOneSyncedFolderLoseNothing) {
    // KESTROVA_MODEL_SEED runs that one schedule alone.
    const int seed = qEnvironmentVariableIntValue("KESTROVA_MODEL_SEED");
    const sync_model::Outcome o = seed > 0 ? sync_model::run_schedules(1, 40, unsigned(seed))
                                           : sync_model::run_schedules(200, 40);
    std::string why;
    for (const std::string& f : o.first_failures) why += f + "\n";
    EXPECT_EQ(o.schedules, seed > 0 ? 1 : 200);
    EXPECT_EQ(o.lost, 0) << why;
    EXPECT_EQ(o.resurrected, 0) << why;
    EXPECT_EQ(o.vanished, 0) << why;
    EXPECT_EQ(o.diverged, 0) << why;
}

}  // namespace
}  // namespace kestrova::testing
