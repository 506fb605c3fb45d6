// Device contexts: raster operations with their colour conversions, the call
// record, device-independent bitmaps and PNG files.
#include "platform/dc/DeviceContext.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// One row of pixels in a new bitmap.
HBITMAP row(const std::vector<COLORREF>& colours)
{
    // The image DC brings its own bitmap, which outlives DeleteDC. The caller owns the result and
    // has to pass it to DeleteObject.
    HDC dc = kv::dc::createImageDC(static_cast<int>(colours.size()), 1);
    for (size_t i = 0; i < colours.size(); ++i)
        SetPixel(dc, static_cast<int>(i), 0, colours[i]);
    HBITMAP bitmap = kv::dc::targetBitmap(dc);
    DeleteDC(dc);
    return bitmap;
}

// A COLORREF keeps red in its lowest byte, while these values read 0xRRGGBB: RGB(1, 2, 3) comes
// back as 0x010203.
std::vector<uint32_t> pixels(HBITMAP bitmap) { return kv::dc::imageOf(bitmap).pixels; }

// The toolbox's colour replacement: a mask made against the key colour, then
// the source combined into a face-coloured work bitmap with SRCINVERT, the
// mask with SRCAND and the source again with SRCINVERT.
TEST(DeviceContextTest, MaskBlitsReplaceTheKeyColour)
{
    const COLORREF key = RGB(0, 0, 128), face = GetSysColor(COLOR_BTNFACE);
    HBITMAP source = row({key, RGB(255, 0, 0), key, RGB(1, 2, 3)});
    HDC screen = kv::dc::createImageDC(1, 1);
    HDC src = CreateCompatibleDC(screen), mask = CreateCompatibleDC(screen), work = CreateCompatibleDC(screen);
    HBITMAP maskBits = CreateCompatibleBitmap(mask, 4, 1);  // monochrome, as the memory DC is
    HBITMAP workBits = CreateCompatibleBitmap(screen, 4, 1);
    SelectObject(src, source);
    SelectObject(mask, maskBits);
    SelectObject(work, workBits);
    HBRUSH faceBrush = CreateSolidBrush(face);
    RECT all {0, 0, 4, 1};
    FillRect(work, &all, faceBrush);
    // Going from colour to monochrome, BitBlt gives white where a source pixel equals the source
    // DC's background colour and black elsewhere. The key therefore has to be set before the mask
    // is made.
    SetBkColor(src, key);
    ASSERT_TRUE(BitBlt(mask, 0, 0, 4, 1, src, 0, 0, SRCCOPY));
    EXPECT_EQ(pixels(maskBits), (std::vector<uint32_t> {0xFFFFFF, 0, 0xFFFFFF, 0}));
    // Going from monochrome to colour, the destination's text colour stands for 0 and its
    // background for 1. Black and white make the SRCAND below either clear a pixel or keep it.
    SetBkColor(work, RGB(255, 255, 255));
    SetTextColor(work, RGB(0, 0, 0));
    // A key pixel goes C0C0C0 ^ 000080 = C0C040, is kept by the white mask, and ^ 000080 gives the
    // face colour C0C0C0 again. The red one goes C0C0C0 ^ FF0000 = 3FC0C0, is cleared by the black
    // mask, and ^ FF0000 gives red.
    BitBlt(work, 0, 0, 4, 1, src, 0, 0, SRCINVERT);
    BitBlt(work, 0, 0, 4, 1, mask, 0, 0, SRCAND);
    BitBlt(work, 0, 0, 4, 1, src, 0, 0, SRCINVERT);
    BitBlt(src, 0, 0, 4, 1, work, 0, 0, SRCCOPY);
    EXPECT_EQ(pixels(source), (std::vector<uint32_t> {0xC0C0C0, 0xFF0000, 0xC0C0C0, 0x010203}));
    // The record belongs to the DC drawn into, so the blit that made the mask and the copy back to
    // src do not appear here.
    EXPECT_EQ(kv::dc::recordedCalls(work),
        (std::vector<std::string> {"FillRect 0,0,4,1 #C0C0C0", "BitBlt 0,0,4,1 from 0,0 SRCINVERT",
            "BitBlt 0,0,4,1 from 0,0 SRCAND", "BitBlt 0,0,4,1 from 0,0 SRCINVERT"}));
    // The contexts go first, because an object still selected into one cannot be deleted.
    for (HDC dc : {src, mask, work, screen})
        DeleteDC(dc);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(source), maskBits, workBits, faceBrush})
        EXPECT_TRUE(DeleteObject(o));
    EXPECT_FALSE(DeleteObject(source)) << "a deleted object is gone";
}

