// Pictures of the resource library drawn into an item: each kind and
// alignment, a picture larger than the item, and the masks, by pixel and
// against reference images.
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/ReferenceImage.h"
#include "uiplugin/sheet/GUIResources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Draws library bitmaps into an owner-drawn item of a dialog and reads the item's window image
// back, to check single pixels or compare the whole with a reference. The resource library has to
// be loaded before the first drawing, so SetUp does that and then calls fresh(), which paints the
// item green; a pixel the drawing leaves alone therefore still reads green. Tests that must not
// see an earlier case's picture call fresh() again for each case.
constexpr int kItem = 500;
constexpr UINT kShape = 200, kMask = 201, kLarge = 202;
constexpr uint32_t kMagenta = 0xFF00FF, kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00FF00;

class PictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(u"" KV_TEST_PLUGIN_STRINGS_PATH)), 1);
        fresh();
    }
    void TearDown() override
    {
        // A fatal failure in SetUp skips the test body but not TearDown, so the dialog may still
        // be null here.
        if (m_dialog) DestroyWindow(m_dialog);
        GUIResources::freeResourceLibrary();
    }
    // A new dialog whose item is filled with green.
    void fresh()
    {
        if (m_dialog) DestroyWindow(m_dialog);
        m_template = kv::test::DialogBuilder(u"Pictures", 120, 80, WS_POPUP)
                         .add(kItem, u"Static", u"", SS_OWNERDRAW, 10, 10, 40, 24)
                         .bytes();
        m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &PictureTest::procedure, 0);
        ASSERT_NE(m_dialog, nullptr);
        // The template gives the item's size in dialog units, so the tests derive positions from
        // this pixel rectangle.
        GetClientRect(item(), &m_client);
        // A known colour under the pictures.
        HDC dc = GetDC(item());
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &m_client, green);
        DeleteObject(green);
        ReleaseDC(item(), dc);
    }
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }
    HWND item() const { return GetDlgItem(m_dialog, kItem); }

    // Takes a new image on each call, so it sees the latest drawing. Rows lie one after another:
    // in an image 60 wide, (5, 3) is index 185. The mask drops the top byte, leaving 0xRRGGBB.
    uint32_t pixel(int x, int y)
    {
        HBITMAP shown = kv::ui::windowImage(item());
        const kv::dc::Image image = kv::dc::imageOf(shown);
        DeleteObject(shown);
        EXPECT_LT(x, image.width);
        EXPECT_LT(y, image.height);
        return image.pixels.at(static_cast<size_t>(y) * image.width + x) & 0xFFFFFF;
    }
    // A COLORREF holds red in its lowest byte, while pixel() returns red in the highest, so the
    // bytes are swapped: 0xC8D0D4 becomes 0xD4D0C8.
    uint32_t face() const
    {
        const COLORREF c = GetSysColor(COLOR_BTNFACE);
        return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }

    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
    RECT m_client {};
};

