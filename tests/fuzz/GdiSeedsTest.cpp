/*
 * Runs the run-length body over its seeds and every shorter prefix of each.
 */
#include "tests/fuzz/FuzzSeeds.h"
#include "tests/fuzz/GdiFuzz.h"

#include <gtest/gtest.h>

namespace {

TEST(GdiSeedsTest, RunLengthBodyRunsOverItsSeedsAndTheirPrefixes)
{
    kv::fuzz::runSeeds("fuzz_rle_source", kv::fuzz::fuzzRleSource, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
