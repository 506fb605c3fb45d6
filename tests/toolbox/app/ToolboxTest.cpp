// The toolbox watching printers of the simulator, as its user sees it: the
// status page, the tray, traps turned into alerts, the status thread's work
// and the printer list following the spooler.
#include "tests/toolbox/app/ToolboxHarness.h"

#include "platform/dc/DeviceContext.h"
#include "platform/registry/Registry.h"
#include "platform/shell/ShellControl.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/Winspool.h"
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "toolbox/app/CPrinterStatus.h"
#include "toolbox/app/CStatusPage.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/InkOrdering.h"
#include "toolbox/app/StatusThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using kv::test::ToolboxHarness;

constexpr UINT kTrapMessage = WM_USER + 6;
constexpr UINT kEventMediaUnavailable = 862;  // 768 + 0x5E
constexpr DWORD kShortTick = 20;

std::string modelAnd(const std::string& text) { return "Quillmark Q30\r\n" + text; }

size_t journalCount(const char* kind)
{
    auto entries = kv::ui::journalEntries();
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.kind == kind; }));
}

// The text of the last tray menu shown; empty when none was.
std::string lastMenu()
{
    std::string menu;
    for (const auto& e : kv::ui::journalEntries())
        if (e.kind == "menu") menu = e.text;
    return menu;
}

// Opens the tray menu and waits until the toolbox has shown it: every
// message posted to the toolbox before has been handled by then.
std::string trayMenu()
{
    size_t menus = journalCount("menu");
    PostMessageA(ToolboxHarness::MainWindow(), WM_USER + 29, 0, WM_RBUTTONDOWN);
    EXPECT_TRUE(ToolboxHarness::WaitFor([&] { return journalCount("menu") > menus; }));
    return lastMenu();
}

size_t cardRequests(uint32_t topic)
{
    auto requests = kv::shell::helpRequests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
        [&](const auto& r) { return r.command == (HELP_TCARD | HELP_CONTEXT) && r.data == topic; }));
}

