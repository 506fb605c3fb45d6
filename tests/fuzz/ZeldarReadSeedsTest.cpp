/*
 * Runs the Zeldar read fuzz body over its seeds and every prefix of them.
 */
#include "tests/fuzz/ZeldarReadFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(ZeldarReadSeedsTest, SeedsReadCleanly)
{
    // Declared ahead of the seeds because the body makes its printer on its first call and keeps
    // using it.
    kv::test::TempStateRoot root;
    kv::fuzz::runSeeds("fuzz_zeldar_read", fuzzZeldarRead, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
