/*
 * Runs the bitmap body over its seeds with the eEvery prefix mode.
 */
#include "tests/fuzz/BitmapBodyFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(BitmapBodySeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_bitmap", kv::fuzz::fuzzBitmapBody, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
