/*
 * Runs the form page body and the version body, each over its own seed directory and every prefix.
 */
#include "tests/fuzz/FormPageFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(FormPageSeedsTest, BodiesRunOverTheirSeeds)
{
    kv::fuzz::runSeeds("fuzz_form_page", kv::fuzz::fuzzFormPage, kv::fuzz::Prefixes::eEvery);
    kv::fuzz::runSeeds("fuzz_ppd_version", kv::fuzz::fuzzPpdVersion, kv::fuzz::Prefixes::eEvery);
}

}  // namespace