std::vector<std::string> comboItems(HWND box)
{
    std::vector<std::string> items;
    LRESULT count = SendMessageA(box, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[512] = {};
        SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

std::vector<std::string> sheetTabs()
{
    HWND tab = GetDlgItem(ToolboxHarness::Sheet(), IDC_PS_TAB);
    std::vector<std::string> titles;
    LRESULT count = SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[128] = {};
        TCITEMA item {TCIF_TEXT, 0, 0, text, sizeof text, 0, 0};
        SendMessageA(tab, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        titles.push_back(text);
    }
    return titles;
}

class ToolboxTest : public ::testing::Test {
protected:
    // A Quillmark Q30 of MIB type 2048 on LPT1, watched with the test
    // capability set.
    void StartWithPrinter(const std::vector<std::string>& arguments = {})
    {
        ToolboxHarness::UseTestCapabilities();
        m_fixture = kv::test::WriteQuillmarkFixture(
            m_root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
        m_printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "KVProtocol0", 4, 2048);
        ASSERT_TRUE(m_printer->Running());
        ToolboxHarness::AddPrinter("Quill", "LPT1:");
        m_toolbox.Start(arguments);
    }

    bool WaitForStatus(const std::string& line)
    {
        bool seen = ToolboxHarness::WaitFor([&] { return ToolboxHarness::StatusLine() == line; });
        EXPECT_TRUE(seen) << "the status line stayed \"" << ToolboxHarness::StatusLine() << "\", not \"" << line
                          << "\"";
        return seen;
    }

    static bool WaitForPasses(uint64_t passes)
    {
        uint64_t target = StatusPasses() + passes;
        return ToolboxHarness::WaitFor([&] { return StatusPasses() >= target; });
    }

    static CPrinterStatus* CurrentStatus()
    {
        CToolboxApp* app = CToolboxApp::Instance();
        return app && app->StatusPage() ? app->StatusPage()->CurrentPrinterStatus() : nullptr;
    }

    kv::test::TempStateRoot m_root;
    fs::path m_fixture;
    std::unique_ptr<kv::test::PrinterSimulator> m_printer;
    ToolboxHarness m_toolbox;
};

TEST_F(ToolboxTest, WithoutASupportedPrinterTheToolboxSaysSoAndEnds)
{
    ToolboxHarness::AddPrinter("Acme", "LPT1:", "Acme Laser 5");
    m_toolbox.Start();
    EXPECT_EQ(m_toolbox.Join(), 0);
    auto entries = kv::ui::journalEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, "messagebox");
    EXPECT_NE(entries[0].text.find(ToolboxHarness::ToolboxString(1614)), std::string::npos);
    EXPECT_TRUE(kv::shell::trayIcons().empty());
    EXPECT_EQ(ToolboxHarness::MainWindow(), nullptr);
}

TEST_F(ToolboxTest, TheStatusPageShowsTheModelTheReadyTextAndTheCartridges)
{
    StartWithPrinter();
    ASSERT_TRUE(WaitForStatus(modelAnd(ToolboxHarness::ToolboxString(1600))));
    EXPECT_EQ(ToolboxHarness::TrayIconId(), 2165u);
    EXPECT_EQ(ToolboxHarness::TrayTip(), "KV Quillmark Q30/Q80 Toolbox");
    EXPECT_EQ(sheetTabs(), (std::vector<std::string> {"Printer Status", "Information", "Services"}));
    EXPECT_EQ(comboItems(GetDlgItem(ToolboxHarness::Page(956), 943)), std::vector<std::string> {"Quill on LPT1:"});

    // Each cartridge's picture is that of its level (80, 60, 40, 20): the
    // ink stands 6, 5, 3 and 1 eighths of its 32 rows high.
    HWND sheet = ToolboxHarness::Sheet();
    HBITMAP picture = kv::ui::renderWindow(sheet);
    kv::dc::Image image = kv::dc::imageOf(picture);
    DeleteObject(picture);
    RECT sheetArea {};
    GetWindowRect(sheet, &sheetArea);
    const struct {
        int control;
        uint32_t ink;
        int rows;
    } cartridges[] = {{975, 0x000000, 24}, {976, 0x00AADC, 20}, {977, 0xD2008C, 12}, {978, 0xFFDC00, 4}};
    for (const auto& c : cartridges) {
        SCOPED_TRACE(c.control);
        HWND control = GetDlgItem(ToolboxHarness::Page(956), c.control);
        ASSERT_TRUE(IsWindowVisible(control));
        RECT area {};
        GetWindowRect(control, &area);
        int x = (area.left + area.right) / 2 - sheetArea.left;
        int rows = 0;
        for (int y = area.top - sheetArea.top; y < area.bottom - sheetArea.top; ++y)
            if (image.pixels[static_cast<size_t>(y * image.width + x)] == c.ink) ++rows;
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ToolboxTest, ATrapBecomesTheStatusLineTheTipTheCardAndABeep)
{
    ToolboxHarness::StoreWord("AudioAlert", 1);
    StartWithPrinter();
    const std::string ready = modelAnd(ToolboxHarness::ToolboxString(1600));
    ASSERT_TRUE(WaitForStatus(ready));
    EXPECT_NE(trayMenu().find("1307 \"Show the &Alert Again\" grayed"), std::string::npos);

    const std::string alert = ToolboxHarness::ToolboxString(kEventMediaUnavailable);
    auto pushed = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 1"));
    ASSERT_TRUE(WaitForStatus(modelAnd(alert)));
    auto latency =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pushed).count();
    RecordProperty("trap_to_status_line_ms", static_cast<int>(latency));
    std::cout << "trap to status line: " << latency << " ms\n";
    // The card opens right after the status line changes.
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return IsWindowVisible(FindWindowA("MS_WINTOPIC_SECONDARY", nullptr)); }));
    EXPECT_EQ(ToolboxHarness::TrayTip(), alert.substr(0, 63));
    EXPECT_EQ(cardRequests(10094), 1u);
    auto requests = kv::shell::helpRequests();
    auto card = std::find_if(
        requests.begin(), requests.end(), [](const auto& r) { return r.command == (HELP_TCARD | HELP_CONTEXT); });
    ASSERT_NE(card, requests.end());
    EXPECT_TRUE(card->file.ends_with("/KVTBOX.hlp>second")) << card->file;
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::TrayIconId() == 2166; }));
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::TrayIconId() == 2165; }));
    EXPECT_EQ(journalCount("beep"), 1u);

    // The same code read again raises no second alert.
    HWND trapWindow = GetWindow(ToolboxHarness::MainWindow(), GW_CHILD);
    ASSERT_NE(trapWindow, nullptr);
    PostMessageA(trapWindow, kTrapMessage, 1, 0);
    EXPECT_EQ(trayMenu().find("grayed"), std::string::npos) << "the alert can be shown again";
    EXPECT_EQ(cardRequests(10094), 1u);
    EXPECT_EQ(journalCount("beep"), 1u);
    EXPECT_EQ(ToolboxHarness::StatusLine(), modelAnd(alert));

    // The answer hands the event back: the bus removes it.
    ASSERT_TRUE(kv::shell::trainingCardAction(8, 0));
    ASSERT_TRUE(WaitForStatus(ready));
    EXPECT_FALSE(kv::shell::trainingCardOpen());
    EXPECT_EQ(ToolboxHarness::TrayTip(), "KV Quillmark Toolbox");

    // Clearing the printer's bit ends the alert as well.
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 1"));
    ASSERT_TRUE(WaitForStatus(modelAnd(alert)));
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 0"));
    ASSERT_TRUE(WaitForStatus(ready));
    EXPECT_FALSE(kv::shell::trainingCardOpen());
}

