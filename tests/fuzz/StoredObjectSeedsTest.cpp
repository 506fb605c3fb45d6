/*
 * Runs the stored-object fuzz body over its saved seeds as a GoogleTest case.
 */
#include "tests/fuzz/StoredObjectFuzz.h"

#include "tests/fuzz/FuzzSeeds.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredObjectSeedsTest, SeedsRestoreCleanly) { kv::fuzz::runSeeds("fuzz_stored_object", fuzzStoredObject); }

}  // namespace
