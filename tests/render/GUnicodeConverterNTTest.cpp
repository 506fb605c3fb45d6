// Single characters between UTF-16 and a character set's code page through
// the graphics engine's code-page services.
#include "platform/gdi/EngineControl.h"
#include "render/GUnicodeConverterNT.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(GUnicodeConverterNTTest, ConvertsInTheCodePageOfTheCharacterSet)
{
    kv::gdi::EngineControl::reset();
    GUnicodeConverterNT converter;
    const struct {
        const char* name;
        int32_t characterSet;
        uint16_t unicode;
        uint16_t code;
    } cases[] = {
        {"e acute in Western", 4, 0xE9, 0xE9},
        {"A in Western", 4, 0x41, 0x41},
        {"Euro sign in Western", 4, 0x20AC, 0x80},
        {"c caron in Central European", 5, 0x010D, 0xE8},
        {"alpha in Greek", 7, 0x03B1, 0xE1},
        {"be in Cyrillic", 14, 0x0431, 0xE1},
        {"symbol set 3 in the ANSI code page", 3, 0xE9, 0xE9},
        {"symbol set 16 in the ANSI code page", 16, 0xE9, 0xE9},
        {"a set the table does not name", 99, 0xE9, 0xE9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(converter.fromUnicode(c.unicode, c.characterSet), c.code);
        EXPECT_EQ(converter.toUnicode(c.code, c.characterSet), c.unicode);
    }
}

TEST(GUnicodeConverterNTTest, DoubleByteCodesHaveTheirLeadByteHigh)
{
    kv::gdi::EngineControl::reset();
    GUnicodeConverterNT converter;
    EXPECT_EQ(converter.fromUnicode(0x3042, 17), 0x82A0) << "hiragana a in Shift-JIS";
    EXPECT_EQ(converter.fromUnicode(0x65E5, 17), 0x93FA) << "the ideograph for day";
    EXPECT_EQ(converter.fromUnicode(0xFF71, 17), 0xB1) << "half-width katakana a is one byte";
    EXPECT_EQ(converter.toUnicode(0xB1, 17), 0xFF71);
}

TEST(GUnicodeConverterNTTest, UnmappedCodesAnswerTheReplacementCharacter)
{
    kv::gdi::EngineControl::reset();
    GUnicodeConverterNT converter;
    EXPECT_EQ(converter.toUnicode(0x81, 4), 0xFFFD) << "0x81 is undefined in Windows-1252";
    EXPECT_EQ(converter.toUnicode(0x82, 17), 0xFFFD) << "a lead byte alone";
    EXPECT_EQ(converter.toUnicode(0x4141, 4), 0x41) << "only the low byte counts";
}

}  // namespace