// The status thread used to choose its text before a trap changed the state
// and put it on the line after: a new alert gave way to a stale "Ready" for
// a second, and a cleared alert came back for a second.
TEST_F(ToolboxTest, TheStatusLineNeverFallsBackToAStateThatIsOver)
{
    StartWithPrinter();
    const std::string ready = modelAnd(ToolboxHarness::ToolboxString(1600));
    const std::string alert = modelAnd(ToolboxHarness::ToolboxString(kEventMediaUnavailable));
    ASSERT_TRUE(WaitForStatus(ready));
    // Two display ticks of the status thread, the line read every 5 ms.
    auto keeps = [](const std::string& line) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * 2 * kStatusTickMs);
        while (std::chrono::steady_clock::now() < end) {
            std::string shown = ToolboxHarness::StatusLine();
            if (shown != line) return shown;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return line;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 1"));
        ASSERT_TRUE(WaitForStatus(alert));
        EXPECT_EQ(keeps(alert), alert);
        ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 0"));
        ASSERT_TRUE(WaitForStatus(ready));
        EXPECT_EQ(keeps(ready), ready);
    }
}

// A poll took at most 256 traps every tick, so that an alert raised after a
// flood of 80 000 traps reached the page minutes later.
// A poll used to take a quarter second of traps and leave the rest to the
// next status pass, half a second later: an alert raised after a flood of
// 80 000 traps showed some ten seconds late. A poll that spends its budget is
// followed by the next at once, so the flood is taken in the pass it arrives
// in, or in one more for every ten seconds it lasts (a pass's drain stops
// there; the sanitizer build on a busy host takes that long), and the alert
// shows as soon as it is read. The old way needed a pass for every three
// quarters of a second.
TEST_F(ToolboxTest, AnAlertAfterAFloodOfTrapsIsShownWhileTheFloodIsTaken)
{
    constexpr uint64_t kPassesAround = 3;  // one before the flood, the one that ends it, the one that shows it
    constexpr int64_t kPassDrainLimitMs = 10000;
    constexpr auto kSanitizedDrain = std::chrono::seconds(240);
    StartWithPrinter();
    const std::string ready = modelAnd(ToolboxHarness::ToolboxString(1600));
    ASSERT_TRUE(WaitForStatus(ready));
    const auto start = std::chrono::steady_clock::now();
    const uint64_t before = StatusPasses();
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 0 80000"));
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 1"));
    const std::string alert = modelAnd(ToolboxHarness::ToolboxString(kEventMediaUnavailable));
    // Waited for longer than the harness's usual limit: the sanitizer build
    // takes some twenty seconds for the flood alone, and a busy host more.
    while (ToolboxHarness::StatusLine() != alert && std::chrono::steady_clock::now() - start < kSanitizedDrain)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const uint64_t passes = StatusPasses() - before;
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(ToolboxHarness::StatusLine(), alert) << "after " << taken.count() << " ms";
    EXPECT_LE(passes, kPassesAround + static_cast<uint64_t>(taken.count() / kPassDrainLimitMs))
        << "the alert showed " << taken.count() << " ms after the flood began";
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return IsWindowVisible(FindWindowA("MS_WINTOPIC_SECONDARY", nullptr)); }));
}

