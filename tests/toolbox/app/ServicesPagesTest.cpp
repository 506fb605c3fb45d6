// The services and information pages of the running toolbox, as the user
// works them: rows offered by the capability record, services run on the
// worker one at a time, labels acting as their buttons, help and web links.
#include "tests/toolbox/app/ToolboxHarness.h"

#include "platform/shell/ShellControl.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"
#include "tests/support/FileBytes.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/app/FormPost.h"
#include "tests/toolbox/bus/status/TestPeers.h"
#include "platform/host/HostConfig.h"
#include "platform/registry/Registry.h"
#include "platform/files/PathMapping.h"
#include "toolbox/app/CGaugeDialog.h"
#include "toolbox/app/CServiceWorker.h"
#include "toolbox/app/CToolboxApp.h"
#include "toolbox/app/ToolboxStrings.h"
#include "toolbox/services/CToolboxCap.h"
#include "toolbox/services/CapabilityFunctions.h"
#include "toolbox/services/ServiceDialogs.h"
#include "toolbox/services/ServiceProcedures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace {

namespace fs = std::filesystem;
using kv::test::ToolboxHarness;

// A text of more than 511 characters comes back cut. The buffer starts zeroed, so a control
// without text gives an empty string.
std::string pageText(HWND page, int id)
{
    char text[512] = {};
    GetWindowTextA(GetDlgItem(page, id), text, sizeof text);
    return text;
}

// Whether the hand cursor of the toolbox resources was set since the
// journal was cleared (the cursor set to none before).
bool HandShown()
{
    auto entries = kv::ui::journalEntries();
    return std::any_of(entries.begin(), entries.end(),
        [](const auto& e) { return e.kind == "cursor" && e.text.find("#2645") != std::string::npos; });
}

