#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace kv::fuzz {

// Which prefixes of each seed a body also runs over: damaged, cut-off input is
// what the readers must refuse cleanly.
enum class Prefixes {
    eNone,     // the whole seed only
    eEvery,    // every length from the whole seed down to 0
    eSampled,  // long seeds 61 bytes apart, the last 64 lengths one by one, down to 1
};

// Runs a fuzz body over every seed of its target (KV_FUZZ_SEEDS/<target>), so
// that each test run exercises the bodies even without the fuzzing
// configuration.
inline void runSeeds(const char* target, void (*body)(const uint8_t*, size_t), Prefixes prefixes = Prefixes::eNone)
{
    std::filesystem::path dir = std::filesystem::path(KV_FUZZ_SEEDS) / target;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        switch (prefixes) {
        case Prefixes::eNone:
            body(bytes.data(), bytes.size());
            break;
        case Prefixes::eEvery:
            for (size_t length = bytes.size() + 1; length-- > 0;)
                body(bytes.data(), length);
            break;
        case Prefixes::eSampled:
            for (size_t length = bytes.size(); length > 0; length = length > 64 ? length - 61 : length - 1)
                body(bytes.data(), length);
            break;
        }
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

}  // namespace kv::fuzz
