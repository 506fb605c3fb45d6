/*
 * Runs the version resource fuzz body over its seeds and sampled prefixes.
 */
#include "tests/fuzz/VersionInfoFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionInfoSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_version_info", kv::fuzz::fuzzVersionInfo, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
