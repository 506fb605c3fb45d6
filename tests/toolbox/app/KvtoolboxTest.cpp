// kvtoolbox runs the toolbox headless against the simulated printer: its
// lines and pictures, and the command lines it refuses.
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/support/ChildProgram.h"
#include "tests/toolbox/app/ToolboxHarness.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include "platform/dc/DeviceContext.h"
#include "platform/spooler/SpoolerControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// A state root of the test's own, where a test starts the simulated
// Quillmark Q30 as the printer "Quill" on LPT1: and runs kvtoolbox headless
// on it with its pictures in out.
class KvtoolboxTest : public ::testing::Test {
protected:
    void startPrinter()
    {
        m_printer.emplace(kv::test::WriteQuillmarkFixture(
                              m_root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100),
            "KVProtocol0", 4, 2048);
        ASSERT_TRUE(m_printer->Running());
        kv::test::ToolboxHarness::AddPrinter("Quill", "LPT1:");
    }

    kv::test::PrinterSimulator& printer() { return *m_printer; }
    fs::path out() const { return m_root.path() / "out"; }

    // kvtoolbox headless for `seconds` with the test capabilities, then the
    // options, then each action as --do.
    std::vector<std::string> command(const char* seconds, const std::vector<std::string>& options,
        std::initializer_list<const char*> actions = {}) const
    {
        std::vector<std::string> arguments {KVTOOLBOX_PATH, "--headless", "--snapshot", out().string(), "--for",
            seconds, "--capabilities", TEST_CAPABILITIES};
        arguments.insert(arguments.end(), options.begin(), options.end());
        for (const char* action : actions) {
            arguments.push_back("--do");
            arguments.push_back(action);
        }
        return arguments;
    }

    // Ends every toolbox as "KVTBOX Killall" does; this one ends with 0.
    static void killAll(kv::test::ChildProgram& toolbox)
    {
        int status = 0;
        kv::test::runProgram(std::string(KVTBOX_PATH) + " Killall", &status);
        EXPECT_EQ(toolbox.Wait(), 0);
    }

    // How many pictures of each dialog the toolbox named, by caption, and
    // of what is under the mouse as "hover"; every picture named loads.
    static std::map<std::string, int> picturedDialogs(const kv::test::ChildProgram& toolbox)
    {
        std::map<std::string, int> pictured;
        std::string dialog;
        for (const auto& line : toolbox.Lines()) {
            if (size_t at = line.find("dialog: shown #32770 \""); at != std::string::npos) {
                dialog = line.substr(at + 22, line.find('"', at + 22) - at - 22);
                continue;
            }
            size_t at = line.find("snapshot: ");
            if (at == std::string::npos) continue;
            std::string file = line.substr(at + 10);
            HBITMAP picture = kv::dc::loadPng(file);
            EXPECT_NE(picture, nullptr) << line;
            if (picture) DeleteObject(picture);
            if (file.ends_with("-dialog.png")) ++pictured[dialog];
            if (file.ends_with("-hover.png")) ++pictured["hover"];
        }
        return pictured;
    }

    kv::test::TempStateRoot m_root;
    std::optional<kv::test::PrinterSimulator> m_printer;
};

TEST_F(KvtoolboxTest, TellsAndPicturesWhatTheToolboxShows)
{
    startPrinter();
    if (HasFatalFailure()) return;
    kv::test::ChildProgram toolbox(command("20", {}, {"page:1", "page:0"}));
    ASSERT_TRUE(toolbox.WaitForLine("status: Quillmark Q30 | Ready to print.")) << toolbox.Output();
    ASSERT_TRUE(printer().Control("trap 1.4.1.3.2.2 1"));
    ASSERT_TRUE(toolbox.WaitForLine("card: opened")) << toolbox.Output();
    ASSERT_TRUE(toolbox.WaitForLine("tray: icon 2166")) << toolbox.Output();
    ASSERT_TRUE(printer().Control("trap 1.4.1.3.2.2 0"));
    ASSERT_TRUE(toolbox.WaitForLine("card: closed")) << toolbox.Output();
    std::string lines = toolbox.Output();
    for (const char* seen : {"sheet: shown", "page: Printer Status", "page: Information",
             "printer: Quill on LPT1:", "tray: added", "tray: icon 2165", "tray: tip \"KV Quillmark Q30/Q80 Toolbox\"",
             "card: topic 10094 in ", "status: Quillmark Q30 | The printer cannot find the paper",
             "tray: tip \"The printer cannot find the paper the job needs. Load the paper\"", "do: page:1"}) {
        SCOPED_TRACE(seen);
        EXPECT_NE(lines.find(seen), std::string::npos);
    }
    // Every picture named is a PNG of the sheet.
    size_t pictures = 0;
    for (const auto& line : toolbox.Lines()) {
        size_t at = line.find("snapshot: ");
        if (at == std::string::npos) continue;
        HBITMAP picture = kv::dc::loadPng(line.substr(at + 10));
        ASSERT_NE(picture, nullptr) << line;
        EXPECT_GT(kv::dc::bitmapSize(picture).cx, 300);
        DeleteObject(picture);
        ++pictures;
    }
    EXPECT_GE(pictures, 4u);
    killAll(toolbox);
}