// The order action of the status page's help card used to close the card
// and nothing else; it opens the store of ink ordering, whose shop is the
// retailer's, and then closes the card.
TEST_F(ToolboxTest, TheStatusCardsOrderActionOpensTheStore)
{
    ToolboxHarness::StoreString("DisplayName", "A");
    ToolboxHarness::StoreString("JumpURL", "http://quillmark.example/find?name=A");
    kv::shell::setBrowserLauncher("true");
    StartWithPrinter();
    ASSERT_TRUE(WaitForStatus(modelAnd(ToolboxHarness::ToolboxString(1600))));
    HWND page = ToolboxHarness::Page(956);
    PostMessageA(page, WM_COMMAND, MAKEWPARAM(CStatusPage::kStatusHelp, BN_CLICKED), 0);
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return kv::shell::trainingCardOpen(); }));
    EXPECT_EQ(cardRequests(702), 1u);
    const size_t before = kv::shell::browserRequests().size();
    ASSERT_TRUE(kv::shell::trainingCardAction(1, 0));
    auto requests = kv::shell::browserRequests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_TRUE(requests.back().address.starts_with("http://quillmark.example/find?name=A")) << requests.back().address;
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return !kv::shell::trainingCardOpen(); }));
}

TEST_F(ToolboxTest, PaperOutHasNoRowInTheEventTableAndShowsAsNoEvent)
{
    SetStatusTick(kShortTick);
    StartWithPrinter();
    const std::string ready = modelAnd(ToolboxHarness::ToolboxString(1600));
    ASSERT_TRUE(WaitForStatus(ready));
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 32"));
    ASSERT_TRUE(WaitForPasses(5));
    trayMenu();
    CPrinterStatus* status = CurrentStatus();
    ASSERT_NE(status, nullptr);
    EXPECT_NE(status->CurrentEvent().EventType, 0u) << "the event arrived";
    EXPECT_EQ(status->CurrentEvent().ErrorCode, 0u);
    EXPECT_EQ(ToolboxHarness::StatusLine(), ready);
    EXPECT_FALSE(kv::shell::trainingCardOpen());
}

TEST_F(ToolboxTest, TheIdleExitWaitsForTheTimeOutAndForAPendingAlert)
{
    ToolboxHarness::StoreDWord("Time Out", 2000);
    auto started = std::chrono::steady_clock::now();
    StartWithPrinter({"-K"});
    EXPECT_EQ(m_toolbox.Join(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));

    // A queued job keeps the toolbox busy until the alert is pending.
    SetStatusTick(kShortTick);
    HANDLE spooler = nullptr;
    char name[] = "Quill", document[] = "Report";
    ASSERT_TRUE(OpenPrinterA(name, &spooler, nullptr));
    DOC_INFO_1A info {document, nullptr, nullptr};
    DWORD job = StartDocPrinterA(spooler, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job, 0u);
    EndDocPrinter(spooler);
    ClosePrinter(spooler);
    m_toolbox.Start({"-K"});
    ASSERT_TRUE(WaitForStatus(modelAnd(ToolboxHarness::ToolboxString(1613))));
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 1"));
    ASSERT_TRUE(WaitForStatus(modelAnd(ToolboxHarness::ToolboxString(kEventMediaUnavailable))));
    ASSERT_TRUE(kv::platform::SpoolerControl::markPrinted(job));
    ASSERT_TRUE(WaitForPasses(150));  // three seconds at least, more than the time-out
    EXPECT_TRUE(m_toolbox.Running());
    ASSERT_TRUE(m_printer->Control("trap 1.4.1.3.2.2 0"));
    EXPECT_EQ(m_toolbox.Join(), 0);
}

