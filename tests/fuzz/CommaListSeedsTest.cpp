/*
 * Runs the comma list body over its seeds with the eEvery prefix mode.
 */
#include "tests/fuzz/CommaListFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(CommaListSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_comma_list", kv::fuzz::fuzzCommaList, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
