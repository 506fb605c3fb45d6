/*
 * Runs the PCL XL dump fuzz body over its stored seeds as a unit test.
 */
#include "tests/fuzz/PxlDumpFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(PxlDumpSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_pxldump", kv::fuzz::fuzzPxlDump, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
