/*
 * Runs the TrueType fuzz body over its seeds and a sample of their prefixes.
 */
#include "tests/fuzz/TrueTypeFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(TrueTypeFuzzTest, SeedsAndTheirPrefixesAreReadCleanly)
{
    kv::fuzz::runSeeds("fuzz_truetype", fuzzTrueType, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
