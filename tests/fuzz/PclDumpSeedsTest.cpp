/*
 * Runs the PCL dump body over its seeds and sampled prefixes of each.
 */
#include "tests/fuzz/PclDumpFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(PclDumpSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_pcldump", kv::fuzz::fuzzPclDump, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
