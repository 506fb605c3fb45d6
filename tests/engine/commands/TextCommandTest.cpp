// The text commands: how a text string is built from positions, codes and
// widths, the encoding tables, equivalence, ownership of borrowed memory,
// glyph preparation, dispatch, and the stored forms byte for byte.
#include "engine/commands/GDownloadFace.h"
#include "engine/commands/GPointList.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GBitmapFontImp.h"
#include "engine/fonts/GBitmapFontManager.h"
#include "engine/fonts/GFontImp.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GSpacingStepper.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/MHandle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/host/HostOSFactory.h"
#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/engine/fonts/TestFonts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kv::test;

// What a probe font body was asked to prepare.
struct TextGlyphRequest {
    std::string what;  // "text" or "range"
    // 1 asks for bitmaps and 2 for outlines, as in kTextPreparationModes.
    int32_t mode;
    // Stays empty for a range request.
    std::vector<uint16_t> codes;  // the text's characters
    // A text request records the encoding of its text here as well.
    int32_t encoding;             // the range's encoding
};

// A font body whose kind, break character, escapement and advance widths the
// test chooses, and which logs the glyph preparation asked of it. Its database
// key and version are 0, so a handle on it stores the same bytes as one
// restored without a font database.
class TextProbeFontImp : public GFontImp {
public:
    // The log is borrowed and may be null. It must outlive the font, because saving a command asks
    // for glyphs again and writes to it.
    TextProbeFontImp(int16_t kind, std::vector<TextGlyphRequest>* log, float escapement = 0.0f)
        : m_kind(kind), m_log(log)
    {
        // The stepper test depends on this: the blanks in its text count as breaks only because
        // the font says so.
        m_info.breakCharacter = ' ';
        m_rendition.escapement = escapement;
    }

    int16_t fontKind() const override { return m_kind; }
    // This and cacheGlyph answer 1 without doing anything, so the tests need no font file.
    int32_t hasFontData() override { return 1; }
    int32_t cacheGlyph(uint16_t, int32_t) override { return 1; }
    int32_t prepareGlyphRange(int32_t mode, int32_t encoding) override
    {
        if (m_log) m_log->push_back({"range", mode, {}, encoding});
        return 1;
    }
    int32_t prepareTextGlyphs(const GTextString& text, int32_t mode) override
    {
        // The characters are copied into the log because the text may be gone by the time a test
        // looks at it. charAt gives 16-bit codes for one-byte and two-byte texts alike.
        std::vector<uint16_t> codes;
        for (uint16_t i = 0; i < text.length(); ++i)
            codes.push_back(text.charAt(i));
        if (m_log) m_log->push_back({"text", mode, codes, text.encoding()});
        return 1;
    }
    // Every character advances by its code modulo 16, plus 1.
    int32_t metricValues(const GTextString& text, std::vector<int16_t>& values) override
    {
        // Writes by index without resizing, so the caller must pass at least text.length()
        // elements. For 'a', 97 % 16 + 1 = 2; 'b' gives 3 and 'c' gives 4.
        for (uint16_t i = 0; i < text.length(); ++i)
            values[i] = static_cast<int16_t>(text.charAt(i) % 16 + 1);
        return 1;
    }

private:
    int16_t m_kind;
    // Borrowed; null turns logging off.
    std::vector<TextGlyphRequest>* m_log;
};

// A bitmap (kind 1) or TrueType (kind 3) handle on a probe body.
GFont* textProbeFont(int16_t kind = 1, std::vector<TextGlyphRequest>* log = nullptr, float escapement = 0.0f)
{
    // The result is meant to be handed to a command, which deletes the font it holds when that is
    // replaced. A kind other than 1 gets the TrueType handle, while the body still reports the
    // kind that was passed in.
    auto* body = new TextProbeFontImp(kind, log, escapement);
    if (kind == 1) return new GBitmapFont(body, nullptr);
    return new GTTFont(body, nullptr);
}

// The glyph preparation asked of each kind of font: bitmaps (1) for bitmap
// fonts, outlines (2) for the others.
const struct {
    // The first number is the font kind and the second the mode expected for it: kind 1 asks for
    // mode 1, kind 3 for mode 2.
    int16_t kind;
    int32_t mode;
} kTextPreparationModes[] = {{1, 1}, {3, 2}};

std::vector<int16_t> textArrayOf(const int16_t* values, uint16_t count)
{
    // A null array becomes an empty vector, so expected tables can write {} for "no array" and
    // still tell it from an array of zeros.
    return values != nullptr ? std::vector<int16_t>(values, values + count) : std::vector<int16_t>();
}

std::vector<uint16_t> textCodesOf(const GTextString& text)
{
    // Reads through charAt, so a comparison of codes doesn't depend on whether the text keeps one
    // or two bytes per character.
    std::vector<uint16_t> codes;
    for (uint16_t i = 0; i < text.length(); ++i)
        codes.push_back(text.charAt(i));
    return codes;
}

// A 16-bit text over borrowed codes, placed one unit apart.
std::unique_ptr<GTextStringGraphic> wideTextOver(std::vector<uint16_t>& codes, int32_t encoding, GFont* font = nullptr)
{
    // The positions die when this function returns, so the command may keep only what it worked
    // out from them. Three codes lie at x = 0, 1 and 2 and give the escapements 1, 1, 0.
    std::vector<GPoint> positions;
    for (size_t i = 0; i < codes.size(); ++i)
        positions.emplace_back(static_cast<int16_t>(i), 0);
    // The 0 after the codes leaves them with the caller, so the vector passed in must live as long
    // as the command, or until ownData has been called.
    return std::make_unique<GTextStringGraphic>(
        font, codes.data(), 0, encoding, positions.data(), static_cast<uint16_t>(codes.size()), nullptr);
}

// ---------------------------------------------------------------------------
// Building from positions

