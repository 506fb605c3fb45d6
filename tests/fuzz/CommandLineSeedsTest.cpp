/*
 * Runs the command line fuzz body over its stored seeds as an ordinary test.
 */
#include "tests/fuzz/CommandLineFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_command_line", kv::fuzz::fuzzCommandLine, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
