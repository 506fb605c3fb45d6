/*
 * Runs the spooler state and job record fuzz bodies over their seeds, one test for each body.
 */
#include "tests/fuzz/FuzzSeeds.h"
#include "tests/fuzz/SpoolerFuzz.h"

#include <gtest/gtest.h>

namespace {

TEST(SpoolerSeedsTest, StateBodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_spooler_state", kv::fuzz::fuzzSpoolerState);
}

TEST(SpoolerSeedsTest, JobRecordBodyRunsOverItsSeeds) { kv::fuzz::runSeeds("fuzz_spool_job", kv::fuzz::fuzzSpoolJob); }

}  // namespace
