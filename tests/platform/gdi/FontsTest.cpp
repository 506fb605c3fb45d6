/*
 * Checks the font, glyph and string objects that the test support builds from real font files. A
 * font is opened at a pixel size, optionally with a style, and is then questioned through the
 * FONTOBJ, XFORMOBJ, PATHOBJ and STROBJ calls; strings are laid out from the same font. Font
 * units, with y growing downwards, pass through the notional-to-device transform to become pixels,
 * while paths and advances use sixteenths of a pixel. Glyph records are reached through pointers
 * that the font hands out, so the font has to outlive their use.
 */
#include "tests/platform/gdi/GdiTestSupport.h"

#include <vector>

namespace kv::test {
namespace {

using namespace kv::gdi;

// Reads a string stored behind the metrics. The offset is in bytes from the start of the
// structure, so the pointer is moved as bytes before it is read as characters. The string must end
// in a zero; the result is a copy.
std::u16string wideAt(const IFIMETRICS* ifi, PTRDIFF offset)
{
    return reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(ifi) + offset);
}

TEST(GdiFontTest, MetricsTransformAndFileImageComeFromTheFontFile)
{
    auto font = openFont("DejaVuSans.ttf", 32, 96);
    ASSERT_TRUE(font);
    IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
    ASSERT_TRUE(ifi);
    EXPECT_EQ(wideAt(ifi, ifi->dpwszFamilyName), u"DejaVu Sans");
    EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
    EXPECT_EQ(ifi->usWinWeight, 400);
    EXPECT_EQ(ifi->jWinCharSet, 0);
    EXPECT_GT(ifi->fwdWinAscender, 0);
    // The list is 16 bytes long. It starts with the ANSI set, agreeing with jWinCharSet above, and
    // its last entry is the default character set, 1, which marks the end.
    auto* charSets = reinterpret_cast<const uint8_t*>(ifi) + ifi->dpCharSets;
    EXPECT_EQ(charSets[0], 0);
    EXPECT_EQ(charSets[15], 1);
    EXPECT_EQ(font->flFontType & FO_TYPE_TRUETYPE, FO_TYPE_TRUETYPE);
    EXPECT_NE(font->iTTUniq, 0u);

    // The engine's own value lies 512 bytes into the font object.
    uint32_t engineValue;
    // The distance counts from the FONTOBJ part, hence the cast to that base before the bytes are
    // taken. Copying the four bytes avoids reading them through a pointer of an unrelated type.
    std::memcpy(&engineValue, reinterpret_cast<const uint8_t*>(static_cast<FONTOBJ*>(font.get())) + 512, 4);
    EXPECT_EQ(engineValue, font->engineValue);

    ULONG size = 0;
    auto* image = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font.get(), &size));
    ASSERT_TRUE(image);
    EXPECT_GT(size, 1000u);
    // A TrueType file opens with the version number 1.0, stored high byte first as 00 01 00 00.
    EXPECT_EQ(image[0], 0x00);
    EXPECT_EQ(image[1], 0x01);

    // The notional-to-device transform scales font units to the em height.
    XFORMOBJ* xform = FONTOBJ_pxoGetXform(font.get());
    // 2048 units are one full em here, so at 32 pixels an em the point must land on 32.
    POINTL em[] = {{0, 2048}}, device[1];
    ASSERT_TRUE(XFORMOBJ_bApplyXform(xform, XF_LTOL, 1, em, device));
    EXPECT_EQ(device[0].y, 32);
}

