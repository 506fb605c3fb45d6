/*
 * Runs the status bus record body over its seeds.
 */
#include "tests/fuzz/BusRecordFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(BusRecordSeedsTest, BodyRunsOverItsSeeds) { kv::fuzz::runSeeds("fuzz_bus_records", kv::fuzz::fuzzBusRecords); }

}  // namespace
