#include "engine/pdl/TextCodes.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TextCodesTest, OneCodeAtOrPastTheLimitAnywhereFailsTheText)
{
    // Every length around the rounds of four and of sixteen codes, with one
    // code at or past the limit at each place in turn.
    struct Case {
        uint32_t limit;
        uint16_t past;
    };
    for (const Case c : {Case {0x80, 0x80}, Case {0x80, 0xFFFF}, Case {0x100, 0x100}, Case {0x100, 0x8000}}) {
        for (uint16_t count = 0; count <= 37; ++count) {
            std::vector<uint16_t> codes(count);
            for (uint16_t i = 0; i < count; ++i)
                codes[i] = static_cast<uint16_t>(c.limit - 1 - i % c.limit);
            SCOPED_TRACE(testing::Message() << c.limit << " " << c.past << " " << count);
            EXPECT_TRUE(textCodesBelow(codes.data(), count, c.limit));
            for (uint16_t at = 0; at < count; ++at) {
                std::vector<uint16_t> mixed = codes;
                mixed[at] = c.past;
                EXPECT_FALSE(textCodesBelow(mixed.data(), count, c.limit)) << at;
                // A code past the text's end is never looked at.
                EXPECT_TRUE(textCodesBelow(mixed.data(), at, c.limit)) << at;
            }
        }
    }
}