TEST(DeviceContextTest, DrawingOutsideTheClipLeavesTheTargetAlone)
{
    HDC whole = kv::dc::createImageDC(6, 6);
    HBITMAP bitmap = kv::dc::targetBitmap(whole);
    // Draws into the same bitmap with its origin at (2, 2). The clip is in bitmap coordinates and
    // leaves a 2 by 2 square.
    HDC window = kv::dc::createTargetDC(bitmap, 2, 2, RECT {2, 2, 4, 4});
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Shifted by the origin this spans -8 to 12, past every edge of the bitmap, so only the clip
    // limits the fill.
    RECT big {-10, -10, 10, 10};
    FillRect(window, &big, black);
    auto image = kv::dc::imageOf(bitmap);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(image.pixels[y * 6 + x], (x >= 2 && x < 4 && y >= 2 && y < 4) ? 0u : 0xFFFFFFu) << x << "," << y;
    EXPECT_EQ(GetPixel(window, 0, 0), RGB(0, 0, 0)) << "the window's origin";
    SIZE extent {};
    EXPECT_TRUE(GetTextExtentPoint32A(window, "Paper", 5, &extent));
    EXPECT_GT(extent.cx, 0);
    EXPECT_GT(extent.cy, 0);
    DeleteDC(window);
    DeleteDC(whole);
    DeleteObject(bitmap);
}

// A 2x2 bitmap of 24 bits, bottom row first, rows padded to four bytes.
std::vector<uint8_t> dib24()
{
    // A 40-byte header whose fields are little-endian, so setting the low bytes is enough: header
    // size at 0, width at 4, height at 8, planes at 12 and bits per pixel at 14. The rest stays
    // zero, which includes the compression field at 16.
    std::vector<uint8_t> d(40, 0);
    d[0] = 40;
    d[4] = 2;
    d[8] = 2;
    d[12] = 1;
    d[14] = 24;
    // Pixels are stored blue, green, red. Two take six bytes, so two zeros pad each row to eight.
    // The bottom row is red, green and the top one blue, white.
    const uint8_t bits[] = {0, 0, 255, 0, 255, 0, 0, 0, /* top row: */ 255, 0, 0, 255, 255, 255, 0, 0};
    d.insert(d.end(), std::begin(bits), std::end(bits));
    return d;
}

