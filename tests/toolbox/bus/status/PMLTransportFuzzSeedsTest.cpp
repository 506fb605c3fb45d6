/*
 * Feeds the stored fuzz seeds, and their prefixes, to the PML transport fuzz target as an ordinary
 * test.
 */
#include "tests/fuzz/PMLTransportFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

TEST(PMLTransportFuzzSeedsTest, TheMechanismSurvivesEverySeedAndItsPrefixes)
{
    kv::test::TempStateRoot root;
    kv::fuzz::runSeeds("fuzz_pml_transport", FuzzPMLTransport, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