TEST_F(PictureTest, EachAlignmentPlacesThePicture)
{
    RECT size;
    GUIResources::bitmapSize(kShape, size);
    EXPECT_EQ(size.right, 20);
    EXPECT_EQ(size.bottom, 12);
    // Centring leaves half of the spare space before the picture: an item 60 wide gives dx = 20.
    const int dx = (m_client.right - 20) / 2, dy = (m_client.bottom - 12) / 2;
    const struct {
        int alignment;
        int x, y;
    } cases[] = {{0, dx, dy}, {1, 0, dy}, {2, dx, 0}, {7, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        GUIResources::drawPicture(item(), kShape, 0, c.alignment, 0);
        EXPECT_EQ(pixel(c.x, c.y), kMagenta);
        EXPECT_EQ(pixel(c.x + 5, c.y + 3), kBlue);
        EXPECT_EQ(pixel(c.x + 10, c.y + 6), kRed);
    }
}

TEST_F(PictureTest, TheKindsDrawTheBackgroundAsItsOwnTheFaceOrTheWindow)
{
    const int x = (m_client.right - 20) / 2, y = (m_client.bottom - 12) / 2;
    const struct {
        const char* name;
        int kind;
        UINT mask;
        uint32_t background;  // 0: the button face
        uint32_t around;      // outside the picture; 0: the button face
    } cases[] = {
        {"plain", 0, 0, kMagenta, kGreen},
        {"on the face", 1, 0, 0, 0},
        {"through the mask bitmap", 2, kMask, kGreen, kGreen},
        {"through a made mask", 2, 0, kGreen, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fatal assertion inside fresh() returns from fresh() alone, so the loop has to ask for
        // the failure before it draws without a dialog.
        fresh();
        if (HasFatalFailure()) return;
        GUIResources::drawPicture(item(), kShape, c.mask, 0, c.kind);
        EXPECT_EQ(pixel(x, y), c.background ? c.background : face());
        // The last pixel of the 20 by 12 picture; with the one at (x, y) it checks two opposite
        // corners.
        EXPECT_EQ(pixel(x + 19, y + 11), c.background ? c.background : face());
        EXPECT_EQ(pixel(0, 0), c.around ? c.around : face());
        EXPECT_EQ(pixel(x + 5, y + 3), kBlue);
        EXPECT_EQ(pixel(x + 10, y + 6), kRed);
    }
}

TEST_F(PictureTest, APictureLargerThanTheItemIsCentredAtNegativeOffsets)
{
    const int x = (m_client.right - 100) / 2, y = (m_client.bottom - 80) / 2;
    ASSERT_LT(x, 0);
    ASSERT_LT(y, 0);
    GUIResources::drawPicture(item(), kLarge, 0, 0, 0);
    for (const POINT p : {POINT {0, 0}, POINT {m_client.right - 1, 0}, POINT {0, m_client.bottom - 1}}) {
        // Turns an item position into a bitmap position. With an item 60 wide x is -20, so item
        // column 0 shows bitmap column 20.
        const int px = p.x - x, py = p.y - y;
        SCOPED_TRACE(testing::Message() << px << "," << py);
        // The expected picture is a 2 by 2 checkerboard split at column 50 and row 40: top left
        // and bottom right are red, the other two blue.
        EXPECT_EQ(pixel(p.x, p.y), (px < 50) == (py < 40) ? kRed : kBlue);
    }
}

TEST_F(PictureTest, EachKindAndAlignmentLooksLikeItsReference)
{
    const struct {
        const char* name;
        UINT bitmap, mask;
        int alignment, kind;
    } cases[] = {
        {"picture-plain-centred", kShape, 0, 0, 0},
        {"picture-plain-left", kShape, 0, 1, 0},
        {"picture-plain-top", kShape, 0, 2, 0},
        {"picture-plain-corner", kShape, 0, 7, 0},
        {"picture-on-face", kShape, 0, 0, 1},
        {"picture-mask-bitmap", kShape, kMask, 0, 2},
        {"picture-made-mask", kShape, 0, 0, 2},
        {"picture-larger-than-item", kLarge, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (HasFatalFailure()) return;
        GUIResources::drawPicture(item(), c.bitmap, c.mask, c.alignment, c.kind);
        HBITMAP shown = kv::ui::windowImage(item());
        EXPECT_TRUE(kv::test::looksLikeReference(shown, c.name, 0.01));
        if (shown) DeleteObject(shown);
    }
}

TEST_F(PictureTest, AMissingPictureDrawsNothing)
{
    // Starts with non-zero values, so the zeros below must have been written by the call.
    RECT size {1, 2, 3, 4};
    GUIResources::bitmapSize(999, size);
    EXPECT_EQ(size.right, 0);
    EXPECT_EQ(size.bottom, 0);
    // Kind 1 would paint the surroundings in the button face, so a green pixel shows that not even
    // the background was filled.
    GUIResources::drawPicture(item(), 999, 0, 0, 1);
    EXPECT_EQ(pixel(0, 0), kGreen);
}

}  // namespace
