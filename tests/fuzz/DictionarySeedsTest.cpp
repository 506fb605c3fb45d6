#include "tests/fuzz/DictionaryFuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(DictionaryFuzzTest, SeedsAndEveryTruncationAreReadCleanly) {
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KV_FUZZ_SEEDS "/fuzz_dictionary")) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (size_t length = bytes.size() + 1; length-- > 0;)
            fuzzDictionary(reinterpret_cast<const uint8_t*>(bytes.data()), length);
        ++seeds;
    }
    EXPECT_GT(seeds, 0u);
}

}  // namespace
