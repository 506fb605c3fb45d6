// The state a page's own drawing changes and gives back: saved states,
// origins, clip regions, turned text and recorded escapes.
#include "platform/dc/DeviceContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Gives each test its own DC, as saved levels, origins, clip and call record all belong to it.
class DeviceContextStateTest : public ::testing::Test {
protected:
    void TearDown() override { DeleteDC(m_dc); }

    // Counts in bitmap pixels, row by row from the top, whatever origins or clip are set.
    uint32_t pixel(int x, int y) const
    {
        const auto image = kv::dc::imageOf(kv::dc::targetBitmap(m_dc));
        return image.pixels[static_cast<size_t>(y) * image.width + x];
    }

    // Takes logical coordinates, which the origins move; the right and bottom edges are left out.
    void fill(int l, int t, int r, int b)
    {
        RECT rect {l, t, r, b};
        FillRect(m_dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }

    HDC m_dc = kv::dc::createImageDC(40, 40);
};

TEST_F(DeviceContextStateTest, RestoringGivesBackEachSavedLevel)
{
    EXPECT_EQ(SaveDC(m_dc), 1);
    SetBkMode(m_dc, TRANSPARENT);
    SetTextColor(m_dc, RGB(1, 2, 3));
    SetTextCharacterExtra(m_dc, 4);
    EXPECT_EQ(SaveDC(m_dc), 2);
    SetTextColor(m_dc, RGB(9, 9, 9));
    EXPECT_EQ(SetGraphicsMode(m_dc, GM_ADVANCED), GM_COMPATIBLE);

    // -1 means the newest level, 2, saved before the second colour and the advanced mode were set.
    EXPECT_TRUE(RestoreDC(m_dc, -1));
    EXPECT_EQ(GetTextColor(m_dc), RGB(1, 2, 3));
    EXPECT_EQ(GetGraphicsMode(m_dc), GM_COMPATIBLE);
    EXPECT_EQ(GetTextCharacterExtra(m_dc), 4);
    // A positive number names the level itself. Level 1 was saved before any change, so the
    // defaults return.
    EXPECT_TRUE(RestoreDC(m_dc, 1));
    EXPECT_EQ(GetBkMode(m_dc), OPAQUE);
    EXPECT_EQ(GetTextCharacterExtra(m_dc), 0);
    // Nothing is left to restore; bad levels and handles fail.
    EXPECT_FALSE(RestoreDC(m_dc, 1));
    EXPECT_FALSE(RestoreDC(m_dc, -1));
    EXPECT_EQ(SaveDC(nullptr), 0);
}

TEST_F(DeviceContextStateTest, OriginsAndTheClipRegionPlaceAndBoundTheDrawing)
{
    POINT before {7, 7};
    EXPECT_TRUE(SetViewportOrgEx(m_dc, 10, 10, &before));
    EXPECT_EQ(before.x, 0);
    // A device place is logical minus window origin plus viewport origin: x is 0 - 5 + 10 = 5, y
    // is 0 - 0 + 10 = 10.
    EXPECT_TRUE(SetWindowOrgEx(m_dc, 5, 0, nullptr));
    fill(0, 0, 2, 2);  // lands at (5, 10)
    EXPECT_EQ(pixel(5, 10), 0u);
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);

    // The region counts in device units, so the origins still set do not move it. The DC clips
    // with a copy, which lets the region be deleted at once.
    HRGN region = CreateRectRgn(20, 20, 30, 30);
    EXPECT_EQ(SelectClipRgn(m_dc, region), SIMPLEREGION);
    DeleteObject(region);
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    SetWindowOrgEx(m_dc, 0, 0, nullptr);
    fill(0, 0, 40, 40);
    EXPECT_EQ(pixel(25, 25), 0u);
    EXPECT_EQ(pixel(15, 15), 0xFFFFFFu);
    // A null region lifts the clip.
    EXPECT_EQ(SelectClipRgn(m_dc, nullptr), SIMPLEREGION);
    fill(0, 0, 40, 40);
    EXPECT_EQ(pixel(15, 15), 0u);
}

TEST_F(DeviceContextStateTest, EscapesAreRecordedWithTheirBytesAndTurnedTextWithItsEscapement)
{
    const char record[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(ExtEscape(m_dc, 0x1234, 5, record, 0, nullptr), 0);
    // A size without data returns 0 as well but leaves no entry in the record.
    EXPECT_EQ(ExtEscape(m_dc, 0x1234, 5, nullptr, 0, nullptr), 0);
    LOGFONTW font {};
    font.lfHeight = -12;
    // In tenths of a degree, so a quarter turn.
    font.lfEscapement = 900;
    HFONT turned = CreateFontIndirectW(&font);
    HGDIOBJ old = SelectObject(m_dc, turned);
    EXPECT_TRUE(ExtTextOutW(m_dc, 20, 30, 0, nullptr, u"Up", 2, nullptr));
    SelectObject(m_dc, old);
    DeleteObject(turned);
    EXPECT_EQ(kv::dc::recordedCalls(m_dc),
        (std::vector<std::string> {"ExtEscape 0x00001234 01020304 05", "TextOut 20,30 \"Up\" turned 900"}));
}

}  // namespace
