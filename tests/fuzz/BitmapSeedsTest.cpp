#include "tests/fuzz/BitmapFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(BitmapSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_bitmap", kv::fuzz::fuzzBitmap, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