// The retailer choice offered at the first start keeps the idle exit back
// while it is open.
TEST_F(ToolboxTest, TheFirstStartRetailerChoiceHoldsTheIdleExitWhileOpen)
{
    fs::path list = m_root.path() / "KVTBInk.ini";
    std::ofstream(list) << "[Retailers]\n1=Papier Shop\n[Authorised Resellers]\nDisplayName=Quillmark Resellers\n";
    UseRetailerList(list.string());
    ToolboxHarness::StoreDWord("Time Out", 1000);
    SetStatusTick(kShortTick);
    StartWithPrinter({"-K"});
    ASSERT_TRUE(
        ToolboxHarness::WaitFor([] { return CToolboxApp::Instance() && CToolboxApp::Instance()->FirstRunDialog(); }));
    ASSERT_TRUE(WaitForPasses(150));  // three seconds at least, more than the time-out
    EXPECT_TRUE(m_toolbox.Running());
    ASSERT_NE(CurrentStatus(), nullptr);
    EXPECT_TRUE(CurrentStatus()->InkOrderingOpen());
    PostMessageA(CToolboxApp::Instance()->FirstRunDialog(), WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(m_toolbox.Join(), 0);
    UseRetailerList("");
}

TEST_F(ToolboxTest, WithoutTheStatusThreadNothingIsRead)
{
    SetStatusTick(kShortTick);
    StartWithPrinter({"-ns"});
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::HasTrayIcon(); }));
    uint64_t passes = StatusPasses();
    std::this_thread::sleep_for(std::chrono::milliseconds(25 * kShortTick));
    EXPECT_EQ(StatusPasses(), passes);
    EXPECT_EQ(ToolboxHarness::StatusLine(), ToolboxHarness::ToolboxString(1616));
    EXPECT_EQ(m_printer->Received(), "");
}

TEST_F(ToolboxTest, WithBidirectionalStatusOffThePrintersAreConnectedOnceAndNeverPolled)
{
    ToolboxHarness::StoreWord("Enable Bi-di", 0);
    SetStatusTick(kShortTick);
    StartWithPrinter();
    std::string noStatus = ToolboxHarness::ToolboxString(1609);
    noStatus.replace(noStatus.find("%s"), 2, "LPT1:");
    ASSERT_TRUE(WaitForStatus(noStatus));
    ASSERT_TRUE(WaitForPasses(50));
    EXPECT_EQ(m_printer->Received(), "") << "nothing reached the printer";
    EXPECT_EQ(ToolboxHarness::StatusLine(), noStatus);
    EXPECT_EQ(ToolboxHarness::TrayIconId(), 2165u);
}

TEST_F(ToolboxTest, AJobInThePrintersQueueShowsTheBusyTextAndAnimation)
{
    SetStatusTick(kShortTick);
    StartWithPrinter();
    const std::string ready = modelAnd(ToolboxHarness::ToolboxString(1600));
    ASSERT_TRUE(WaitForStatus(ready));
    HANDLE printer = nullptr;
    char name[] = "Quill";
    ASSERT_TRUE(OpenPrinterA(name, &printer, nullptr));
    char document[] = "Report";
    DOC_INFO_1A info {document, nullptr, nullptr};
    DWORD job = StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info));
    ASSERT_NE(job, 0u);
    ASSERT_TRUE(WaitForStatus(modelAnd(ToolboxHarness::ToolboxString(1613))));
    for (unsigned frame : {2161u, 2162u, 2163u, 2164u}) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(ToolboxHarness::WaitFor([&] { return ToolboxHarness::TrayIconId() == frame; }));
    }
    EndDocPrinter(printer);
    ClosePrinter(printer);
    ASSERT_TRUE(kv::platform::SpoolerControl::markPrinted(job));
    ASSERT_TRUE(WaitForStatus(ready));
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::TrayIconId() == 2165; }));
}

TEST_F(ToolboxTest, TenFailedPollsReadTheStatusAgainAtOnce)
{
    SetStatusTick(kShortTick);
    StartWithPrinter();
    ASSERT_TRUE(WaitForStatus(modelAnd(ToolboxHarness::ToolboxString(1600))));
    uint64_t passes = StatusPasses();
    m_printer.reset();  // the printer goes away: every poll fails
    std::string noStatus = ToolboxHarness::ToolboxString(1609);
    noStatus.replace(noStatus.find("%s"), 2, "LPT1:");
    ASSERT_TRUE(WaitForStatus(noStatus));
    EXPECT_LT(StatusPasses() - passes, 600u) << "not the refresh of the 600th tick";
}

