// The toolbox's dialog framework: modal and modeless dialogs from a module's
// templates, context help by help maps, the resource lookups and the
// transparent-colour bitmap routines.
#include "toolbox/app/CHelpIdMap.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/CToolboxDialog.h"
#include "toolbox/app/ResourceLookups.h"
#include "toolbox/app/TransparentBitmaps.h"

#include "platform/dc/DeviceContext.h"
#include "platform/modules/Modules.h"
#include "platform/shell/ShellControl.h"
#include "platform/ui/UiTest.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kDialog = 500;
constexpr uint32_t kHelpMap = 700;
constexpr uint32_t kHelpMapWithPartialPair = 701;
constexpr COLORREF kKey = RGB(128, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A COLORREF keeps red in its lowest byte, while the images compared here keep it in the third.
// kRed is 0x0000FF as a COLORREF and becomes 0xFF0000.
uint32_t pixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A 32-bit bitmap of the colours, row by row from the top.
HBITMAP bitmapOf(int width, const std::vector<COLORREF>& colours)
{
    // Each pixel is four bytes in the order blue, green, red and an unused 0, as 32-bit bitmaps
    // lay them out.
    std::vector<uint8_t> bits;
    for (COLORREF c : colours)
        bits.insert(bits.end(), {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    // The height follows from the list: six colours at width 3 make two rows. The list has to be a
    // whole number of rows.
    return CreateBitmap(width, static_cast<int>(colours.size()) / width, 1, 32, bits.data());
}

// A small dialog that adds two things to the framework: a help map loaded on opening, and a switch
// that lets a test refuse its creation.
class FrameworkDialog : public CToolboxDialog {
public:
    FrameworkDialog(HMODULE module, int templateId, int allow = 1)
        : CToolboxDialog(module, templateId, nullptr), m_allow(allow)
    { }
    INT_PTR OnInitDialog(HWND window, WPARAM, LPARAM) override
    {
        InitCommon(window);
        // The context help test relies on this map; it sends its help messages to a dialog opened
        // through here.
        HelpMap().Load(m_module, kHelpMap);
        // Nonzero leaves it to the dialog manager to set the first focus.
        return 1;
    }
    // With 0, ShowModal gives -1 and ShowModeless gives 0, the same results as for a template that
    // does not exist.
    int CanCreate() override { return m_allow; }

private:
    int m_allow;
};

class DialogFrameworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryExA("kvtbtestdialogs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_module, nullptr) << "the test resources lie beside the test program";
        // Requests, script and journal outlive a single test, so they are reset here and the tests
        // can compare whole lists.
        kv::shell::resetShell();
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
    }
    void TearDown() override
    {
        kv::ui::disarmScript();
        FreeLibrary(m_module);
    }

    // The help requests made since the test began, as {command, window}.
    static std::vector<std::pair<UINT, HWND>> helpRequests()
    {
        // Reduced to pairs so that a test can compare the list in one step, and an unexpected
        // extra request fails it as well.
        std::vector<std::pair<UINT, HWND>> requests;
        for (const auto& r : kv::shell::helpRequests())
            requests.emplace_back(r.command, r.window);
        return requests;
    }

    kv::test::TempStateRoot m_root;
    HMODULE m_module = nullptr;
};

TEST_F(DialogFrameworkTest, AModalDialogEndsWithThePressedButton)
{
    for (int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button);
        FrameworkDialog dialog(m_module, kDialog);
        kv::ui::scriptPress(button);
        EXPECT_EQ(dialog.ShowModal(), button);
        EXPECT_FALSE(IsWindow(dialog.Window()));
    }
    auto journal = kv::ui::journalEntries();
    ASSERT_FALSE(journal.empty());
    // The front entry comes from the first pass, the one ended with OK.
    EXPECT_NE(journal.front().text.find("\"Framework\""), std::string::npos);
}

TEST_F(DialogFrameworkTest, AModelessDialogIsDestroyedNotEnded)
{
    FrameworkDialog dialog(m_module, kDialog);
    ASSERT_EQ(dialog.ShowModeless(), 1);
    HWND window = dialog.Window();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_FALSE(dialog.IsModal());
    LOGFONTA font {};
    // For a font, GetObjectA returns the number of bytes it filled in, so a full structure also
    // shows that the handle is a real font.
    ASSERT_EQ(GetObjectA(dialog.NormalFont(), sizeof font, &font), static_cast<int>(sizeof font));
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    // Sent straight to the window as a button click. ShowModeless has already returned, so the
    // test needs no scripted press.
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(DialogFrameworkTest, RefusedOrMissingDialogsShowNothing)
{
    FrameworkDialog refused(m_module, kDialog, 0);
    // -1 cannot be mistaken for a button, since IDOK is 1 and IDCANCEL is 2.
    EXPECT_EQ(refused.ShowModal(), -1);
    EXPECT_EQ(refused.ShowModeless(), 0);
    FrameworkDialog missing(m_module, 9999);
    EXPECT_EQ(missing.ShowModal(), -1);
    EXPECT_EQ(missing.ShowModeless(), 0);
    EXPECT_TRUE(kv::ui::journalEntries().empty());
}

TEST_F(DialogFrameworkTest, ContextHelpFollowsTheHelpMapForShownControls)
{
    FrameworkDialog dialog(m_module, kDialog);
    ASSERT_EQ(dialog.ShowModeless(), 1);
    HWND window = dialog.Window();
    const struct {
        int control;
        bool helped;
    } cases[] = {{601, true}, {602, false}, {603, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        kv::shell::resetShell();
        HWND control = GetDlgItem(window, c.control);
        // Names the control both by its ID and by its window, as F1 on that control would.
        HELPINFO info {sizeof info, HELPINFO_WINDOW, c.control, control, 0, {0, 0}};
        SendMessageA(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        auto expected = c.helped ? std::vector<std::pair<UINT, HWND>> {{HELP_WM_HELP, control}}
                                 : std::vector<std::pair<UINT, HWND>> {};
        EXPECT_EQ(helpRequests(), expected);

        // A right click on the dialog's background over the control.
        kv::shell::resetShell();
        RECT area {};
        GetWindowRect(control, &area);
        // The window passed is the dialog itself, so the control has to be found from the point.
        // That point is in screen coordinates, one pixel inside the control's top left corner.
        SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
            MAKELPARAM(static_cast<WORD>(area.left + 1), static_cast<WORD>(area.top + 1)));
        expected = c.helped ? std::vector<std::pair<UINT, HWND>> {{HELP_CONTEXTMENU, control}}
                            : std::vector<std::pair<UINT, HWND>> {};
        EXPECT_EQ(helpRequests(), expected);
    }
    DestroyWindow(window);
}

TEST_F(DialogFrameworkTest, HelpMapsAndPairTablesReadWholeRecords)
{
    CHelpIdMap map;
    map.Load(m_module, kHelpMap);
    EXPECT_EQ(map.Count(), 3u);
    EXPECT_EQ(map.Lookup(602), 3002u);
    EXPECT_EQ(map.Lookup(603), 0u);
    // Loading replaces the old content: the count becomes 2 here, not 5, and the missing resource
    // 9999 further down empties the map.
    map.Load(m_module, kHelpMapWithPartialPair);
    EXPECT_EQ(map.Count(), 2u) << "a trailing partial pair is no pair";
    EXPECT_EQ(map.Lookup(603), 3004u);
    map.Load(m_module, 9999);
    EXPECT_EQ(map.Count(), 0u);

    HMODULE toolbox = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(toolbox, nullptr);
    map.Load(toolbox, 1679);
    // Three pairs in 12 bytes make 4 bytes a pair.
    EXPECT_EQ(map.Count(), 3u) << "a help map of 12 bytes holds three pairs";
    EXPECT_EQ(LookupResourcePair(toolbox, 1800, 178), 0x2B5u);
    EXPECT_NE(LoadDialogTemplate(toolbox, 163), nullptr);
    FreeLibrary(toolbox);

    // An unknown key, a missing resource and a null module all give 0, so a caller cannot tell
    // these apart from a stored 0.
    const struct {
        HMODULE module;
        uint32_t resource, key, value;
    } pairs[] = {
        {m_module, 1800, 178, 0xB5},
        {m_module, 1800, 42, 7},  // the first record of the key
        {m_module, 1800, 5, 0},
        {m_module, 9999, 178, 0},
        {nullptr, 1800, 178, 0},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.key);
        EXPECT_EQ(LookupResourcePair(p.module, p.resource, p.key), p.value);
    }
    EXPECT_EQ(LoadDialogTemplate(m_module, 9999), nullptr);
}

TEST_F(DialogFrameworkTest, ReplaceBitmapColourPutsTheFaceWhereTheKeyWas)
{
    // Read at run time, so the expected pixels follow whatever face colour the system reports.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The context is only 1 by 1, smaller than the 3 by 2 bitmap; the result is read from the
    // bitmap itself.
    HDC screen = kv::dc::createImageDC(1, 1);
    HBITMAP bitmap = bitmapOf(3, {kKey, kRed, kKey, kBlue, kKey, kRed});
    ReplaceBitmapColour(bitmap, screen, kKey);
    EXPECT_EQ(kv::dc::imageOf(bitmap).pixels,
        (std::vector<uint32_t> {pixel(face), pixel(kRed), pixel(face), pixel(kBlue), pixel(face), pixel(kRed)}));

    // With the face as key nothing changes, not even the face's own pixels.
    HBITMAP faced = bitmapOf(2, {face, kRed});
    ReplaceBitmapColour(faced, screen, face);
    EXPECT_EQ(kv::dc::imageOf(faced).pixels, (std::vector<uint32_t> {pixel(face), pixel(kRed)}));
    DeleteObject(bitmap);
    DeleteObject(faced);
    DeleteDC(screen);
}

TEST_F(DialogFrameworkTest, DrawTransparentBitmapLeavesTheTargetUnderTheKey)
{
    HDC target = kv::dc::createImageDC(4, 3);
    RECT all {0, 0, 4, 3};
    HBRUSH blue = CreateSolidBrush(kBlue);
    FillRect(target, &all, blue);
    DeleteObject(blue);
    HBITMAP bitmap = bitmapOf(2, {kRed, kKey, kKey, kRed});
    // The 2 by 2 bitmap lands on columns 1 and 2 of rows 1 and 2. Its red pixels fall at indexes
    // 1*4+1 = 5 and 2*4+2 = 10 of the target, and the two key pixels between them leave the blue.
    DrawTransparentBitmap(bitmap, target, kKey, 1, 1);
    uint32_t b = pixel(kBlue), r = pixel(kRed);
    EXPECT_EQ(kv::dc::imageOf(kv::dc::targetBitmap(target)).pixels,
        (std::vector<uint32_t> {b, b, b, b, b, r, b, b, b, b, r, b}));
    EXPECT_EQ(kv::dc::imageOf(bitmap).pixels, (std::vector<uint32_t> {r, pixel(kKey), pixel(kKey), r}))
        << "the bitmap itself is left as it was";
    DeleteObject(bitmap);
    DeleteDC(target);
}

}  // namespace