// The resources belong to the services library and not to the test program, so the module is found
// through the address of one of its functions. An id that is not there gives an empty vector,
// which then fails the comparison with the spooled bytes.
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
        // The command "true" does nothing and succeeds, so page requests are recorded and no
        // browser opens.
        kv::shell::setBrowserLauncher("true");
    }
    void TearDown() override
    {
        // The script and the launcher are not part of the fixture object, so they are put back
        // here for the tests that follow in the same process.
        kv::ui::disarmScript();
        kv::shell::setBrowserLauncher("xdg-open");
    }

    // A Quillmark Q30 on LPT1, watched with the test capability set (its
    // feature flags, and its web addresses on the loopback server), and the
    // sheet turned to the page. Each edit replaces the fixture's line of the
    // object named by its first word.
    HWND StartOnPage(int page, int control, uint32_t flags = 0x3F, const std::vector<std::string>& edits = {})
    {
        // The capability set, the simulator and the printer entry are all in place before the
        // toolbox starts. The server's port goes in here because the web addresses must lead to
        // this test's own server.
        ToolboxHarness::UseTestCapabilities(flags, m_server.port());
        m_fixture = kv::test::WriteQuillmarkFixture(
            m_root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
        EditFixture(edits);
        if (m_withPrinter) {
            m_printer = std::make_unique<kv::test::PrinterSimulator>(m_fixture, "KVProtocol0", 4, 2048);
            EXPECT_TRUE(m_printer->Running());
        }
        ToolboxHarness::AddPrinter("Quill", "LPT1:");
        m_toolbox.Start();
        EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::Sheet() != nullptr; }));
        // The start is over (the first-start help included) once the tray icon shows.
        EXPECT_TRUE(ToolboxHarness::WaitFor([] { return ToolboxHarness::HasTrayIcon(); }));
        SendMessageA(ToolboxHarness::Sheet(), PSM_SETCURSEL, static_cast<WPARAM>(page), 0);
        HWND shown = nullptr;
        // The control identifies the page, so it must be one that the wanted page holds. If it
        // never appears the result is null, which is why the callers assert on it.
        EXPECT_TRUE(ToolboxHarness::WaitFor([&] { return (shown = ToolboxHarness::Page(control)) != nullptr; }));
        return shown;
    }

    // Until the status page has the printer's answer, queries are refused.
    static bool WaitReady()
    {
        return ToolboxHarness::WaitFor(
            [] { return ToolboxHarness::StatusLine().find("Ready to print.") != std::string::npos; });
    }

    static std::vector<std::vector<uint8_t>> spooled()
    {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& job : kv::platform::SpoolerControl::jobs(u"Quill"))
            out.push_back(job.bytes);
        return out;
    }

    // Services run on a worker, so a click returns before the work is over, and tests wait here
    // before they look at the results. With no toolbox instance the condition never holds and the
    // answer is false.
    static bool ServiceEnded()
    {
        CToolboxApp* app = CToolboxApp::Instance();
        return ToolboxHarness::WaitFor([&] { return app && !app->ServiceWorker().Running(); });
    }

    void EditFixture(const std::vector<std::string>& edits)
    {
        std::string text = kv::test::fileBytes(m_fixture);
        for (const std::string& edit : edits) {
            std::string object = edit.substr(0, edit.find(' ') + 1);
            // The leading line break ties the match to the start of a line, so the very first line
            // of the fixture cannot be edited.
            size_t at = text.find("\n" + object);
            ASSERT_NE(at, std::string::npos) << edit;
            size_t end = text.find('\n', at + 1);
            // Only the text between the two line breaks is replaced. An edit may be longer or
            // shorter than the line it replaces.
            text.replace(at + 1, end - at - 1, edit);
        }
        std::ofstream(m_fixture, std::ios::binary | std::ios::trunc) << text;
    }

    // The text dialog the services library shows while the action runs:
    // its message and its picture.
    static std::pair<std::string, int> TextDialogOf(const std::function<void()>& action)
    {
        // The steps are queued before the action runs, and the text is read before IDOK closes the
        // dialog. The action must not return until the dialog is gone, because the queued call
        // writes to a local of this function.
        kv::ui::resetScript(5000);
        std::string text;
        kv::ui::scriptCall([&](HWND dialog) { text = pageText(dialog, 842); });
        kv::ui::scriptPress(IDOK);
        action();
        return {text, kv::svc::ServiceDialogPicture(kv::svc::eDialog_Text)};
    }

    // Sends the page the notification a clicked button would send, and returns once the page has
    // handled it. Labels are tried with clickOn instead, which goes through the mouse.
    static void Press(HWND page, int id)
    {
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    }

    // The last page handed to the browser, read whole.
    static std::string OpenedPage()
    {
        auto requests = kv::shell::browserRequests();
        // The address of the last request is read as a local file, so this suits the pages the
        // toolbox writes itself and not a web address. Without a request the result is empty.
        return requests.empty() ? std::string() : kv::test::fileBytes(requests.back().address);
    }

    // Declared first, so it is destroyed last, after the toolbox, the simulator and the server.
    kv::test::TempStateRoot m_root;
    kv::test::LoopbackHttpServer m_server;
    bool m_withPrinter = true;  // pmlsim serves LPT1
    // Written anew by each StartOnPage, so the edits of one case do not carry over to the next.
    fs::path m_fixture;
    std::unique_ptr<kv::test::PrinterSimulator> m_printer;
    // Declared last, so it is destroyed first, while the printer, the server and the state root
    // still exist.
    ToolboxHarness m_toolbox;
};

TEST_F(ServicesPagesTest, TheServicesPageOffersTheRowsOfTheRecord)
{
    HWND page = StartOnPage(2, 4016);
    ASSERT_NE(page, nullptr);
    // The test set's flags 0x3F: all five rows, the usual label texts.
    for (int id : {4009, 4010, 4011, 4012, 4013, 4016, 4017, 4018, 4019, 4020})
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, id))) << id;
    // The expected labels are read from the toolbox's own string table, so the test follows the
    // ids and not the wording.
    EXPECT_EQ(pageText(page, 4016), ToolboxHarness::ToolboxString(1823));
    EXPECT_EQ(pageText(page, 4017), ToolboxHarness::ToolboxString(1824));
}

