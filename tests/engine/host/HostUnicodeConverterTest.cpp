/*
 * Checks the converter that turns character codes into Unicode and back, one 16-bit code at a
 * time, with the character-set code as the second argument. A table covers codes that survive the
 * trip in both directions; two further tests cover sets that bypass conversion and codes that have
 * no counterpart. The last test reaches the converter through UnicodeConverter() on the host
 * factory fixture, where concurrent first calls have to end with one shared object.
 */
#include "engine/host/HostUnicodeConverter.h"

#include "tests/engine/foundation/HostFactoryFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using kv::host::HostUnicodeConverter;

// Codes of every code page the character-set codes name, both ways.
TEST(HostUnicodeConverterTest, ConvertsEachCodePageBothWays)
{
    const struct {
        int32_t characterSet;
        uint16_t code;
        uint16_t unicode;
    } cases[] = {
        {4, 0x80, 0x20AC},                           // Western European: the euro sign
        {4, 0xE9, 0x00E9}, {5, 0x8A, 0x0160},        // Central European
        {6, 0xD0, 0x011E},                           // Turkish
        {7, 0xC1, 0x0391},                           // Greek
        {8, 0xE0, 0x05D0},                           // Hebrew
        {9, 0xC7, 0x0627},                           // Arabic
        {12, 0xC0, 0x0104},                          // Baltic
        {14, 0xC0, 0x0410},                          // Cyrillic
        {15, 0xA1, 0x0E01},                          // Thai
        {17, 0x82A0, 0x3042},                        // Shift-JIS: lead byte high
        {18, 0xB0A1, 0x554A},                        // GB2312
        {19, 0xB0A1, 0x554A}, {20, 0xB0A1, 0xAC00},  // Wansung
        {21, 0xB0A1, 0xAC00}, {22, 0x8861, 0xAC00},  // Johab
        {23, 0xA440, 0x4E00},                        // Big5
        {17, 0x41, 0x0041},                          // single-byte codes of a double-byte set
    };
    HostUnicodeConverter converter;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "set " << c.characterSet << " code " << std::hex << c.code);
        EXPECT_EQ(converter.toUnicode(c.code, c.characterSet), c.unicode);
        EXPECT_EQ(converter.fromUnicode(c.unicode, c.characterSet), c.code);
    }
}

TEST(HostUnicodeConverterTest, GlyphIndicesSymbolsAndUnicodePassUnchanged)
{
    HostUnicodeConverter converter;
    // Both inputs would change under set 4, where 0x80 and 0x20AC map to each other, so getting
    // them back unaltered shows that no code page was applied.
    for (const int32_t set : {1, 3, 16}) {
        EXPECT_EQ(converter.toUnicode(0x80, set), 0x80);
        EXPECT_EQ(converter.fromUnicode(0x20AC, set), 0x20AC);
    }
}

TEST(HostUnicodeConverterTest, UnconvertibleCodesAnswerAValue)
{
    HostUnicodeConverter converter;
    // Failure is told by the value alone: '?' towards a code page, 0xFFFD towards Unicode. A
    // caller cannot tell the first from a real question mark.
    EXPECT_EQ(converter.fromUnicode(0x4E00, 4), '?');
    EXPECT_EQ(converter.fromUnicode(0xD800, 17), '?');  // a lone surrogate
    EXPECT_EQ(converter.toUnicode(0x81, 4), 0xFFFD);
    EXPECT_EQ(converter.toUnicode(0x82, 17), 0xFFFD);  // a lead byte alone
}

using UnicodeConverterTest = kv::test::HostFactoryFixture;

TEST_F(UnicodeConverterTest, FirstCallersShareOneConverter)
{
    GUnicodeConverter* seen[2] = {};
    // Each thread writes its own slot and both are joined before the slots are read, so the test
    // adds no data race of its own.
    std::thread first([&] { seen[0] = UnicodeConverter(); });
    std::thread second([&] { seen[1] = UnicodeConverter(); });
    first.join();
    second.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(UnicodeConverter(), seen[0]);
    EXPECT_EQ(seen[0]->toUnicode(0x80, 4), 0x20AC);
}

}  // namespace
