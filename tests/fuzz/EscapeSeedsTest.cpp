/*
 * Runs the escape call body over its stored seeds as a test.
 */
#include "tests/fuzz/EscapeFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeSeedsTest, EscapeCallsLeaveBothPrintersPrinting)
{
    kv::fuzz::runSeeds("fuzz_escape", fuzzEscapes, kv::fuzz::Prefixes::eSampled);
}

}  // namespace
