/*
 * Runs the on-disk file body over its seeds and sampled prefixes of each.
 */
#include "tests/fuzz/OnDiskFileFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(OnDiskFileFuzzTest, SeedsAndTheirTruncationsAreReadCleanly)
{
    kv::fuzz::runSeeds("fuzz_ondisk_file", fuzzOnDiskFile, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
