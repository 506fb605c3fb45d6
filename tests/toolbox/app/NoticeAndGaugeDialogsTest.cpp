// The usage report's notices, the gauges and the cartridge information
// without a printer, each dialog on its own.
#include "toolbox/app/CCartridgeDialog.h"
#include "toolbox/app/CGaugeDialog.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/UsageReportDialogs.h"

#include "platform/dc/DeviceContext.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/shell/ShellControl.h"
#include "platform/ui/UiTest.h"
#include "tests/support/TempStateRoot.h"
#include "toolbox/services/CToolboxCap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The buffer is zero-filled, so a control without text gives an empty string; at most 2047
// characters are returned and longer text is cut.
std::string itemText(HWND window, int control)
{
    char text[2048] = {};
    GetDlgItemTextA(window, control, text, sizeof text);
    return text;
}

// The script, the journal and the browser launcher are shared by the whole process, so they are
// reset before each test and the script is disarmed after it. The resource library is loaded as a
// data file: its strings and bitmaps can be read, but none of its code runs.
class NoticeAndGaugeDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_toolbox = LoadLibraryExA("KVTBRES.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(m_toolbox, nullptr);
        kv::shell::resetShell();
        // The command "true" exits at once, so a link can be followed without a browser opening;
        // TearDown puts "xdg-open" back for later tests.
        kv::shell::setBrowserLauncher("true");
        kv::ui::resetScript(2000);
        kv::ui::clearJournal();
    }
    void TearDown() override
    {
        kv::ui::disarmScript();
        kv::shell::setBrowserLauncher("xdg-open");
        FreeLibrary(m_toolbox);
    }

    // Reads the expected wording from the same library the dialogs are given, so the tests hold no
    // copy of it. An id without a string gives an empty result.
    std::string ToolboxString(UINT id) const
    {
        char text[1024] = {};
        LoadStringA(m_toolbox, id, text, sizeof text);
        return text;
    }

    kv::test::TempStateRoot m_root;
    HMODULE m_toolbox = nullptr;
};

// ShowModal returns only when the dialog closes, so every step is scripted beforehand and played
// in order. With the box checked, OK must leave 1 in the store and Cancel must leave 0.
TEST_F(NoticeAndGaugeDialogsTest, TheUsageNoticeRemembersItsBoxOnlyOnOk)
{
    const struct {
        bool boxChecked;
        int button;
        bool stored;
    } cases[] = {{true, IDOK, true}, {true, IDCANCEL, false}, {false, IDOK, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.boxChecked) + " " + std::to_string(c.button));
        // Each case gets its own root, so the 1 stored by the first case cannot be read by the
        // second, which expects 0.
        kv::test::TempStateRoot root;
        kv::ui::resetScript(2000);
        CUsageNoticeDialog notice(nullptr, m_toolbox);
        kv::ui::scriptCall([&](HWND window) {
            EXPECT_EQ(itemText(window, 1632), ToolboxString(1594) + ToolboxString(1595));
            EXPECT_EQ(itemText(window, 1642), ToolboxString(1596));
            EXPECT_EQ(itemText(window, 1643), ToolboxString(1597));
        });
        if (c.boxChecked) kv::ui::scriptPress(CUsageNoticeDialog::kDontShowAgain);
        kv::ui::scriptPress(c.button);
        ASSERT_EQ(notice.ShowModal(), c.button);
        LONG error = 0;
        PerToolbox store(&error);
        WORD hidden = 0;
        store.RetrieveOrStoreWord("DonotShowWebBusDialog", &hidden);
        EXPECT_EQ(hidden, c.stored ? 1 : 0);
    }
}

