/*
 * Runs the driver data body over its stored seeds as an ordinary test.
 */
#include "tests/fuzz/DriverDataFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(DriverDataSeedsTest, SeedsAndTheirPrefixesLoadCleanly)
{
    kv::fuzz::runSeeds("fuzz_driver_data", fuzzDriverData, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