TEST_F(ServicesPagesTest, CleaningFromItsLabelRunsOnceWhileASecondClickStartsNothing)
{
    HWND page = StartOnPage(2, 4017);
    ASSERT_NE(page, nullptr);
    kv::ui::resetScript(5000);
    kv::ui::clearJournal();
    // Both results start at -1, a value neither check accepts, so the test fails if the scripted
    // call never runs.
    int gauge = -1;
    LRESULT secondStart = -1;
    // This call runs while the first cleaning dialog is open, which is the moment at which a
    // second start has to be turned away.
    kv::ui::scriptCall([&](HWND dialog) {
        EXPECT_NE(GetDlgItem(dialog, 1400), nullptr);
        gauge = PrintInkGauge("Quill", nullptr, 0, nullptr);
        // The user clicks the cleaning button again while the first runs.
        SendMessageA(page, WM_COMMAND, MAKEWPARAM(4010, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 4010)));
        secondStart = CToolboxApp::Instance()->ServiceWorker().Running() ? 1 : 0;
    });
    // Four presses answer four dialogs in turn. The first three send jobs 129, 130 and 131, and
    // the last cancels.
    kv::ui::scriptPress(1400);
    kv::ui::scriptPress(1401);
    kv::ui::scriptPress(1402);
    kv::ui::scriptPress(IDCANCEL);
    kv::ui::clickOn(GetDlgItem(page, 4017));
    // Waiting for three or more lets a surplus job through to the exact comparison below, where it
    // shows up.
    ASSERT_TRUE(ToolboxHarness::WaitFor([] { return spooled().size() >= 3; }));
    ASSERT_TRUE(ServiceEnded());
    EXPECT_EQ(gauge, 0);
    EXPECT_EQ(secondStart, 1);
    // The whole list is compared in order, so a second cleaning would show as extra jobs even if
    // the first were right.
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
    // The dialog must be up before the toolbox is closed, or the close could come before the
    // service has begun and the test would miss its case.
    ASSERT_TRUE(ToolboxHarness::WaitFor([] {
        auto entries = kv::ui::journalEntries();
        return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.kind == "dialog"; });
    }));
    // Nobody answers the dialog, so a clean exit code means the close itself ended it. No job may
    // have been printed on the way.
    EXPECT_EQ(m_toolbox.Close(), 0);
    EXPECT_TRUE(spooled().empty());
}

TEST_F(ServicesPagesTest, StopLetsGoOfAWorkerWhoseDialogNeverClosesWithinItsDeadline)
{
    HWND page = StartOnPage(2, 4009);
    ASSERT_NE(page, nullptr);
    // The alignment's first dialog is stuck in a step that takes no message
    // until the test lets it go: no quit message can end it meanwhile.
    std::atomic<bool> entered {false}, release {false};
    // Atomic because the scripted call writes it on the worker's side while the test reads it
    // here.
    std::atomic<HWND> dialog {nullptr};
    kv::ui::resetScript(5000);
    kv::ui::scriptCall([&](HWND modal) {
        // The handle is stored before the flag is raised, so once the test sees entered the handle
        // is valid.
        dialog = modal;
        entered = true;
        while (!release)
            Sleep(10);
    });
    // A worker of the test's own, apart from the one in the toolbox, with a deadline of 300
    // milliseconds so that the test need not wait long.
    auto worker = std::make_unique<CServiceWorker>(std::chrono::milliseconds(300));
    ASSERT_EQ(worker->Start(4009, "Quill", "LPT1:", GetParent(page)), 1);
    ASSERT_TRUE(ToolboxHarness::WaitFor([&] { return entered.load(); }));

    // The dialog is released only after Stop has returned, so a Stop that waited for the worker
    // without limit would hang here. Five seconds leave a slow machine ample room over the 300
    // milliseconds.
    const auto before = std::chrono::steady_clock::now();
    worker->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    // Letting go is not ending: the service still counts as running, and for that reason the next
    // start is refused with 0.
    EXPECT_TRUE(worker->Running());
    EXPECT_EQ(worker->Start(4010, "Quill", "LPT1:", GetParent(page)), 0);
    // The object goes first; its worker ends afterwards on its own state.
    worker.reset();
    release = true;
    // The scripted call refers to locals of this test, so the dialog must be gone before the test
    // returns.
    ASSERT_TRUE(ToolboxHarness::WaitFor([&] { return !IsWindow(dialog.load()); }));
    EXPECT_EQ(m_toolbox.Close(), 0);
    EXPECT_TRUE(spooled().empty());
}

