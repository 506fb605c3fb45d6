// The debug menu of help IDs that "-dh" adds to the sheet's system menu from
// KVTBErr.ini in the program's folder, and a help ID chosen from it shown as
// its alert.
#include "tests/support/TempStateRoot.h"
#include "tests/toolbox/app/ToolboxHarness.h"
#include "tests/toolbox/bus/status/TestPeers.h"

#include "platform/modules/Modules.h"
#include "platform/shell/ShellControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using kv::test::ToolboxHarness;

// The ini file beside the program, removed again at the end.
class ErrIni {
public:
    ErrIni()
    {
        char program[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, program, sizeof program);
        m_file = fs::path(program).parent_path() / "KVTBErr.ini";
        std::ofstream out(m_file);
        out << "[HELPIDS]\n; media unavailable\nMediaUnavailable=536871006\n=12\nNoValue=\n";
        for (int i = 0; i < 26; ++i)
            out << "Topic" << i << "=" << 7000 + i << "\n";
    }
    ~ErrIni() { fs::remove(m_file); }

private:
    fs::path m_file;
};

TEST(DebugHelpMenuTest, TheHelpIdsOfTheIniFileBecomeMenuItems)
{
    kv::test::TempStateRoot root;
    ErrIni ini;
    ToolboxHarness toolbox;
    ToolboxHarness::UseTestCapabilities();
    ToolboxHarness::StoreWord("All Users", 1);
    fs::path fixture =
        kv::test::WriteQuillmarkFixture(root.path() / "printer", "MFG:Korvane;MDL:KV QUILLMARK Q30;CMD:PJL,PML;", 100);
    kv::test::PrinterSimulator printer(fixture, "KVProtocol0", 4, 2048);
    ToolboxHarness::AddPrinter("Quill", "LPT1:");
    toolbox.Start({"-dh"});
    ASSERT_TRUE(ToolboxHarness::WaitFor(
        [] { return ToolboxHarness::StatusLine() == "Quillmark Q30\r\n" + ToolboxHarness::ToolboxString(1600); }));
    HWND sheet = ToolboxHarness::Sheet();
    HMENU system = GetSystemMenu(sheet, FALSE);
    HMENU popup = GetSubMenu(system, GetMenuItemCount(system) - 1);
    ASSERT_NE(popup, nullptr);
    // 25 items, then a pop-up with the rest.
    ASSERT_EQ(GetMenuItemCount(popup), 26);
    EXPECT_EQ(GetMenuItemID(popup, 0), 536871006u);
    EXPECT_EQ(GetMenuItemID(popup, 24), 7023u);
    HMENU more = GetSubMenu(popup, 25);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(GetMenuItemCount(more), 2);
    EXPECT_EQ(GetMenuItemID(more, 1), 7025u);

    // The help ID chosen in the open pop-up is shown as the alert of its code.
    SendMessageA(sheet, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    SendMessageA(sheet, WM_SYSCOMMAND, 536871006u, 0);
    auto requests = kv::shell::helpRequests();
    auto card = std::find_if(
        requests.begin(), requests.end(), [](const auto& r) { return r.command == (HELP_TCARD | HELP_CONTEXT); });
    ASSERT_NE(card, requests.end());
    EXPECT_EQ(card->data, 10094u);
    EXPECT_EQ(toolbox.Close(), 0);
}

}  // namespace