TEST(GdiFontTest, GlyphBitsAreRowsPaddedToWholeBytes)
{
    auto font = openFont("DejaVuSans.ttf", 40, 96);
    ASSERT_TRUE(font);
    HGLYPH glyph = font->glyphIndex(u'W');
    GLYPHDATA* data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &glyph, reinterpret_cast<PVOID*>(&data)), 1u);
    GLYPHBITS* bits = data->gdf.pgb;
    ASSERT_TRUE(bits);
    EXPECT_GT(bits->sizlBitmap.cx, 20);
    EXPECT_LT(bits->ptlOrigin.y, 0) << "the origin is relative to the baseline, above it";
    // Rows are rounded up to whole bytes, not to 32 bits as in a bitmap surface: a width of 37
    // takes 5 bytes.
    size_t rowBytes = (size_t(bits->sizlBitmap.cx) + 7) / 8;
    // Bits past the width in each row are zero, and ink reaches the last column.
    int inkInLastColumn = 0;
    for (LONG y = 0; y < bits->sizlBitmap.cy; ++y) {
        const uint8_t* row = bits->aj + size_t(y) * rowBytes;
        // The number of unused bits at the end of a row. A width of 37 in 5 bytes leaves 3, so the
        // mask below is 7 and covers the lowest three bits.
        int spare = int(rowBytes * 8) - bits->sizlBitmap.cx;
        EXPECT_EQ(row[rowBytes - 1] & ((1 << spare) - 1), 0);
        LONG last = bits->sizlBitmap.cx - 1;
        // The highest bit of a byte is the leftmost pixel. For column 36 that is byte 4, shifted
        // right by 7 - 4 = 3. Ink in this column shows that the bitmap is no wider than the glyph.
        inkInLastColumn += row[last / 8] >> (7 - last % 8) & 1;
    }
    EXPECT_GT(inkInLastColumn, 0);
    // The advance is held in sixteenths of a pixel; the shift brings it to whole pixels.
    EXPECT_EQ(data->fxD >> 4, font->advance(glyph));

    // A space still has a one-pixel bitmap.
    HGLYPH space = font->glyphIndex(u' ');
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &space, reinterpret_cast<PVOID*>(&data)), 1u);
    EXPECT_EQ(data->gdf.pgb->sizlBitmap.cx, 1);

    // Asked for again after others, the glyph's bits are its own: the same
    // record, its rows as they were, beside the outline of another call.
    const std::vector<uint8_t> rows(bits->aj, bits->aj + rowBytes * size_t(bits->sizlBitmap.cy));
    // The outline goes into its own pointer, and the space has already replaced the record in
    // data, so two different requests lie between the first and the repeated one.
    GLYPHDATA* outline = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &glyph, reinterpret_cast<PVOID*>(&outline)), 1u);
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_GLYPHBITS, 1, &glyph, reinterpret_cast<PVOID*>(&data)), 1u);
    // The address must match as well as the contents: a caller may keep the first pointer while it
    // asks for other glyphs. The rows were copied beforehand, so bits overwritten in place would
    // show up.
    ASSERT_EQ(data->gdf.pgb, bits);
    EXPECT_EQ(std::vector<uint8_t>(bits->aj, bits->aj + rows.size()), rows);
    EXPECT_EQ(data->fxD >> 4, font->advance(glyph));
}

TEST(GdiFontTest, GlyphOutlinesArePathsOfClosedFigures)
{
    auto font = openFont("DejaVuSans.ttf", 64, 96);
    ASSERT_TRUE(font);
    HGLYPH glyph = font->glyphIndex(u'O');
    GLYPHDATA* data = nullptr;
    ASSERT_EQ(FONTOBJ_cGetGlyphs(font.get(), FO_PATHOBJ, 1, &glyph, reinterpret_cast<PVOID*>(&data)), 1u);
    PATHOBJ* path = data->gdf.ppo;
    ASSERT_TRUE(path);
    PATHOBJ_vEnumStart(path);
    PATHDATA record;
    int closed = 0;
    BOOL more;
    do {
        // The last record arrives together with FALSE, so it has to be examined before the loop
        // condition is tested; a loop that stopped first would miss the final contour.
        more = PATHOBJ_bEnum(path, &record);
        if (record.flags & PD_CLOSEFIGURE) ++closed;
    } while (more);
    EXPECT_EQ(closed, 2) << "an O has an outer and an inner contour";
    RECTFX bounds;
    PATHOBJ_vGetBounds(path, &bounds);
    // With y growing downwards and the baseline at 0, anything above the baseline is negative.
    EXPECT_LT(bounds.yTop, 0) << "the outline lies above the baseline, y growing downwards";
    EXPECT_GT(bounds.xRight, bounds.xLeft);
}

TEST(GdiFontTest, MissingOrBrokenFontFilesGiveNoFont)
{
    EXPECT_FALSE(openFont("no-such-font.ttf", 20, 96));
    // The file is good, but a size of 0 leaves nothing to scale to, so it is refused too.
    EXPECT_FALSE(openFont("DejaVuSans.ttf", 0, 96));
    TempStateRoot root;
    auto junk = root.path() / "junk.ttf";
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a font", f);
    std::fclose(f);
    // This file exists and can be read, so the refusal must come from its contents and not from a
    // missing path.
    EXPECT_FALSE(openFont(junk.string(), 20, 96));
}