TEST(TextStringGraphicTest, PositionsGiveTheOriginAndTheEscapementsAlongAxesThatChange)
{
    // Escapement i is position i + 1 minus position i, and the last is 0 since nothing follows it:
    // 100, 110, 125 give 10, 15, 0. An axis on which no position differs gets no array, so a
    // single position has neither.
    const struct {
        const char* name;
        std::vector<GPoint> positions;
        int16_t x, y;
        std::vector<int16_t> xArray, yArray;  // empty: no array
    } cases[] = {
        {"horizontal", {{100, 50}, {110, 50}, {125, 50}}, 100, 50, {10, 15, 0}, {}},
        {"vertical", {{7, 10}, {7, 30}, {7, 25}}, 7, 10, {}, {20, -5, 0}},
        {"both axes", {{0, 0}, {3, 4}}, 0, 0, {3, 0}, {4, 0}},
        {"one position", {{-4, 9}}, -4, 9, {}, {}},
        {"none", {}, 0, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the case "none" the arrays are empty, yet a text and an escapements object of length
        // 0 must still be made.
        std::vector<uint16_t> codes(c.positions.size(), 'a');
        const auto count = static_cast<uint16_t>(c.positions.size());
        const GTextStringGraphic text(nullptr, codes.data(), 0, 16, c.positions.data(), count, nullptr);
        EXPECT_EQ(text.x(), c.x);
        EXPECT_EQ(text.y(), c.y);
        // Positions leave the total advance at 0; the constructor that takes widths is the one
        // that sums it.
        EXPECT_EQ(text.totalAdvance(), 0);
        ASSERT_NE(text.escapements(), nullptr);
        EXPECT_EQ(text.escapements()->count(), count);
        EXPECT_EQ(textArrayOf(text.escapements()->xArray(), count), c.xArray);
        EXPECT_EQ(textArrayOf(text.escapements()->yArray(), count), c.yArray);
        ASSERT_NE(text.textString(), nullptr);
        EXPECT_EQ(text.textString()->length(), count);
        EXPECT_EQ(text.textString()->charWidth(), 2);
        EXPECT_EQ(text.textString()->encoding(), 16);
    }
}

// Every run length around the rounds of four and eight positions, level or
// with one position off the line at each place in turn, and x steps that
// wrap at 16 bits.
TEST(TextStringGraphicTest, EveryNeighbouringPairOfARunGivesItsEscapement)
{
    // 27 is three rounds of eight and three more, or six rounds of four and three more, so full
    // rounds and leftovers are both reached.
    for (uint16_t count = 0; count <= 27; ++count) {
        // offLine == count matches no position, which adds the level run to each length.
        for (uint16_t offLine = 0; offLine <= count; ++offLine) {
            SCOPED_TRACE(testing::Message() << count << " positions, off the line at " << offLine);
            std::vector<GPoint> positions;
            for (uint16_t i = 0; i < count; ++i) {
                // Uneven steps that run past 32767 and on past -32768.
                const auto x = static_cast<int16_t>(32000 + i * i * 97);
                // The two y values lie 65535 apart, which wraps at 16 bits: the step onto the odd
                // position comes out as 1 and the step off it as -1. The x values wrap too; at i =
                // 3, 32000 + 873 = 32873 becomes -32663.
                positions.emplace_back(x, static_cast<int16_t>(i == offLine ? -32768 : 32767));
            }
            std::vector<int16_t> xs(count), ys(count);
            // The last element keeps its 0 because it has no next position; with 0 or 1 positions
            // the loop doesn't run.
            for (uint16_t i = 0; i + 1 < count; ++i) {
                // The difference is taken as int and then cut to 16 bits, which is the wrapping
                // the command has to match.
                xs[i] = static_cast<int16_t>(positions[i + 1].x() - positions[i].x());
                ys[i] = static_cast<int16_t>(positions[i + 1].y() - positions[i].y());
            }
            std::vector<uint16_t> codes(count, 'a');
            const GTextStringGraphic text(nullptr, codes.data(), 0, 16, positions.data(), count, nullptr);
            // Fewer than two positions have no pair to compare, so neither axis gets an array.
            // From two on, x changes at the first step already (32000 to 32097), so only y can be
            // without one.
            const bool level = offLine == count || count < 2;
            EXPECT_EQ(textArrayOf(text.escapements()->xArray(), count), count < 2 ? std::vector<int16_t>() : xs);
            EXPECT_EQ(textArrayOf(text.escapements()->yArray(), count), level ? std::vector<int16_t>() : ys);
        }
    }
    // The wrap itself: a step up from the largest x and down from the
    // smallest y.
    const GPoint extremes[] = {{32767, -32768}, {-32768, 32767}};
    uint16_t codes[] = {'a', 'b'};
    const GTextStringGraphic wrapped(nullptr, codes, 0, 16, extremes, 2, nullptr);
    // In x, -32768 - 32767 = -65535, which is 1 in 16 bits; in y, 32767 + 32768 = 65535, which is
    // -1.
    EXPECT_EQ(textArrayOf(wrapped.escapements()->xArray(), 2), (std::vector<int16_t> {1, 0}));
    EXPECT_EQ(textArrayOf(wrapped.escapements()->yArray(), 2), (std::vector<int16_t> {-1, 0}));
}

TEST(TextStringGraphicTest, APointListGivesTheSameRunAndShortensTheTextToItsPoints)
{
    std::vector<GPoint> points {{100, 50}, {110, 50}, {125, 50}};
    std::vector<uint16_t> codes {'a', 'b', 'c', 'd'};
    const GTextStringGraphic fromArray(nullptr, codes.data(), 0, 16, points.data(), 3, nullptr);
    const GTextStringGraphic fromList(nullptr, codes.data(), 0, 16, GPointList(points.data(), 3), 3, nullptr);
    // Both constructors must arrive at the same origin, escapements and text, so a caller may use
    // either form of the positions.
    EXPECT_TRUE(fromList.isEquivalent(&fromArray));

    // Four codes but three points: the fourth character has nowhere to go.
    const GTextStringGraphic shortened(nullptr, codes.data(), 0, 16, GPointList(points.data(), 3), 4, nullptr);
    EXPECT_EQ(shortened.textString()->length(), 3);
    EXPECT_EQ(shortened.escapements()->count(), 3);
}

TEST(TextStringGraphicTest, BorrowedCodesAreSharedAndHandedOverCodesBelongToTheCommand)
{
    std::vector<GPoint> points {{0, 0}, {5, 0}};
    std::vector<uint16_t> codes {0x3042, 0x3044};
    const GTextStringGraphic borrowed(nullptr, codes.data(), 0, 16, points.data(), 2, nullptr);
    // Comparing pointers shows that no copy was made: the command reads the caller's array.
    EXPECT_EQ(borrowed.textString()->wideChars(), codes.data());

    // The sanitizer build checks that the array is freed once, as new[] made it.
    auto* given = new uint16_t[2] {0x3042, 0x3044};
    // The 1 hands the array over, so the test must not delete it itself.
    const GTextStringGraphic owned(nullptr, given, 1, 16, points.data(), 2, nullptr);
    EXPECT_EQ(textCodesOf(*owned.textString()), (std::vector<uint16_t> {0x3042, 0x3044}));
    // Who owns the codes plays no part in equivalence; only their values count.
    EXPECT_TRUE(owned.isEquivalent(&borrowed));
}

// ---------------------------------------------------------------------------
// Building from text and widths

TEST(TextStringGraphicTest, TheEncodingClassDecidesTheCharacterForm)
{
    const std::vector<uint8_t> bytes {'A', 'B'};
    const std::vector<uint16_t> narrowUnits {0x41, 0x42};
    const std::vector<uint16_t> wideUnits {0x41, 0x3042};
    // Under encoding 17, 0x82 is a lead byte and joins 0xA0 into the code 0x82A0. Four bytes make
    // three characters, and the widths 6 and 7 of the joined pair add up to 13.
    const std::vector<uint8_t> doubleBytes {0x41, 0x82, 0xA0, 0x42};
    // Here 0x82 comes last with no byte to join, so it remains a character by itself. With no pair
    // in it, the text stays at one byte per character.
    const std::vector<uint8_t> singleBytes {0x41, 0x42, 0x82};
    const std::vector<int16_t> widths {5, 6, 7, 8};
    const struct {
        const char* name;
        int32_t encoding;
        const void* text;
        const int16_t* widths;
        // Counts units of the input: bytes for encodings 0, 17 and 20, 16-bit units for 1 and 16.
        // It can be more than the number of characters that result.
        uint16_t length;
        int32_t charWidth;
        std::vector<uint16_t> codes;
        // False where the command must build a text of its own, as when 16-bit units are narrowed
        // to bytes or byte pairs are joined.
        bool borrowsText;  // checked for 16-bit text
        std::vector<int16_t> advances;
    } cases[] = {
        {"8-bit text", 0, bytes.data(), widths.data(), 2, 1, {'A', 'B'}, true, {5, 6}},
        {"16-bit units that fit a byte", 16, narrowUnits.data(), widths.data(), 2, 1, {'A', 'B'}, false, {5, 6}},
        {"16-bit units that do not", 1, wideUnits.data(), widths.data(), 2, 2, {0x41, 0x3042}, true, {5, 6}},
        {"a two-byte character", 17, doubleBytes.data(), widths.data(), 4, 2, {0x41, 0x82A0, 0x42}, false, {5, 13, 8}},
        {"a final lead byte stands alone", 17, singleBytes.data(), widths.data(), 3, 1, {0x41, 0x42, 0x82}, true,
            {5, 6, 7}},
        {"a code page without a lead byte", 20, bytes.data(), widths.data(), 2, 1, {'A', 'B'}, true, {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GTextStringGraphic text(nullptr, c.encoding, c.text, c.widths, c.length, 0, nullptr, nullptr);
        const GTextString* string = text.textString();
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(string->charWidth(), c.charWidth);
        EXPECT_EQ(string->encoding(), c.encoding);
        EXPECT_EQ(textCodesOf(*string), c.codes);
        if (c.charWidth == 2) {
            EXPECT_EQ(string->wideChars() == c.text, c.borrowsText);
        }
        // Taken from the resulting characters and not from c.length, because the joined pair
        // leaves three advances for four bytes.
        const auto count = static_cast<uint16_t>(c.codes.size());
        EXPECT_EQ(textArrayOf(text.escapements()->xArray(), count), c.advances);
        EXPECT_EQ(text.escapements()->yArray(), nullptr);
        // Summed in 16 bits so that it wraps as the command's total does.
        int16_t sum = 0;
        for (int16_t advance : c.advances)
            sum = static_cast<int16_t>(sum + advance);
        EXPECT_EQ(text.totalAdvance(), static_cast<uint16_t>(sum));
        // Widths are borrowed unless two-byte characters joined them.
        EXPECT_EQ(text.escapements()->xArray() == widths.data(), c.advances.size() == c.length);
    }
}

TEST(TextStringGraphicTest, TheOriginPacksXLowAndYHigh)
{
    // The low half 0x0014 is x = 20; the high half 0xFFF6 is read as a signed 16-bit number, y =
    // -10.
    const char text[] = "a";
    const GTextStringGraphic string(nullptr, 0, text, nullptr, 1, 0xFFF6'0014u, nullptr, nullptr);
    EXPECT_EQ(string.x(), 20);
    EXPECT_EQ(string.y(), -10);
}

TEST(TextStringGraphicTest, WithoutWidthsTheFontGivesTheAdvancesAlongItsEscapement)
{
    const char text[] = "abc";  // advances 2, 3, 4 from the probe
    // Null widths make the command ask its font, and escapement 0 puts the result in the x array.
    const GTextStringGraphic flat(textProbeFont(), 0, text, nullptr, 3, 0, nullptr, nullptr);
    EXPECT_EQ(textArrayOf(flat.escapements()->xArray(), 3), (std::vector<int16_t> {2, 3, 4}));
    EXPECT_EQ(flat.totalAdvance(), 9);

    // Text running up the page moves towards smaller device y.
    const GTextStringGraphic up(textProbeFont(1, nullptr, 90.0f), 0, text, nullptr, 3, 0, nullptr, nullptr);
    EXPECT_EQ(up.escapements()->xArray(), nullptr);
    // The advances move to the y array with their sign turned, while the total stays a positive 9
    // because it measures the length of the text, not its direction.
    EXPECT_EQ(textArrayOf(up.escapements()->yArray(), 3), (std::vector<int16_t> {-2, -3, -4}));
    EXPECT_EQ(up.totalAdvance(), 9);

    // Without a font there is nothing to measure.
    const GTextStringGraphic bare(nullptr, 0, text, nullptr, 3, 0, nullptr, nullptr);
    // The total stays 0 and the call must cope with both the font and the widths being null.
    EXPECT_EQ(bare.totalAdvance(), 0);
}

TEST(TextStringGraphicTest, AnActiveStepperAddsBreakExtrasToBreakCharactersAndCharacterExtrasToTheRest)
{
    const char text[] = "ab cd e";  // the probe's break character, ' ', at 2 and 5
    std::vector<int16_t> widths(7, 5);
    // Each of the five other characters grows from 5 to 6 and each of the two blanks from 5 to 15,
    // so the total is 5 * 6 + 2 * 15 = 60.
    GSpacingStepper::Group character;
    character.quantum = 1;
    GSpacingStepper::Group breaks;
    breaks.quantum = 10;
    // Two extras for the two blanks in the text.
    breaks.remaining = 2;
    GSpacingStepper stepper(character, breaks, 1, 0);
    // Stops here if the stepper were idle, since the figures below would then fail for a reason
    // unrelated to the text command.
    ASSERT_TRUE(stepper.isActive());

    // The font is needed even though widths are given, because it names the break character.
    const GTextStringGraphic spaced(textProbeFont(), 0, text, widths.data(), 7, 0, &stepper, nullptr);
    EXPECT_EQ(textArrayOf(spaced.escapements()->xArray(), 7), (std::vector<int16_t> {6, 6, 15, 6, 6, 15, 6}));
    EXPECT_EQ(spaced.totalAdvance(), 60);
    // The command changed its own copy of the widths, not the caller's.
    EXPECT_EQ(widths, std::vector<int16_t>(7, 5));

    // An idle stepper changes nothing and the widths stay borrowed.
    GSpacingStepper idle;
    const GTextStringGraphic plain(textProbeFont(), 0, text, widths.data(), 7, 0, &idle, nullptr);
    // The same pointer shows that no copy is made when nothing has to be added.
    EXPECT_EQ(plain.escapements()->xArray(), widths.data());
    EXPECT_EQ(plain.totalAdvance(), 35);
}

TEST(TextStringGraphicTest, TheTotalAdvanceWrapsAtSixteenBits)
{
    const char text[] = "abc";
    // 32767 + 32767 + 4 = 65538, which is 2 after taking away 65536.
    const std::vector<int16_t> widths {0x7FFF, 0x7FFF, 4};
    const GTextStringGraphic string(nullptr, 0, text, widths.data(), 3, 0, nullptr, nullptr);
    EXPECT_EQ(string.totalAdvance(), 2);
}

// ---------------------------------------------------------------------------
// Encodings

TEST(TextStringGraphicTest, EncodingClassesAndLeadBytesFollowTheTable)
{
    // Starts below 0 and runs past 23 so that numbers outside the table are checked to fall into
    // class 0.
    for (int32_t encoding = -1; encoding <= 30; ++encoding) {
        // Class 1 is text in 16-bit units, class 2 bytes in which a lead byte may join the next
        // one, and class 0 plain bytes. The constructor that takes text picks the character form
        // by this class.
        const int32_t expected = encoding == 1 || encoding == 16 ? 1 : encoding >= 17 && encoding <= 23 ? 2 : 0;
        EXPECT_EQ(GTextStringGraphic::encodingClass(encoding), expected) << encoding;
        // The two commands answer through functions of their own, so both are held to the same
        // table; a change to one has to be made in the other.
        EXPECT_EQ(GDownloadFace::encodingClass(encoding), expected) << encoding;
    }
    // Each encoding's lead bytes as ranges; every other byte is none.
    const struct {
        int32_t encoding;
        std::vector<std::pair<int, int>> leads;
    } cases[] = {
        {1, {}},
        {16, {}},
        {17, {{0x81, 0x9F}, {0xE0, 0xFC}}},
        {18, {{0xA1, 0xFE}}},
        {19, {{0x81, 0xFE}}},
        {20, {{0xA1, 0xFE}}},
        {21, {{0x81, 0xFE}}},
        {22, {{0x84, 0xF9}}},
        {23, {{0x81, 0xFE}}},
        {24, {}},
    };
    for (const auto& c : cases) {
        // An int counter, because a uint8_t would wrap from 0xFF to 0 and the loop would never
        // end.
        for (int byte = 0; byte <= 0xFF; ++byte) {
            bool lead = false;
            for (const auto& [first, last] : c.leads)
                lead = lead || (byte >= first && byte <= last);
            const auto b = static_cast<uint8_t>(byte);
            EXPECT_EQ(GTextStringGraphic::isLeadByte(c.encoding, b), lead ? 1 : 0) << c.encoding << " " << byte;
            EXPECT_EQ(GDownloadFace::isLeadByte(c.encoding, b), lead ? 1 : 0) << c.encoding << " " << byte;
        }
    }
}

TEST(TextStringGraphicTest, UserDefinedCharactersAreFoundInSixteenBitTextOfTheirEncoding)
{
    // The ranges are tried at their edges: the first and last code inside, and for many of them
    // the neighbour just outside. For encoding 17 that means 0xF040 and 0xF9FC inside, 0xF03F and
    // 0xF9FD outside.
    const struct {
        int32_t encoding;
        uint16_t code;
        int32_t expected;
    } cases[] = {
        {16, 0xE000, 1},
        {16, 0xEDE7, 1},
        {16, 0xDFFF, 0},
        {16, 0xEDE8, 0},
        {17, 0xF040, 1},
        {17, 0xF9FC, 1},
        {17, 0xF03F, 0},
        {17, 0xF9FD, 0},
        {18, 0x9A41, 1},
        {18, 0xA0FE, 1},
        {18, 0xA0FF, 0},
        {18, 0xAA41, 1},
        {18, 0xAFFE, 1},
        {18, 0xF8A1, 1},
        {18, 0xFEFE, 1},
        {18, 0xF8A0, 0},
        // Encoding 19 bounds both bytes: a code between two boxes is outside.
        {19, 0xA140, 1},
        {19, 0xA77E, 1},
        {19, 0xA17F, 0},
        {19, 0xA180, 1},
        {19, 0xA7A0, 1},
        {19, 0xA7A1, 0},
        {19, 0xA8A1, 0},
        {19, 0xAAA1, 1},
        {19, 0xAFFE, 1},
        {19, 0xAB40, 0},
        {19, 0xF8A1, 1},
        {19, 0xFEFE, 1},
        {19, 0xF8FF, 0},
        {20, 0xF040, 0},
        {21, 0xC9A1, 1},
        {21, 0xC9FE, 1},
        {21, 0xC9A0, 0},
        {21, 0xFEA1, 1},
        {21, 0xFEFF, 0},
        {22, 0xF040, 0},
        {23, 0x8140, 1},
        {23, 0x8DFE, 1},
        {23, 0x8DFF, 0},
        {23, 0x8E3F, 0},
        {23, 0x8E40, 1},
        {23, 0xA0FE, 1},
        {23, 0xC6A1, 1},
        {23, 0xC8FE, 1},
        {23, 0xFA40, 1},
        {23, 0xFEFE, 1},
        {23, 0xFA3F, 0},
        {0, 0xE000, 0},
    };
    for (const auto& c : cases) {
        // The plain 0x41 comes first, so a search that looked only at the first character would
        // miss the code under test.
        std::vector<uint16_t> codes {0x41, c.code};
        EXPECT_EQ(wideTextOver(codes, c.encoding)->hasUserDefinedCharacters(), c.expected)
            << c.encoding << " " << std::hex << c.code;
    }
    // Text of width 1 has none.
    const uint8_t bytes[] = {0x41, 0x42};
    // Encoding 17 has ranges of its own, but neither byte is a lead byte, so the text stays one
    // byte wide and is not searched.
    const GTextStringGraphic narrow(nullptr, 17, bytes, nullptr, 2, 0, nullptr, nullptr);
    // Guards the next check: were the text two bytes wide, an answer of 0 would say nothing about
    // narrow text.
    ASSERT_EQ(narrow.textString()->charWidth(), 1);
    EXPECT_EQ(narrow.hasUserDefinedCharacters(), 0);
    // A command made without arguments has no text at all and must still answer 0.
    EXPECT_EQ(GTextStringGraphic().hasUserDefinedCharacters(), 0);
}

TEST(TextStringGraphicTest, ContainsAnyOfWalksTheAscendingList)
{
    // The first element is the number of codes that follow, here three, and these must ascend. The
    // texts try a code in the middle, the last one, the first one, and one below the first.
    const uint16_t list[] = {3, 0x20, 0x41, 0x7A};
    // The count 0 hides the 0x41 behind it, so "A" is not found.
    const uint16_t empty[] = {0, 0x41};
    const struct {
        const char* text;
        const uint16_t* codes;
        int32_t expected;
    } cases[] = {
        {"xA", list, 1},
        {"xy", list, 0},
        {"z", list, 1},
        {" ", list, 1},
        {"\x1F", list, 0},
        {"A", empty, 0},
        {"A", nullptr, 0},
        {"", list, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const GTextStringGraphic text(
            nullptr, 0, c.text, nullptr, static_cast<uint16_t>(std::strlen(c.text)), 0, nullptr, nullptr);
        EXPECT_EQ(text.containsAnyOf(c.codes), c.expected);
    }
    // Without a text the list doesn't matter and the answer is 0.
    EXPECT_EQ(GTextStringGraphic().containsAnyOf(list), 0);
}

// ---------------------------------------------------------------------------
// Copies, equivalence and borrowed memory

TEST(TextStringGraphicTest, ACopyOwnsCopiesOfTheMembersAndIsEquivalent)
{
    std::vector<uint16_t> codes {'a', 'b'};
    // The original borrows its codes from the vector and owns its font handle, so the copy has to
    // treat the two members differently from a plain pointer copy.
    const auto original = wideTextOver(codes, 16, textProbeFont());
    const std::unique_ptr<MPersistentObject> copy(original->copy());
    const auto& text = static_cast<const GTextStringGraphic&>(*copy);
    EXPECT_TRUE(text.isEquivalent(original.get()));
    EXPECT_NE(text.font(), original->font());
    // The copy gets a font handle of its own, but both handles share one body, so the font data
    // isn't duplicated.
    EXPECT_EQ(text.font()->body(), original->font()->body());
    EXPECT_NE(text.textString(), original->textString());
    // The original only borrows its codes. The copy has its own and doesn't depend on the vector.
    EXPECT_NE(text.textString()->wideChars(), codes.data());
    EXPECT_NE(text.escapements(), original->escapements());

    // The members of an empty command are null, and copying or comparing it must accept that and
    // leave them null.
    const GTextStringGraphic empty;
    const GTextStringGraphic emptyCopy(empty);
    EXPECT_EQ(emptyCopy.font(), nullptr);
    EXPECT_EQ(emptyCopy.textString(), nullptr);
    EXPECT_EQ(emptyCopy.escapements(), nullptr);
    EXPECT_TRUE(emptyCopy.isEquivalent(&empty));
}

TEST(TextStringGraphicTest, TheFirstDifferentMemberMakesTwoStringsDifferent)
{
    std::vector<GPoint> points {{10, 20}, {15, 20}};
    // Both positions move by 1, so the step stays 5 and only the origin differs.
    std::vector<GPoint> moved {{11, 20}, {16, 20}};
    // The origin stays the same and only the step differs, 6 instead of 5.
    std::vector<GPoint> spread {{10, 20}, {16, 20}};
    std::vector<uint16_t> codes {'a', 'b'};
    std::vector<uint16_t> other {'a', 'c'};
    // Each call takes over the font it is given, which is why a new probe font is made for each
    // command.
    const auto make = [&](GFont* font, uint16_t* c, const std::vector<GPoint>& p) {
        return std::make_unique<GTextStringGraphic>(font, c, 0, 16, p.data(), 2, nullptr);
    };
    const auto base = make(textProbeFont(), codes.data(), points);
    EXPECT_TRUE(base->isEquivalent(base.get()));
    // The two fonts have separate bodies, so equivalence must go by what they are and not by their
    // addresses.
    EXPECT_TRUE(make(textProbeFont(), codes.data(), points)->isEquivalent(base.get()));
    EXPECT_FALSE(make(textProbeFont(), codes.data(), moved)->isEquivalent(base.get()));
    EXPECT_FALSE(make(textProbeFont(), codes.data(), spread)->isEquivalent(base.get()));
    EXPECT_FALSE(make(textProbeFont(), other.data(), points)->isEquivalent(base.get()));
    // A missing font is tried on either side, since a comparison that looks at only one side for
    // null would fail in the other direction.
    EXPECT_FALSE(make(nullptr, codes.data(), points)->isEquivalent(base.get()));
    EXPECT_FALSE(base->isEquivalent(make(nullptr, codes.data(), points).get()));
    EXPECT_TRUE(make(nullptr, codes.data(), points)->isEquivalent(make(nullptr, codes.data(), points).get()));
    EXPECT_FALSE(base->isEquivalent(nullptr));
    // A command of another class must be told apart before its members are looked at.
    const GRectangleGraphic rectangle(GRect(0, 0, 1, 1), nullptr, 0);
    EXPECT_FALSE(base->isEquivalent(&rectangle));
}

TEST(TextStringGraphicTest, ARunAssignedAgainIsTheRunItsArgumentsMakeAndKeepsItsState)
{
    std::vector<uint16_t> first {'a', 'b', 'c'};
    std::vector<GPoint> firstPoints {{10, 20}, {15, 20}, {21, 20}};
    std::vector<uint16_t> second {0x3042, 'x'};
    std::vector<GPoint> secondPoints {{40, 7}, {40, 19}};
    const MHandle<GTextStringGraphic> run(
        new GTextStringGraphic(textProbeFont(), first.data(), 0, 16, firstPoints.data(), 3, new GGraphicBundle));
    // The key and the state belong to the command and not to the run, so assignRun and clearRun
    // must leave them alone.
    run->setKey(5);
    const MPersistentObject* state = run->state();

    GFont* font = textProbeFont(3);
    // Read after the font is made, so that a number the font takes for itself doesn't shift the
    // one expected for the run.
    const uint32_t serial = MPersistentObject::serialCounter();
    // The command takes the font over and borrows the codes. The 1 here is the encoding, not the
    // ownership flag the constructor has in that place.
    run->assignRun(font, second.data(), 1, secondPoints.data(), 2);
    // Taken as a new run would take it: the next serial number.
    EXPECT_EQ(run->serialNumber(), serial);
    EXPECT_EQ(run->font(), font);
    EXPECT_EQ(run->state(), state);
    EXPECT_EQ(run->key(), 5);
    // A command built directly from the same arguments serves as the model. Text, escapements and
    // total are compared one by one, because the model lacks the key and state of the run.
    const GTextStringGraphic made(textProbeFont(3), second.data(), 0, 1, secondPoints.data(), 2, nullptr);
    EXPECT_EQ(textCodesOf(*run->textString()), (std::vector<uint16_t> {0x3042, 'x'}));
    EXPECT_EQ(run->textString()->encoding(), 1);
    EXPECT_EQ(run->x(), 40);
    EXPECT_EQ(run->y(), 7);
    EXPECT_EQ(run->escapements()->xArray(), nullptr);
    // Both points have x = 40, so only y gets an array: 19 - 7 = 12, then 0.
    EXPECT_EQ(textArrayOf(run->escapements()->yArray(), 2), (std::vector<int16_t> {12, 0}));
    EXPECT_TRUE(run->textString()->isEquivalent(made.textString()));
    EXPECT_TRUE(run->escapements()->isEquivalent(made.escapements()));
    EXPECT_EQ(run->totalAdvance(), made.totalAdvance());

    // Emptied, the run keeps a text that borrows nothing, and borrows the
    // codes of the next run in it.
    run->clearRun();
    EXPECT_EQ(run->font(), nullptr);
    ASSERT_NE(run->textString(), nullptr);
    // Remembered to show further down that assignRun fills this same object again and doesn't make
    // another.
    const GTextString* kept = run->textString();
    EXPECT_EQ(kept->length(), 0);
    EXPECT_EQ(kept->wideChars(), nullptr);
    EXPECT_EQ(run->escapements(), nullptr);
    EXPECT_EQ(run->x(), 0);
    EXPECT_EQ(run->y(), 0);
    EXPECT_EQ(run->state(), state);
    GFont* nextFont = textProbeFont();
    // The next three numbers are expected in this order: the command, its text, its escapements.
    // This is why the count is read only after nextFont exists.
    const uint32_t again = MPersistentObject::serialCounter();
    run->assignRun(nextFont, first.data(), 16, firstPoints.data(), 3);
    const GTextStringGraphic fresh(textProbeFont(), first.data(), 0, 16, firstPoints.data(), 3, nullptr);
    EXPECT_EQ(run->textString(), kept);
    // The kept text now points at the new codes, so these must live until the run is cleared or
    // owns its data.
    EXPECT_EQ(kept->wideChars(), first.data());
    EXPECT_EQ(run->serialNumber(), again);
    EXPECT_EQ(kept->serialNumber(), again + 1);
    EXPECT_EQ(run->escapements()->serialNumber(), again + 2);
    EXPECT_TRUE(run->textString()->isEquivalent(fresh.textString()));
    EXPECT_TRUE(run->escapements()->isEquivalent(fresh.escapements()));
    EXPECT_EQ(run->x(), fresh.x());
    EXPECT_EQ(run->y(), fresh.y());
    EXPECT_EQ(run->totalAdvance(), fresh.totalAdvance());

    // Codes the text owns are not given up: a new text borrows the codes.
    run->textString()->ownCharacters();
    // clearRun keeps the text object only while it borrows its characters; once ownCharacters has
    // run, the object is dropped and the pointer becomes null.
    run->clearRun();
    EXPECT_EQ(run->textString(), nullptr);
}

TEST(TextStringGraphicTest, OwnDataMakesTheCommandIndependentOfTheCallersBuffers)
{
    // The buffers live on the heap so that they can be freed while the commands are still there.
    auto codes = std::make_unique<std::vector<uint16_t>>(std::vector<uint16_t> {0x3042, 0x41});
    auto bytes = std::make_unique<std::vector<uint8_t>>(std::vector<uint8_t> {'h', 'i'});
    auto widths = std::make_unique<std::vector<int16_t>>(std::vector<int16_t> {7, 9});
    auto points = std::make_unique<std::vector<GPoint>>(std::vector<GPoint> {{1, 2}, {8, 2}});
    GTextStringGraphic fromCodes(nullptr, codes->data(), 0, 16, points->data(), 2, nullptr);
    GTextStringGraphic fromText(nullptr, 0, bytes->data(), widths->data(), 2, 0, nullptr, nullptr);
    // A text composite hands ownData to its children.
    const MHandle<GTextGraphic> run(new GTextGraphic(nullptr, 0));
    run->insert(new GTextStringGraphic(nullptr, 0, bytes->data(), widths->data(), 2, 0, nullptr, nullptr));
    // Has to come before the buffers are freed: up to here the three commands may still read the
    // codes, bytes and widths from them.
    fromCodes.ownData();
    fromText.ownData();
    run->ownData();
    // The sanitizer build reports any read of these after they are gone.
    codes.reset();
    bytes.reset();
    widths.reset();
    points.reset();

    EXPECT_EQ(textCodesOf(*fromCodes.textString()), (std::vector<uint16_t> {0x3042, 0x41}));
    // The points (1, 2) and (8, 2) give a step of 7, with 0 for the last.
    EXPECT_EQ(textArrayOf(fromCodes.escapements()->xArray(), 2), (std::vector<int16_t> {7, 0}));
    EXPECT_EQ(textCodesOf(*fromText.textString()), (std::vector<uint16_t> {'h', 'i'}));
    EXPECT_EQ(textArrayOf(fromText.escapements()->xArray(), 2), (std::vector<int16_t> {7, 9}));
    // The pointer belongs to the composite, so it is valid only while run is alive.
    const auto* child = static_cast<const GTextStringGraphic*>(run->findByClassID(ClassID::GTextStringGraphic));
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(textCodesOf(*child->textString()), (std::vector<uint16_t> {'h', 'i'}));
    EXPECT_EQ(textArrayOf(child->escapements()->xArray(), 2), (std::vector<int16_t> {7, 9}));
}

TEST(TextStringGraphicTest, OwnDataAndStoringPrepareTheGlyphsOfTheTextForTheFontsKind)
{
    for (const auto& c : kTextPreparationModes) {
        SCOPED_TRACE(c.kind);
        // Declared before the text, so it is destroyed after the font that writes to it.
        std::vector<TextGlyphRequest> log;
        std::vector<uint16_t> codes {'h', 'i'};
        const auto text = wideTextOver(codes, 16, textProbeFont(c.kind, &log));
        text->ownData();
        // ASSERT and not EXPECT, because log[0] is read next and must exist.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].what, "text");
        EXPECT_EQ(log[0].mode, c.mode);
        EXPECT_EQ(log[0].codes, codes);

        // Working out the stored size prepares nothing; writing does.
        (void)text->binaryStoreSize();
        EXPECT_EQ(log.size(), 1u);
        FileForm file;
        (void)file.save(text.get());
        // Storing asks once more although ownData has already prepared the same text; the second
        // request must be like the first.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].mode, c.mode);
    }
    // Without a text there is nothing to prepare.
    std::vector<TextGlyphRequest> log;
    // This command has a font but no text, so an empty log shows that the missing text is noticed
    // before the font is asked.
    GTextStringGraphic bare;
    (void)bare.replaceFont(textProbeFont(1, &log));
    bare.ownData();
    EXPECT_TRUE(log.empty());
}

TEST(TextStringGraphicTest, ReplaceFontDeletesTheOldFont)
{
    std::vector<uint16_t> codes {'a'};
    const auto text = wideTextOver(codes, 16, textProbeFont());
    GFont* font = textProbeFont(3);
    // The return value is the new font, now owned by the command. Null is allowed and simply
    // leaves the command without one.
    EXPECT_EQ(text->replaceFont(font), font);
    EXPECT_EQ(text->font(), font);
    EXPECT_EQ(text->replaceFont(nullptr), nullptr);
    EXPECT_EQ(text->font(), nullptr);
}

// ---------------------------------------------------------------------------
// The face download command

TEST(DownloadFaceTest, CopiesAndRestoredCommandsAreEquivalentButKeepOnlyFaceAndEncoding)
{
    // Font number, face name and extra value are set to values other than their defaults, so that
    // losing them in a copy or in stored bytes can be seen.
    GDownloadFace face(textProbeFont(3), 17);
    EXPECT_EQ(face.setFontNumber(12), 1);
    EXPECT_EQ(face.setFaceName("Face"), 1);
    EXPECT_EQ(face.setExtraValue(-3), 1);
    EXPECT_EQ(face.fontNumber(), 12);
    EXPECT_EQ(face.extraValue(), -3);

    const GDownloadFace copy(face);
    // Equivalence looks only at face and encoding. The copy has font number 0 where the original
    // has 12 and still counts as equal.
    EXPECT_TRUE(copy.isEquivalent(&face));
    EXPECT_NE(copy.face(), face.face());
    EXPECT_EQ(copy.face()->body(), face.face()->body());
    EXPECT_EQ(copy.encoding(), 17);
    EXPECT_EQ(copy.fontNumber(), 0);

    FileForm file;
    const auto restored = file.restore<GDownloadFace>(file.save(&face));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->isEquivalent(&face));
    EXPECT_EQ(restored->encoding(), 17);
    EXPECT_EQ(restored->fontNumber(), 0);
    // One more than the longest name, for the terminating zero.
    char name[GDownloadFace::kMaxFaceName + 1];
    restored->faceName(name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(restored->extraValue(), 0);

    const GDownloadFace otherEncoding(textProbeFont(3), 18);
    EXPECT_FALSE(otherEncoding.isEquivalent(&face));
    // Tried in both directions, so that a null face on either side gives "different"; two null
    // faces are equal, as the copy below shows.
    const GDownloadFace noFace(nullptr, 17);
    EXPECT_FALSE(noFace.isEquivalent(&face));
    EXPECT_FALSE(face.isEquivalent(&noFace));
    const std::unique_ptr<MPersistentObject> noFaceCopy(noFace.copy());
    EXPECT_TRUE(noFace.isEquivalent(noFaceCopy.get()));
}

TEST(DownloadFaceTest, TheFaceNameKeepsAtMost128Characters)
{
    GDownloadFace face;
    const std::string longName(200, 'x');
    char name[GDownloadFace::kMaxFaceName + 1];
    const struct {
        const char* given;
        std::string kept;
    } cases[] = {
        {"Arial", "Arial"},
        {longName.c_str(), std::string(128, 'x')},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        // One command takes the names in turn, so each must replace the one before, and null is
        // accepted as an empty name.
        EXPECT_EQ(face.setFaceName(c.given), 1);
        // Filled with '?' so that a missing terminator or untouched bytes would show up in the
        // comparison.
        std::memset(name, '?', sizeof name);
        face.faceName(name);
        EXPECT_EQ(std::string(name), c.kept);
    }
}

TEST(DownloadFaceTest, ReplaceFaceDeletesTheOldFaceAndSetFaceLeavesItToTheCaller)
{
    GDownloadFace command(textProbeFont(), 16);
    GFont* second = textProbeFont(3);
    // Deletes the face from the constructor and returns the new one.
    EXPECT_EQ(command.replaceFace(second), second);
    EXPECT_EQ(command.face(), second);
    // Takes second over before setFace drops it, because that call doesn't delete it. With
    // replaceFace in place of setFace the font would be deleted twice.
    const std::unique_ptr<GFont> taken(command.face());
    GFont* third = textProbeFont();
    EXPECT_EQ(command.setFace(third), 1);
    EXPECT_EQ(command.face(), third);
}

TEST(DownloadFaceTest, OwnDataAndStoringPrepareCodes32To255UnderTheEncoding)
{
    for (const auto& c : kTextPreparationModes) {
        SCOPED_TRACE(c.kind);
        std::vector<TextGlyphRequest> log;
        // The face must be declared after the log, which its font body writes to until the end of
        // the round.
        GDownloadFace face(textProbeFont(c.kind, &log), 18);
        face.ownData();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].what, "range");
        EXPECT_EQ(log[0].mode, c.mode);
        // A range has no text to take an encoding from, so the encoding of the command, 18, has to
        // be passed along.
        EXPECT_EQ(log[0].encoding, 18);
        (void)face.binaryStoreSize();
        EXPECT_EQ(log.size(), 1u);
        FileForm file;
        (void)file.save(&face);
        EXPECT_EQ(log.size(), 2u);
    }
    GDownloadFace empty;
    // With no face there is nothing to prepare, and the null pointer must not be followed.
    empty.ownData();
}

// ---------------------------------------------------------------------------
// Dispatch

TEST(TextCommandTest, EachClassReachesItsOwnHookAndAnswersItsStatus)
{
    const MHandle<GTextGraphic> run(new GTextGraphic(nullptr, 0));
    // A plain pointer is enough because the composite takes the string over; it stays valid as
    // long as run does.
    auto* string = new GTextStringGraphic;
    run->insert(new GRectangleGraphic(GRect(0, 0, 10, 10), nullptr, 0));
    run->insert(string);
    const MHandle<GDownloadFace> face(new GDownloadFace(nullptr, 16));

    HookLog device;
    // Three different answers show that accept passes back what its own hook returned, and not a
    // fixed status.
    device.answers = {{"Text", 5}, {"TextString", 6}, {"DownloadFace", 7}};
    EXPECT_EQ(run->accept(&device), 5);
    EXPECT_EQ(string->accept(&device), 6);
    EXPECT_EQ(face->accept(&device), 7);
    ASSERT_EQ(device.calls.size(), 3u);
    EXPECT_EQ(device.calls[0].command, run.get());
    EXPECT_EQ(device.calls[1].command, string);
    EXPECT_EQ(device.calls[2].command, face.get());

    // A device walks a text composite and meets its children.
    device.calls.clear();
    device.answers.clear();
    // process returns a command that the caller has to release, which the handle does.
    const MHandle<GCommand> result(device.process(run.get()));
    // Two calls and not three: walking the composite reaches its children in the order they were
    // inserted, without a call to the "Text" hook.
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[0].hook, "Rectangle");
    EXPECT_EQ(device.calls[1].hook, "TextString");
    EXPECT_EQ(device.calls[1].command, string);

    // The base hooks answer 0.
    struct Bare : GPeripheral {
        // Bare fills in just these three members and leaves the hooks as GPeripheral has them, so
        // the statuses below come from the base class.
        Bare* newSpecies() const override { return new Bare; }
        Bare* copy() const override { return new Bare(*this); }
        int32_t capabilities() const override { return 0; }
    } bare;
    EXPECT_EQ(run->accept(&bare), 0);
    EXPECT_EQ(string->accept(&bare), 0);
    EXPECT_EQ(face->accept(&bare), 0);
}

TEST(TextCommandTest, KindsAreTheClassAndItsBases)
{
    const GTextGraphic run;
    const GTextStringGraphic string;
    const GDownloadFace face;
    const struct {
        const MPersistentObject* object;
        // The object's own class comes first; the isA() check relies on that order.
        std::vector<RWClassID> kinds;
        std::vector<RWClassID> notKinds;
    } cases[] = {
        {&run, {801, 607, 602, 601, 751}, {804, 806, 603}},
        {&string, {804, 602, 601, 751}, {801, 607, 806}},
        {&face, {806, 601, 751}, {602, 804}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object->isA());
        EXPECT_EQ(c.object->isA(), c.kinds[0]);
        for (RWClassID kind : c.kinds)
            EXPECT_TRUE(c.object->isKindOf(kind)) << kind;
        for (RWClassID kind : c.notKinds)
            EXPECT_FALSE(c.object->isKindOf(kind)) << kind;
    }
}

// ---------------------------------------------------------------------------
// Stored forms

// A probe bitmap font handle as stored: root part, the handle's version,
// context 0, key 0 and version 0, then the bitmap handle's version.
std::string storedTextProbeFont(uint32_t serial)
{
    // Only numbers that identify the font are stored, not its body or glyphs, which is why these
    // bytes stay so short.
    return object(857, rootPart(0, serial) + u32(1) + u32(0) + u32(0) + u32(0) + u32(1));
}

// The golden forms from the field tables: the text string (804), the face
// download (806) and the text composite (801).
struct TextStoredCase {
    const char* name;
    // Returns a new command on each call, with its serial numbers already fixed; the caller takes
    // it over.
    std::function<GCommand*()> make;
    uint16_t classID;
    std::string body;  // after the class ID
};

std::vector<TextStoredCase> textStoredCases()
{
    // Points and codes are static because the commands borrow the codes and are saved after this
    // function has returned. It also lets the lambdas use them without a capture.
    static std::vector<GPoint> points {{100, 50}, {110, 50}, {125, 50}};
    static std::vector<uint16_t> codes {0x41, 0x42, 0x3042};
    const std::string graphicPart = rootPart(0, 7) + u32(1) + kNil + u32(1);
    // The version, then nil for font, text and escapements, then total advance, x and y, each 0.
    const std::string emptyString = u32(1) + kNil + kNil + kNil + u16(0) + u16(0) + u16(0);
    return {
        {"text string from positions",
            [] {
                // The numbers 7 to 10 follow the order in which the objects are written: command,
                // font, text, escapements. The total advance is stored as 0 although the steps are
                // 10 and 15, because the run was built from positions.
                auto* text = new GTextStringGraphic(textProbeFont(), codes.data(), 0, 16, points.data(), 3, nullptr);
                text->setSerialNumber(7);
                text->font()->setSerialNumber(8);
                text->textString()->setSerialNumber(9);
                text->escapements()->setSerialNumber(10);
                return text;
            },
            804,
            graphicPart + u32(1) + storedTextProbeFont(8) +
                object(802, rootPart(0, 9) + u32(1) + u16(3) + u32(2) + u32(16) + u16(0x41) + u16(0x42) + u16(0x3042)) +
                object(803, rootPart(0, 10) + u32(1) + u16(3) + u32(1) + u16(10) + u16(15) + u16(0) + u32(0)) + u16(0) +
                u16(100) + u16(50)},
        {"text string from bytes and widths, without a font",
            [] {
                // Static because the command borrows the widths beyond the end of this lambda.
                // They sum to -3 + 4 = 1, the stored total; the origin 0xFFFE0007 splits into x =
                // 7 and y = 0xFFFE, which is -2.
                static const std::vector<int16_t> widths {-3, 4};
                auto* text = new GTextStringGraphic(nullptr, 0, "hi", widths.data(), 2, 0xFFFE0007u, nullptr, nullptr);
                text->setSerialNumber(7);
                text->textString()->setSerialNumber(8);
                text->escapements()->setSerialNumber(9);
                return text;
            },
            804,
            graphicPart + u32(1) + kNil + object(802, rootPart(0, 8) + u32(1) + u16(2) + u32(1) + u32(0) + "hi") +
                object(803, rootPart(0, 9) + u32(1) + u16(2) + u32(1) + u16(0xFFFD) + u16(4) + u32(0)) + u16(1) +
                u16(7) + u16(0xFFFE)},
        {"empty text string",
            [] {
                auto* text = new GTextStringGraphic;
                text->setSerialNumber(7);
                return text;
            },
            804, graphicPart + emptyString},
        {"face download",
            [] {
                auto* face = new GDownloadFace(textProbeFont(), 17);
                face->setSerialNumber(7);
                face->face()->setSerialNumber(8);
                (void)face->setFontNumber(9);
                // The font number 9 set just above has no place in the expected bytes, which end
                // with the encoding.
                return face;
            },
            806, rootPart(0, 7) + u32(1) + kNil + u32(1) + storedTextProbeFont(8) + u32(17)},
        {"face download without a face",
            [] {
                auto* face = new GDownloadFace(nullptr, 16);
                face->setSerialNumber(7);
                return face;
            },
            806, rootPart(0, 7) + u32(1) + kNil + u32(1) + kNil + u32(16)},
        {"text composite",
            [] {
                auto* run = new GTextGraphic(nullptr, 0);
                run->setSerialNumber(7);
                // The list of children is an object of its own with a serial number, stored as
                // class 752 ahead of the child. The child then takes 9.
                run->children().setSerialNumber(8);
                auto* string = new GTextStringGraphic;
                string->setSerialNumber(9);
                run->insert(string);
                return run;
            },
            801,
            graphicPart + u32(1) + object(752, rootPart(0, 8) + u32(1) + u32(1)) +
                object(804, rootPart(0, 9) + u32(1) + kNil + u32(1) + emptyString) + u32(1)},
    };
}

TEST(TextCommandTest, StoredFormsAreByteForByteTheFieldTablesAndReadBack)
{
    FileForm file;
    for (const TextStoredCase& c : textStoredCases()) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so nothing that saving does to a command can carry over into
        // another case.
        const MHandle<GCommand> original(c.make());
        (void)checkStoredForm(file, *original, c.classID, c.body, true);
    }
}

TEST(TextCommandTest, EveryTruncationFailsCleanly)
{
    FileForm file;
    for (const TextStoredCase& c : textStoredCases()) {
        SCOPED_TRACE(c.name);
        const MHandle<GCommand> original(c.make());
        const std::string bytes = file.save(original.get());
        // The cuts also fall inside the nested font, text and escapements objects, so a half-read
        // member must make the whole restore fail instead of leaving a partly filled command.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_EQ(
                std::unique_ptr<RWCollectable>(recursiveRestoreFromFileBytes(bytes.substr(0, n), nullptr)), nullptr)
                << n;
    }
}