TEST(DeviceContextTest, DeviceIndependentBitmapsReadAndDamageFails)
{
    auto d = dib24();
    HBITMAP b = kv::dc::bitmapFromDib(d.data(), d.size());
    ASSERT_NE(b, nullptr);
    // The image lists its top row first, so the two stored rows come out in the opposite order.
    EXPECT_EQ(pixels(b), (std::vector<uint32_t> {0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00}));
    DeleteObject(b);

    // One bit per pixel through a two-colour palette, top-down.
    std::vector<uint8_t> mono(40, 0);
    mono[0] = 40;
    mono[4] = 3;
    // The negative height marks the first stored row as the top one; it is spread over four bytes
    // of 0xFF.
    mono[8] = 0xFF;  // height -1
    mono[9] = mono[10] = mono[11] = 0xFF;
    mono[12] = 1;
    mono[14] = 1;
    // Two palette entries of blue, green, red and a spare byte, then one padded row. 0xA0 begins
    // with the bits 1, 0, 1, which pick green, black, green; the bits after the third pixel are
    // ignored.
    const uint8_t palette[] = {0, 0, 0, 0, 0, 128, 0, 0, 0xA0, 0, 0, 0};
    mono.insert(mono.end(), std::begin(palette), std::end(palette));
    b = kv::dc::bitmapFromDib(mono.data(), mono.size());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pixels(b), (std::vector<uint32_t> {0x008000, 0x000000, 0x008000}));
    DeleteObject(b);

    // Covers cuts inside the header and inside the pixels. Even 54 or 55 of the 56 bytes, where
    // only row padding is lost, are refused.
    for (size_t cut = 0; cut < d.size(); ++cut)
        EXPECT_EQ(kv::dc::bitmapFromDib(d.data(), cut), nullptr) << cut;
    auto huge = d;
    // Sets the top byte of the width, making it 0x7F000002. At 24 bits a pixel the bits of one row
    // no longer fit in 32 bits.
    huge[7] = 0x7F;  // width 2^31 - ...
    EXPECT_EQ(kv::dc::bitmapFromDib(huge.data(), huge.size()), nullptr);
    auto compressed = d;
    compressed[16] = 1;
    EXPECT_EQ(kv::dc::bitmapFromDib(compressed.data(), compressed.size()), nullptr);
    auto colours = mono;
    // Offset 32 counts the palette entries; the 0 used before meant the full two of a one-bit
    // image. 200 entries need 800 bytes, but 12 follow the header.
    colours[32] = 200;  // more palette entries than the data holds
    EXPECT_EQ(kv::dc::bitmapFromDib(colours.data(), colours.size()), nullptr);
}

TEST(DeviceContextTest, PngRoundTrip)
{
    kv::test::TempStateRoot root;
    // The four pixels all differ, so swapped rows, columns or colour channels would show after the
    // round trip.
    auto d = dib24();
    HBITMAP b = kv::dc::bitmapFromDib(d.data(), d.size());
    ASSERT_TRUE(kv::dc::savePng(b, root.path() / "b.png"));
    HBITMAP back = kv::dc::loadPng(root.path() / "b.png");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pixels(back), pixels(b));
    EXPECT_EQ(kv::dc::loadPng(root.path() / "missing.png"), nullptr);
    DeleteObject(b);
    DeleteObject(back);
}

TEST(DeviceContextTest, RgbSamplesRoundTripThroughPng)
{
    kv::test::TempStateRoot root;
    // Two rows of two pixels: red, green / blue, a gray.
    const std::vector<uint8_t> rgb = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x12, 0x34, 0x56};
    ASSERT_TRUE(kv::dc::saveRgbPng(2, 2, rgb, root.path() / "rgb.png"));
    HBITMAP back = kv::dc::loadPng(root.path() / "rgb.png");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(pixels(back), (std::vector<uint32_t> {0xFF0000, 0x00FF00, 0x0000FF, 0x123456}));
    DeleteObject(back);

    // Two empty sizes, one width that is too large, and 11 samples where 2 * 2 * 3 = 12 are
    // needed. The wide case does bring its full 32768 * 3 samples, so the width alone gets it
    // refused.
    const struct {
        uint32_t width, height;
        size_t samples;
    } refused[] = {{0, 2, 12}, {2, 0, 12}, {32768, 1, 32768 * 3}, {2, 2, 11}};
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " from " << c.samples);
        const std::vector<uint8_t> samples(c.samples, 0x80);
        EXPECT_FALSE(kv::dc::saveRgbPng(c.width, c.height, samples, root.path() / "refused.png"));
        // The arguments have to be checked before the file is created, or a refusal would leave
        // one behind.
        EXPECT_FALSE(std::filesystem::exists(root.path() / "refused.png"));
    }
    // A missing parent directory is not created; the save reports failure.
    EXPECT_FALSE(kv::dc::saveRgbPng(2, 2, rgb, root.path() / "missing" / "rgb.png"));
}

