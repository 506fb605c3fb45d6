// Hyperlinks: static texts made links, fitted and aligned to their texts,
// their cursor and colours under the mouse, what a click opens, and the
// addresses the browser launcher refuses.
#include "toolbox/app/Hyperlink.h"
#include "toolbox/app/UsageReportDialogs.h"

#include "platform/dc/DeviceContext.h"
#include "platform/files/TempFiles.h"
#include "platform/modules/Modules.h"
#include "platform/registry/Registry.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellControl.h"
#include "platform/ui/UiTest.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The dialog and its controls in the module "kvtbtestdialogs"; the numbers have to match its
// template.
constexpr int kLinksDialog = 510;
constexpr int kLeftText = 611;
constexpr int kRightByStyle = 612;
constexpr int kRightByExtendedStyle = 613;
constexpr int kPlainText = 614;
constexpr int kReference = 615;
// A COLORREF holds red in its lowest byte and blue in its third, so 0xFF0000 is blue and 0x0000FF
// red.
constexpr COLORREF kNormal = 0xFF0000;     // blue
constexpr COLORREF kHighlight = 0x0000FF;  // red

// Turns a COLORREF into the order of the image's pixels, where red is the high byte: kNormal,
// 0xFF0000, becomes 0x0000FF.
uint32_t pixelOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// Answering WM_INITDIALOG with TRUE lets the system set the focus; everything else gets the
// default handling. Nothing here closes the dialog, so TearDown destroys it.
INT_PTR plainDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A window's rectangle in its parent's client coordinates.
RECT placeOf(HWND window)
{
    RECT area {};
    GetWindowRect(window, &area);
    // ScreenToClient converts one point at a time, so the rectangle is taken apart into two
    // corners.
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    ScreenToClient(GetParent(window), &corners[0]);
    ScreenToClient(GetParent(window), &corners[1]);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The size of the control's text in its font.
SIZE textSize(HWND control)
{
    char text[256] = {};
    GetWindowTextA(control, text, sizeof text);
    HDC dc = CreateCompatibleDC(nullptr);
    // A new device context starts with the system font, so the control's font has to be selected
    // before measuring. The font stays the control's and is not deleted here.
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    RECT measure {0, 0, 0, 0};
    // DT_CALCRECT draws nothing and widens the empty rectangle to the text. Without DT_WORDBREAK a
    // line is not wrapped, however wide it is.
    DrawTextA(dc, text, -1, &measure, DT_CALCRECT);
    DeleteDC(dc);
    return {measure.right - measure.left, measure.bottom - measure.top};
}

// Takes the requests in their order and does not look at whether the launch succeeded; a test that
// cares checks that for itself.
std::vector<std::string> addressesOpened()
{
    std::vector<std::string> addresses;
    for (const auto& request : kv::shell::browserRequests())
        addresses.push_back(request.address);
    return addresses;
}

// Each test gets a real dialog with static texts that are not links yet. The launcher is the
// command "true", which does nothing and succeeds, so a click leaves a recorded request and opens
// no browser. Launcher and requests belong to the process and not to the fixture, so they are set
// and reset around each test.
class HyperlinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_module = LoadLibraryExA("kvtbtestdialogs", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_module, nullptr);
        kv::shell::resetShell();
        kv::shell::setBrowserLauncher("true");
        kv::ui::clearJournal();
        // Created without a modal loop, so the test itself decides when the mouse moves and
        // clicks.
        m_dialog = CreateDialogParamA(m_module, MAKEINTRESOURCEA(kLinksDialog), nullptr, plainDialogProc, 0);
        ASSERT_NE(m_dialog, nullptr);
        ShowWindow(m_dialog, SW_SHOW);
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, with the dialog still null, and a test may
        // have closed it. The window goes before the module it was made from.
        if (IsWindow(m_dialog)) DestroyWindow(m_dialog);
        // The setting would outlast the test, so the usual launcher is put back.
        kv::shell::setBrowserLauncher("xdg-open");
        FreeLibrary(m_module);
    }

    HWND Control(int id) const { return GetDlgItem(m_dialog, id); }

    kv::test::TempStateRoot m_root;
    HMODULE m_module = nullptr;
    HWND m_dialog = nullptr;
};

