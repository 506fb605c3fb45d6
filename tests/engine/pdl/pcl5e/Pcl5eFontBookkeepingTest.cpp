/*
 * Checks how characters and fonts get their numbers for PCL 5e downloads, and what becomes of
 * those numbers later. Downloaded-font records hand out one font number per page of 256 codes, or
 * one for the whole font. Handles made on a printer's generator charge its font memory and, on
 * release, write the delete commands that the tests read back from the channel. The list test then
 * matches fonts to records by kind, face and, except for outline fonts, size.
 */
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GTextString.h"
#include "engine/fonts/unicode.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFont.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontList.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontRef.h"
#include "engine/pdl/pcl5e/GPcl5eFontIDAllocator.h"
#include "engine/pdl/postscript/GPostScriptFontIDAllocator.h"
#include "tests/engine/pdl/pcl5e/Pcl5eJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace kv::test;

TEST(GPcl5eFontIDAllocatorTest, CodesAboveAsciiGetNewCodesInOrderOfFirstUse)
{
    // With the high range off, 0x263A is the first code above 127 and gets 132, 200 gets 133, and
    // the second 0x263A gets 132 again; 65 and 127 stay. With it on, the same counting starts at
    // 0x8004.
    const struct {
        int32_t highRange;
        std::vector<uint16_t> codes;
        std::vector<uint16_t> expected;
    } cases[] = {
        {0, {65, 0x263A, 200, 0x263A, 127}, {65, 132, 133, 132, 127}},
        {1, {0x263A, 128, 0xFFFF, 128}, {0x8004, 0x8005, 0x8006, 0x8005}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.highRange);
        GPcl5eFontIDAllocator first;
        // Fed in step with the first, this allocator must give the same codes, which it could not
        // if the two shared a counter.
        GPcl5eFontIDAllocator second;
        (void)first.setHighRange(c.highRange);
        (void)second.setHighRange(c.highRange);
        for (size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(first.remap(c.codes[i]), c.expected[i]) << i;
            EXPECT_EQ(second.remap(c.codes[i]), c.expected[i]) << i;
        }
        first.clear();
        // After clear the mapping is forgotten and counting starts four lower than on a fresh
        // allocator: at 128, or at 256 + 0x7F00 = 0x8000.
        EXPECT_EQ(first.remap(0x263A), c.highRange != 0 ? 256 + 0x7F00 : 128);
    }
}

// Text converted for a soft font carries the codes its font's table gives,
// one by one: ASCII unchanged in every table, the codes from 128 to 255 as
// the table treats them (PCL 5e remaps them, PostScript keeps them).
TEST(GPcl5eFontIDAllocatorTest, ConvertedTextCarriesTheCodesTheTableGives)
{
    const std::vector<uint16_t> text {u'A', 0x7F, 0x80, 200, 0xFF, 0x263A, u' ', 200, 0x263A};
    const std::function<std::unique_ptr<GCodeRemapTable>()> tables[] = {
        [] { return std::make_unique<GPcl5eFontIDAllocator>(); },
        [] { return std::make_unique<GPostScriptFontIDAllocator>(); },
    };
    for (size_t t = 0; t < std::size(tables); ++t) {
        SCOPED_TRACE(t);
        const std::unique_ptr<GCodeRemapTable> converting = tables[t]();
        // Remapping gives out codes in order of first use, so the expected values come from a
        // second table that sees the same text from the start, not from the one the conversion has
        // already filled.
        const std::unique_ptr<GCodeRemapTable> oneByOne = tables[t]();
        std::vector<uint16_t> words = text;
        const GTextString unicode(
            new GElementBlock(GElementBlock::eWidth_Word, static_cast<uint32_t>(words.size()), words.data()),
            static_cast<uint16_t>(words.size()), 2, kCharSetUnicode);
        const GTextString remapped(unicode, kCharSetRemapped, converting.get());
        ASSERT_EQ(remapped.length(), text.size());
        for (uint16_t i = 0; i < text.size(); ++i) {
            const uint16_t expected = oneByOne->remap(text[i]);
            EXPECT_EQ(remapped.charAt(i), expected) << i;
            if (text[i] < 0x80) {
                EXPECT_EQ(expected, text[i]) << i;
            }
        }
    }
}

