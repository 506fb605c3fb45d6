#include "tests/fuzz/DevModeEntriesFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

// The DEVMODE seeds serve the entries' target as well.
TEST(DevModeEntriesSeedsTest, SeedsPassBothRequests)
{
    kv::fuzz::runSeeds("fuzz_devmode", fuzzDevModeEntries, kv::fuzz::Prefixes::eSampled);
    endDevModeEntriesPrinter();
}

}  // namespace