TEST_F(KvtoolboxTest, PicturesTheDialogsOfTheStatusPageTheLogoAndTheTray)
{
    startPrinter();
    if (HasFatalFailure()) return;
    // The alert settings and the cartridges from the status page, the port
    // settings behind the logo, the product information from the tray, and
    // the web site's link under the mouse and clicked.
    kv::test::ChildProgram toolbox(command("60", {"--browser", "true"},
        {"until:Ready to print.", "press:985", "press:1619", "press:1", "press:989", "press:987", "press:1",
            "click:954:13", "press:1", "press:1675", "press:1", "press:1", "tray:1302", "press:1", "hover:1690",
            "click:1690", "open:191", "press:1630", "press:1", "press:2", "gauge:0,3,8,5", "press:1", "page:0"}));
    ASSERT_TRUE(toolbox.WaitForLine("browser: http://www.korvane.example")) << toolbox.Output();
    ASSERT_TRUE(toolbox.WaitForLine("do: page:0")) << toolbox.Output();
    std::string lines = toolbox.Output();
    EXPECT_EQ(lines.find("nothing to act on"), std::string::npos) << lines;
    std::map<std::string, int> pictured = picturedDialogs(toolbox);
    for (const char* caption : {"Alert Settings", "Cartridge Information", "Port Settings", "Printer Communication",
             "About the Toolbox", "hover", "Printer Usage Report", "Disclaimer", "Ink Gauges"}) {
        SCOPED_TRACE(caption);
        EXPECT_GE(pictured[caption], 1);
    }
    EXPECT_NE(lines.find("cursor: libKVTBRES.so #2645"), std::string::npos) << lines;
    killAll(toolbox);
}

TEST_F(KvtoolboxTest, RunsThePrinterServicesAndPicturesTheirDialogs)
{
    startPrinter();
    if (HasFatalFailure()) return;
    // Cleaning through its three levels on the services page, the
    // communication test, then the information page's hardware information
    // and ink levels.
    kv::test::ChildProgram toolbox(command("60", {"--browser", "true"},
        {"until:Ready to print.", "page:2", "press:4010", "await:1400", "press:1400", "await:1401", "press:1401",
            "await:1402", "press:1402", "await:869", "press:2", "press:4012", "press:1", "page:1", "press:4002",
            "press:1", "press:4003", "press:1", "page:0"}));
    ASSERT_TRUE(toolbox.WaitForLine("do: page:0")) << toolbox.Output();
    std::string lines = toolbox.Output();
    EXPECT_EQ(lines.find("nothing to act on"), std::string::npos) << lines;
    for (const char* seen : {"page: Services", "page: Information", "dialog: closed with 1400",
             "dialog: closed with 1401", "dialog: closed with 1402", "dialog: closed with 2"}) {
        SCOPED_TRACE(seen);
        EXPECT_NE(lines.find(seen), std::string::npos) << lines;
    }
    std::map<std::string, int> pictured = picturedDialogs(toolbox);
    // Four cleaning pages, each pictured when shown.
    EXPECT_GE(pictured["Clean Printheads"], 4);
    for (const char* caption : {"Printer Communication", "Printer Information", "Ink Gauges"}) {
        SCOPED_TRACE(caption);
        EXPECT_GE(pictured[caption], 1);
    }
    EXPECT_EQ(kv::platform::SpoolerControl::jobs(u"Quill").size(), 3u);
    killAll(toolbox);
}

constexpr const char* kKvtoolboxRetailers = R"([Country]
1=Freedonia
2=Sylvania
4=Ruritania

[Freedonia]
1=Papier Shop

[Sylvania]
1=Sylvan Inks

[Retailers]
sku=Q80-INK
ShowStoreDialog=0
AddQuery=1

[Authorised Resellers]
DisplayName=Quillmark Resellers
JumpURL=http://quillmark.example/resellers

[Others]
JumpURL=http://quillmark.example/find?name=
)";

