#include "tests/fuzz/FontImageFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(FontImageSeedsTest, SeedsAndTheirPrefixesReadInsideTheImage)
{
    kv::fuzz::runSeeds("fuzz_font_image", fuzzFontImage, kv::fuzz::Prefixes::eSampled);
}

// An empty font file used to be copied from a null buffer, which the
// sanitizer build stops on.
TEST(FontImageSeedsTest, AnEmptyImageIsReadWithoutFault)
{
    const uint8_t none[1] = {};
    fuzzFontImage(none, 0);
}

}  // namespace
