#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kv::fuzz {

// Runs a fuzz body over every seed of its target, so that each test run
// exercises the bodies even without the fuzzing configuration.
inline void runSeeds(const char* target, void (*body)(const uint8_t*, size_t)) {
    std::filesystem::path dir = std::filesystem::path(KV_FUZZ_SEEDS) / target;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        body(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

}  // namespace kv::fuzz
