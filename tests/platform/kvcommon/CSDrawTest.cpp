// The common library's bitmap and window helpers on the headless window model.
#include "platform/kvcommon/CSDraw.h"

#include "platform/dc/DeviceContext.h"

#include <gtest/gtest.h>

namespace {

// Puts the key colour at (0,0) and (1,1). The bitmap outlives the context it was drawn through, so
// the caller has to delete it.
HBITMAP twoByTwo(COLORREF key, COLORREF other)
{
    HDC dc = kv::dc::createImageDC(2, 2);
    SetPixel(dc, 0, 0, key);
    SetPixel(dc, 1, 0, other);
    SetPixel(dc, 0, 1, other);
    SetPixel(dc, 1, 1, key);
    HBITMAP b = kv::dc::targetBitmap(dc);
    DeleteDC(dc);
    return b;
}

TEST(CSDrawTest, TransparentBitmapTakesTheBackgroundWhereTheKeyColourWas)
{
    HBITMAP source = twoByTwo(RGB(255, 0, 255), RGB(10, 20, 30));
    HDC item = kv::dc::createImageDC(10, 10);
    SetBkColor(item, RGB(192, 192, 192));
    HBITMAP transparent = CSMakeTransparentBitmap(source, item);
    ASSERT_NE(transparent, nullptr);
    // Pixels run row by row as 0xRRGGBB, unlike a COLORREF, which has red in the low byte: RGB(10,
    // 20, 30) is 0x0A141E. The key pixels took the item's background colour, where 192 is 0xC0.
    EXPECT_EQ(kv::dc::imageOf(transparent).pixels, (std::vector<uint32_t> {0xC0C0C0, 0x0A141E, 0x0A141E, 0xC0C0C0}));
    EXPECT_EQ(kv::dc::imageOf(source).pixels[0], 0xFF00FFu) << "the source is unchanged";

    DRAWITEMSTRUCT di {};
    di.hDC = item;
    di.rcItem = {3, 4, 4, 10};  // narrower than the bitmap: cut
    EXPECT_TRUE(CSDrawBitmap(transparent, &di));
    // Column 3 is the only one drawn, and (3,5) shows the bitmap's pixel (0,1). Its neighbour
    // (4,5) lies outside the rectangle and stays white.
    EXPECT_EQ(GetPixel(item, 3, 5), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(item, 4, 5), RGB(255, 255, 255));
    EXPECT_FALSE(CSDrawBitmap(transparent, nullptr));
    EXPECT_EQ(CSMakeTransparentBitmap(nullptr, item), nullptr);
    DeleteDC(item);
    DeleteObject(transparent);
    DeleteObject(source);
}

TEST(CSDrawTest, CenterWindowOnItsParentOrTheScreen)
{
    HWND parent = CreateWindowExA(0, "Static", "", WS_POPUP, 100, 50, 400, 300, nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 200, 100, parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(CSCenterWindow(dialog, parent));
    RECT r;
    GetWindowRect(dialog, &r);
    // 100 + (400 - 200) / 2 = 200 across and 50 + (300 - 100) / 2 = 150 down.
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.top, 150);
    EXPECT_EQ(r.right - r.left, 200);
    ASSERT_TRUE(CSCenterWindow(dialog, nullptr));
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, (1024 - 200) / 2);
    EXPECT_EQ(r.top, (768 - 100) / 2);

    HWND child = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 100, 50, parent, nullptr, nullptr, nullptr);
    ASSERT_TRUE(CSCenterWindow(child, parent));
    GetWindowRect(child, &r);
    // GetWindowRect answers in screen coordinates, though a child is placed relative to its
    // parent: 100 + (400 - 100) / 2 = 250.
    EXPECT_EQ(r.left, 250);
    EXPECT_EQ(r.top, 175);
    DestroyWindow(parent);
    // The dialog is owned by the parent and was destroyed with it, so its handle no longer names a
    // window.
    EXPECT_FALSE(CSCenterWindow(dialog, nullptr));
}

}  // namespace