TEST_F(NoticeAndGaugeDialogsTest, TheDisclaimerShowsTheServicesLibrarysText)
{
    HMODULE services = LoadLibraryExA("KVSVC.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(services, nullptr);
    HRSRC found = FindResourceExA(
        services, MAKEINTRESOURCEA(2830), MAKEINTRESOURCEA(143), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
    ASSERT_NE(found, nullptr);
    // The length comes from SizeofResource because resource data need not end in a null. The text
    // is copied before FreeLibrary, after which the locked pointer is no longer valid.
    std::string expected(
        static_cast<const char*>(LockResource(LoadResource(services, found))), SizeofResource(services, found));
    FreeLibrary(services);
    ASSERT_FALSE(expected.empty());

    CUsageNoticeDialog notice(nullptr, m_toolbox);
    std::string shown;
    // Button 1630 opens the disclaimer on top of the notice, so the call receives the disclaimer's
    // window, OK closes that one and Cancel then closes the notice.
    kv::ui::scriptPress(1630);
    kv::ui::scriptCall([&](HWND disclaimer) { shown = itemText(disclaimer, CDisclaimerDialog::kText); });
    kv::ui::scriptPress(IDOK);
    kv::ui::scriptPress(IDCANCEL);
    ASSERT_EQ(notice.ShowModal(), IDCANCEL);
    EXPECT_EQ(shown, expected);
}

TEST_F(NoticeAndGaugeDialogsTest, TheSampleReportsLinkOpensItsCapabilityAddress)
{
    std::string address = CapabilityString(FirstSupportedRealName(), eCapItem_SampleReportUrl, 256);
    // An empty address fails here, so the comparison at the end cannot pass on two empty strings.
    ASSERT_TRUE(address.starts_with("http://")) << address;
    CUsageNoticeDialog notice(nullptr, m_toolbox);
    kv::ui::scriptPress(1645);
    kv::ui::scriptClick(CSampleReportDialog::kSampleLink);
    kv::ui::scriptPress(IDOK);
    kv::ui::scriptPress(IDCANCEL);
    ASSERT_EQ(notice.ShowModal(), IDCANCEL);
    auto requests = kv::shell::browserRequests();
    // One click must give exactly one request; stopping here otherwise also keeps requests[0] from
    // being read out of an empty list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].address, address);
}

TEST_F(NoticeAndGaugeDialogsTest, EachGaugeShowsTheCellAtFortyEightTimesItsPosition)
{
    CGaugeDialog gauges(nullptr, m_toolbox);
    const uint32_t positions[4] = {0, 3, 8, 5};
    for (int gauge = 1; gauge <= 4; ++gauge)
        gauges.SetGauge(gauge, positions[gauge - 1]);
    // Only 1 to 4 are gauges. The loop after these calls shows that a number just outside that
    // range is ignored and does not spill into a neighbour.
    gauges.SetGauge(0, 7);
    gauges.SetGauge(5, 7);
    for (int gauge = 1; gauge <= 4; ++gauge)
        EXPECT_EQ(gauges.Gauge(gauge), positions[gauge - 1]) << "gauges 0 and 5 change nothing";

    // Shown modeless so that the test keeps control while the window exists; it must therefore
    // destroy the window itself.
    ASSERT_EQ(gauges.ShowModeless(), 1);
    HWND window = gauges.Window();
    HBITMAP rendered = kv::ui::renderWindow(window);
    fs::path file = m_root.path() / "gauges.png";
    ASSERT_TRUE(kv::dc::savePng(rendered, file));
    DeleteObject(rendered);
    HBITMAP picture = kv::dc::loadPng(file);
    ASSERT_NE(picture, nullptr);
    kv::dc::Image shown = kv::dc::imageOf(picture);
    DeleteObject(picture);
    HBITMAP strip = LoadBitmapA(m_toolbox, MAKEINTRESOURCEA(CGaugeDialog::kGaugeStrip));
    ASSERT_NE(strip, nullptr);
    kv::dc::Image reference = kv::dc::imageOf(strip);
    DeleteObject(strip);
    // Both rectangles are in screen coordinates, so subtracting the window's corner from a gauge's
    // corner gives the gauge's place in the picture.
    RECT frame {};
    GetWindowRect(window, &frame);
    for (int gauge = 1; gauge <= 4; ++gauge) {
        SCOPED_TRACE(gauge);
        RECT area {};
        GetWindowRect(GetDlgItem(window, CGaugeDialog::kFirstGauge + gauge - 1), &area);
        int differing = 0;
        for (int y = 0; y < CGaugeDialog::kCellHeight; ++y)
            for (int x = 0; x < CGaugeDialog::kCellWidth; ++x) {
                // The strip holds its cells side by side. With a step of 48, gauge 2 at position 3
                // is compared with the cell that starts at column 144.
                uint32_t want = reference.pixels[static_cast<size_t>(
                    y * reference.width + static_cast<int>(CGaugeDialog::kCellStep * positions[gauge - 1]) + x)];
                uint32_t got = shown.pixels[static_cast<size_t>(
                    (area.top - frame.top + y) * shown.width + area.left - frame.left + x)];
                // Mismatches are counted so that a wrong cell gives one failure with its size, not
                // one per pixel.
                if (want != got) ++differing;
            }
        EXPECT_EQ(differing, 0);
    }
    DestroyWindow(window);
}

TEST_F(NoticeAndGaugeDialogsTest, WithoutACurrentPrinterTheCartridgesAreEmpty)
{
    CCartridgeDialog cartridges(nullptr, m_toolbox);
    kv::ui::scriptCall([](HWND window) {
        for (int cartridge = 0; cartridge < 4; ++cartridge) {
            SCOPED_TRACE(cartridge);
            // The control ids of successive cartridges lie four apart, so cartridge 2 has its
            // label at kFirstLabel + 8.
            EXPECT_EQ(itemText(window, CCartridgeDialog::kFirstLabel + 4 * cartridge), "");
            EXPECT_EQ(itemText(window, CCartridgeDialog::kFirstDate + 4 * cartridge), "");
        }
    });
    kv::ui::scriptPress(IDOK);
    EXPECT_EQ(cartridges.ShowModal(), IDOK);
}

TEST_F(NoticeAndGaugeDialogsTest, ChoosingARetailerAgainClearsOnlyTheDoNotAskBit)
{
    {
        LONG error = 0;
        PerToolbox store(&error);
        // Stores 0x16. Two other bits are set beside 0x4 so that a dialog clearing the whole word
        // would be noticed: 0x12 must remain.
        ASSERT_TRUE(store.StoreWord("Refillo", 0x4 | 0x10 | 0x2));
    }
    CCartridgeDialog cartridges(nullptr, m_toolbox);
    kv::ui::scriptPress(1697);
    kv::ui::scriptPress(IDOK);
    ASSERT_EQ(cartridges.ShowModal(), IDOK);
    LONG error = 0;
    // A newly opened store is read, so the check sees what the dialog saved and not a value held
    // by the first store.
    PerToolbox store(&error);
    WORD refillo = 0;
    store.RetrieveOrStoreWord("Refillo", &refillo);
    EXPECT_EQ(refillo, 0x10 | 0x2);
}

}  // namespace