TEST(GdiStringTest, PositionsAreGivenOrEnumeratedInBatches)
{
    auto font = openFont("DejaVuSans.ttf", 20, 96);
    ASSERT_TRUE(font);
    auto given = makeString(*font, u"Hello, world", {10, 50}, true, 0, 0);
    ASSERT_EQ(given->cGlyphs, 12u);
    // Asking for given positions fills pgp at once; the enumerated string below leaves it null,
    // and its positions come from STROBJ_bEnum.
    ASSERT_TRUE(given->pgp);
    EXPECT_EQ(given->pgp[0].ptl.x, 10);
    EXPECT_GT(given->pgp[1].ptl.x, 10);
    EXPECT_EQ(given->pgp[1].ptl.y, 50);
    EXPECT_EQ(given->flAccel & SO_HORIZONTAL, SO_HORIZONTAL);
    EXPECT_EQ(STROBJ_dwGetCodePage(given.get()), 1252u);
    // The background box reaches above and below the baseline at 50, to make room for both
    // ascenders and descenders.
    EXPECT_LT(given->rclBkGround.top, 50);
    EXPECT_GT(given->rclBkGround.bottom, 50);

    // Twelve glyphs in batches of at most 5 come out as 5, 5 and 2.
    auto enumerated = makeString(*font, u"Hello, world", {10, 50}, false, 5, 0);
    EXPECT_EQ(enumerated->pgp, nullptr);
    STROBJ_vEnumStart(enumerated.get());
    std::vector<ULONG> batches;
    std::vector<GLYPHPOS> all;
    BOOL more;
    do {
        ULONG count = 0;
        GLYPHPOS* batch = nullptr;
        // As with paths, the final batch comes with FALSE and still counts. Its glyphs are copied
        // out before the next call, so nothing depends on the batch pointer staying valid.
        more = STROBJ_bEnum(enumerated.get(), &count, &batch);
        batches.push_back(count);
        all.insert(all.end(), batch, batch + count);
    } while (more);
    EXPECT_EQ(batches, (std::vector<ULONG> {5, 5, 2}));
    ASSERT_EQ(all.size(), 12u);
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i].ptl.x, given->pgp[i].ptl.x);
}

