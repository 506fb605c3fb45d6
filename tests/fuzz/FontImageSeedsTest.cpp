#include "tests/fuzz/FontImageFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(FontImageSeedsTest, SeedsAndTheirPrefixesReadInsideTheImage)
{
    kv::fuzz::runSeeds("fuzz_font_image", fuzzFontImage, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