TEST_F(ServicesPagesTest, TheInformationPageOpensHelpTopicsAndTheWebLink)
{
    HWND page = StartOnPage(1, 4021);
    ASSERT_NE(page, nullptr);
    // Two buttons and two labels, each with the help topic it must open.
    const struct {
        int control;
        ULONG_PTR topic;
    } topics[] = {{4006, 75}, {4025, 136}, {4008, 703}, {4028, 701}};
    for (const auto& t : topics) {
        SCOPED_TRACE(t.control);
        // Counting from before the click shows that each control makes exactly one request, and
        // that the last entry belongs to it.
        size_t before = kv::shell::helpRequests().size();
        HWND control = GetDlgItem(page, t.control);
        // Of these controls, the ones below 4020 are buttons and take a command message. The
        // others are labels and have to be clicked with the mouse.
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
    // The expected address is read from the capability record, because it contains the loopback
    // server's port and cannot be written down here.
    GetStrDataFromSPC(ToolboxHarness::kRealName, eCapItem_RegistrationUrl, address, sizeof address);
    auto browsed = kv::shell::browserRequests();
    ASSERT_FALSE(browsed.empty());
    EXPECT_EQ(browsed.back().address, address);
    // Without flag 0x400 the labels are links: the hand over them.
    SetCursor(nullptr);
    // With no cursor set and an empty journal, a hand found afterwards can only come from pointing
    // at the label.
    kv::ui::clearJournal();
    kv::ui::pointAt(GetDlgItem(page, 4021));
    EXPECT_TRUE(HandShown());
    // The test set reads ink levels: their row is offered.
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 4003)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, 4022)));
}

TEST_F(ServicesPagesTest, TheServicesRowsAndLabelsFollowTheFeatureFlags)
{
    // 0x63F and 0x67F contain 0x200, so the services page moves from index 2 to 1. They differ by
    // 0x40, which selects the other pair of label texts. 0x2B is 0x3F without 0x04 and 0x10, and
    // each missing flag hides a button together with its label.
    const struct {
        uint32_t flags;
        int page;  // without a listed printer (0x200) the status page goes
        std::vector<int> hidden;
        UINT align, clean;
    } cases[] = {
        {0x63F, 1, {}, 1823, 1824},
        {0x67F, 1, {}, 1850, 1851},
        {0x2B, 2, {4011, 4018, 4013, 4020}, 1823, 1824},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        HWND page = StartOnPage(c.page, 4016, c.flags);
        ASSERT_NE(page, nullptr);
        for (int id : {4009, 4010, 4011, 4012, 4013, 4016, 4017, 4018, 4019, 4020}) {
            // Rows that should stay are checked as well as those that should go, so a flag that
            // hides too much also fails.
            bool hidden = std::find(c.hidden.begin(), c.hidden.end(), id) != c.hidden.end();
            EXPECT_EQ(IsWindowVisible(GetDlgItem(page, id)) != FALSE, !hidden) << id;
        }
        EXPECT_EQ(pageText(page, 4016), ToolboxHarness::ToolboxString(c.align));
        EXPECT_EQ(pageText(page, 4017), ToolboxHarness::ToolboxString(c.clean));
        EXPECT_EQ(m_toolbox.Close(), 0);
        // The simulator has to go before the next case. StartOnPage builds the new one before its
        // assignment would destroy the old, and two would then be on the same port.
        m_printer.reset();
    }
}

TEST_F(ServicesPagesTest, TheCommunicationTestTellsWhetherThePrinterAnswers)
{
    HWND page = StartOnPage(2, 4012);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitReady());
    // The passing half uses the button and the failing half the label, so both ways into the test
    // are covered.
    auto [passed, passedPicture] = TextDialogOf([&] { Press(page, 4012); });
    EXPECT_EQ(passed, "The printer on LPT1: answers. Model: Quillmark Q30\r\n");
    // The picture tells the outcomes apart too: 2752 when the printer answers, 2767 when it does
    // not.
    EXPECT_EQ(passedPicture, 2752);
    EXPECT_EQ(m_toolbox.Close(), 0);
    m_printer.reset();

    // Nothing answers on the port: the printer's status has no connection.
    m_withPrinter = false;
    page = StartOnPage(2, 4019);
    ASSERT_NE(page, nullptr);
    auto [failed, failedPicture] = TextDialogOf([&] { kv::ui::clickOn(GetDlgItem(page, 4019)); });
    // The expected text is string 642 with the port filled in, the same way the message is put
    // together for the user.
    EXPECT_EQ(failed, FormatOneText(ToolboxHarness::ToolboxString(642), "LPT1:"));
    EXPECT_EQ(failedPicture, 2767);
}

