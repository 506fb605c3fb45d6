/*
 * Runs the one-page print fuzz body over its stored seeds as a unit test.
 */
#include "tests/fuzz/RenderPdevFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderPdevSeedsTest, SeedsPrintWithDefaultsOrTheirSettings)
{
    kv::fuzz::runSeeds("fuzz_render_pdev", fuzzRenderPdev, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