TEST(TextCommandTest, AnotherVersionRestoresTheBasePartOnly)
{
    FileForm file;
    const std::string graphicPart = rootPart(0, 2) + u32(1) + kNil + u32(1);
    // The bytes end right after the version 2, so a reader that tried to go on would run out of
    // input and return null. The members must therefore be null or 0 and not unset.
    const auto string = file.restore<GTextStringGraphic>(kFileMarker + object(804, graphicPart + u32(2)));
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->font(), nullptr);
    EXPECT_EQ(string->textString(), nullptr);
    EXPECT_EQ(string->escapements(), nullptr);
    EXPECT_EQ(string->totalAdvance(), 0);
    EXPECT_EQ(string->x(), 0);
    EXPECT_EQ(string->y(), 0);

    // The same for the face download: root and command part are read, and the part with face and
    // encoding is left at its defaults.
    const auto face = file.restore<GDownloadFace>(kFileMarker + object(806, rootPart(0, 2) + u32(1) + kNil + u32(2)));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->face(), nullptr);
    EXPECT_EQ(face->encoding(), 0);
}

TEST(TextCommandTest, AMemberOfTheWrongKindOrSharedWithAnotherFieldIsRefused)
{
    FileForm file;
    // The last u32(1) is the version of the string's own part, so the reader goes on to the three
    // members: font, text, escapements, in that order.
    const std::string head = rootPart(0, 2) + u32(1) + kNil + u32(1) + u32(1);
    // A complete escapements object with no characters, valid where it belongs, so a refusal can
    // only be due to its place.
    const std::string escapements = object(803, rootPart(0, 4) + u32(1) + u16(0) + u32(0) + u32(0));
    // Total advance, x and y, so that the bytes are complete and the restore can't fail merely for
    // lack of input.
    const std::string tail = u16(0) + u16(0) + u16(0);
    const struct {
        const char* name;
        std::string members;
    } cases[] = {
        {"escapements where the text belongs", kNil + escapements + escapements},
        {"a text where the font belongs",
            object(802, rootPart(0, 3) + u32(1) + u16(0) + u32(2) + u32(16)) + kNil + kNil},
        {"the font referred to again as the text", storedTextProbeFont(3) + reference(2) + kNil},
    };
    // In the last case the command is object 1 and the font object 2, so reference(2) puts the
    // font where a text is expected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(file.restore(kFileMarker + object(804, head + c.members + tail), &reason), nullptr);
        EXPECT_FALSE(reason.empty());
    }
    std::string reason;
    // The face download must check its one member in the same way: an escapements object stands
    // where the face belongs.
    EXPECT_EQ(file.restore(
                  kFileMarker + object(806, rootPart(0, 2) + u32(1) + kNil + u32(1) + escapements + u32(16)), &reason),
        nullptr);
    EXPECT_FALSE(reason.empty());
}

