/*
 * Runs the device-independent bitmap body over its seeds and every prefix.
 */
#include "tests/fuzz/BitmapFuzz.h"
#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(BitmapSeedsTest, DibBodyRunsOverItsSeedsAndTheirPrefixes)
{
    kv::fuzz::runSeeds("fuzz_dib", kv::fuzz::fuzzDib, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
