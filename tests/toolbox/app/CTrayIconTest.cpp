// The tray icon: the shell library found by name, the icon added by the
// first call and modified by the later ones, a long tip cut, and the icon
// removed with the same id.
#include "toolbox/app/CTrayIcon.h"

#include "platform/shell/ShellControl.h"
#include "platform/ui/WinUser.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

LRESULT trayOwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(CTrayIconTest, TheFirstCallAddsAndTheOthersModify)
{
    kv::test::TempStateRoot root;
    kv::shell::resetShell();
    WNDCLASSA wc {};
    wc.lpfnWndProc = trayOwnerProc;
    wc.lpszClassName = "KvTrayOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "KvTrayOwner", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);

    CTrayIcon tray;
    EXPECT_EQ(tray.SetTip("unbound"), 0) << "nothing happens before binding";
    ASSERT_EQ(tray.Bind(nullptr), 1);
    ASSERT_TRUE(tray.SetCallback(owner, WM_USER + 29));
    std::string tip(70, 'x');
    tip.replace(0, 10, "Quillmark ");
    ASSERT_TRUE(tray.SetTip(tip.c_str()));
    auto icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(0x4444));
    ASSERT_TRUE(tray.SetIcon(icon));
    auto icons = kv::shell::trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].window, owner);
    EXPECT_EQ(icons[0].id, tray.IconId());
    EXPECT_EQ(icons[0].callbackMessage, WM_USER + 29u);
    EXPECT_EQ(icons[0].tip, tip.substr(0, 63));
    EXPECT_EQ(icons[0].icon, icon);

    ASSERT_TRUE(tray.Remove());
    EXPECT_TRUE(kv::shell::trayIcons().empty());
    // A toolbox made again in the process adds its icon afresh.
    CTrayIcon again;
    ASSERT_EQ(again.Bind(nullptr), 1);
    EXPECT_TRUE(again.SetCallback(owner, WM_USER + 29));
    EXPECT_EQ(kv::shell::trayIcons().size(), 1u);
    again.Unbind();
    EXPECT_TRUE(kv::shell::trayIcons().empty());
    DestroyWindow(owner);
}

}  // namespace
