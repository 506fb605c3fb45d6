/*
 * Runs the PML message fuzz function over its seeds as a unit test.
 */
#include "tests/fuzz/PMLMessageFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(PMLMessageFuzzSeedsTest, ParsersSurviveEverySeed) { kv::fuzz::runSeeds("fuzz_pml_message", FuzzPMLMessage); }

}  // namespace
