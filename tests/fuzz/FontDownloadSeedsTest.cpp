#include "tests/fuzz/FontDownloadFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(FontDownloadFuzzTest, SeedsAndTheirPrefixesDownloadCleanly)
{
    kv::fuzz::runSeeds("fuzz_font_download", fuzzFontDownload, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