// ---------------------------------------------------------------------------
// With a real bitmap font

class TextCommandFontTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. If the factory can't be installed, the ASSERT keeps
    // the test body from running.
    void SetUp() override
    {
        m_factory = std::make_unique<kv::host::HostOSFactory>();
        ASSERT_TRUE(GOSFactory::install(m_factory.get()));
    }
    // Fonts made in a test are locals of its body and are gone before this runs, so they never
    // outlive the factory.
    void TearDown() override { m_factory.reset(); }

    static GFontRequest dejaVu() { return testFontRequest(dejaVuId()); }

    std::unique_ptr<kv::host::HostOSFactory> m_factory;
};

TEST_F(TextCommandFontTest, OwnDataRendersTheGlyphsOfTheTextAndAFaceDownloadThoseOfItsRange)
{
    std::vector<uint16_t> codes {'H', 'e', 'l', 'l', 'o'};
    auto* font = new GBitmapFont(dejaVu());
    // The cast holds because the font is built from a request and has a real bitmap body; a probe
    // font from textProbeFont would not fit. The store belongs to that body, so it is used only
    // while text keeps the font alive.
    auto* store = static_cast<GBitmapFontImp*>(font->body())->glyphStore();
    ASSERT_NE(store, nullptr);
    const auto text = wideTextOver(codes, 16, font);
    text->ownData();
    // "Hello" has five letters but 'l' occurs twice, so four glyphs are rendered.
    EXPECT_EQ(store->glyphCount(), 4u);

    GDownloadFace face(new GBitmapFont(dejaVu()), 16);
    face.ownData();
    // Codes 32 to 255 make 255 - 32 + 1 = 224 glyphs, whatever text is printed later.
    EXPECT_EQ(static_cast<GBitmapFontImp*>(face.face()->body())->glyphStore()->glyphCount(), 224u);
}

}  // namespace
