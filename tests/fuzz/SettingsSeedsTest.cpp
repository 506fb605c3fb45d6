/*
 * Runs the settings fuzz body over its stored seeds.
 */
#include "tests/fuzz/SettingsFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsSeedsTest, SeedsRestoreCleanly) { kv::fuzz::runSeeds("fuzz_settings", fuzzSettings); }

}  // namespace
