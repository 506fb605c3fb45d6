/*
 * Runs the PostScript job fuzz body over its stored seeds as a unit test.
 */
#include "tests/fuzz/PsdscFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(PsdscSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_psdsc", kv::fuzz::fuzzPsdsc, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