// FitToText sets a control to the size of its text and keeps the edge the text is aligned to,
// whether the alignment comes from the static style or from the extended one. GrowToText then
// enlarges the fitted control.
TEST_F(HyperlinkTest, FittingKeepsTheEdgeTheTextIsAlignedTo)
{
    const struct {
        int control;
        bool rightAligned;
    } cases[] = {{kLeftText, false}, {kRightByStyle, true}, {kRightByExtendedStyle, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        HWND control = Control(c.control);
        RECT before = placeOf(control);
        SIZE text = textSize(control);
        FitToText(control);
        RECT fitted = placeOf(control);
        EXPECT_EQ(fitted.right - fitted.left, text.cx);
        EXPECT_EQ(fitted.bottom - fitted.top, text.cy);
        EXPECT_EQ(fitted.top, before.top);
        // With the text at the right, the left edge has to move, or the visible text would jump
        // when the control is fitted.
        if (c.rightAligned)
            EXPECT_EQ(fitted.right, before.right);
        else
            EXPECT_EQ(fitted.left, before.left);
        // Growing keeps the left and top edges for right-aligned controls too. The width is
        // multiplied before the integer division: 100 pixels become 1100 / 9 = 122. The height
        // doubles.
        GrowToText(control);
        RECT grown = placeOf(control);
        EXPECT_EQ(grown.right - grown.left, text.cx * 11 / 9);
        EXPECT_EQ(grown.bottom - grown.top, 2 * text.cy);
        EXPECT_EQ(grown.left, fitted.left);
        EXPECT_EQ(grown.top, fitted.top);
    }
}

TEST_F(HyperlinkTest, AlignWindowPlacesByTheLastFlagOfEachCoordinate)
{
    HWND window = Control(kPlainText);
    RECT reference = placeOf(Control(kReference)), start = placeOf(window);
    int width = start.right - start.left, height = start.bottom - start.top;
    // Half of the space left over goes before the window: with a reference from 100 to 300 and a
    // width of 50, the left edge is 100 + 150 / 2 = 175.
    int centreX = reference.left + (reference.right - reference.left - width) / 2;
    int centreY = reference.top + (reference.bottom - reference.top - height) / 2;
    // The two coordinates are settled apart, and one without a flag stays where it was. When
    // several flags name the same coordinate one of them wins: right over left, left over centre,
    // bottom over top and over centre.
    const struct {
        UINT flags;
        LONG left, top;
    } cases[] = {
        {0, start.left, start.top},
        {kAlignCentreVertically, start.left, centreY},
        {kAlignCentreHorizontally, centreX, start.top},
        {kAlignCentreVertically | kAlignCentreHorizontally, centreX, centreY},
        {kAlignLeft, reference.left, start.top},
        {kAlignRight, reference.right - width, start.top},
        {kAlignTop, start.left, reference.top},
        {kAlignBottom, start.left, reference.bottom - height},
        {kAlignLeft | kAlignRight, reference.right - width, start.top},
        {kAlignCentreHorizontally | kAlignLeft, reference.left, start.top},
        {kAlignCentreVertically | kAlignBottom, start.left, reference.bottom - height},
        {kAlignTop | kAlignBottom | kAlignLeft, reference.left, reference.bottom - height},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Back to the start before each case, because a coordinate without a flag is compared with
        // the starting place and not with where the last case left the window.
        MoveWindow(window, start.left, start.top, width, height, TRUE);
        AlignWindow(Control(kReference), window, c.flags);
        RECT moved = placeOf(window);
        EXPECT_EQ(moved.left, c.left);
        EXPECT_EQ(moved.top, c.top);
        EXPECT_EQ(moved.right - moved.left, width) << "the size stays";
        EXPECT_EQ(moved.bottom - moved.top, height);
    }
}

TEST_F(HyperlinkTest, MakingAControlALinkTwiceInstallsItsProcedureOnce)
{
    HWND link = Control(kLeftText);
    // Both procedures are read before the first call, because making a link replaces the dialog's
    // procedure as well as the control's.
    auto staticProcedure = GetWindowLongPtrA(link, GWLP_WNDPROC);
    auto dialogProcedure = GetWindowLongPtrA(m_dialog, GWLP_WNDPROC);
    EXPECT_TRUE(MakeHyperlink(m_dialog, kLeftText, 2645, "First", TRUE, kNormal, kHighlight, "http://first.example/"));
    // The second call differs in every argument after the number: text, underline, colours and
    // address. The checks below can therefore tell which of them a repeated call takes over.
    EXPECT_EQ(MakeHyperlink(m_dialog, kLeftText, 2645, "Second", FALSE, kHighlight, kNormal, nullptr), 1)
        << "a link answers its mark";
    auto hyperlink = reinterpret_cast<LONG_PTR>(&HyperlinkWndProc);
    EXPECT_EQ(GetWindowLongPtrA(link, GWLP_WNDPROC), hyperlink);
    // The property must still name the static control's own procedure. Had the second call stored
    // the procedure it found, HyperlinkWndProc would be its own predecessor and would pass
    // messages to itself without end.
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetPropA(link, "OLDCALLBACK")), staticProcedure);
    EXPECT_EQ(GetWindowLongPtrA(m_dialog, GWLP_WNDPROC), hyperlink);
    EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetPropA(m_dialog, "OLDCALLBACK")), dialogProcedure);
    // An owner-drawn static has its parent paint it, through WM_DRAWITEM; that message goes to the
    // dialog, whose procedure was replaced too.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(link, GWL_STYLE)) & SS_TYPEMASK, SS_OWNERDRAW);
    // The second call refreshed the text and the font only.
    char text[32] = {};
    GetWindowTextA(link, text, sizeof text);
    EXPECT_STREQ(text, "Second");
    LOGFONTA font {};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(link, WM_GETFONT, 0, 0)), sizeof font, &font);
    // FALSE in the second call took the underline away, which shows that the font was made anew.
    EXPECT_EQ(font.lfUnderline, 0);
    // The colour itself is stored in place of a handle, so there is nothing behind the property to
    // free.
    EXPECT_EQ(static_cast<COLORREF>(reinterpret_cast<uintptr_t>(GetPropA(link, "NormalColor"))), kNormal);
    // The click still opens the first address, although the second call gave none.
    kv::ui::clickOn(link);
    EXPECT_EQ(addressesOpened(), std::vector<std::string> {"http://first.example/"});
}