TEST_F(ServicesPagesTest, HardwareInformationTellsTheIdentityAndThePrintheads)
{
    const std::string identity = "Model: Quillmark Q30\r\nFirmware: FW 2.17\r\nBoard: BOD-7\r\n";
    // In the order of the cases the byte loses one bit at a time, from 0x07 to 0x03 to 0x01, while
    // the line goes from both heads to one to none. The unedited fixture is the middle case.
    const struct {
        std::vector<std::string> edits;
        std::string heads;  // query 127's byte 8: 0x07, 0x03, 0x01
    } cases[] = {
        {{"1.4.1.3.2.2 bitset 2"}, "Printheads: 2, both installed\r\n"},
        {{}, "Printheads: 2, one installed\r\n"},
        {{"1.4.1.3.2.3 bitset 2"}, "Printheads: 2, none installed\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heads);
        HWND page = StartOnPage(1, 4021, 0x3F, c.edits);
        ASSERT_NE(page, nullptr);
        // The printer's status has been read: with both heads installed the
        // fixture's tray bits also raise the missing tray 2 guide, and the
        // line shows that alert, not "Ready".
        ASSERT_TRUE(ToolboxHarness::WaitFor([] {
            return ToolboxHarness::StatusLine().starts_with("Quillmark Q30\r\n");
        })) << ToolboxHarness::StatusLine();
        // The text is compared whole, so the identity lines must stay the same whatever the heads
        // report.
        auto [text, picture] = TextDialogOf([&] { Press(page, 4002); });
        EXPECT_EQ(text, identity + c.heads);
        EXPECT_EQ(picture, 2752);
        EXPECT_EQ(m_toolbox.Close(), 0);
        m_printer.reset();
    }
}

TEST_F(ServicesPagesTest, TheGaugesShowEachHeadStateLessFourAndSuppliesShowTheCartridges)
{
    HWND page = StartOnPage(1, 4003);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitReady());
    kv::ui::resetScript(5000);
    // Head states 1 to 4 less four are -3, -2, -1 and 0. The gauge value is unsigned, so the
    // negative ones are compared in their wrapped form, -3 as 0xFFFFFFFD.
    std::vector<uint32_t> gauges;
    std::string caption;
    kv::ui::scriptCall([&](HWND dialog) {
        // The dialog keeps its object in its user data, and it is read while the dialog is still
        // open. If the pointer is null the list stays empty and the comparison below fails.
        auto* shown = reinterpret_cast<CGaugeDialog*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
        for (int gauge = 1; gauge <= 4 && shown; ++gauge)
            gauges.push_back(shown->Gauge(gauge));
    });
    kv::ui::scriptPress(IDOK);
    kv::ui::clickOn(GetDlgItem(page, 4022));
    // The fixture's heads report 1, 2, 3 and 4.
    EXPECT_EQ(gauges,
        (std::vector<uint32_t> {static_cast<uint32_t>(-3), static_cast<uint32_t>(-2), static_cast<uint32_t>(-1), 0}));

    // The second dialog gets a script of its own, which reads the caption before IDOK closes the
    // window.
    kv::ui::resetScript(5000);
    kv::ui::scriptCall([&](HWND dialog) {
        char text[128] = {};
        GetWindowTextA(dialog, text, sizeof text);
        caption = text;
    });
    kv::ui::scriptPress(IDOK);
    Press(page, 989);
    EXPECT_EQ(caption, "Cartridge Information");
}

