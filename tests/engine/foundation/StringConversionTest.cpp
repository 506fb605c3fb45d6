/*
 * Converts strings between the ANSI code page and UTF-16 in both directions and checks what
 * replaces a character that has no counterpart. The expected bytes are those of Windows-1252, and
 * the fixture's state root has to exist before a conversion runs. The conversions write to an
 * output argument and return 1 even when they had to substitute.
 */
#include "engine/foundation/StringConversion.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

class StringConversionTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;  // the ANSI code page comes from the host configuration
};

TEST_F(StringConversionTest, ConvertsBetweenTheAnsiCodePageAndUtf16)
{
    const struct {
        const char* narrow;
        std::u16string wide;
    } cases[] = {
        {"Letter", u"Letter"},
        {"", u""},
        {"caf\xE9", u"caf\u00E9"},
        {"\x80 5", u"\u20AC 5"},  // the euro sign sits at 0x80 in Windows-1252
        {"\x93quoted\x94", u"\u201Cquoted\u201D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.narrow);
        RWWString wide;
        EXPECT_EQ(NarrowToWide(RWCString(c.narrow), wide), 1);
        EXPECT_EQ(wide.str(), c.wide);
        RWCString narrow;
        // Feeds the converted text back, so each row must also survive the round trip.
        EXPECT_EQ(WideToNarrow(wide, narrow), 1);
        EXPECT_EQ(narrow, RWCString(c.narrow));
    }
}

TEST_F(StringConversionTest, CharactersTheCodePageCannotHoldBecomeQuestionMarks)
{
    RWCString narrow;
    // The last character is a surrogate pair in UTF-16, and each half becomes its own question
    // mark, hence two at the end.
    EXPECT_EQ(WideToNarrow(RWWString(u"A\u4E2DB\U0001F600"), narrow), 1);
    EXPECT_EQ(narrow, RWCString("A?B??"));
}

TEST_F(StringConversionTest, BytesTheCodePageLeavesUndefinedBecomeReplacementCharacters)
{
    RWWString wide;
    EXPECT_EQ(NarrowToWide("a\x81z", wide), 1);
    EXPECT_EQ(wide.str(), std::u16string(u"a\uFFFDz"));
}

TEST_F(StringConversionTest, WideToWideCopies)
{
    RWWString copy;
    EXPECT_EQ(WideToWide(RWWString(u"x\u00FF"), copy), 1);
    EXPECT_EQ(copy.str(), u"x\u00FF");
}

}  // namespace
