/*
 * Runs the stored-tree and INI fuzz bodies over their seeds, one test for each body.
 */
#include "tests/fuzz/FuzzSeeds.h"
#include "tests/fuzz/RegistryFuzz.h"

#include <gtest/gtest.h>

namespace {

using kv::fuzz::runSeeds;

TEST(RegistrySeedsTest, HiveFileBodyRunsOverItsSeeds) { runSeeds("fuzz_hive", kv::fuzz::fuzzHiveFile); }

TEST(RegistrySeedsTest, IniFileBodyRunsOverItsSeeds) { runSeeds("fuzz_ini", kv::fuzz::fuzzIniFile); }

}  // namespace
