/*
 * Runs the row encoder fuzz body over its stored seeds as a unit test.
 */
#include "tests/fuzz/RowEncoderFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(RowEncoderSeedsTest, BodyRunsOverItsSeedsAndTheirPrefixes)
{
    kv::fuzz::runSeeds("fuzz_row_encoders", kv::fuzz::fuzzRowEncoders, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