// With the high range the font IDs jump from 128 to 0x8001.
TEST(GPcl5eFontIDAllocatorTest, FontIdsSkipToTheHighRangeAfter128)
{
    GPcl5eFontIDAllocator allocator;
    allocator.clear();
    std::vector<uint16_t> ids;
    for (int i = 0; i < 130; ++i)
        ids.push_back(allocator.nextFontID());
    EXPECT_EQ(ids[0], 257);
    (void)allocator.setHighRange(0);
    allocator.clear();
    // Numbers start at 257, so 65,407 calls bring the next one to 257 + 65,407 = 65,664, which is
    // 128 in sixteen bits.
    for (int i = 0; i < 65407; ++i)
        (void)allocator.nextFontID();
    EXPECT_EQ(allocator.nextFontID(), 128);
    EXPECT_EQ(allocator.nextFontID(), 129);
    (void)allocator.setHighRange(1);
    allocator.clear();
    for (int i = 0; i < 65407; ++i)
        (void)allocator.nextFontID();
    EXPECT_EQ(allocator.nextFontID(), 128);
    EXPECT_EQ(allocator.nextFontID(), 0x8001);
}

TEST(GPcl5eDownloadedFontTest, CodesOfOnePageShareItsFontNumber)
{
    // The page is the code divided by 256: 321 and 511 fall on page 1, 577 on page 2. Numbers are
    // handed out one after another, so page 2, asked for next, gets the following one.
    GPcl5eDownloadedFont record(nullptr);
    const int32_t page1 = record.pageFontNumber(321);
    EXPECT_EQ(record.pageFontNumber(511), page1);
    EXPECT_EQ(record.pageFontNumber(577), page1 + 1);
    // Asking for a number does not mark the page; markPage does, and marking 300 covers 511 as
    // well.
    EXPECT_EQ(record.isPageMarked(321), 0);
    record.markPage(300);
    EXPECT_EQ(record.isPageMarked(511), 1);
    EXPECT_EQ(record.isPageMarked(577), 0);
    const int32_t whole = record.fontNumber();
    EXPECT_EQ(record.fontNumber(), whole);
}

// Numbers stay within the printer's font IDs, 1 to 32767, and two threads
// never get the same one.
TEST(GPcl5eDownloadedFontTest, FontNumbersAreUniqueAcrossThreadsAndInRange)
{
    // Twice 5000 numbers fit in the 32767 available, so no number has to come round again even if
    // the counter wraps on the way.
    constexpr int kEach = 5000;
    std::vector<int32_t> a;
    std::vector<int32_t> b;
    std::thread first([&] {
        for (int i = 0; i < kEach; ++i)
            a.push_back(PclNextFontNumber());
    });
    std::thread second([&] {
        for (int i = 0; i < kEach; ++i)
            b.push_back(PclNextFontNumber());
    });
    first.join();
    second.join();
    std::vector<int32_t> all = a;
    all.insert(all.end(), b.begin(), b.end());
    for (const int32_t n : all) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 32767);
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

// Unloading deletes each glyph font that has a number, once, and gives the
// bytes back to the budget; the numbers stay for a later download.
TEST(GPcl5eDownloadedFontTest, ReleaseDeletesThePageFontsOnce)
{
    Pcl5ePrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    GPcl5eDownloadedFontRef handle(printer.generator);
    (void)handle.setKind(2);
    // 0x41 lies on page 0 and 0x141 on page 1, so this one handle holds two glyph fonts, each with
    // its own number.
    const int32_t first = handle.pageFontNumber(0x41);
    const int32_t second = handle.pageFontNumber(0x141);
    handle.markPage(0x41);
    handle.markPage(0x141);
    (void)handle.addSize(1000);
    EXPECT_EQ(printer.generator->fontMemory().used(), 1000u);
    handle.release();
    // The second release must add no further delete commands and must not take the 1000 bytes off
    // the budget twice.
    handle.release();
    ASSERT_EQ(printer.endDocument(), -1);
    // Each delete names the font with d and removes it with 2F; the small d lets both share one
    // escape sequence.
    EXPECT_EQ(
        printer.text(), kPclJobStart + "\x1b*c" + std::to_string(first) + "d2F\x1b*c" + std::to_string(second) + "d2F");
    EXPECT_EQ(printer.generator->fontMemory().used(), 0u);
    EXPECT_EQ(handle.size(), 0);
    EXPECT_EQ(handle.isPageMarked(0x41), 0);
    EXPECT_EQ(handle.pageFontNumber(0x141), second);
}

