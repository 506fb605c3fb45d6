// Window services the toolbox uses: moving a window, its class icon, a
// module's shared icons, page titles given as string resources, and static
// texts of several lines.
#include "platform/dc/DeviceContext.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"
#include "platform/ui/WinUser.h"
#include "tests/platform/modules/TestModuleIds.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

LRESULT plainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The parent also picks the class: with one the window is a "Static" child, without one it is of
// the plain class registered here. Either way it starts at (10, 20) with a size of 200 by 100.
HWND plainWindow(DWORD style = WS_CAPTION, HWND parent = nullptr, const char* text = "")
{
    // A static initialiser runs once per process; registering the same class name a second time
    // would fail.
    static bool registered = [] {
        WNDCLASSA wc {};
        wc.lpfnWndProc = plainProc;
        wc.lpszClassName = "KvPlainWindow";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(
        0, parent ? "Static" : "KvPlainWindow", text, style, 10, 20, 200, 100, parent, nullptr, nullptr, nullptr);
}

INT_PTR titledPageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(ToolboxServicesTest, SetWindowPosMovesAndSizesAsAsked)
{
    HWND window = plainWindow();
    // The rows share one window, so each starts from the rectangle the last one left. The first
    // ignores the size and keeps 200 by 100, giving 30 + 200 = 230 and 40 + 100 = 140. The second
    // ignores the point (1, 2) and only sizes to 50 by 60. The third applies both, giving 5 + 50 =
    // 55 and 6 + 60 = 66.
    const struct {
        UINT flags;
        RECT expected;
    } cases[] = {
        {SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW, {30, 40, 230, 140}},
        {SWP_NOMOVE, {30, 40, 80, 100}},
        {0, {5, 6, 55, 66}},
    };
    const POINT moves[] = {{30, 40}, {1, 2}, {5, 6}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(SetWindowPos(window, nullptr, moves[i].x, moves[i].y, 50, 60, cases[i].flags));
        RECT area {};
        GetWindowRect(window, &area);
        EXPECT_EQ(std::vector<LONG>({area.left, area.top, area.right, area.bottom}),
            std::vector<LONG>(
                {cases[i].expected.left, cases[i].expected.top, cases[i].expected.right, cases[i].expected.bottom}));
    }
    DestroyWindow(window);
    EXPECT_FALSE(SetWindowPos(window, nullptr, 0, 0, 1, 1, 0));
}

TEST(ToolboxServicesTest, TheClassIconOfAWindowIsSetIn32Bits)
{
    HWND window = plainWindow();
    // The test compares handle values and draws nothing, so a stock object serves as the icon.
    HICON icon = GetStockObject(NULL_BRUSH);
    auto value = static_cast<LONG>(reinterpret_cast<uintptr_t>(icon));
    EXPECT_EQ(SetClassLongA(window, GCL_HICON, value), 0u);
    EXPECT_EQ(GetClassLongPtrA(window, GCL_HICON), reinterpret_cast<ULONG_PTR>(icon));
    // Setting 0 returns the old value and also clears the icon for later windows, since the class
    // stays registered after this window is gone.
    EXPECT_EQ(SetClassLongA(window, GCL_HICON, 0), static_cast<DWORD>(value));
    DestroyWindow(window);
}

TEST(ToolboxServicesTest, AModulesIconIsSharedAndDrawsItsPicture)
{
    kv::test::TempStateRoot root;
    HMODULE module = LoadLibraryA("kvtestmodule");
    ASSERT_NE(module, nullptr);
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(IDI_PIXEL));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(IDI_PIXEL)), icon);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(IDI_PIXEL)), icon) << "a shared icon outlives DestroyIcon";
    EXPECT_EQ(kv::dc::imageOf(icon).pixels, (std::vector<uint32_t> {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}));
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(IDB_PIXEL)), nullptr) << "a bitmap is no icon";
    FreeLibrary(module);
}

TEST(ToolboxServicesTest, APagesTitleMayBeAStringResource)
{
    kv::test::TempStateRoot root;
    HMODULE module = LoadLibraryA("kvtestmodule");
    ASSERT_NE(module, nullptr);
    PROPSHEETPAGEA page {};
    page.dwSize = sizeof page;
    // Without PSP_USETITLE the sheet would ignore pszTitle. The title is a resource id packed into
    // a pointer, looked up in hInstance.
    page.dwFlags = PSP_USETITLE;
    page.hInstance = module;
    page.pszTemplate = MAKEINTRESOURCEA(IDD_SETTINGS);
    page.pszTitle = MAKEINTRESOURCEA(IDS_ONE);
    page.pfnDlgProc = titledPageProc;
    PROPSHEETHEADERA header {};
    header.dwSize = sizeof header;
    // PSH_MODELESS makes PropertySheetA return the sheet's window at once, hence the cast and the
    // DestroyWindow below. PSH_PROPSHEETPAGE says that ppsp, not an array of page handles, holds
    // the pages.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_MODELESS;
    header.pszCaption = "Titles";
    header.nPages = 1;
    header.ppsp = &page;
    auto sheet = reinterpret_cast<HWND>(PropertySheetA(&header));
    ASSERT_NE(sheet, nullptr);
    HWND tab = GetDlgItem(sheet, IDC_PS_TAB);
    char title[64] = {};
    TCITEMA item {TCIF_TEXT, 0, 0, title, sizeof title, 0, 0};
    SendMessageA(tab, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(title, "One (US)");
    DestroyWindow(sheet);
    FreeLibrary(module);
}

TEST(ToolboxServicesTest, AStaticTextKeepsItsLineBreaksAndWrapsAtBlanks)
{
    HWND window = plainWindow(WS_POPUP | WS_VISIBLE);
    HWND text = plainWindow(WS_CHILD | WS_VISIBLE, window, "Top\r\nsecond line words that do not fit in one line");
    // Narrowed from 200 to 120 pixels so that the second line has to wrap.
    MoveWindow(text, 0, 0, 120, 100, FALSE);
    HBITMAP picture = kv::ui::renderWindow(window);
    kv::dc::Image image = kv::dc::imageOf(picture);
    DeleteObject(picture);
    // Rows with ink, grouped into lines of text.
    int lines = 0;
    // A line is counted where an inked row follows a blank one: blank, ink, ink, blank, ink makes
    // two. The scan covers just the 120 by 100 pixels of the static text, and a row's search stops
    // at its first dark pixel.
    bool inLine = false;
    for (int y = 0; y < 100; ++y) {
        bool ink = false;
        for (int x = 0; x < 120 && !ink; ++x)
            ink = (image.pixels[static_cast<size_t>(y * image.width + x)] & 0xFF) < 0x80;
        if (ink && !inLine) ++lines;
        inLine = ink;
    }
    // A lower bound, because how often the second line wraps depends on the font.
    EXPECT_GE(lines, 3) << "the first line, the second, and what the second wrapped";
    DestroyWindow(window);
}

}  // namespace