TEST_F(ServicesPagesTest, TheUsageReportPostsThePrintersFieldsAsTheyAre)
{
    // Quotes, angle brackets and an ampersand all have a meaning in HTML, so a name with these
    // shows whether the page escapes what the printer sends.
    const std::string model = "Quillmark \"Q30\" <Pro> & more";
    HWND page = StartOnPage(1, 4004, 0x3F, {"1.1.3.2 text " + model});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitReady());
    kv::ui::resetScript(5000);
    bool notice = false;
    // The notice is recognised by its control 1630 and has to be answered with IDOK before the
    // page is opened.
    kv::ui::scriptCall([&](HWND dialog) { notice = GetDlgItem(dialog, 1630) != nullptr; });
    kv::ui::scriptPress(IDOK);
    Press(page, 4004);
    EXPECT_TRUE(notice);
    std::string written = OpenedPage();
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written.find("value=\"Quillmark &quot;Q30&quot; &lt;Pro&gt; &amp; more\""), std::string::npos);
    // The raw name must not appear anywhere in the page, not even beside an escaped copy.
    EXPECT_EQ(written.find(model), std::string::npos);

    kv::test::PageForm form = kv::test::ReadPageForm(written);
    EXPECT_EQ(form.action, m_server.address("/usage/printusage"));
    // Posts the form as a browser would, so the next checks look at what the server received and
    // not at what the page says.
    ASSERT_TRUE(kv::test::PostPageForm(form));
    auto requests = m_server.requests();
    ASSERT_FALSE(requests.empty());
    // 24 characters reach just into the protocol name, so the method and the whole path are
    // checked and the HTTP version is left open.
    EXPECT_EQ(requests.back().requestLine.substr(0, 24), "POST /usage/printusage H");
    EXPECT_EQ(requests.back().headers["content-type"], "application/x-www-form-urlencoded");
    auto received = kv::test::DecodeFormBody(requests.back().body);
    // What arrives must equal what the form held, so nothing is lost or doubled between escaping,
    // encoding and decoding.
    EXPECT_EQ(received, form.fields);
    std::vector<std::string> names;
    for (const auto& [name, value] : received)
        names.push_back(name);
    EXPECT_EQ(names,
        (std::vector<std::string> {"printer_model", "pid", "bod", "bid", "serial_no.", "sid", "total_pages", "tid",
            "firmwareversion.", "fid", "language", "lid", "device_id", "did", "ver_toolbox", "vid", "nvram", "nid"}));
    // The checks below use fixed positions, so the length is asserted first. Position 0 is the
    // model, 4 the serial number and 16 the nvram text.
    ASSERT_EQ(received.size(), names.size());
    EXPECT_EQ(received[0].second, model);
    EXPECT_EQ(received[4].second, "SN12345");
    EXPECT_EQ(received[16].second.size(), 1536u);
}

// The page as a person's browser handles it: Debian's Chromium opens it,
// the page submits itself, and the server receives the printer's texts as
// they are.
TEST_F(ServicesPagesTest, ChromiumSubmitsTheUsageReportPageAsWritten)
{
    if (!kv::test::ChromiumInstalled()) GTEST_SKIP() << "Debian's chromium is not installed";
    const std::string model = "Quillmark \"Q30\" <Pro> & more";
    HWND page = StartOnPage(1, 4004, 0x3F, {"1.1.3.2 text " + model});
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitReady());
    // The launcher is given this path, and the file's appearance there tells the test that the
    // browser's run is over.
    const fs::path done = m_root.path() / "browser-done";
    // Takes the place of the do-nothing launcher from SetUp, and TearDown sets the usual one
    // again.
    kv::shell::setBrowserLauncher(kv::test::WriteChromiumLauncher(m_root.path(), done).string());
    kv::ui::resetScript(5000);
    kv::ui::scriptPress(IDOK);
    Press(page, 4004);
    auto requests = kv::shell::browserRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests.back().launched);
    // The form is read from the file the browser was given, so the comparison below is between the
    // page itself and what Chromium sent.
    const kv::test::PageForm form = kv::test::ReadPageForm(kv::test::fileBytes(requests.back().address));

    // Chromium's run ends within its minute, the post received or not.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(75);
    // The limit is the browser's minute and 15 seconds more. The assertion after the loop tells a
    // finished run from one that was given up.
    while (!fs::exists(done) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(done));
    auto received = m_server.requests();
    // Exactly one request, so a page that submitted itself twice would fail, and so would a
    // browser fetching anything else from this server.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].requestLine.substr(0, 24), "POST /usage/printusage H");
    EXPECT_EQ(received[0].headers["content-type"], "application/x-www-form-urlencoded");
    auto fields = kv::test::DecodeFormBody(received[0].body);
    EXPECT_EQ(fields, form.fields);
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields[0], (std::pair<std::string, std::string> {"printer_model", model}));
}

