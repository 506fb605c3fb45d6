/*
 * Runs the cabinet body over its seeds with sampled prefixes, keeping a temporary state root alive
 * throughout.
 */
#include "tests/fuzz/CabinetFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(CabinetSeedsTest, BodyRunsOverItsSeeds)
{
    kv::test::TempStateRoot root;
    kv::fuzz::runSeeds("fuzz_cabinet", kv::fuzz::fuzzCabinet, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
