// The services and information pages of the running toolbox, as the user
// works them: rows offered by the capability record, services run on the
// worker one at a time, labels acting as their buttons, help and web links.
#include "tests/toolbox/app/ToolboxHarness.h"

#include "platform/shell/ShellControl.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/app/CServiceWorker.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"
#include "toolbox/services/ServiceProcedures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

namespace fs = std::filesystem;
using kv::test::ToolboxHarness;

std::string pageText(HWND page, int id)
{
    char text[512] = {};
    GetWindowTextA(GetDlgItem(page, id), text, sizeof text);
    return text;
}

std::vector<uint8_t> storedJob(uint16_t id)
{
    HMODULE services = kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&GetDataFromSPC));
    HRSRC found = FindResourceA(services, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2830));
    if (!found) return {};
    auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(services, found)));
    return {bytes, bytes + SizeofResource(services, found)};
}

class ServicesPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::shell::resetShell();
        kv::shell::setBrowserLauncher("true");
    }
    void TearDown() override
    {
        kv::ui::disarmScript();
        kv::shell::setBrowserLauncher("xdg-open");
    }

    // A Quillmark Q30 on LPT1, watched with the test capability set, and the
    // sheet turned to the page.
    HWND StartOnPage(int page, int control)
    {
        ToolboxHarness::UseTestCapabilities();
        m_fixture = kv::test::WriteQuillmarkFixture(
            m_root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
        m_printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "KVProtocol0", 4, 2048);
        EXPECT_TRUE(m_printer->Running());
        ToolboxHarness::AddPrinter("Quill", "LPT1:");
        m_toolbox.Start();
        EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::Sheet() != nullptr; }));
        // The start is over (the first-start help included) once the tray icon shows.
        EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::HasTrayIcon(); }));
        SendMessageA(ToolboxHarness::Sheet(), PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
        HWND shown = nullptr;
        EXPECT_TRUE(ToolboxHarness::WaitFor([&] { return (shown = ToolboxHarness::Page(control)) != nullptr; }));
        return shown;
    }

    static std::vector<std::vector<uint8_t>> spooled()
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& job : kv::platform::SpoolerControl::jobs(u"Quill"))
            out.push_back(job.bytes);
        return out;
    }

    static bool ServiceEnded()
    {
        CToolboxApp* app = CToolboxApp::Instance();
        return ToolboxHarness::WaitFor([&] { return app && !app->ServiceWorker().Running(); });
    }

    kv::test::TempStateRoot m_root;
    fs::path m_fixture;
    std::unique_ptr<kv::test::PrinterSimulator> m_printer;
    ToolboxHarness m_toolbox;
};

TEST_F(ServicesPagesTest, TheServicesPageOffersTheRowsOfTheRecord)
{
    HWND page = StartOnPage(2, 4016);
    ASSERT_NE(page, nullptr);
    // The test set's flags 0x3F: all five rows, the usual label texts.
    for (int id : {4009, 4010, 4011, 4012, 4013, 4016, 4017, 4018, 4019, 4020})
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
    EXPECT_EQ(pageText(page, 4016), ToolboxHarness::ToolboxString(1823));
    EXPECT_EQ(pageText(page, 4017), ToolboxHarness::ToolboxString(1824));
}

