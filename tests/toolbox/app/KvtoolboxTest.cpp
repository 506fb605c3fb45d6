// kvtoolbox runs the toolbox headless against the simulated printer: its
// lines and pictures, and the command lines it refuses.
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"
#include "tests/support/ChildProgram.h"
#include "tests/toolbox/app/ToolboxHarness.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include "platform/dc/DeviceContext.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/spooler/SpoolerControl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

TEST(KvtoolboxTest, TellsAndPicturesWhatTheToolboxShows)
{
    kv::test::TempStateRoot root;
    fs::path fixture =
        kv::test::WriteQuillmarkFixture(root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
    kv::test::PrinterSimulator printer(fixture, "KVProtocol0", 4, 2048);
    ASSERT_TRUE(printer.Running());
    kv::test::ToolboxHarness::AddPrinter("Quill", "LPT1:");
    fs::path out = root.path() / "out";
    kv::test::ChildProgram toolbox({KVTOOLBOX_PATH, "--headless", "--snapshot", out.string(), "--for", "20",
        "--capabilities", TEST_CAPABILITIES, "--do", "page:1", "--do", "page:0"});
    ASSERT_TRUE(toolbox.WaitForLine("status: Quillmark Q30 | Ready to print.")) << toolbox.Output();
    ASSERT_TRUE(printer.Control("trap 1.4.1.3.2.2 1"));
    ASSERT_TRUE(toolbox.WaitForLine("card: opened")) << toolbox.Output();
    ASSERT_TRUE(toolbox.WaitForLine("tray: icon 2166")) << toolbox.Output();
    ASSERT_TRUE(printer.Control("trap 1.4.1.3.2.2 0"));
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
    int status = 0;
    kv::test::runProgram(std::string(KVTBOX_PATH) + " Killall", &status);
    EXPECT_EQ(toolbox.Wait(), 0);
}

TEST(KvtoolboxTest, PicturesTheDialogsOfTheStatusPageTheLogoAndTheTray)
{
    kv::test::TempStateRoot root;
    fs::path fixture =
        kv::test::WriteQuillmarkFixture(root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
    kv::test::PrinterSimulator printer(fixture, "KVProtocol0", 4, 2048);
    ASSERT_TRUE(printer.Running());
    kv::test::ToolboxHarness::AddPrinter("Quill", "LPT1:");
    fs::path out = root.path() / "out";
    std::vector<std::string> arguments {KVTOOLBOX_PATH, "--headless", "--snapshot", out.string(), "--for", "60",
        "--capabilities", TEST_CAPABILITIES, "--browser", "true"};
    // The alert settings and the cartridges from the status page, the port
    // settings behind the logo, the product information from the tray, and
    // the web site's link under the mouse and clicked.
    for (const char* action :
        {"until:Ready to print.", "press:985", "press:1619", "press:1", "press:989", "press:987", "press:1",
            "click:954:13", "press:1", "press:1675", "press:1", "press:1", "tray:1302", "press:1", "hover:1690",
            "click:1690", "open:191", "press:1630", "press:1", "press:2", "gauge:0,3,8,5", "press:1", "page:0"}) {
        arguments.push_back("--do");
        arguments.push_back(action);
    }
    kv::test::ChildProgram toolbox(arguments);
    ASSERT_TRUE(toolbox.WaitForLine("browser: http://www.korvane.example")) << toolbox.Output();
    ASSERT_TRUE(toolbox.WaitForLine("do: page:0")) << toolbox.Output();
    std::string lines = toolbox.Output();
    EXPECT_EQ(lines.find("nothing to act on"), std::string::npos) << lines;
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
        ASSERT_NE(picture, nullptr) << line;
        DeleteObject(picture);
        if (file.ends_with("-dialog.png")) ++pictured[dialog];
        if (file.ends_with("-hover.png")) ++pictured["hover"];
    }
    for (const char* caption : {"Alert Settings", "Cartridge Information", "Port Settings", "Printer Communication",
             "About the Toolbox", "hover", "Printer Usage Report", "Disclaimer", "Ink Gauges"}) {
        SCOPED_TRACE(caption);
        EXPECT_GE(pictured[caption], 1);
    }
    EXPECT_NE(lines.find("cursor: libKVTBRES.so #2645"), std::string::npos) << lines;
    int status = 0;
    kv::test::runProgram(std::string(KVTBOX_PATH) + " Killall", &status);
    EXPECT_EQ(toolbox.Wait(), 0);
}

TEST(KvtoolboxTest, RunsThePrinterServicesAndPicturesTheirDialogs)
{
    kv::test::TempStateRoot root;
    fs::path fixture =
        kv::test::WriteQuillmarkFixture(root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
    kv::test::PrinterSimulator printer(fixture, "KVProtocol0", 4, 2048);
    ASSERT_TRUE(printer.Running());
    kv::test::ToolboxHarness::AddPrinter("Quill", "LPT1:");
    fs::path out = root.path() / "out";
    std::vector<std::string> arguments {KVTOOLBOX_PATH, "--headless", "--snapshot", out.string(), "--for", "60",
        "--capabilities", TEST_CAPABILITIES, "--browser", "true"};
    // Cleaning through its three levels on the services page, the
    // communication test, then the information page's hardware information
    // and ink levels.
    for (const char* action : {"until:Ready to print.", "page:2", "press:4010", "await:1400", "press:1400",
             "await:1401", "press:1401", "await:1402", "press:1402", "await:869", "press:2", "press:4012", "press:1",
             "page:1", "press:4002", "press:1", "press:4003", "press:1", "page:0"}) {
        arguments.push_back("--do");
        arguments.push_back(action);
    }
    kv::test::ChildProgram toolbox(arguments);
    ASSERT_TRUE(toolbox.WaitForLine("do: page:0")) << toolbox.Output();
    std::string lines = toolbox.Output();
    EXPECT_EQ(lines.find("nothing to act on"), std::string::npos) << lines;
    for (const char* seen : {"page: Services", "page: Information", "dialog: closed with 1400",
             "dialog: closed with 1401", "dialog: closed with 1402", "dialog: closed with 2"}) {
        SCOPED_TRACE(seen);
        EXPECT_NE(lines.find(seen), std::string::npos) << lines;
    }
    std::map<std::string, int> pictured;
    std::string dialog;
    for (const auto& line : toolbox.Lines()) {
        if (size_t at = line.find("dialog: shown #32770 \""); at != std::string::npos) {
            dialog = line.substr(at + 22, line.find('"', at + 22) - at - 22);
            continue;
        }
        size_t at = line.find("snapshot: ");
        if (at != std::string::npos && line.ends_with("-dialog.png")) ++pictured[dialog];
    }
    // Four cleaning pages, each pictured when shown.
    EXPECT_GE(pictured["Clean Printheads"], 4);
    for (const char* caption : {"Printer Communication", "Printer Information", "Ink Gauges"}) {
        SCOPED_TRACE(caption);
        EXPECT_GE(pictured[caption], 1);
    }
    EXPECT_EQ(kv::platform::SpoolerControl::jobs(u"Quill").size(), 3u);
    int status = 0;
    kv::test::runProgram(std::string(KVTBOX_PATH) + " Killall", &status);
    EXPECT_EQ(toolbox.Wait(), 0);
}

std::string storedSetting(const char* key)
{
    LONG error = 0;
    PerToolbox store(&error);
    char value[256] = {};
    store.RetrieveStr(key, value, sizeof value);
    return value;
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
TEST(KvtoolboxTest, OffersTheRetailerChoiceOnceAndOrdersFromTheAlertCard)
{
    kv::test::TempStateRoot root;
    fs::path fixture =
        kv::test::WriteQuillmarkFixture(root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
    kv::test::PrinterSimulator printer(fixture, "KVProtocol0", 4, 2048);
    ASSERT_TRUE(printer.Running());
    kv::test::ToolboxHarness::AddPrinter("Quill", "LPT1:");
    fs::path list = root.path() / "KVTBInk.ini";
    std::ofstream(list) << kKvtoolboxRetailers;
    fs::path out = root.path() / "out";
    std::vector<std::string> arguments {KVTOOLBOX_PATH, "--headless", "--snapshot", out.string(), "--for", "60",
        "--capabilities", TEST_CAPABILITIES, "--browser", "true", "--retailers", list.string()};
    for (const char* action :
        {"until:(modeless)", "press:1635", "type:1626:A  B", "press:1", "until:card: opened", "card:1"}) {
        arguments.push_back("--do");
        arguments.push_back(action);
    }
    {
        kv::test::ChildProgram toolbox(arguments);
        ASSERT_TRUE(toolbox.WaitForLine("dialog: shown #32770 \"KV Quillmark Q30/Q80\" (modeless)"))
            << toolbox.Output();
        ASSERT_TRUE(toolbox.WaitForLine("help: topic 701 in ")) << toolbox.Output();
        ASSERT_TRUE(toolbox.WaitForLine("Ready to print.")) << toolbox.Output();
        ASSERT_TRUE(printer.Control("trap 1.4.1.3.2.2 1"));
        ASSERT_TRUE(toolbox.WaitForLine("browser: http://quillmark.example/find?name=A%20B&sku=Q80-INK&lang=en-US"))
            << toolbox.Output();
        ASSERT_TRUE(toolbox.WaitForLine("card: closed")) << toolbox.Output();
        std::string lines = toolbox.Output();
        EXPECT_EQ(lines.find("nothing to act on"), std::string::npos) << lines;
        EXPECT_NE(lines.find("dialog: closed (modeless)"), std::string::npos) << lines;
        ASSERT_TRUE(printer.Control("trap 1.4.1.3.2.2 0"));
        int status = 0;
        kv::test::runProgram(std::string(KVTBOX_PATH) + " Killall", &status);
        EXPECT_EQ(toolbox.Wait(), 0);
    }
    EXPECT_EQ(storedSetting("DisplayName"), "A  B");
    EXPECT_EQ(storedSetting("JumpURL"), "http://quillmark.example/find?name=A%20B");

    // The next start offers nothing and shows the welcome help no more.
    {
        kv::test::ChildProgram toolbox({KVTOOLBOX_PATH, "--headless", "--snapshot", out.string(), "--for", "4",
            "--capabilities", TEST_CAPABILITIES, "--retailers", list.string()});
        EXPECT_EQ(toolbox.Wait(), 0);
        std::string lines = toolbox.Output();
        EXPECT_EQ(lines.find("(modeless)"), std::string::npos) << lines;
        EXPECT_EQ(lines.find("help: topic 701"), std::string::npos) << lines;
    }

    // A fresh user started with "-ie": Cancel stores the authorised
    // resellers and ends the toolbox.
    LONG error = 0;
    PerToolbox(&error).StoreWord("Refillo", 0);
    PerToolbox(&error).StoreStr("DisplayName", "");
    kv::test::ChildProgram toolbox(
        {KVTOOLBOX_PATH, "--headless", "--snapshot", out.string(), "--for", "60", "--capabilities", TEST_CAPABILITIES,
            "--retailers", list.string(), "--do", "until:(modeless)", "--do", "press:2", "--", "-ie"});
    ASSERT_TRUE(toolbox.WaitForLine("dialog: closed (modeless)")) << toolbox.Output();
    EXPECT_EQ(toolbox.Wait(std::chrono::seconds(15)), 0) << toolbox.Output();
    EXPECT_EQ(storedSetting("DisplayName"), "Quillmark Resellers");
    WORD refillo = 0;
    PerToolbox(&error).RetrieveOrStoreWord("Refillo", &refillo);
    EXPECT_EQ(refillo, 4);
}

TEST(KvtoolboxTest, RefusesWrongCommandLines)
{
    kv::test::TempStateRoot root;
    const struct {
        std::string arguments;
        int status;
        const char* says;
    } cases[] = {
        {"--snapshot out", 2, "only --headless runs"},
        {"--headless", 2, "--snapshot DIR is needed"},
        {"--headless --snapshot out --do jump:3", 2, "unknown action jump:3"},
        {"--headless --snapshot out --for soon", 2, "--for needs a number"},
        {"--headless --snapshot out --bogus", 2, "unknown option --bogus"},
        {"--headless --snapshot out --capabilities " + (root.path() / "none.kvres").string(), 1,
            "is not a compiled resource file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        int status = 0;
        std::string output = kv::test::runProgram(std::string(KVTOOLBOX_PATH) + " " + c.arguments, &status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
}

}  // namespace
