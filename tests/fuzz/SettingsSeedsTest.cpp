#include "tests/fuzz/SettingsFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(SettingsSeedsTest, SeedsRestoreCleanly) {
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KV_FUZZ_SEEDS "/fuzz_settings")) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fuzzSettings(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

}  // namespace
