/*
 * Runs the dictionary body over its stored seeds as an ordinary test.
 */
#include "tests/fuzz/DictionaryFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(DictionaryFuzzTest, SeedsAndEveryTruncationAreReadCleanly)
{
    kv::fuzz::runSeeds("fuzz_dictionary", fuzzDictionary, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
