/*
 * Replays the seeds of the three font installer fuzz functions, along with sampled prefixes of
 * them, as ordinary tests, so that a broken rule aborts the test run.
 */
#include "tests/fuzz/FontInstallFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(FontInstallFuzzTest, MetricsSeedsAndTheirTruncationsAreReadCleanly)
{
    kv::fuzz::runSeeds("fuzz_pfm_reader", fuzzPfmReader, kv::fuzz::Prefixes::eSampled);
}

TEST(FontInstallFuzzTest, CartridgeSeedsAndTheirTruncationsAreReadCleanly)
{
    kv::fuzz::runSeeds("fuzz_pcm_reader", fuzzPcmReader, kv::fuzz::Prefixes::eSampled);
}

TEST(FontInstallFuzzTest, ListSeedsSurviveALoadAddAndSave)
{
    kv::fuzz::runSeeds("fuzz_font_list", fuzzFontListRoundTrip, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
