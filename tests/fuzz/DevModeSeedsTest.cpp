/*
 * Runs the DEVMODE merge body over its stored seeds as a test.
 */
#include "tests/fuzz/DevModeFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(DevModeSeedsTest, SeedsMergeCleanly)
{
    kv::fuzz::runSeeds("fuzz_devmode", fuzzDevMode, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