TEST_F(ServicesPagesTest, CleaningFromItsLabelRunsOnceWhileASecondClickStartsNothing)
{
    HWND page = StartOnPage(2, 4017);
    ASSERT_NE(page, nullptr);
    kv::ui::resetScript(5000);
    kv::ui::clearJournal();
    int gauge = -1;
    LRESULT secondStart = -1;
    kv::ui::scriptCall([&](HWND dialog) {
        EXPECT_NE(GetDlgItem(dialog, 1400), nullptr);
        gauge = PrintInkGauge("Quill", nullptr, 0, nullptr);
        // The user clicks the cleaning button again while the first runs.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(4010, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 4010)));
        secondStart = CToolboxApp::Instance()->ServiceWorker().Running() ? 1 : 0;
    });
    kv::ui::scriptPress(1400);
    kv::ui::scriptPress(1401);
    kv::ui::scriptPress(1402);
    kv::ui::scriptPress(IDCANCEL);
    kv::ui::clickOn(GetDlgItem(page, 4017));
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return spooled().size() >= 3; }));
    ASSERT_TRUE(ServiceEnded());
    EXPECT_EQ(gauge, 0);
    EXPECT_EQ(secondStart, 1);
    EXPECT_EQ(spooled(), (std::vector<std::vector<uint8_t>> {storedJob(129), storedJob(130), storedJob(131)}));
    size_t dialogs = 0;
    for (const auto& entry : kv::ui::journalEntries())
        if (entry.kind == "dialog") ++dialogs;
    EXPECT_EQ(dialogs, 4u);  // 164 to 167, once
}

TEST_F(ServicesPagesTest, ClosingTheToolboxEndsARunningServiceWithItsDialog)
{
    HWND page = StartOnPage(2, 4009);
    ASSERT_NE(page, nullptr);
    // No script step: the alignment's first dialog waits for the user.
    kv::ui::disarmScript();
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(4009, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 4009)));
    ASSERT_TRUE(ToolboxHarness::WaitFor([] {
        auto entries = kv::ui::journalEntries();
        return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.kind == "dialog"; });
    }));
    EXPECT_EQ(m_toolbox.Close(), 0);
    EXPECT_TRUE(spooled().empty());
}

TEST_F(ServicesPagesTest, TheInformationPageOpensHelpTopicsAndTheWebLink)
{
    HWND page = StartOnPage(1, 4021);
    ASSERT_NE(page, nullptr);
    const struct {
        int control;
        ULONG_PTR topic;
    } topics[] = {{4006, 75}, {4025, 136}, {4008, 703}, {4028, 701}};
    for (const auto& t : topics) {
        SCOPED_TRACE(t.control);
        size_t before = kv::shell::helpRequests().size();
        HWND control = GetDlgItem(page, t.control);
        if (t.control < 4020)
            SendMessageA(page, WM_COMMAND, MAKEWPARAM(t.control, BN_CLICKED), reinterpret_cast<LPARAM>(control));
        else
            kv::ui::clickOn(control);
        auto requests = kv::shell::helpRequests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().command, HELP_CONTEXT);
        EXPECT_EQ(requests.back().data, t.topic);
    }
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(1704, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 1704)));
    char address[256] = {};
    GetStrDataFromSPC(ToolboxHarness::kRealName, eCapItem_RegistrationUrl, address, sizeof address);
    auto browsed = kv::shell::browserRequests();
    ASSERT_FALSE(browsed.empty());
    EXPECT_EQ(browsed.back().address, address);
    // The test set reads ink levels: their row is offered.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 4003)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 4022)));
}

}  // namespace

namespace {

TEST(InformationPageDeliveredTest, WithPlainLabelsOnlyTheButtonsWork)
{
    kv::test::TempStateRoot root;
    kv::shell::resetShell();
    ToolboxHarness::UseDeliveredCapabilities();
    // The delivered flags 0x63F: plain labels (0x400), and with no printer
    // listed (0x200 leaves the local one out) the printer rows are hidden.
    ToolboxHarness::AddPrinter("Quill", "LPT1:");
    ToolboxHarness toolbox;
    toolbox.Start();
    HWND page = nullptr;
    ASSERT_TRUE(ToolboxHarness::WaitFor([&] { return (page = ToolboxHarness::Page(4024)) != nullptr; }));
    for (int id : {943, 4002, 4021, 4004, 4023})
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
    kv::ui::clickOn(GetDlgItem(page, 4024));
    EXPECT_TRUE(kv::shell::helpRequests().empty());
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(4006, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 4006)));
    auto requests = kv::shell::helpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data, 75u);
    EXPECT_EQ(toolbox.Close(), 0);
}

}  // namespace
