/*
 * Runs the LZW body over its seeds and sampled prefixes of each.
 */
#include "tests/fuzz/LZWFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(LZWSeedsTest, BodyRunsOverItsSeedsAndTheirPrefixes)
{
    kv::fuzz::runSeeds("fuzz_lzw", kv::fuzz::fuzzLZW, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
