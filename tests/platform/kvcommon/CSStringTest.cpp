/*
 * Checks the string and memory helpers: comparison without regard to case, copying within a size
 * that includes the NUL, and raw memory calls.
 */
#include "platform/kvcommon/CSString.h"

#include <gtest/gtest.h>

TEST(CSStringTest, CaseInsensitiveCompare)
{
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"KV Quillmark", "kv QUILLMARK", 0},
        {"", "", 0},
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        int result = CSiStrcmpi(c.a, c.b);
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(CSStringTest, BoundedCopyCutsAndTerminates)
{
    char buffer[5];
    CSiStrncpy(buffer, "abcdefgh", sizeof buffer);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(CSChar2iChar(buffer, "xy", sizeof buffer), 2u);
    EXPECT_STREQ(buffer, "xy");
}

TEST(CSStringTest, CopyMemoryTakesTheSourceFirst)
{
    const char source[4] = {1, 2, 3, 4};
    char destination[4] = {};
    // This is the reverse of memcpy's order; swapped arguments would overwrite the source.
    CSCopyMemory(source, destination, sizeof destination);
    EXPECT_EQ(CSCompareMemory(source, destination, 4), 0);
    // The length comes before the value, unlike in memset: 2 bytes become 9.
    CSSetMemory(destination, 2, 9);
    EXPECT_EQ(destination[1], 9);
    EXPECT_EQ(destination[2], 3);
    CSZeroMemory(destination, 4);
    EXPECT_EQ(destination[3], 0);
}
