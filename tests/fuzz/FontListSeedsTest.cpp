/*
 * Runs the font list body over its seeds and every shorter prefix of each.
 */
#include "tests/fuzz/FontListFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(FontListFuzzTest, SeedsAndEveryTruncationAreReadCleanly)
{
    kv::fuzz::runSeeds("fuzz_font_list", fuzzFontList, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
