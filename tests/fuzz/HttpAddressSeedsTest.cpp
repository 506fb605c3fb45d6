#include "tests/fuzz/HttpAddressFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

// Every prefix is run, so addresses cut inside the scheme, host or path occur too.
TEST(HttpAddressSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_http_address", kv::fuzz::fuzzHttpAddress, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