TEST_F(ServicesPagesTest, AUsageReportThatCannotBeReadShowsItsNotice)
{
    HWND page = StartOnPage(1, 4004);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(WaitReady());
    // Even with this value stored, the dialog with control 1647 must still be shown.
    ToolboxHarness::StoreWord("DonotShowWebBusDialog", 1);
    // Changed only after the printer is ready, so the toolbox is connected and the failure belongs
    // to reading the report.
    ASSERT_TRUE(m_printer->Control("outcome 1.4.1.2.31 86"));
    kv::ui::resetScript(5000);
    bool unavailable = false;
    kv::ui::scriptCall([&](HWND dialog) { unavailable = GetDlgItem(dialog, 1647) != nullptr; });
    kv::ui::scriptPress(IDOK);
    kv::ui::clickOn(GetDlgItem(page, 4023));
    EXPECT_TRUE(unavailable);
    // With nothing to report, no page may reach the browser.
    EXPECT_TRUE(kv::shell::browserRequests().empty());
}

// The driver keys of the running system's spooler: one driver described by
// a PostScript description, one with a version resource on its driver file,
// and one the capability data does not know.
void InstallDriverKeys(bool nt)
{
    // NT and 9x keep their drivers under different keys, and the files below go to the matching
    // folder. The key must end in a backslash because the driver's name is appended to it.
    const std::string drivers = nt
        ? "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2\\"
        : "SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows 4.0\\Drivers\\";
    const std::string folder = nt ? "%SystemRoot%\\System32\\spool\\drivers\\W32x86\\2\\" : "%SystemRoot%\\System\\";
    // The first driver should get its version 4.3 from the PPD file and the second its 2.17 from
    // the version resource. The third is there to be left out of the report.
    const struct {
        const char *name, *dataFile, *driver;
    } keys[] = {
        {"KV Quillmark Q80 PS", "KVQ80PS.PPD", "KVPSDRV.DLL"},
        {"KV Quillmark Q80 PCL 5C", "KVQ80.DAT", "KVQ80DRV.DLL"},
        {"Other Printer", "OTHER.PPD", "OTHER.DLL"},
    };
    for (const auto& k : keys) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (drivers + k.name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr),
            ERROR_SUCCESS);
        for (const auto& [value, text] : {std::pair {"Data File", k.dataFile}, std::pair {"Driver", k.driver}})
            RegSetValueExA(
                key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
        RegCloseKey(key);
    }
    auto description = kv::platform::hostPathOf(folder + "KVQ80PS.PPD");
    auto driver = kv::platform::hostPathOf(folder + "KVQ80DRV.DLL");
    ASSERT_TRUE(description && driver);
    // Both files lie in the same folder, so creating the parent of one is enough for the two.
    fs::create_directories(description->parent_path());
    std::ofstream(*description) << "*PPD-Adobe: \"4.3\"\r\n*% The Quillmark Q80\r\n*FileVersion: \"4.3\"\r\n";
    std::ofstream(*driver) << "driver";
    fs::path script = driver->parent_path() / "version.rcx";
    std::ofstream(script) << "1 VERSIONINFO FILEVERSION 2,17,0,0 PRODUCTVERSION 2,17,0,0 FILEFLAGSMASK 0 FILEFLAGS 0 "
                             "FILEOS 4 FILETYPE 3 FILESUBTYPE 0\n"
                             "BEGIN BLOCK \"StringFileInfo\" BEGIN BLOCK \"040904E4\" BEGIN\n"
                             "VALUE \"ProductVersion\", \"2.17\" END END\n"
                             "BLOCK \"VarFileInfo\" BEGIN VALUE \"Translation\", 0x409, 1252 END END\n";
    int status = 0;
    // The driver file is only a placeholder text. Its version resource is compiled into a file
    // beside it, named after the driver with .kvres added.
    std::string said = kv::test::runProgram(
        std::string(KVRC_PATH) + " " + script.string() + " " + driver->string() + ".kvres", &status);
    ASSERT_EQ(status, 0) << said;
}

