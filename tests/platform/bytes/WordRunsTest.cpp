#include "platform/bytes/WordRuns.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using kv::platform::everyCodeFlagged;
using kv::platform::orOfWords;

// Runs of every length around the rounds' edges (eight codes a round, then
// sixteen values with vector registers), with the one odd value in each
// place: first, last, and inside the overlapping last round.
TEST(WordRunsTest, EveryPlaceOfARunIsLookedAt)
{
    std::array<uint8_t, 256> flags {};
    for (size_t code = 'a'; code <= 'z'; ++code)
        flags[code] = 1;
    for (const size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 33u}) {
        SCOPED_TRACE(length);
        std::vector<uint16_t> codes(length);
        for (size_t i = 0; i < length; ++i)
            codes[i] = static_cast<uint16_t>('a' + i % 26);
        EXPECT_TRUE(everyCodeFlagged(flags.data(), codes.data(), length));
        EXPECT_LT(orOfWords(codes.data(), length), 0x80);
        for (size_t odd = 0; odd < length; ++odd) {
            SCOPED_TRACE(odd);
            std::vector<uint16_t> changed = codes;
            changed[odd] = '0';
            EXPECT_FALSE(everyCodeFlagged(flags.data(), changed.data(), length));
            changed[odd] = 0x8000;
            EXPECT_EQ(orOfWords(changed.data(), length) & 0x8000, 0x8000);
        }
    }
}

}  // namespace
