/*
 * Checks narrow and wide strings through much the same operations: comparison with optional case
 * folding, search, replacement and indexing, plus the conversion from wide to narrow. A failed
 * search returns RW_NPOS, while a position beyond the text in replace or operator[] throws
 * RWBoundsErr.
 */
#include "platform/rw/RWBoundsErr.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RWCStringTest, ComparesBytesUnsignedWithOptionalAsciiFolding)
{
    const struct {
        const char* a;
        const char* b;
        RWCString::caseCompare cmp;
        int sign;
    } cases[] = {
        {"abc", "abc", RWCString::exact, 0}, {"abc", "abd", RWCString::exact, -1}, {"ab", "abc", RWCString::exact, -1},
        {"ABC", "abc", RWCString::exact, -1}, {"ABC", "abc", RWCString::ignoreCase, 0},
        {"\xE9", "z", RWCString::exact, 1},           // 0xE9 above 'z'
        {"\xC9", "\xE9", RWCString::ignoreCase, -1},  // folding is ASCII only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        const int result = RWCString(c.a).compareTo(RWCString(c.b), c.cmp);
        // The result is reduced to -1, 0 or 1, so the size of compareTo's value doesn't matter.
        EXPECT_EQ((result > 0) - (result < 0), c.sign);
    }
}

TEST(RWCStringTest, IndexAndReplace)
{
    RWCString text("Printer Printer");
    EXPECT_EQ(text.index("Printer"), 0u);
    EXPECT_EQ(text.index("Printer", 1), 8u);
    EXPECT_EQ(text.index("printer", 1, RWCString::ignoreCase), 8u);
    EXPECT_EQ(text.index("printer"), RW_NPOS);
    EXPECT_EQ(text.index("x", 99), RW_NPOS);
    EXPECT_EQ(text.index(""), 0u);
    text.replace(0, 7, "Device");
    EXPECT_EQ(text, RWCString("Device Printer"));
    // The text has shrunk from 15 to 14 characters, so 15 lies beyond its end; the search from 99
    // above merely finds nothing.
    EXPECT_THROW(text.replace(15, 0, "x"), RWBoundsErr);
}

TEST(RWCStringTest, KeepsEmbeddedNulsAndChecksIndexes)
{
    // The length is passed because the literal would otherwise seem to end at its embedded zero.
    RWCString text("a\0b", 3);
    EXPECT_EQ(text.length(), 3u);
    EXPECT_EQ(text[2], 'b');
    try {
        (void)text[3];
        FAIL() << "no bounds error";
    } catch (const RWBoundsErr& error) {
        EXPECT_STREQ(error.why(), "[INDEXERR] Illegal Index (3) for collection or string with 3 elements");
    }
    EXPECT_TRUE(text.isAscii());
    EXPECT_FALSE(RWCString("caf\xE9").isAscii());
}

TEST(RWWStringTest, AsciiTextAndItsNarrowForm)
{
    const RWWString ascii("Tray 2", RWWString::ascii);
    EXPECT_EQ(ascii.str(), u"Tray 2");
    EXPECT_TRUE(ascii.isAscii());
    EXPECT_EQ(ascii.toAscii(), RWCString("Tray 2"));
    const RWWString wide(u"\u00C9t\u00E9");
    EXPECT_FALSE(wide.isAscii());
    // Each non-ASCII character becomes one question mark, so the narrow form keeps the length of
    // 3.
    EXPECT_EQ(wide.toAscii(), RWCString("?t?"));
}

TEST(RWWStringTest, ComparesIndexesAndReplaces)
{
    RWWString text(u"Paper Paper");
    EXPECT_EQ(text.compareTo(RWWString(u"paper paper"), RWWString::ignoreCase), 0);
    EXPECT_LT(text.compareTo(RWWString(u"paper paper")), 0);
    EXPECT_EQ(text.index(RWWString(u"Paper"), 1), 6u);
    text.replace(6, 5, RWWString(u"Size"));
    EXPECT_EQ(text.str(), u"Paper Size");
    // Five characters gave way to four, so the length is 10 and the last valid index 9.
    EXPECT_THROW((void)text[10], RWBoundsErr);
}

}  // namespace