TEST_F(ServicesPagesTest, TheDriverUpdatePostsTheInstalledDriversLanguageAndSystem)
{
    const struct {
        bool nt;
        const char* os;
    } cases[] = {{true, "Windows NT 5.0"}, {false, "Windows 98"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os);
        // The toolbox starts before the system identity is changed, so the 9x identity applies
        // from the setting below and not to the start.
        HWND page = StartOnPage(1, 1696);
        ASSERT_NE(page, nullptr);
        // The 9x identity lasts to the end of the case, whatever fails.
        std::unique_ptr<const char, void (*)(const char*)> identity(
            c.nt ? nullptr : "KV_HOST_PLATFORM", [](const char* name) { unsetenv(name); });
        // The pointer serves only as a guard that holds the variable's name. A null pointer runs
        // no deleter, so the NT case leaves the environment alone.
        if (identity) setenv(identity.get(), "9x", 1);
        InstallDriverKeys(c.nt);
        // Reset for each case, so that the page read below belongs to this press.
        kv::shell::resetShell();
        Press(page, 1696);
        std::string written = OpenedPage();
        kv::test::PageForm form = kv::test::ReadPageForm(written);
        EXPECT_EQ(form.action, m_server.address("/driver/upgrade"));
        ASSERT_TRUE(kv::test::PostPageForm(form));
        auto requests = m_server.requests();
        ASSERT_FALSE(requests.empty());
        // Each driver is written as name, colon, version and a closing comma. The PCL driver comes
        // before the PS one although it was installed second, and "Other Printer" is missing from
        // the list.
        EXPECT_EQ(kv::test::DecodeFormBody(requests.back().body),
            (std::vector<std::pair<std::string, std::string>> {{"flag", "N"},
                {"driver", "KV Quillmark Q80 PCL 5C:2.17,KV Quillmark Q80 PS:4.3,"},
                {"language", ToolboxHarness::ToolboxString(1592)}, {"os", c.os}}));
        EXPECT_EQ(m_toolbox.Close(), 0);
        m_printer.reset();
    }
}

TEST_F(ServicesPagesTest, PrinterServicesHidesCalibrationWithoutItsFlag)
{
    // 0x2F is 0x3F without 0x10, the flag that the calibration button and its label depend on.
    HWND page = StartOnPage(2, 4009, 0x2F);
    ASSERT_NE(page, nullptr);
    kv::ui::resetScript(5000);
    // Each flag starts as the opposite of what is expected, so the test fails if the dialog never
    // appears.
    bool calibrateShown = true, labelShown = true, alignShown = false;
    kv::ui::scriptCall([&](HWND dialog) {
        calibrateShown = IsWindowVisible(GetDlgItem(dialog, 4013));
        labelShown = IsWindowVisible(GetDlgItem(dialog, 4020));
        alignShown = IsWindowVisible(GetDlgItem(dialog, 4009));
    });
    kv::ui::scriptPress(IDOK);
    // The service is called directly, without the toolbox page or a parent window. It returns
    // after the scripted IDOK, and only then are the flags read.
    PrinterService(nullptr, 0, "Quill", 0);
    EXPECT_TRUE(alignShown);
    EXPECT_FALSE(calibrateShown);
    EXPECT_FALSE(labelShown);
}

}  // namespace

namespace {

TEST(InformationPageDeliveredTest, WithPlainLabelsOnlyTheButtonsWork)
{
    // This test has no fixture, so it sets up its own state root and shell. The root is declared
    // before the toolbox and so outlives it.
    kv::test::TempStateRoot root;
    kv::shell::resetShell();
    ToolboxHarness::UseDeliveredCapabilities();
    // The delivered flags 0x63F: plain labels (0x400), and with no printer
    // listed (0x200 leaves the local one out) the printer rows are hidden.
    ToolboxHarness::AddPrinter("Quill", "LPT1:");
    ToolboxHarness toolbox;
    toolbox.Start();
    HWND page = nullptr;
    // No page is selected here: the information page is expected to come up by itself.
    ASSERT_TRUE(ToolboxHarness::WaitFor([&] { return (page = ToolboxHarness::Page(4024)) != nullptr; }));
    for (int id : {943, 4002, 4021, 4004, 4023})
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, id))) << id;
    SetCursor(nullptr);
    kv::ui::clearJournal();
    kv::ui::pointAt(GetDlgItem(page, 4024));
    EXPECT_FALSE(HandShown());
    kv::ui::clickOn(GetDlgItem(page, 4024));
    // The click on the label must open nothing, while the button pressed next still leads to topic
    // 75, as it does with the test set.
    EXPECT_TRUE(kv::shell::helpRequests().empty());
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(4006, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, 4006)));
    auto requests = kv::shell::helpRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].data, 75u);
    EXPECT_EQ(toolbox.Close(), 0);
}

}  // namespace