TEST(DeviceContextTest, MulDivRoundsHalfAwayFromZero)
{
    // 2.5 goes to 3 and -2.5 to -3, while 7 * 13 / 8 = 11.375 goes down to 11. A zero denominator
    // and a result too large for an int both give -1. In the last case the product passes 32 bits
    // but the result fits, so the product needs a wider type.
    const struct {
        int number, numerator, denominator, result;
    } cases[] = {
        {5, 1, 2, 3},
        {-5, 1, 2, -3},
        {8, 6, 4, 12},
        {7, 13, 8, 11},
        {1, 1, 0, -1},
        {0x7FFFFFFF, 2, 1, -1},
        {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.result)
            << c.number << "*" << c.numerator << "/" << c.denominator;
}

// A font of DejaVu Sans at the size in points, as the display's resolution
// gives it in pixels.
HFONT pointFont(HDC dc, int points, LONG weight = FW_NORMAL)
{
    LOGFONTA font {};
    // A negative height asks for the height of the characters without the cell's internal leading.
    // 10 points at 96 dpi are 13.33 pixels, rounded to 13. The caller deletes the font.
    font.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    font.lfWeight = weight;
    font.lfQuality = PROOF_QUALITY;
    return CreateFontIndirectA(&font);
}

// The height and width DT_CALCRECT gives the text in a box of the width.
SIZE wrappedSize(HDC dc, const char* text, LONG width, UINT format)
{
    // DT_CALCRECT draws nothing and writes the needed size into the box, so it can start without
    // height. The right edge moves too: inwards for short lines, outwards for a word wider than
    // the box.
    RECT box {10, 20, 10 + width, 20};
    int height = DrawTextA(dc, text, -1, &box, format | DT_CALCRECT);
    EXPECT_EQ(height, box.bottom - box.top) << text;
    return {box.right - box.left, height};
}

TEST(DeviceContextTest, DrawTextBreaksLinesAtLineEndsAndBeforeWordsThatPassTheEdge)
{
    HDC dc = kv::dc::createImageDC(300, 200);
    HFONT font = pointFont(dc, 10);
    HGDIOBJ old = SelectObject(dc, font);
    // Heights are counted in lines and widths in words of the selected font, so the cases do not
    // depend on its exact metrics.
    const LONG line = wrappedSize(dc, "x", 300, DT_WORDBREAK).cy;
    ASSERT_GT(line, 10);
    const LONG word = wrappedSize(dc, "ink", 300, 0).cx;
    // At two and a half words, two words and the space between them fit but a third does not, so
    // four words take two lines. At one word's width each word gets its own line.
    const struct {
        const char* text;
        LONG width;
        UINT format;
        LONG lines;
    } cases[] = {
        {"ink ink ink ink", 300, DT_WORDBREAK, 1}, {"ink ink ink ink", word * 2 + word / 2, DT_WORDBREAK, 2},
        {"ink ink ink ink", word, DT_WORDBREAK, 4}, {"ink ink ink ink", word, 0, 1},  // no breaks without DT_WORDBREAK
        {"ink\nink\r\nink", 300, 0, 3},                                               // line ends break without it
        {"ink\nink", 300, DT_SINGLELINE | DT_WORDBREAK, 1},                           // but not on a single line
        {"ink\n\nink", 300, DT_WORDBREAK, 3},                                         // an empty line keeps its height
        {"a Refillo-Quillmark-cartridges b", word, DT_WORDBREAK, 3},                  // a long word stands alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.width);
        SIZE size = wrappedSize(dc, c.text, c.width, c.format);
        EXPECT_EQ(size.cy, c.lines * line);
        // Text that was not wrapped may pass the edge, as may the long word, whose case is
        // recognised by its hyphen; the width is checked for the others.
        if (c.format & DT_WORDBREAK && c.lines > 1 && std::string(c.text).find('-') == std::string::npos) {
            EXPECT_LE(size.cx, c.width);
        }
    }
    // The long word is not broken at its hyphens either, so it widens the box instead.
    EXPECT_GT(wrappedSize(dc, "a Refillo-Quillmark-cartridges b", word, DT_WORDBREAK).cx, word);

    // Drawn, each line starts at the left edge (or is centred) below the one
    // before, inside the rectangle.
    RECT box {20, 30, 20 + word * 2 + word / 2, 190};
    // Keeps the background behind the glyphs unpainted, leaving the strokes as the ink counted
    // below.
    SetBkMode(dc, TRANSPARENT);
    EXPECT_EQ(DrawTextA(dc, "ink ink ink ink", -1, &box, DT_WORDBREAK | DT_CENTER), 2 * line);
    EXPECT_EQ(kv::dc::recordedCalls(dc).back(),
        "DrawText 20,30," + std::to_string(box.right) + ",190 \"ink ink ink ink\" in 2 lines");
    kv::dc::Image image = kv::dc::imageOf(kv::dc::targetBitmap(dc));
    int inkedRows = 0, firstRow = -1, lastRow = -1;
    for (int y = 0; y < image.height; ++y) {
        bool inked = false;
        for (int x = 0; x < image.width; ++x) {
            // Whatever is not pure white counts as ink, so the smoothed edges of glyphs are held
            // to the bounds as well.
            if (image.pixels[static_cast<size_t>(y * image.width + x)] == 0xFFFFFF) continue;
            // The lower bound is the end of the second line, which is tighter than the box's own
            // bottom.
            EXPECT_TRUE(x >= box.left && x < box.right && y >= box.top && y < box.top + 2 * line) << x << "," << y;
            inked = true;
        }
        if (!inked) continue;
        ++inkedRows;
        if (firstRow < 0) firstRow = y;
        lastRow = y;
    }
    // One line's ink covers at most line rows, a difference of line - 1, so a larger span needs
    // ink from both.
    EXPECT_GT(lastRow - firstRow, line) << "the second line lies below the first";
    // The old font goes back first, so that the new one is no longer selected when it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(DeviceContextTest, FontsBySizeInPointsMeasureInProportion)
{
    HDC dc = kv::dc::createImageDC(400, 100);
    LONG heights[2] = {}, widths[2] = {};
    const int points[2] = {10, 20};
    for (int i = 0; i < 2; ++i) {
        HFONT font = pointFont(dc, points[i]);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size {};
        ASSERT_TRUE(GetTextExtentPoint32A(dc, "Thank you for choosing", -1, &size));
        heights[i] = size.cy;
        widths[i] = size.cx;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    // 10 points on a 96 dpi display: characters of 13 pixels.
    EXPECT_GE(heights[0], 13);
    // The measured height is that of the cell, which adds leading to the 13 pixels of the
    // characters.
    EXPECT_LE(heights[0], 17);
    // 20 points are 26.67 pixels, rounded to 27, while twice the rounded 13 is 26; the heights can
    // only be near double.
    EXPECT_NEAR(heights[1], 2 * heights[0], 2);
    EXPECT_NEAR(widths[1], 2 * widths[0], widths[0] / 8);  // hinting rounds each glyph's advance
    // A heavy weight draws wider strokes.
    HFONT bold = pointFont(dc, 10, FW_BOLD);
    HGDIOBJ old = SelectObject(dc, bold);
    SIZE size {};
    GetTextExtentPoint32A(dc, "Thank you for choosing", -1, &size);
    // Size and text match the first measurement, so the weight alone accounts for the extra width.
    EXPECT_GT(size.cx, widths[0]);
    SelectObject(dc, old);
    DeleteObject(bold);
    DeleteDC(dc);
}

}  // namespace
