/*
 * Compiles the store header and checks that six grades exist.
 */
#include <gtest/gtest.h>
#include "store/data_manager.h"
TEST(Smoke, Builds) { EXPECT_EQ(kestrova::GRADES.size(), 6); }