TEST_F(HyperlinkTest, AClickOpensTheLinksAddressOrElseItsOwnText)
{
    MakeHyperlink(m_dialog, kLeftText, 2645, "http://left.example/", TRUE, kNormal, kHighlight, nullptr);
    MakeHyperlink(m_dialog, kPlainText, 2645, "www.plain.example", TRUE, kNormal, kHighlight, nullptr);
    MakeHyperlink(m_dialog, kRightByStyle, 2645, "Shop", TRUE, kNormal, kHighlight, "https://shop.example/ink");
    // The reference control was never made a link; it is clicked last and must add nothing to the
    // list.
    for (int control : {kLeftText, kPlainText, kRightByStyle, kReference})
        kv::ui::clickOn(Control(control));
    EXPECT_EQ(addressesOpened(),
        (std::vector<std::string> {"http://left.example/", "http://www.plain.example", "https://shop.example/ink"}))
        << "a click beside the links opens nothing";
    auto requests = kv::shell::browserRequests();
    EXPECT_TRUE(std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r.launched; }));
}

TEST_F(HyperlinkTest, OnlyWebAddressesReachTheBrowser)
{
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"http://www.korvane.example/", true},
        {"HTTPS://www.korvane.example/ink?sku=KV-15&lang=en", true},
        {"www.korvane.example", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"mailto:ink@korvane.example", false},
        {"-http://korvane.example", false},
        {"http://korvane.example --new-window", false},
        {"http://korvane.example\n--help", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Emptied for each case, so that the count belongs to this address alone.
        kv::shell::resetShell();
        OpenUrl(m_dialog, c.address);
        EXPECT_EQ(kv::shell::browserRequests().size(), c.opened ? 1u : 0u);
    }
    // The last case opened nothing, so the list is already empty and a null address must leave it
    // so.
    OpenUrl(m_dialog, nullptr);
    EXPECT_TRUE(kv::shell::browserRequests().empty());
}