// Ink ordering as a user meets it: the retailer choice offered once at the
// first start, the welcome help after it, and the alert card's order action
// opening the shop of the retailer typed; with "-ie" closing the choice ends
// the toolbox.
TEST_F(KvtoolboxTest, OffersTheRetailerChoiceOnceAndOrdersFromTheAlertCard)
{
    startPrinter();
    if (HasFatalFailure()) return;
    fs::path list = m_root.path() / "KVTBInk.ini";
    std::ofstream(list) << kKvtoolboxRetailers;
    {
        kv::test::ChildProgram toolbox(command("60", {"--browser", "true", "--retailers", list.string()},
            {"until:(modeless)", "press:1635", "type:1626:A  B", "press:1", "until:card: opened", "card:1"}));
        ASSERT_TRUE(toolbox.WaitForLine("dialog: shown #32770 \"KV Quillmark Q30/Q80\" (modeless)"))
            << toolbox.Output();
        ASSERT_TRUE(toolbox.WaitForLine("help: topic 701 in ")) << toolbox.Output();
        ASSERT_TRUE(toolbox.WaitForLine("Ready to print.")) << toolbox.Output();
        ASSERT_TRUE(printer().Control("trap 1.4.1.3.2.2 1"));
        ASSERT_TRUE(toolbox.WaitForLine("browser: http://quillmark.example/find?name=A%20B&sku=Q80-INK&lang=en-US"))
            << toolbox.Output();
        ASSERT_TRUE(toolbox.WaitForLine("card: closed")) << toolbox.Output();
        std::string lines = toolbox.Output();
        EXPECT_EQ(lines.find("nothing to act on"), std::string::npos) << lines;
        EXPECT_NE(lines.find("dialog: closed (modeless)"), std::string::npos) << lines;
        ASSERT_TRUE(printer().Control("trap 1.4.1.3.2.2 0"));
        killAll(toolbox);
    }
    EXPECT_EQ(kv::test::ToolboxHarness::StoredString("DisplayName"), "A  B");
    EXPECT_EQ(kv::test::ToolboxHarness::StoredString("JumpURL"), "http://quillmark.example/find?name=A%20B");

    // The next start offers nothing and shows the welcome help no more.
    {
        kv::test::ChildProgram toolbox(command("4", {"--retailers", list.string()}));
        EXPECT_EQ(toolbox.Wait(), 0);
        std::string lines = toolbox.Output();
        EXPECT_EQ(lines.find("(modeless)"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("help: topic 701"), std::string::npos) << lines;
    }

    // A fresh user started with "-ie": Cancel stores the authorised
    // resellers and ends the toolbox.
    kv::test::ToolboxHarness::StoreWord("Refillo", 0);
    kv::test::ToolboxHarness::StoreString("DisplayName", "");
    std::vector<std::string> arguments = command("60", {"--retailers", list.string()}, {"until:(modeless)", "press:2"});
    arguments.insert(arguments.end(), {"--", "-ie"});
    kv::test::ChildProgram toolbox(arguments);
    ASSERT_TRUE(toolbox.WaitForLine("dialog: closed (modeless)")) << toolbox.Output();
    EXPECT_EQ(toolbox.Wait(std::chrono::seconds(15)), 0) << toolbox.Output();
    EXPECT_EQ(kv::test::ToolboxHarness::StoredString("DisplayName"), "Quillmark Resellers");
    EXPECT_EQ(kv::test::ToolboxHarness::StoredWord("Refillo"), 4);
}

TEST_F(KvtoolboxTest, RefusesWrongCommandLines)
{
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"--snapshot out", 2, "only --headless runs"},
        {"--headless", 2, "--snapshot DIR is needed"},
        {"--headless --snapshot out --do jump:3", 2, "unknown action jump:3"},
        {"--headless --snapshot out --for soon", 2, "--for: needs a number"},
        {"--headless --snapshot out --bogus", 2, "not expected: --bogus"},
        {"--headless --snapshot out --capabilities " + (m_root.path() / "none.kvres").string(), 1,
            "is not a compiled resource file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        int status = 0;
        std::string output = kv::test::runProgram(std::string(KVTOOLBOX_PATH) + " " + c.arguments, &status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        if (c.status == 2) {
            EXPECT_NE(output.find("usage: kvtoolbox"), std::string::npos) << output;
        }
    }
}

// The usage goes to the standard output after --help and to the standard
// error after a wrong option, and nothing else is printed on the other.
TEST_F(KvtoolboxTest, AnswersHelpWithItsUsage)
{
    const std::string tool = KVTOOLBOX_PATH;
    const struct {
        std::string commandLine;
        int status;
    } cases[] = {
        {"(" + tool + " --help 2>/dev/null)", 0},
        {"(" + tool + " -h 2>/dev/null)", 0},
        {"(" + tool + " --headless --snapshot out --help 2>/dev/null)", 0},
        {"(" + tool + " --bogus 2>&1 >/dev/null)", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        int status = 0;
        std::string output = kv::test::runProgram(c.commandLine, &status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(output.find("usage: kvtoolbox"), std::string::npos) << output;
        EXPECT_NE(output.find("--snapshot DIR"), std::string::npos) << output;
    }
}

}  // namespace
