/*
 * Runs the device ID body over its stored seeds as a test.
 */
#include "tests/fuzz/DeviceIdFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(DeviceIdSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_device_id", kv::fuzz::fuzzDeviceId, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
