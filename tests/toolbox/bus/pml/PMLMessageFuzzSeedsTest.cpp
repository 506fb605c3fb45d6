#include "tests/fuzz/PMLMessageFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

TEST(PMLMessageFuzzSeedsTest, ParsersSurviveEverySeed)
{
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KV_PML_MESSAGE_SEEDS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().string());
        FuzzPMLMessage(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}