// Stores the key's default value, the one without a name. RegCreateKeyExA also makes the missing
// keys on the way, so a path such as "htmlfile\shell\open\command" needs one call. The size counts
// the closing zero, as REG_SZ data should.
void setClassesDefault(const char* keyName, const std::string& value)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, keyName, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    RegSetValueExA(
        key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// When the browser cannot be started, the program found for web pages gets
// the address: the one the shell finds for an empty page, else the one the
// registry names for ".htm" pages. Both used to hand the address back to
// the shell, which had failed already.
TEST_F(HyperlinkTest, WhenTheBrowserFailsTheProgramFoundForPagesGetsTheAddress)
{
    const std::filesystem::path browser = m_root.path() / "browser.exe";
    // The first line makes the file a shell script that can be started and does nothing; it also
    // needs the right to be executed, given next.
    std::ofstream(browser) << "#!/bin/sh\n";
    std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
    // The lookup takes two steps: ".htm" names the class "htmlfile", and the class names the
    // command that opens its pages.
    setClassesDefault(".htm", "htmlfile");
    setClassesDefault("htmlfile\\shell\\open\\command", "\"" + browser.string() + "\" -nohome \"%1\"");
    // Nothing exists at this path, so starting the browser fails and OpenUrl has to turn to the
    // program found for pages.
    kv::shell::setBrowserLauncher((m_root.path() / "no-browser").string());
    char folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
    // The empty page the shell is asked about. The name has to be the one OpenUrl uses, or the
    // folder put in its place below would block nothing.
    const std::filesystem::path lookup = std::filesystem::path(folder) / "KVW.htm";

    // The first round goes through the shell's answer for the page, the second through the
    // registry. Both must end at the same program.
    for (bool pageCanBeMade : {true, false}) {
        SCOPED_TRACE(pageCanBeMade);
        kv::shell::resetShell();
        // Clears away what the round before left, be it a page or a folder.
        std::filesystem::remove_all(lookup);
        // A folder in the page's place: the shell finds nothing for it.
        if (!pageCanBeMade) std::filesystem::create_directories(lookup);
        OpenUrl(m_dialog, "https://shop.example/ink?sku=KV-15");
        auto starts = kv::shell::programStarts();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].path, browser.string());
        // The address is the only argument: "-nohome" from the registered command is not passed
        // on.
        EXPECT_EQ(starts[0].arguments, std::vector<std::string> {"https://shop.example/ink?sku=KV-15"});
        EXPECT_TRUE(starts[0].started);
    }
    // A folder left here would keep later lookups from making their page.
    std::filesystem::remove_all(lookup);
}

TEST_F(HyperlinkTest, TheMouseOverALinkShowsTheHandAndTheHighlight)
{
    HMODULE toolbox = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(toolbox, nullptr);
    // This test uses a dialog of the toolbox itself in place of the fixture's, so link and cursor
    // come from the real module.
    CSampleReportDialog sample(nullptr, toolbox);
    ASSERT_EQ(sample.ShowModeless(), 1);
    HWND dialog = sample.Window();
    ShowWindow(dialog, SW_SHOW);
    HWND link = GetDlgItem(dialog, CSampleReportDialog::kSampleLink);
    RECT area {}, frame {};
    GetWindowRect(link, &area);
    GetWindowRect(dialog, &frame);
    // The share of the link's pixels in a colour, in what the screen shows.
    auto share = [&](COLORREF colour) {
        HBITMAP shown = kv::ui::windowImage(dialog);
        kv::dc::Image image = kv::dc::imageOf(shown);
        DeleteObject(shown);
        int inColour = 0, all = 0;
        for (LONG y = area.top - frame.top; y < area.bottom - frame.top; ++y)
            for (LONG x = area.left - frame.left; x < area.right - frame.left; ++x, ++all)
                if (image.pixels[static_cast<size_t>(y * image.width + x)] == pixelOf(colour)) ++inColour;
        // Whole percents, rounded down: a result of 0 means less than one percent, and "greater
        // than 5" means six or more. An empty area gives 0 and avoids a division by zero.
        return all ? 100 * inColour / all : 0;
    };
    EXPECT_GT(share(kNormal), 5);
    EXPECT_EQ(share(kHighlight), 0);

    // Cleared just before the mouse moves, so the last entry is the cursor this move set.
    kv::ui::clearJournal();
    kv::ui::pointAt(link);
    auto journal = kv::ui::journalEntries();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().kind, "cursor");
    EXPECT_NE(journal.back().text.find("KVTBRES"), std::string::npos) << journal.back().text;
    EXPECT_NE(journal.back().text.find("#2645"), std::string::npos) << journal.back().text;
    EXPECT_GT(share(kHighlight), 5);
    // The link is drawn again completely: none of its normal colour may remain beside the
    // highlight.
    EXPECT_EQ(share(kNormal), 0);
    HBITMAP shown = kv::ui::windowImage(dialog);
    EXPECT_TRUE(kv::dc::savePng(shown, m_root.path() / "highlight.png"));
    DeleteObject(shown);

    // The mouse on the dialog beside the link: the link's own colour again.
    kv::ui::pointAt(GetDlgItem(dialog, 1648));
    EXPECT_GT(share(kNormal), 5);
    EXPECT_EQ(share(kHighlight), 0);
    // The window is destroyed while the module with its resources is still loaded.
    DestroyWindow(dialog);
    FreeLibrary(toolbox);
}

}  // namespace
