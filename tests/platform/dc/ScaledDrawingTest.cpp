// Drawing in scaled logical units, rectangle clips, dotted pens, inverting
// patterns, the screen's depth and fonts with weight, slant and escapement.
#include "platform/dc/DeviceContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Each test gets its own fixture object and with it a new white 100 by 100 context in MM_TEXT, so
// no scaling, clip or ink carries over from one test to the next.
class ScaledDrawingTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteDC(m_dc); }

    // Takes device pixels straight from the bitmap, past the mapping mode, so drawing in logical
    // units can be checked independently. The point is not range-checked and must lie inside the
    // image.
    uint32_t pixel(int x, int y) const
    {
        const auto image = kv::dc::imageOf(kv::dc::targetBitmap(m_dc));
        return image.pixels[static_cast<size_t>(y) * image.width + x];
    }

    // The bounding box of every pixel that is not white.
    RECT inked() const
    {
        const auto image = kv::dc::imageOf(kv::dc::targetBitmap(m_dc));
        // The box starts inside out so that the first inked pixel sets all four sides. Right and
        // bottom are one past the last inked pixel; an image without ink keeps {100, 100, -1, -1}.
        RECT box {image.width, image.height, -1, -1};
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.pixels[static_cast<size_t>(y) * image.width + x] != kWhite) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }

    // The corners are logical units, and FillRect leaves out the right and bottom edges.
    void fill(int l, int t, int r, int b)
    {
        RECT rect {l, t, r, b};
        FillRect(m_dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }

    HDC m_dc = kv::dc::createImageDC(100, 100);
};

TEST_F(ScaledDrawingTest, IsotropicMappingScalesBothAxesByTheSmallerRatio)
{
    // SetMapMode answers with the mode it replaces, here the one a new context starts in.
    EXPECT_EQ(SetMapMode(m_dc, MM_ISOTROPIC), MM_TEXT);
    EXPECT_EQ(GetMapMode(m_dc), MM_ISOTROPIC);
    EXPECT_TRUE(SetWindowExtEx(m_dc, 1000, 1000, nullptr));
    EXPECT_TRUE(SetViewportExtEx(m_dc, 100, 200, nullptr));  // 0.1 on both axes, not 0.2 down
    // A zero extent would leave no ratio to scale by. It is refused, and the conversions below
    // show that the earlier extents still hold.
    EXPECT_FALSE(SetWindowExtEx(m_dc, 0, 10, nullptr));

    struct Case {
        POINT logical;
        POINT device;
    };
    // The last case shows the rounding: 15 units are 1.5 pixels and become 2, while -40 gives
    // exactly -4.
    for (const Case& c : {Case {{500, 500}, {50, 50}}, Case {{0, 990}, {0, 99}}, Case {{-40, 15}, {-4, 2}}}) {
        POINT p = c.logical;
        ASSERT_TRUE(LPtoDP(m_dc, &p, 1));
        EXPECT_EQ(p.x, c.device.x) << c.logical.x;
        EXPECT_EQ(p.y, c.device.y) << c.logical.y;
    }
    POINT back {50, 30};
    ASSERT_TRUE(DPtoLP(m_dc, &back, 1));
    EXPECT_EQ(back.x, 500);
    EXPECT_EQ(back.y, 300);

    fill(100, 200, 300, 400);  // device (10, 20) .. (30, 40)
    EXPECT_EQ(pixel(10, 20), 0u);
    EXPECT_EQ(pixel(29, 39), 0u);
    EXPECT_EQ(pixel(30, 40), kWhite);
    EXPECT_EQ(pixel(9, 20), kWhite);
    // SetPixel and GetPixel use COLORREF, with red in the low byte, while the bitmap holds red in
    // the high byte: the same red reads 0x0000FF here and 0xFF0000 there.
    EXPECT_EQ(SetPixel(m_dc, 700, 700, RGB(255, 0, 0)), RGB(255, 0, 0));
    EXPECT_EQ(pixel(70, 70), 0xFF0000u);
    EXPECT_EQ(GetPixel(m_dc, 700, 700), RGB(255, 0, 0));

    // A one-unit pen still draws a whole pixel.
    MoveToEx(m_dc, 0, 800, nullptr);
    LineTo(m_dc, 500, 800);
    EXPECT_EQ(pixel(25, 80), 0u);

    // Back in MM_TEXT one unit is one pixel again.
    EXPECT_EQ(SetMapMode(m_dc, MM_TEXT), MM_ISOTROPIC);
    fill(90, 90, 92, 92);
    EXPECT_EQ(pixel(91, 91), 0u);
    POINT same {13, 17};
    ASSERT_TRUE(LPtoDP(m_dc, &same, 1));
    EXPECT_EQ(same.x, 13);
    EXPECT_FALSE(LPtoDP(nullptr, &same, 1));
}

