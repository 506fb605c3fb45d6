// Text set into pages: UTF-8 decoding with replacement of ill-formed input,
// line wrapping by the fonts' advance widths, page breaks, pages laid out
// one at a time, and the text commands a line becomes.
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/fonts/GTTFont.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GRGBColor.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleTextPages.h"
#include "tools/kvprint/TextDocument.h"
#include "tools/kvprint/TextPager.h"
#include "tools/kvprint/TextSetter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using kvprint::FontStyle;
using kvprint::PageFrame;

// Each 16-bit code is encoded by itself, in one to three bytes, and surrogates are not paired, so
// the text must hold only characters up to U+FFFF. For example U+00E9 takes the two-byte branch:
// 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
std::string utf8Of(const std::u16string& text)
{
    std::string out;
    for (const char16_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // The top four bits go into the lead byte and the other twelve into two continuation
            // bytes: U+2192 gives E2 86 92.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// The text string of a run.
const GTextStringGraphic* textOf(const GCommand* command)
{
    // A dynamic_cast of null is null, so a null command and one that is not a text run both end at
    // the next line's test. The string is the first entry of a run, and an underline comes after
    // it. The pointer returned is borrowed, so the caller keeps the run alive while reading it.
    const auto* run = dynamic_cast<const GTextGraphic*>(command);
    if (run == nullptr || run->entries() == 0) return nullptr;
    return dynamic_cast<const GTextStringGraphic*>(run->children().children().at(0).get());
}

TEST(DecodeUtf8Test, WellFormedTextPassesAndEveryFaultBecomesOneReplacement)
{
    const std::u16string r = u"\uFFFD";
    // The number of replacements follows how far a sequence could still have been valid. E2 86 is
    // a good beginning, so when "z" cuts it short the two bytes give one replacement and "z" is
    // kept. E0 cannot be followed by 80, so in E0 80 AF each byte is a fault of its own and gives
    // three.
    const struct {
        const char* name;
        std::string bytes;
        // The codes are 16 bits wide and no surrogate pairs are made: the well-formed four bytes
        // F0 9F 98 80 become a single replacement, not two codes.
        std::u16string codes;
    } cases[] = {
        {"ASCII", "Hello", u"Hello"},
        {"two, three byte forms", "\xC3\xA9\xCE\xB1\xE2\x86\x92", u"éα→"},
        {"byte order mark dropped at the start only", "\xEF\xBB\xBFx\xEF\xBB\xBF", u"x\uFEFF"},
        {"lone continuation byte", "a\x80z", u"a" + r + u"z"},
        {"cut short by an ASCII byte", "\xE2\x86z", r + u"z"},
        {"cut short at the end", "ok\xF0\x9F", u"ok" + r},
        {"overlong two-byte form", "\xC0\xAF", r + r},
        {"overlong three-byte form", "\xE0\x80\xAF", r + r + r},
        {"encoded surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"invalid lead bytes", "\xFE\xFF", r + r},
        {"outside the 16-bit codes", "\xF0\x9F\x98\x80!", r + u"!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvprint::decodeUtf8(c.bytes), c.codes);
    }
}

class TextDocumentTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the services exist before the
    // fonts and outlast them, and the fonts exist before the setter that is built on them. Keep
    // the order when adding a member.
    const kvprint::FontServices m_services;
    kvprint::SampleFonts m_fonts {nullptr};
    kvprint::TextSetter m_setter {m_fonts};
    const FontStyle m_sans {};
    const int16_t m_em = kvprint::emOfPoints(10);
};

TEST_F(TextDocumentTest, AdvancesComeFromTheFont)
{
    // DejaVu Sans at 2048 units an em: "i" 569, "W" 2025, "m" 1995.
    EXPECT_EQ(m_fonts.advance(m_sans, u'i'), (569u << 16) / 2048);
    // Advances are fractions of an em with 16 bits after the point. As 65536 / 2048 is 32, the
    // division is exact here: 2025 * 32 = 64800.
    EXPECT_EQ(m_fonts.advance(m_sans, u'W'), (2025u << 16) / 2048);
    // With an em equal to the font's own units nothing is scaled or rounded, so the width is the
    // plain sum of the three advances, 4589.
    const int16_t em = 2048;
    EXPECT_EQ(m_setter.width(m_sans, em, u"iWm"), 569 + 2025 + 1995);
    // The bold face is wider, so this fails if the style is lost on the way to the font lookup.
    EXPECT_GT(m_setter.width(FontStyle {kvprint::Family::Sans, true}, em, u"iWm"), 569 + 2025 + 1995);
}

TEST_F(TextDocumentTest, ARunIsOneTextStringWithThePositionOfEveryCharacter)
{
    // Receives the position just past the last character, counted from the run's origin: 100 +
    // 4589 = 4689.
    int32_t end = 0;
    MHandle<GTextGraphic> run(m_setter.run(m_sans, 2048, u"iWm", 100, 700, {}, true, &end));
    ASSERT_EQ(run->entries(), 2u);  // the string and its underline
    const GTextStringGraphic* string = textOf(run.get());
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->x(), 100);
    EXPECT_EQ(string->y(), 700);
    EXPECT_EQ(end, 100 + 569 + 2025 + 1995);
    ASSERT_NE(string->textString(), nullptr);
    EXPECT_EQ(string->textString()->encoding(), 16);
    EXPECT_EQ(string->textString()->charWidth(), 2);
    // The length counts characters, not bytes: three codes of two bytes each.
    ASSERT_EQ(string->textString()->length(), 3);
    EXPECT_EQ(string->textString()->charAt(1), u'W');
    ASSERT_NE(string->escapements(), nullptr);
    ASSERT_NE(string->escapements()->xArray(), nullptr);
    // Each step leads from one character to the next, so two steps place the three characters. The
    // advance of the last one shows only in the end position.
    EXPECT_EQ(string->escapements()->xArray()[0], 569);
    EXPECT_EQ(string->escapements()->xArray()[1], 2025);
    // A null array of vertical steps stands for a run whose characters all share one baseline.
    EXPECT_EQ(string->escapements()->yArray(), nullptr);
    ASSERT_NE(string->font(), nullptr);
    EXPECT_EQ(string->font()->fontKind(), 3);
    EXPECT_EQ(string->font()->emSize(), 2048);
}

// Every character of a run, however long, stands where the rounded sum of
// the advances before it puts it, whatever the run's origin.
TEST_F(TextDocumentTest, EachCharacterOfARunStandsAtTheRoundedSumOfTheAdvancesBeforeIt)
{
    const std::u16string characters = u"The quick brown fox, jumps (over) 13 lazy dogs! ~|@";
    // Steps are relative to the origin, so the same values are expected from each of the three. An
    // origin that took part in the rounding would show up as a difference between them.
    for (const int32_t x : {0, 37, 20000}) {
        // Each prefix is set as a run of its own, so a fault that depends on the length of a run
        // is caught at the first length that has it.
        for (size_t length = 1; length <= characters.size(); ++length) {
            SCOPED_TRACE("x " + std::to_string(x) + ", " + std::to_string(length) + " characters");
            const std::u16string_view text = std::u16string_view(characters).substr(0, length);
            MHandle<GTextGraphic> run(m_setter.run(m_sans, m_em, text, x, 500));
            const GTextStringGraphic* string = textOf(run.get());
            ASSERT_NE(string, nullptr);
            EXPECT_EQ(string->x(), x);
            EXPECT_EQ(string->y(), 500);
            ASSERT_NE(string->escapements(), nullptr);
            // A single character has no step after it, so nothing is asked of the array in that
            // case.
            if (length == 1) continue;
            const int16_t* steps = string->escapements()->xArray();
            ASSERT_NE(steps, nullptr);
            // A step is the difference of two rounded widths, not a rounded advance, so errors do
            // not pile up along a line. With advances of 10.4 the characters would stand at 0, 10,
            // 21 and 31, giving steps of 10, 11 and 10, where three rounded advances would end at
            // 30. The first round measures an empty prefix, which must have no width.
            for (size_t i = 0; i + 1 < length; ++i)
                EXPECT_EQ(steps[i],
                    m_setter.width(m_sans, m_em, text.substr(0, i + 1)) -
                        m_setter.width(m_sans, m_em, text.substr(0, i)))
                    << "after character " << i;
        }
    }
}

// Runs of one colour share its paint; a run of another colour must not get
// the paint of the run before it.
TEST_F(TextDocumentTest, EachRunIsPaintedInItsOwnColour)
{
    const kvprint::TextColor black {}, red {200, 0, 0}, blue {0, 0, 180};
    // The order matters: red twice in a row takes the path where a paint can be shared, the other
    // neighbours differ, and the return to black comes after two other colours have been used.
    const kvprint::TextColor colours[] = {black, red, red, blue, black};
    for (const kvprint::TextColor& colour : colours) {
        SCOPED_TRACE(std::to_string(colour.r) + "," + std::to_string(colour.g) + "," + std::to_string(colour.b));
        MHandle<GTextGraphic> run(m_setter.run(m_sans, m_em, u"x", 0, 100, colour));
        const GTextStringGraphic* string = textOf(run.get());
        ASSERT_NE(string, nullptr);
        // The colour is reached from the string's state through bundle, brush and paint. Each cast
        // is asserted before the next step, so a missing link fails the test instead of being
        // dereferenced.
        const auto* bundle = dynamic_cast<const GGraphicBundle*>(string->state());
        ASSERT_NE(bundle, nullptr);
        const auto* brush = dynamic_cast<const GBrush*>(bundle->brush());
        ASSERT_NE(brush, nullptr);
        const auto* paint = dynamic_cast<const GColorPaint*>(brush->paint());
        ASSERT_NE(paint, nullptr);
        ASSERT_NE(paint->color(), nullptr);
        GRGBColor rgb;
        // The colour is converted to RGB first, so the comparison does not depend on the colour
        // class that the paint holds.
        paint->color()->toRGB(rgb);
        EXPECT_EQ(rgb.red(), colour.r);
        EXPECT_EQ(rgb.green(), colour.g);
        EXPECT_EQ(rgb.blue(), colour.b);
    }
}

// The fonts keep the font they gave last, for the next run of that style and
// size; a run of another style or size must get its own.
TEST_F(TextDocumentTest, EachRunIsSetInTheFontOfItsOwnStyleAndSize)
{
    const FontStyle bold {kvprint::Family::Sans, true};
    const FontStyle serif {kvprint::Family::Serif};
    // Two bold runs in a row ask for the kept font again. The doubled size and the serif each need
    // a new one, and the last sans run comes after the kept font has been replaced several times.
    const struct {
        const char* name;
        const FontStyle* style;
        int16_t em;
    } runs[] = {
        {"sans", &m_sans, m_em},
        {"bold", &bold, m_em},
        {"bold again", &bold, m_em},
        {"sans twice the size", &m_sans, static_cast<int16_t>(2 * m_em)},
        {"serif", &serif, m_em},
        {"sans again", &m_sans, m_em},
    };
    // The font goes into a handle at once. Used as a temporary, the handle lives to the end of the
    // whole expression, long enough for the comparison to read its raw pointer.
    const auto fontOf = [](kvprint::SampleFonts& fonts, const FontStyle& style, int16_t em) {
        return MHandle<GTTFont>(fonts.font(style, em));
    };
    {
        // A check of the check: if isEquivalent could not tell sans from bold, the loop below
        // would pass even when a run had the wrong font.
        kvprint::SampleFonts fresh(nullptr);
        ASSERT_FALSE(fontOf(fresh, m_sans, m_em)->isEquivalent(fontOf(fresh, bold, m_em).get()));
    }
    for (const auto& r : runs) {
        SCOPED_TRACE(r.name);
        MHandle<GTextGraphic> run(m_setter.run(*r.style, r.em, u"x", 0, 100));
        const GTextStringGraphic* string = textOf(run.get());
        ASSERT_NE(string, nullptr);
        ASSERT_NE(string->font(), nullptr);
        // Fonts that were never asked for another.
        kvprint::SampleFonts fresh(nullptr);
        EXPECT_TRUE(string->font()->isEquivalent(fontOf(fresh, *r.style, r.em).get()));
    }
}

TEST_F(TextDocumentTest, LinesBreakAtTheLastSpaceThatFits)
{
    // The widths are measured with the same setter that wraps, so the cases sit exactly on the
    // edge whatever the font's advances are: twoWords just fits and twoWords - 1 does not.
    const int32_t twoWords = m_setter.width(m_sans, m_em, u"word word");
    const int32_t wordWord = m_setter.width(m_sans, m_em, u"wordword");
    // In "word    word" at the width of "wordword" the break swallows all four spaces, so neither
    // line begins or ends with one. A word with no space to break at is cut where the width runs
    // out, and a line takes at least one character even if that is too wide, or wrapping would
    // never advance.
    const struct {
        const char* name;
        std::u16string text;
        int32_t width;
        // The last case needs kMaxLineCharacters to be at least 2500 and below 5000, as its text
        // must make exactly two lines. Its characters are combining marks, thousands of which fit
        // a width of 100, so the limit on characters ends the first line and not the width.
        std::vector<std::u16string> lines;
    } cases[] = {
        {"fits", u"word word", twoWords, {u"word word"}},
        {"one pixel short", u"word word", twoWords - 1, {u"word", u"word"}},
        {"spaces at the break dropped", u"word    word", wordWord, {u"word", u"word"}},
        {"a word longer than the line is cut", u"wordwordword", wordWord, {u"wordword", u"word"}},
        {"at least a character a line", u"ab", 1, {u"a", u"b"}},
        {"a lone character wider than the line", u"W", 1, {u"W"}},
        {"other scripts that fit", u"w\u00E9 \u0436", m_setter.width(m_sans, m_em, u"w\u00E9 \u0436"),
            {u"w\u00E9 \u0436"}},
        {"other scripts one pixel short", u"w\u00E9 \u0436", m_setter.width(m_sans, m_em, u"w\u00E9 \u0436") - 1,
            {u"w\u00E9", u"\u0436"}},
        {"no more characters a line than the longest line holds", std::u16string(5000, u'\u0301'), 100,
            {std::u16string(kvprint::kMaxLineCharacters, u'\u0301'),
                std::u16string(5000 - kvprint::kMaxLineCharacters, u'\u0301')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvprint::wrapText(m_setter, m_sans, m_em, c.text, c.width), c.lines);
        // The pager, which measures a line as it reads it, breaks it alike.
        const std::string utf8 = utf8Of(c.text);
        // The frame is high enough for the lines of each case to fall on the first page, the only
        // one compared.
        kvprint::TextPager pager(m_setter, utf8, {0, 0, c.width, 10000}, m_sans, m_em);
        const std::vector<std::u16string>* lines = pager.nextLines();
        ASSERT_NE(lines, nullptr);
        EXPECT_EQ(*lines, c.lines);
    }
}

TEST_F(TextDocumentTest, PagesHoldTheLinesThatFit)
{
    // The frame has room for three and a half lines. A line that fits only in part goes to the
    // next page, so a page holds three.
    const int32_t line = m_fonts.lineHeight(m_sans, m_em);
    const PageFrame frame {0, 0, 4900, 3 * line + line / 2};
    // In the tab case "a" stands in column 0 and the tab fills to column 8 with seven spaces; "b"
    // stands there, and two tabs lead to column 24 with fifteen. CR LF counts as one line end, so
    // the second case has four lines, three on the first page and one on the next.
    const struct {
        const char* name;
        std::string text;
        // A line end or form feed at the very end of the text opens nothing new: "a\n\nb\n" is
        // three lines on one page, and the last form feed after "c" adds no page. An empty inner
        // list is a page without lines.
        std::vector<std::vector<std::u16string>> pages;
    } cases[] = {
        {"empty text: one empty page", "", {{}}},
        {"line ends of every kind", "a\r\nb\rc\nd", {{u"a", u"b", u"c"}, {u"d"}}},
        {"blank lines count", "a\n\nb\n", {{u"a", u"", u"b"}}},
        {"tabs to the next eighth column", "a\tb\t\tc", {{u"a       b               c"}}},
        {"control characters dropped", std::string("a\x01\x7F", 3) + "b\xC2\x85", {{u"ab"}}},
        {"printable ASCII from space to tilde kept around what is dropped", " x~\x1F!\x7F}\xC3\xA9 ",
            {{u" x~!}\u00E9 "}}},
        {"form feeds end pages", "a\fb\f\fc\f", {{u"a"}, {u"b"}, {}, {u"c"}}},
        {"a form feed first leaves a blank page", "\fa", {{}, {u"a"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const kvprint::TextDocument document(m_setter, c.text, frame, m_sans, m_em);
        // An assertion and not an expectation, because the loop uses the document's page count to
        // index the expected pages.
        ASSERT_EQ(document.pageCount(), static_cast<int>(c.pages.size()));
        for (int n = 0; n < document.pageCount(); ++n)
            EXPECT_EQ(document.lines(n), c.pages[static_cast<size_t>(n)]) << "page " << n;
    }
}

TEST_F(TextDocumentTest, ALongTextWrapsIntoSeveralPagesWithNothingLost)
{
    // Words of other scripts, and one printable ASCII line far longer than
    // the pieces it is read in.
    for (const std::u16string_view words : {u"Αβγ δέζ жиз ", u"abc def ghi "}) {
        SCOPED_TRACE(utf8Of(std::u16string(words)));
        std::u16string paragraph;
        for (int i = 0; i < 400; ++i)
            paragraph += words;
        // Only the spaces between lines are put back below, so a space at the end of the paragraph
        // could not be matched. It leaves 400 * 12 - 1 = 4799 characters.
        paragraph.pop_back();
        const PageFrame frame {100, 200, 2000, 2000};
        const kvprint::TextDocument document(m_setter, utf8Of(paragraph), frame, m_sans, m_em);
        ASSERT_GT(document.pageCount(), 2);
        std::u16string joined;
        for (int n = 0; n < document.pageCount(); ++n) {
            const auto page = document.page(n);
            // No line of this text is blank, so each line makes exactly one command.
            EXPECT_EQ(page->commands().size(), document.lines(n).size());
            for (const std::u16string& line : document.lines(n)) {
                EXPECT_LE(m_setter.width(m_sans, m_em, line), frame.width);
                // Words are parted by single spaces and a break drops just the one it falls on, so
                // one space between lines restores the text. A lost, doubled or reordered
                // character makes the joined text differ.
                joined += (joined.empty() ? u"" : u" ") + line;
            }
        }
        EXPECT_EQ(joined.size(), paragraph.size());
        EXPECT_TRUE(joined == paragraph);
        // Lines go down the frame from its top, one line height apart.
        const auto first = document.page(0);
        const GTextStringGraphic* a = textOf(first->commands()[0].get());
        const GTextStringGraphic* b = textOf(first->commands()[1].get());
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->x(), 100);
        // A string's y is its baseline, so the first line lies one ascent below the top of the
        // frame.
        EXPECT_EQ(a->y(), 200 + m_fonts.ascent(m_sans, m_em));
        EXPECT_EQ(b->y() - a->y(), m_fonts.lineHeight(m_sans, m_em));
    }
}

// A pager reading its text in pieces, however small, makes the pages of the
// text given whole: sequences, line ends and the byte order mark split
// across pieces are put together again.
TEST_F(TextDocumentTest, APagerReadingPiecesMakesThePagesOfTheWholeText)
{
    const int32_t line = m_fonts.lineHeight(m_sans, m_em);
    const PageFrame frame {0, 0, 4900, 3 * line};
    // A form feed comes after every seventh line. With three lines a page such a block fills two
    // pages and puts one line on a third, so the form feeds end pages that are only partly filled.
    std::string many;
    for (int n = 0; n < 40; ++n)
        many += "line " + std::to_string(n) + (n % 7 == 6 ? "\f" : "\r\n");
    // The byte order mark is a literal of its own because the "a" and "b" after it are hex digits
    // and would be read into the last escape. The cut sequence E2 82 is ended by a line feed,
    // which must still count as a line end.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty text", ""},
        {"a byte order mark",
            "\xEF\xBB\xBF"
            "ab\ncd"},
        {"line ends of one and two bytes", "a\r\nb\rc\n\r\nd"},
        {"two-, three-byte and cut sequences", "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC \xE2\x82\n\xF0\x9F\x98\x80!"},
        {"form feeds, tabs and many pages", "\t" + many + "\f\f"},
    };
    for (const auto& c : cases) {
        kvprint::TextPager whole(m_setter, c.text, frame, m_sans, m_em);
        std::vector<std::vector<std::u16string>> expected;
        while (const std::vector<std::u16string>* lines = whole.nextLines())
            expected.push_back(*lines);
        // Pieces of one byte split every sequence and every CR LF, the other small sizes shift
        // where the splits fall, and 65536 bytes hold any of these texts in a single piece.
        for (const size_t piece : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(1) << 16}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            // The reader keeps its place here by reference, so the variable is declared before the
            // pager and starts afresh for each size of piece.
            size_t at = 0;
            kvprint::TextPager pager(
                m_setter,
                [&](char* into, size_t room) {
                    // A read is limited by the piece, by the room the pager offers and by what is
                    // left. Once all is read it returns 0, which tells the pager that the text has
                    // ended.
                    const size_t n = std::min({piece, room, c.text.size() - at});
                    c.text.copy(into, n, at);
                    at += n;
                    return n;
                },
                frame, m_sans, m_em);
            std::vector<std::vector<std::u16string>> pages;
            while (const std::vector<std::u16string>* lines = pager.nextLines())
                pages.push_back(*lines);
            EXPECT_EQ(pages, expected);
            EXPECT_EQ(pager.pagesMade(), whole.pagesMade());
            // The pager must have read the text to its end, not merely have made the right pages
            // from a part of it.
            EXPECT_EQ(at, c.text.size());
        }
    }
}

// The pager hands out the pages as they are printed, each page's commands
// made from its lines, and nothing once the text is done.
TEST_F(TextDocumentTest, APagerGivesThePagesOneAtATimeThenNothing)
{
    const int32_t line = m_fonts.lineHeight(m_sans, m_em);
    const PageFrame frame {0, 0, 4900, 2 * line};
    // With two lines a page, "a" and the blank line fill the first page and "b" starts the second.
    // In "a\nb\fc" the page is already full when the form feed arrives, and the two must end one
    // page between them, not leave a blank one.
    const struct {
        const char* name;
        std::string text;
        std::vector<std::vector<std::u16string>> pages;
    } cases[] = {
        {"empty text", "", {{}}},
        {"blank pages between form feeds, none after the last", "a\n\nb\f\fc\n\f\f", {{u"a", u""}, {u"b"}, {}, {u"c"}}},
        {"a full page and a form feed end one page", "a\nb\fc", {{u"a", u"b"}, {u"c"}}},
        {"a form feed inside a line", "ab\fcd", {{u"ab"}, {u"cd"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvprint::TextPager pager(m_setter, c.text, frame, m_sans, m_em);
        for (size_t n = 0; n < c.pages.size(); ++n) {
            const std::vector<std::u16string>* lines = pager.nextLines();
            ASSERT_NE(lines, nullptr) << "page " << n;
            EXPECT_EQ(*lines, c.pages[n]) << "page " << n;
            // The count goes up as a page is handed out, not when the text is read ahead.
            EXPECT_EQ(pager.pagesMade(), static_cast<int>(n + 1));
        }
        // Both ways of asking give null after the end, and asking again does not raise the count.
        EXPECT_EQ(pager.nextLines(), nullptr);
        EXPECT_EQ(pager.nextPage(), nullptr);
        EXPECT_EQ(pager.pagesMade(), static_cast<int>(c.pages.size()));
    }

    // A page's commands: a text command for each line that is not empty.
    kvprint::TextPager pager(m_setter, "one\n\nthree\nfour", frame, m_sans, m_em);
    const auto first = pager.nextPage();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->commands().size(), 1u);
    const GTextStringGraphic* one = textOf(first->commands()[0].get());
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->textString()->length(), 3);
    const auto second = pager.nextPage();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->commands().size(), 2u);
    EXPECT_EQ(pager.nextPage(), nullptr);
}

// The pager places each line from the measure it took to break the text; its
// commands must be those the setter makes when it measures the lines afresh:
// every string's codes, origin and escapements.
TEST_F(TextDocumentTest, APagersCommandsAreThoseOfItsLinesSetAfresh)
{
    const int32_t line = m_fonts.lineHeight(m_sans, m_em);
    const struct {
        const char* name;
        std::string text;
        PageFrame frame;
    } cases[] = {
        {"wrapped lines whose later parts start past the spaces", "alpha beta   gamma delta epsilon zeta eta theta",
            {40, 30, 700, 5 * line}},
        {"a word cut inside", "incomprehensibilities", {0, 0, 300, 5 * line}},
        {"a line broken across pages", "one two three four five six seven", {0, 0, 400, 2 * line}},
        {"characters of another face and of none", "caf\xC3\xA9 \xE2\x86\x92 \xEE\x80\x80 x\ty", {0, 0, 4900, line}},
        {"a frame past the 16-bit coordinates", "far out", {32700, 32760, 4900, line}},
        {"printable ASCII lines of every length to two dozen, other bytes at each place in them",
            [] {
                // Two lines for each length. In the first, the remainder by 0x5F keeps the
                // characters within 0x20 to 0x7E; as 13 shares no factor with 95, the characters
                // of a line all differ.
                std::string text;
                for (int length = 1; length <= 24; ++length) {
                    for (int n = 0; n < length; ++n)
                        text += static_cast<char>(0x20 + (length * 7 + n * 13) % 0x5F);
                    text += '\n';
                    // The second line repeats one letter and has another byte sequence put in its
                    // middle, chosen by the length: for 5 it is "FFFFF" with \x01 at index 2.
                    const std::string others[] = {"\t", "\x01", "\x7F", "\xC3\xA9"};
                    std::string broken(static_cast<size_t>(length), static_cast<char>('A' + length));
                    broken.insert(static_cast<size_t>(length / 2), others[length % 4]);
                    text += broken + '\n';
                }
                return text;
            }(),
            {10, 20, 4900, 60 * line}},
        {"lines of the most characters",
            [] {
                // Each mark is two bytes, U+0301. There are more than one line may hold, so lines
                // are ended by the limit on characters.
                std::string marks;
                for (int n = 0; n < 9000; ++n)
                    marks += "\xCC\x81";
                return marks;
            }(),
            {0, 0, 4900, 5 * line}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two pagers walk the same text in step, one giving commands and the other lines. One
        // pager could not serve both, since either call moves on to the next page.
        kvprint::TextPager measured(m_setter, c.text, c.frame, m_sans, m_em);
        kvprint::TextPager lines(m_setter, c.text, c.frame, m_sans, m_em);
        int pages = 0;
        while (const auto page = measured.nextPage()) {
            SCOPED_TRACE("page " + std::to_string(pages++));
            const std::vector<std::u16string>* expected = lines.nextLines();
            ASSERT_NE(expected, nullptr);
            const auto afresh = kvprint::textPage(m_setter, m_sans, m_em, c.frame, *expected);
            // Equal counts make the index valid for both pages in the loop below.
            ASSERT_EQ(page->commands().size(), afresh->commands().size());
            for (size_t n = 0; n < page->commands().size(); ++n) {
                const auto* mine = dynamic_cast<const GTextGraphic*>(page->commands()[n].get());
                const auto* theirs = dynamic_cast<const GTextGraphic*>(afresh->commands()[n].get());
                ASSERT_NE(mine, nullptr);
                ASSERT_NE(theirs, nullptr);
                ASSERT_EQ(mine->entries(), theirs->entries());
                // A run can hold more than one string, as when its characters come from different
                // faces, so all entries are compared and not just the first.
                for (uint32_t k = 0; k < mine->entries(); ++k) {
                    const auto* a = dynamic_cast<const GTextStringGraphic*>(mine->children().children().at(k).get());
                    const auto* b = dynamic_cast<const GTextStringGraphic*>(theirs->children().children().at(k).get());
                    ASSERT_NE(a, nullptr);
                    ASSERT_NE(b, nullptr);
                    EXPECT_TRUE(a->textString()->isEquivalent(b->textString())) << "line " << n;
                    EXPECT_TRUE(a->escapements()->isEquivalent(b->escapements())) << "line " << n;
                    EXPECT_EQ(a->x(), b->x());
                    EXPECT_EQ(a->y(), b->y());
                    EXPECT_TRUE(a->font()->isEquivalent(b->font())) << "line " << n;
                }
            }
        }
        // Both pagers must end together, and the next check makes sure that the loop ran at all.
        EXPECT_EQ(lines.nextLines(), nullptr);
        EXPECT_GT(pages, 0);
    }
}

TEST_F(TextDocumentTest, EveryCharacterOfTheSampleScriptsIsInItsFont)
{
    const FontStyle serif {kvprint::Family::Serif};
    for (const FontStyle* style : {&m_sans, &serif})
        for (const std::u16string_view line : kvprint::SampleScriptsPage::scriptLines())
            for (const char16_t c : line)
                EXPECT_TRUE(m_fonts.hasGlyph(*style, c)) << std::hex << static_cast<int>(c);
    // The symbols are looked up in the sans face only, while the script lines above are needed in
    // both families.
    for (const std::u16string_view line : kvprint::SampleScriptsPage::symbolLines())
        for (const char16_t c : line)
            EXPECT_TRUE(m_fonts.hasGlyph(m_sans, c)) << std::hex << static_cast<int>(c);
    // A code from the private use area has no glyph, which shows that hasGlyph can say no and that
    // the checks above mean something.
    EXPECT_FALSE(m_fonts.hasGlyph(m_sans, 0xE000));
}

}  // namespace