// A font released for lack of glyph slots, or evicted, comes back under the
// same number; its selection used to be taken as still in force, so its
// text printed in the printer's fallback font.
TEST(GPcl5eDownloadedFontTest, AReleasedWholeFontIsSelectedAgainWhenItComesBack)
{
    Pcl5ePrinter printer;
    ASSERT_EQ(printer.startDocument(), -1);
    GPcl5eDownloadedFontRef handle(printer.generator);
    (void)handle.setKind(3);
    const int32_t number = handle.fontNumber();
    handle.markWholeFont();
    (void)handle.addSize(100);
    // Of these two calls the first writes a selection; the second finds the number already in
    // force and writes nothing.
    printer.generator->selectFontId(number);
    printer.generator->selectFontId(number);
    handle.release();
    // Release resets the current font to -1; otherwise the next select would match the old number
    // and write nothing.
    EXPECT_EQ(printer.generator->currentFontId(), -1);
    printer.generator->selectFontId(number);
    ASSERT_EQ(printer.endDocument(), -1);
    const std::string n = std::to_string(number);
    EXPECT_EQ(printer.text(), kPclJobStart + "\x1b(" + n + "X\x1b*c" + n + "d2F\x1b(" + n + "X");
}

// A bitmap font seen as an outline font, as TrueType fonts are.
class OutlineFont : public GBitmapFont {
public:
    using GBitmapFont::GBitmapFont;
    int16_t fontKind() const override { return 3; }
};

// Font ID and weight are the same in every request, so the face, size, direction and flags decide
// a match. Flag 2 makes the font count as a printer font in the cases below.
GFontRequest request(const char* face, int16_t emSize, int32_t vertical = 0, uint32_t renditionFlags = 0)
{
    GFontRequest r;
    r.fontId = 7;
    r.info.emSize = emSize;
    r.info.faceName = face;
    r.info.weight = 400;
    r.info.isVertical = vertical;
    r.rendition.flags = renditionFlags;
    return r;
}

TEST(GPcl5eDownloadedFontListTest, MatcherFindsTheRecordOfTheRightKind)
{
    GPcl5eDownloadedFontList list;
    const auto listed = [&](const GFont& font, int32_t kind) {
        auto* handle = new GPcl5eDownloadedFontRef(static_cast<GPcl5e*>(nullptr));
        (void)handle->setKind(kind);
        list.add(*font.info(), *font.rendition(), handle);
        return handle->record();
    };
    const OutlineFont outline(request("Sans", 20));
    const GBitmapFont bitmap(request("Sans", 20));
    const GBitmapFont device(request("Sans", 20, 0, 2));
    const GDownloadedFont* outlineRecord = listed(outline, 3);
    const GDownloadedFont* bitmapRecord = listed(bitmap, 2);
    const GDownloadedFont* deviceRecord = listed(device, 1);
    // A second outline record with equal attributes shows that the search settles on the first one
    // listed.
    const GDownloadedFont* laterOutline = listed(outline, 3);
    ASSERT_NE(laterOutline, outlineRecord);

    // An outline font scales, so size 36 finds the record listed at 20, while bitmap and printer
    // fonts need the exact size. Face names are compared with case, so sans does not find Sans.
    const struct {
        const char* name;
        std::function<std::unique_ptr<GFont>()> font;
        const GDownloadedFont* expected;
    } cases[] = {
        {"outline at another size: the first listed", [] { return std::make_unique<OutlineFont>(request("Sans", 36)); },
            outlineRecord},
        {"outline written vertically", [] { return std::make_unique<OutlineFont>(request("Sans", 20, 1)); }, nullptr},
        {"outline of another face", [] { return std::make_unique<OutlineFont>(request("sans", 20)); }, nullptr},
        {"bitmap at the same size", [] { return std::make_unique<GBitmapFont>(request("Sans", 20)); }, bitmapRecord},
        {"bitmap at another size", [] { return std::make_unique<GBitmapFont>(request("Sans", 21)); }, nullptr},
        {"printer font at the same size", [] { return std::make_unique<GBitmapFont>(request("Sans", 20, 0, 2)); },
            deviceRecord},
        {"printer font at another size", [] { return std::make_unique<GBitmapFont>(request("Sans", 30, 0, 2)); },
            nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new font for each case carries no handle from an earlier search, so downloadedFont
        // below tells what this search alone left there, null on a miss.
        std::unique_ptr<GFont> font = c.font();
        GPcl5eDownloadedFontRef* found = list.findFont(*font);
        EXPECT_EQ(found != nullptr ? found->record() : nullptr, c.expected);
        EXPECT_EQ(font->downloadedFont(), found);
    }
}

}  // namespace
