// Two toolboxes on one state root: a second start hands its request to the
// running toolbox, or runs a toolbox of its own with "-C".
#include "tests/support/TempStateRoot.h"
#include "tests/support/ChildProgram.h"
#include "tests/toolbox/app/ToolboxHarness.h"

#include "platform/ui/WinUser.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::test::ChildProgram;

class SecondStartTest : public ::testing::Test {
protected:
    // Two printers are needed so that a second start can name one that the running toolbox has not
    // selected.
    void SetUp() override
    {
        kv::test::ToolboxHarness::AddPrinter("Quill", "LPT1:");
        kv::test::ToolboxHarness::AddPrinter("Office", "LPT2:");
    }

    // A toolbox run by kvtoolbox with the test capability set, once its
    // printers are connected.
    std::unique_ptr<ChildProgram> RunningToolbox(const std::vector<std::string>& arguments = {})
    {
        // Each run gets its own output folder, out1, out2 and so on. What follows "--" is the
        // toolbox's own command line, which is where the caller's arguments go.
        std::vector<std::string> command = {KVTOOLBOX_PATH, "--headless", "--snapshot",
            (m_root.path() / ("out" + std::to_string(++m_runs))).string(), "--for", "60", "--capabilities",
            TEST_CAPABILITIES, "--"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto toolbox = std::make_unique<ChildProgram>(command);
        // This is an EXPECT because a fatal assertion cannot be used in a function that returns a
        // value. The caller gets the program back even when the line never came.
        EXPECT_TRUE(toolbox->WaitForLine("does not report its status")) << toolbox->Output();
        return toolbox;
    }

    // Runs the other program, KVTBOX_PATH, to its end and returns its exit code.
    static int SecondStart(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command = {KVTBOX_PATH};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProgram kvtbox(command);
        return kvtbox.Wait();
    }

    kv::test::TempStateRoot m_root;
    int m_runs = 0;
};

TEST_F(SecondStartTest, HandingOverAPrinterSelectsItAndLeavesNoAtom)
{
    auto toolbox = RunningToolbox();
    ASSERT_TRUE(toolbox->WaitForLine("printer: "));
    // Which printer comes up first is not assumed. Handing over the other one matters, because the
    // line for the first is already in the output and waiting for it would prove nothing.
    bool officeFirst = toolbox->Output().find("printer: Office") != std::string::npos;
    std::string port = officeFirst ? "LPT1:" : "LPT2:", printer = officeFirst ? "Quill" : "Office";
    EXPECT_EQ(SecondStart({"-J", "-D " + port + "," + printer}), 0);
    EXPECT_TRUE(toolbox->WaitForLine("printer: " + printer + " on " + port)) << toolbox->Output();
    EXPECT_EQ(GlobalFindAtomA(port.c_str()), 0);
    // The port is looked up without its colon as well, as "LPT1" for "LPT1:". Global atoms outlive
    // the process that added them, so one left behind would stay after both programs end.
    EXPECT_EQ(GlobalFindAtomA(port.substr(0, 4).c_str()), 0);
    EXPECT_EQ(GlobalFindAtomA(printer.c_str()), 0);
    EXPECT_EQ(SecondStart({"Killall"}), 0);
    EXPECT_EQ(toolbox->Wait(), 0) << "Killall closes the running toolbox";
}

TEST_F(SecondStartTest, AStartWithoutSwitchesRestoresTheHiddenSheet)
{
    auto toolbox = RunningToolbox({"-I"});
    // The sheet must not have been shown yet, or the wait below would be met by an old line.
    EXPECT_EQ(toolbox->Output().find("sheet: shown"), std::string::npos);
    EXPECT_EQ(SecondStart({}), 0);
    EXPECT_TRUE(toolbox->WaitForLine("sheet: shown")) << toolbox->Output();
    EXPECT_EQ(SecondStart({"killALL"}), 0);
    EXPECT_EQ(toolbox->Wait(), 0);
}

TEST_F(SecondStartTest, TheSwitchCRunsASecondToolbox)
{
    auto first = RunningToolbox();
    // The second toolbox is started directly, with its own snapshot folder and a short run. The
    // first must still be there afterwards to take the Killall.
    ChildProgram second({KVTOOLBOX_PATH, "--headless", "--snapshot", (m_root.path() / "second").string(), "--for", "2",
        "--capabilities", TEST_CAPABILITIES, "--", "-C"});
    EXPECT_TRUE(second.WaitForLine("tray: added")) << second.Output();
    EXPECT_EQ(second.Wait(), 0);
    EXPECT_EQ(SecondStart({"Killall"}), 0);
    EXPECT_EQ(first->Wait(), 0);
}

TEST_F(SecondStartTest, KillallWithoutARunningToolboxStartsNothing)
{
    ChildProgram toolbox({KVTOOLBOX_PATH, "--headless", "--snapshot", (m_root.path() / "alone").string(), "--for", "5",
        "--capabilities", TEST_CAPABILITIES, "--", "Killall"});
    EXPECT_EQ(toolbox.Wait(), 0);
    // The exit code alone would not tell this from a toolbox that ran its time out, so the missing
    // tray line is what shows that none came up.
    EXPECT_EQ(toolbox.Output().find("tray: added"), std::string::npos) << toolbox.Output();
}

}  // namespace