TEST_F(ScaledDrawingTest, BlockTransfersTakeLogicalPlacesOnBothContexts)
{
    HDC memory = CreateCompatibleDC(m_dc);
    HBITMAP bitmap = CreateCompatibleBitmap(m_dc, 100, 100);
    SelectObject(memory, bitmap);
    // The scaling belongs to a context, so the memory context needs its own mode and extents
    // before anything is drawn in it.
    SetMapMode(memory, MM_ISOTROPIC);
    SetWindowExtEx(memory, 1000, 1000, nullptr);
    SetViewportExtEx(memory, 100, 100, nullptr);
    RECT all {0, 0, 1000, 1000};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT mark {200, 200, 300, 300};
    FillRect(memory, &mark, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetMapMode(m_dc, MM_ISOTROPIC);
    SetWindowExtEx(m_dc, 1000, 1000, nullptr);
    SetViewportExtEx(m_dc, 100, 100, nullptr);
    // 1000 units are 100 pixels on both sides. The mark from 200 to 300 lands on pixels 20 to 29,
    // so (25, 25) is black and (35, 25) is not.
    EXPECT_TRUE(BitBlt(m_dc, 0, 0, 1000, 1000, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(pixel(25, 25), 0u);
    EXPECT_EQ(pixel(35, 25), kWhite);
    // The context goes first, because a bitmap cannot be deleted while it is selected into one.
    DeleteDC(memory);
    DeleteObject(bitmap);
}

TEST_F(ScaledDrawingTest, RectangleClipsNarrowAndAreGivenBackWhole)
{
    struct Case {
        RECT first, second;
        int answer;
        POINT inside, outside;
    };
    // The first pair overlaps in (30, 10) .. (50, 40), so (20, 15), inside the first rectangle
    // alone, stays white. In the second pair the larger rectangle must not widen the clip. The
    // third pair has nothing in common, and its inside point of -1 means there is none to check.
    const Case cases[] = {
        {{10, 10, 50, 50}, {30, 0, 100, 40}, SIMPLEREGION, {35, 15}, {20, 15}},
        {{10, 10, 50, 50}, {0, 0, 100, 100}, SIMPLEREGION, {49, 49}, {50, 50}},
        {{10, 10, 20, 20}, {40, 40, 60, 60}, NULLREGION, {-1, -1}, {45, 45}},
    };
    for (const Case& c : cases) {
        // A null region drops the clip; otherwise the one left by the case before would hold back
        // the white fill and narrow this case too.
        SelectClipRgn(m_dc, nullptr);
        RECT white {0, 0, 100, 100};
        FillRect(m_dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EXPECT_NE(IntersectClipRect(m_dc, c.first.left, c.first.top, c.first.right, c.first.bottom), 0);
        EXPECT_EQ(IntersectClipRect(m_dc, c.second.left, c.second.top, c.second.right, c.second.bottom), c.answer);
        // Covers the whole surface, so the clip alone decides which pixels turn black.
        fill(0, 0, 100, 100);
        if (c.inside.x >= 0) EXPECT_EQ(pixel(c.inside.x, c.inside.y), 0u) << c.second.left;
        EXPECT_EQ(pixel(c.outside.x, c.outside.y), kWhite) << c.second.left;
    }
    SelectClipRgn(m_dc, nullptr);
    fill(0, 0, 100, 100);
    EXPECT_EQ(pixel(99, 0), 0u);
    EXPECT_EQ(IntersectClipRect(nullptr, 0, 0, 1, 1), 0);
}

TEST_F(ScaledDrawingTest, DottedPensLeaveGapsInTheBackgroundOrUntouched)
{
    struct Case {
        int mode;
        uint32_t gap;
    };
    // In OPAQUE mode the gaps take the background colour; in TRANSPARENT mode they keep the white
    // beneath.
    for (const Case& c : {Case {OPAQUE, 0x00FF00u}, Case {TRANSPARENT, kWhite}}) {
        RECT white {0, 0, 100, 100};
        FillRect(m_dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        HPEN pen = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
        HGDIOBJ old = SelectObject(m_dc, pen);
        SetBkMode(m_dc, c.mode);
        SetBkColor(m_dc, RGB(0, 255, 0));
        MoveToEx(m_dc, 10, 50, nullptr);
        // LineTo leaves out its end point, so the line covers x from 10 to 29: 20 pixels, half of
        // them dots and half gaps.
        LineTo(m_dc, 30, 50);
        int dots = 0, gaps = 0;
        for (int x = 10; x < 30; ++x) {
            dots += pixel(x, 50) == 0x808080u;
            gaps += pixel(x, 50) == c.gap;
        }
        EXPECT_EQ(dots, 10) << c.mode;
        EXPECT_EQ(gaps, 10) << c.mode;
        // The pen must be out of the context before it can be deleted.
        SelectObject(m_dc, old);
        DeleteObject(pen);
    }
}

TEST_F(ScaledDrawingTest, PatternInversionTwiceGivesThePictureBack)
{
    fill(0, 0, 10, 10);
    HBRUSH brush = CreateSolidBrush(RGB(255, 232, 232));
    HGDIOBJ old = SelectObject(m_dc, brush);
    // PATINVERT combines brush and picture by exclusive or: black gives the brush colour itself,
    // and white gives 0xFFFFFF ^ 0xFFE8E8 = 0x001717. The same step again cancels the first.
    EXPECT_TRUE(PatBlt(m_dc, 0, 0, 100, 100, PATINVERT));
    EXPECT_EQ(pixel(5, 5), 0xFFE8E8u);
    EXPECT_EQ(pixel(50, 50), 0x001717u);
    EXPECT_TRUE(PatBlt(m_dc, 0, 0, 100, 100, PATINVERT));
    EXPECT_EQ(pixel(5, 5), 0u);
    EXPECT_EQ(pixel(50, 50), kWhite);
    SelectObject(m_dc, old);
    DeleteObject(brush);
}

TEST_F(ScaledDrawingTest, TheScreenDepthIsWhatATestSets)
{
    EXPECT_EQ(GetDeviceCaps(m_dc, BITSPIXEL), 32);
    kv::dc::setScreenBitsPerPixel(8);
    EXPECT_EQ(GetDeviceCaps(m_dc, BITSPIXEL), 8);
    // The depth is set without naming a context, so it is put back lest later tests see 8.
    kv::dc::setScreenBitsPerPixel(32);
    EXPECT_EQ(GetDeviceCaps(m_dc, BITSPIXEL), 32);
}

TEST_F(ScaledDrawingTest, FontsTurnThickenAndSlantTheirText)
{
    // Wipes the surface, draws the same four letters in a font of the given style, and returns
    // their bounding box with the number of inked pixels, so that styles can be compared without
    // fixing exact glyph shapes.
    auto draw = [&](LONG escapement, LONG weight, BYTE italic) {
        RECT white {0, 0, 100, 100};
        FillRect(m_dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        LOGFONTA lf {};
        // A negative height asks for the character height, without the internal leading.
        lf.lfHeight = -16;
        lf.lfEscapement = escapement;
        lf.lfWeight = weight;
        lf.lfItalic = italic;
        std::strcpy(lf.lfFaceName, "Arial");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(m_dc, font);
        SetBkMode(m_dc, TRANSPARENT);
        TextOutA(m_dc, 20, 80, "HHHH", 4);
        SelectObject(m_dc, old);
        DeleteObject(font);
        int ink = 0;
        const auto image = kv::dc::imageOf(kv::dc::targetBitmap(m_dc));
        for (uint32_t p : image.pixels)
            ink += p != kWhite;
        return std::pair {inked(), ink};
    };
    const auto [flat, flatInk] = draw(0, FW_NORMAL, 0);
    EXPECT_GT(flat.right - flat.left, flat.bottom - flat.top);
    // Escapement counts tenths of a degree, so 900 is 90 degrees and the wide line of text becomes
    // a tall one.
    const auto [upright, uprightInk] = draw(900, FW_NORMAL, 0);  // turned a quarter counter-clockwise
    EXPECT_GT(upright.bottom - upright.top, upright.right - upright.left);
    // The text climbs from y = 80, and bottom is one past the lowest inked row, so row 80 is the
    // last that may hold ink.
    EXPECT_LE(upright.bottom, 81);
    const auto [bold, boldInk] = draw(0, FW_BOLD, 0);
    EXPECT_GT(boldInk, flatInk);
    const auto [slanted, slantedInk] = draw(0, FW_NORMAL, 1);
    EXPECT_NE(slanted.right - slanted.left, 0);
    EXPECT_NE(slantedInk, flatInk);
}

TEST_F(ScaledDrawingTest, TextExtentsAreInLogicalUnits)
{
    LOGFONTA lf {};
    // 200 units are 20 pixels under the scaling below and 200 pixels in MM_TEXT; in units the
    // extent should be about the same in both.
    lf.lfHeight = -200;
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(m_dc, font);
    SetMapMode(m_dc, MM_ISOTROPIC);
    SetWindowExtEx(m_dc, 1000, 1000, nullptr);
    SetViewportExtEx(m_dc, 100, 100, nullptr);
    SIZE scaled {};
    ASSERT_TRUE(GetTextExtentPoint32A(m_dc, "H", 1, &scaled));
    SetMapMode(m_dc, MM_TEXT);
    SIZE plain {};
    ASSERT_TRUE(GetTextExtentPoint32A(m_dc, "H", 1, &plain));
    // One pixel is 10 units at this scale, so the tolerance allows for rounding to a whole pixel.
    EXPECT_NEAR(scaled.cy, plain.cy, 10);
    // An extent given in device pixels would be near 20 and fail here.
    EXPECT_GT(scaled.cy, 150);
    // A stock font takes its place, since the font must not be selected when it is deleted.
    SelectObject(m_dc, GetStockObject(DEFAULT_GUI_FONT));
    DeleteObject(font);
}

}  // namespace