// A font object's style turns, stretches, mirrors and shears its
// notional-to-device transform (notional y down the em, as device y down
// the page), and its runs follow the turned baseline.
TEST(GdiFontTest, TheStyleShapesTheTransformAndTheRunsDirection)
{
    // Starts from a default style and applies one change, so each row of the table states just
    // what sets it apart from the upright case.
    const auto styled = [](auto change) {
        FontStyle style;
        change(style);
        return style;
    };
    const struct {
        const char* name;
        FontStyle style;
        // Turning by 90 is anticlockwise on the page: the em's right becomes up, (0, -32), and its
        // down becomes right, (32, 0). The shear of 0.25 moves a point 32 pixels down by 8 to the
        // left.
        POINTL right, down;  // where notional (2048, 0) and (0, 2048) go at 32 pixels an em
        // The pen follows the turned baseline: at 90 it moves up from (100, 100) to (100, 80). The
        // vertical face is the exception, since its transform stays upright while its pen goes
        // down.
        POINTL secondPen;    // the second glyph's pen with a fixed increment of 20 from (100, 100)
        // A run turned by 180 carries none of the three direction flags, although the mirrored
        // one, whose pen moves the same way, is horizontal and reversed.
        FLONG accel;
    } cases[] = {
        {"upright", {}, {32, 0}, {0, 32}, {120, 100}, SO_HORIZONTAL},
        {"turned 90", styled([](FontStyle& s) { s.angle = 90; }), {0, -32}, {32, 0}, {100, 80},
            SO_VERTICAL | SO_REVERSED},
        {"turned 180", styled([](FontStyle& s) { s.angle = 180; }), {-32, 0}, {0, -32}, {80, 100}, 0},
        {"turned 270", styled([](FontStyle& s) { s.angle = 270; }), {0, 32}, {-32, 0}, {100, 120}, SO_VERTICAL},
        {"mirrored", styled([](FontStyle& s) { s.mirror = true; }), {-32, 0}, {0, 32}, {80, 100},
            SO_HORIZONTAL | SO_REVERSED},
        {"stretched", styled([](FontStyle& s) { s.stretch = 1.5; }), {48, 0}, {0, 32}, {120, 100}, SO_HORIZONTAL},
        {"sheared", styled([](FontStyle& s) { s.shear = 0.25; }), {32, 0}, {-8, 32}, {120, 100}, SO_HORIZONTAL},
        {"vertical face", styled([](FontStyle& s) { s.vertical = true; }), {32, 0}, {0, 32}, {100, 120}, SO_VERTICAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto font = openFont("DejaVuSans.ttf", 32, 96, nullptr, c.style);
        ASSERT_TRUE(font);
        POINTL notional[] = {{2048, 0}, {0, 2048}}, device[2];
        ASSERT_TRUE(XFORMOBJ_bApplyXform(FONTOBJ_pxoGetXform(font.get()), XF_LTOL, 2, notional, device));
        EXPECT_EQ(device[0].x, c.right.x);
        EXPECT_EQ(device[0].y, c.right.y);
        EXPECT_EQ(device[1].x, c.down.x);
        EXPECT_EQ(device[1].y, c.down.y);
        // The last argument replaces the glyphs' own advances with a fixed step, so the expected
        // pens do not depend on the widths in the font.
        auto run = makeString(*font, u"ab", {100, 100}, true, 0, 0, 20);
        EXPECT_EQ(run->ulCharInc, 20u);
        EXPECT_EQ(run->pgp[1].ptl.x, c.secondPen.x);
        EXPECT_EQ(run->pgp[1].ptl.y, c.secondPen.y);
        // Other accelerator flags may be set too, so only the three about direction are compared.
        EXPECT_EQ(run->flAccel & (SO_HORIZONTAL | SO_VERTICAL | SO_REVERSED), c.accel);
    }
}

// Simulations and kinds show in the font type; only a TrueType font object
// hands out its file; a vertical face's names start with '@'; glyph-index
// text is taken as glyph handles; a collection member the file lacks is refused.
TEST(GdiFontTest, SimulationsKindsAndFacesOfTheStyle)
{
    FontStyle bold;
    bold.bold = bold.italic = true;
    auto font = openFont("DejaVuSans.ttf", 20, 96, nullptr, bold);
    ASSERT_TRUE(font);
    // The whole value is compared, so a stray extra flag would fail the test as well.
    EXPECT_EQ(font->flFontType, FO_TYPE_TRUETYPE | FO_SIM_BOLD | FO_SIM_ITALIC);

    for (FLONG type : {FO_TYPE_RASTER, FO_TYPE_DEVICE}) {
        FontStyle kind;
        kind.type = type;
        font = openFont("DejaVuSans.ttf", 20, 96, nullptr, kind);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->flFontType, type);
        EXPECT_EQ(font->iTTUniq, 0u);
        // Starting at 1 shows that the refused call really sets the size to 0 rather than leaving
        // it alone.
        ULONG size = 1;
        EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(font.get(), &size), nullptr);
        EXPECT_EQ(size, 0u);
    }

    FontStyle vertical;
    vertical.vertical = true;
    font = openFont("DejaVuSans.ttf", 20, 96, nullptr, vertical);
    ASSERT_TRUE(font);
    IFIMETRICS* ifi = FONTOBJ_pifi(font.get());
    EXPECT_EQ(wideAt(ifi, ifi->dpwszFamilyName), u"@DejaVu Sans");
    EXPECT_EQ(wideAt(ifi, ifi->dpwszFaceName), u"@DejaVu Sans");

    // The two code units would be '$' and '%' if read as text. With the glyph-index flag they must
    // skip the character lookup and appear unchanged as handles.
    auto run = makeString(*font, u"\x0024\x0025", {0, 0}, true, 0, SO_GLYPHINDEX_TEXTOUT);
    EXPECT_EQ(run->pgp[0].hg, 0x24u);
    EXPECT_EQ(run->pgp[1].hg, 0x25u);
    EXPECT_EQ(run->flAccel & SO_GLYPHINDEX_TEXTOUT, SO_GLYPHINDEX_TEXTOUT);

    FontStyle member;
    // Faces count from 0, so 1 asks for a second face, which this file does not have. The reason
    // comes back through the problem string.
    member.faceIndex = 1;
    std::string problem;
    EXPECT_FALSE(openFont("DejaVuSans.ttf", 20, 96, &problem, member));
    EXPECT_EQ(problem, "it has no face 1");
}

}  // namespace
}  // namespace kv::test
