/*
 * Runs the PCL template fuzz body over its stored seeds as a unit test.
 */
#include "tests/fuzz/PclTemplateFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(PclTemplateSeedsTest, BodyRunsOverItsSeeds)
{
    kv::fuzz::runSeeds("fuzz_pcl_template", kv::fuzz::fuzzPclTemplate, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
