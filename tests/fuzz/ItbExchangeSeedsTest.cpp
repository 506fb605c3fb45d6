/*
 * Runs the exchange body over sampled prefixes of its seeds, with one temporary state root alive
 * throughout.
 */
#include "tests/fuzz/FuzzSeeds.h"
#include "tests/fuzz/ItbExchangeFuzz.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(ItbExchangeSeedsTest, BodyRunsOverItsSeeds)
{
    kv::test::TempStateRoot root;
    kv::fuzz::runSeeds("fuzz_itb_exchange", kv::fuzz::fuzzItbExchange, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
