// A dialog's picture: the frame, the standard controls and an owner-drawn
// item, compared with a reference image within a tolerance.
#include "platform/dc/DeviceContext.h"
#include "platform/ui/UiTest.h"

#include "tests/platform/ui/DialogBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using kv::test::DialogBuilder;

// One dialog with a range of standard controls is drawn into a bitmap and checked in steps from
// exact to loose. previewProc gives the controls their contents when the dialog is made and paints
// the owner-drawn swatch when asked. The test then checks the number of swatch paintings, the
// picture's size and two exact pixels, and last the share of pixels that differ from a reference
// image, which must be below 3%.
constexpr int IDC_SWATCH = 301;
constexpr int IDC_PAPER = 302;
constexpr int IDC_FONTS = 303;
constexpr int IDC_INK = 304;
// Counts the paintings of the swatch only, as other items return before it is raised.
int g_drawItems = 0;

INT_PTR previewProc(HWND dlg, UINT msg, WPARAM, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        CheckDlgButton(dlg, 103, BST_CHECKED);
        // Of the buttons 104 to 105, the last argument is the one checked: "Landscape".
        CheckRadioButton(dlg, 104, 105, 105);
        SendDlgItemMessageA(dlg, IDC_PAPER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("A4"));
        SendDlgItemMessageA(dlg, IDC_PAPER, CB_SETCURSEL, 0, 0);
        for (const char* font : {"Courier", "Gothic", "Times"})
            SendDlgItemMessageA(dlg, IDC_FONTS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font));
        // Counted from 0, so "Gothic" is selected.
        SendDlgItemMessageA(dlg, IDC_FONTS, LB_SETCURSEL, 1, 0);
        // 60 of the progress bar's default range of 0 to 100.
        SendDlgItemMessageA(dlg, IDC_INK, PBM_SETPOS, 60, 0);
        return TRUE;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        // FALSE tells the dialog that the item was not drawn here.
        if (item->CtlType != ODT_STATIC || item->CtlID != IDC_SWATCH) return FALSE;
        ++g_drawItems;
        HBRUSH red = CreateSolidBrush(RGB(220, 0, 0));
        FillRect(item->hDC, &item->rcItem, red);
        DeleteObject(red);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Pixels whose colour differs by more than `channel` in a component.
double differingShare(const kv::dc::Image& a, const kv::dc::Image& b, int channel)
{
    // Both pictures must have the same size, since the loop runs over the first and uses the same
    // index in the second; the test asserts this beforehand.
    size_t differing = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a.pixels[i] >> shift) & 0xFF) -
                    static_cast<int>((b.pixels[i] >> shift) & 0xFF)) > channel) {
                ++differing;
                // A pixel counts once, however many of its components differ. With a limit of 64,
                // components 0x40 and 0x80 still pass, being exactly 64 apart; 0x40 and 0x81 do
                // not.
                break;
            }
    return static_cast<double>(differing) / static_cast<double>(a.pixels.size());
}

TEST(RenderTest, DialogLooksLikeItsReferenceImage)
{
    auto bytes = DialogBuilder(u"Print Preview", 180, 130)
                     .add(101, u"Static", u"Paper size:", SS_LEFT, 8, 10, 50, 8)
                     .add(IDC_PAPER, u"ComboBox", u"", CBS_DROPDOWNLIST, 60, 8, 80, 60)
                     .add(102, u"Button", u"Options", BS_GROUPBOX, 6, 26, 96, 52)
                     .add(103, u"Button", u"Collate", BS_AUTOCHECKBOX, 12, 38, 80, 10)
                     .add(104, u"Button", u"Portrait", BS_AUTORADIOBUTTON | WS_GROUP, 12, 50, 80, 10)
                     .add(105, u"Button", u"Landscape", BS_AUTORADIOBUTTON, 12, 62, 80, 10)
                     .add(IDC_FONTS, u"ListBox", u"", 0, 108, 28, 64, 50)
                     .add(106, u"Edit", u"2", 0, 8, 84, 30, 12)
                     .add(IDC_SWATCH, u"Static", u"", SS_OWNERDRAW, 44, 84, 20, 12)
                     .add(IDC_INK, u"msctls_progress32", u"", 0, 70, 86, 100, 8)
                     .add(IDOK, u"Button", u"OK", BS_DEFPUSHBUTTON, 66, 110, 50, 14)
                     .add(IDCANCEL, u"Button", u"Cancel", BS_PUSHBUTTON, 122, 110, 50, 14)
                     .bytes();
    HWND dlg = CreateDialogIndirectParamA(nullptr, bytes.data(), nullptr, previewProc, 0);
    ASSERT_NE(dlg, nullptr);
    // Reset after the dialog is made, so only the painting done by renderWindow is counted.
    g_drawItems = 0;
    HBITMAP picture = kv::ui::renderWindow(dlg);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(g_drawItems, 1);
    kv::dc::Image image = kv::dc::imageOf(picture);
    RECT frame;
    GetWindowRect(dlg, &frame);
    EXPECT_EQ(image.width, frame.right - frame.left);
    EXPECT_EQ(image.height, frame.bottom - frame.top);
    // Row 10, ten pixels in from the right edge. Pixels hold red in the high byte and blue in the
    // low one, so this is dark blue.
    EXPECT_EQ(image.pixels[static_cast<size_t>(image.width) * 10 + image.width - 10], 0x000080u) << "the caption bar";
    HWND swatch = GetDlgItem(dlg, IDC_SWATCH);
    POINT centre {0, 0};
    RECT r;
    GetClientRect(swatch, &r);
    centre = {r.right / 2, r.bottom / 2};
    // Moves the centre from the swatch's client area to the dialog's. The picture also holds the
    // frame, so reading the pixel adds 3 across and 21 down.
    MapWindowPoints(swatch, dlg, &centre, 1);
    // The brush's red of 220 is 0xDC, here in the high byte, whereas a COLORREF keeps red in the
    // low byte.
    EXPECT_EQ(image.pixels[static_cast<size_t>(centre.y + 21) * image.width + centre.x + 3], 0xDC0000u)
        << "the owner-drawn item";

    const std::filesystem::path reference = KV_TEST_DATA "/platform/ui/dialog.png";
    const std::filesystem::path actual = std::filesystem::absolute("ui-dialog-actual.png");
    // Saved before the reference is loaded, so that a missing or differing reference leaves a
    // picture to look at.
    ASSERT_TRUE(kv::dc::savePng(picture, actual));
    HBITMAP expected = kv::dc::loadPng(reference);
    ASSERT_NE(expected, nullptr) << "no reference image; this run's picture is " << actual;
    kv::dc::Image want = kv::dc::imageOf(expected);
    // The sizes must agree before the pixels are compared one by one.
    ASSERT_EQ(want.width, image.width);
    ASSERT_EQ(want.height, image.height);
    // Text edges may fall differently with another font rasteriser.
    EXPECT_LT(differingShare(want, image, 64), 0.03) << "compare " << reference << " with " << actual;
    DeleteObject(expected);
    DeleteObject(picture);
    DestroyWindow(dlg);
}

}  // namespace
