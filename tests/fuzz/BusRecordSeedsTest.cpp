#include "tests/fuzz/BusRecordFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Runs the fuzz body over its seeds in every test run.
TEST(BusRecordSeedsTest, BodyRunsOverItsSeeds) {
    std::filesystem::path dir = std::filesystem::path(KV_FUZZ_SEEDS) / "fuzz_bus_records";
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        kv::fuzz::fuzzBusRecords(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}