TEST_F(ToolboxTest, PrintersAddedAndRemovedByAnotherProcessReachTheRunningToolbox)
{
    ToolboxHarness::UseTestCapabilities();
    ToolboxHarness::AddPrinter("Quill", "LPT1:");
    m_toolbox.Start();
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::Page(956) != nullptr; }));
    HWND box = GetDlgItem(ToolboxHarness::Page(956), 943);
    int status = -1;
    std::string output = kv::test::runProgram(std::string(KVSETUP_TOOL_PATH) +
            " KVAddPrinterDriver 'KV Quillmark Q80 PS' - KVRNDR.DLL KVDATA.DAT KVDRVUI.DLL '' RAW NULL"
            " + KVAddPrinter Office LPT2: 'KV Quillmark Q80 PS' WinPrint RAW - - 0 0 0",
        &status);
    ASSERT_EQ(output, "1\n1\n");
    EXPECT_TRUE(ToolboxHarness::WaitFor([&] { return comboItems(box).size() == 2; }));
    auto items = comboItems(box);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string> {"Office on LPT2:", "Quill on LPT1:"}));

    output = kv::test::runProgram(
        std::string(KVSETUP_TOOL_PATH) + " KVDeletePrinter Quill + KVDeletePrinter Office", &status);
    ASSERT_EQ(output, "1\n1\n");
    EXPECT_EQ(m_toolbox.Join(), 0) << "the toolbox closes with the last printer";
}

TEST_F(ToolboxTest, TheDeliveredDataLeavesLocalPrintersOutAndDropsTheStatusPage)
{
    ToolboxHarness::AddPrinter("Quill", "LPT1:");
    m_toolbox.Start();
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::HasTrayIcon(); }));
    EXPECT_EQ(sheetTabs(), std::vector<std::string> {"Information"});
    EXPECT_EQ(ToolboxHarness::Page(956), nullptr);
    EXPECT_EQ(comboItems(GetDlgItem(ToolboxHarness::Page(943), 943)), std::vector<std::string> {});
}

TEST_F(ToolboxTest, TheDeliveredDataListsANetworkPrinterAndShowsItsStatus)
{
    fs::path fixture =
        kv::test::WriteQuillmarkFixture(m_root.path() / "agentfixture", "MFG:Korvane;MDL:KV QUILLMARK Q30;", 100);
    kv::test::SnmpAgent agent(m_root.path() / "agent", "marble.2", fixture);
    ASSERT_EQ(agent.Error(), "");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                  "SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Standard TCP/IP Port\\Ports\\IP_127.0.0.1",
                  0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const char address[] = "127.0.0.1";
    DWORD portNumber = 9101;
    RegSetValueExA(key, "HostName", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
    RegSetValueExA(key, "IPAddress", 0, REG_SZ, reinterpret_cast<const BYTE*>(address), sizeof address);
    RegSetValueExA(key, "PortNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&portNumber), 4);
    RegCloseKey(key);
    kv::platform::SpoolerControl::putPort(
        {u"IP_127.0.0.1", u"KV Standard TCP/IP Port", u"KV Standard TCP/IP Port", PORT_TYPE_WRITE});
    ToolboxHarness::AddPrinter("Quill", "LPT1:");
    ToolboxHarness::AddPrinter("Quill Net", "IP_127.0.0.1");
    SetStatusTick(kShortTick);
    m_toolbox.Start();
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::Page(956) != nullptr; }));
    EXPECT_EQ(sheetTabs(), (std::vector<std::string> {"Printer Status", "Information"}));
    HWND page = ToolboxHarness::Page(956);
    HWND box = GetDlgItem(page, 943);
    EXPECT_EQ(comboItems(box), std::vector<std::string> {"Quill Net on IP_127.0.0.1"});
    // The printer the list shows selected is the current one, without a
    // choice: the page used to show the hidden printer on LPT1 ("does not
    // report its status") under the network printer's name.
    EXPECT_EQ(CToolboxApp::Instance()->CurrentPrinter(), 1);
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::StatusLine().starts_with(modelAnd("")); }))
        << ToolboxHarness::StatusLine();
    // Choosing the one item keeps it.
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return CToolboxApp::Instance()->PrintersConnected(); }));
    SendMessageA(box, CB_SETCURSEL, 0, 0);
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(943, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    EXPECT_EQ(CToolboxApp::Instance()->CurrentPrinter(), 1);
    EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::StatusLine().starts_with(modelAnd("")); }))
        << ToolboxHarness::StatusLine();
}

}  // namespace
