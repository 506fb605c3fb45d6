// The help engine's training card as hidden windows a program can find and
// close, and shell32 loaded by name with its notification-area entry.
#include "platform/modules/Modules.h"
#include "platform/shell/ShellControl.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

LRESULT ownerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The class is registered once per process through the static, since a second registration of the
// same name would fail. The caller has to destroy the window.
HWND ownerWindow()
{
    static bool registered = [] {
        WNDCLASSA wc {};
        wc.lpfnWndProc = ownerProc;
        wc.lpszClassName = "KvCardOwner";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "KvCardOwner", "", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Posted messages take effect only when this runs, so it must come between posting WM_CLOSE and
// checking that the windows are gone. It returns when the queue is empty and does not wait.
void runMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

TEST(TrainingCardTest, TheCardsWindowsAreHiddenAndCloseTheCard)
{
    kv::shell::resetShell();
    HWND owner = ownerWindow();
    // The lambdas look up the windows by class name when they are called, not when the table is
    // built, because each round opens a new card.
    const struct {
        const char* how;
        std::function<void()> close;
    } closings[] = {
        {"WM_CLOSE to the card", [] { PostMessageA(FindWindowA("MS_TCARDHELP", nullptr), WM_CLOSE, 0, 0); }},
        {"WM_CLOSE to the topic", [] { PostMessageA(FindWindowA("MS_WINTOPIC_SECONDARY", nullptr), WM_CLOSE, 0, 0); }},
        {"HELP_TCARD | HELP_QUIT", [owner] { WinHelpA(owner, "kvtbox.hlp", HELP_TCARD | HELP_QUIT, 0); }},
        {"HELP_QUIT", [owner] { WinHelpA(owner, "kvtbox.hlp", HELP_QUIT, 0); }},
    };
    for (const auto& c : closings) {
        SCOPED_TRACE(c.how);
        // Every round starts by opening the card again, which also shows that the way it was
        // closed before left nothing in the way.
        ASSERT_TRUE(WinHelpA(owner, "kvtbox.hlp>second", HELP_TCARD | HELP_CONTEXT, 10094));
        HWND card = FindWindowA("MS_TCARDHELP", nullptr);
        HWND topic = FindWindowA("MS_WINTOPIC_SECONDARY", nullptr);
        ASSERT_NE(card, nullptr);
        ASSERT_NE(topic, nullptr);
        EXPECT_FALSE(IsWindowVisible(card));
        EXPECT_FALSE(IsWindowVisible(topic));
        EXPECT_TRUE(kv::shell::trainingCardOpen());
        // A second card request shows the same windows.
        ASSERT_TRUE(WinHelpA(owner, "kvtbox.hlp>second", HELP_TCARD | HELP_CONTEXT, 10095));
        // The handle is the same as before the second request, so one close is enough to end the
        // card.
        EXPECT_EQ(FindWindowA("MS_TCARDHELP", nullptr), card);
        c.close();
        runMessages();
        // Closing either window has to take the other with it and mark the card as closed.
        EXPECT_FALSE(IsWindow(card));
        EXPECT_FALSE(IsWindow(topic));
        EXPECT_FALSE(kv::shell::trainingCardOpen());
    }
    DestroyWindow(owner);
}

TEST(TrainingCardTest, Shell32LoadsByNameWithItsNotificationEntry)
{
    kv::test::TempStateRoot root;
    kv::shell::resetShell();
    HMODULE shell = LoadLibraryExA("shell32.dll", nullptr, 0);
    ASSERT_NE(shell, nullptr);
    using Notify = BOOL (*)(DWORD, NOTIFYICONDATAA*);
    auto notify = reinterpret_cast<Notify>(GetProcAddress(shell, "Shell_NotifyIconA"));
    ASSERT_NE(notify, nullptr);
    HWND owner = ownerWindow();
    NOTIFYICONDATAA data {};
    // The size given here is 88 and not sizeof data, and the add and the delete must both accept
    // it.
    data.cbSize = 88;
    data.hWnd = owner;
    data.uID = 7;
    data.uFlags = NIF_TIP;
    std::snprintf(data.szTip, sizeof data.szTip, "%s", "Quillmark");
    EXPECT_TRUE(notify(NIM_ADD, &data));
    // The icon added through the loaded entry shows up in the same list that the shell's own
    // functions keep.
    auto icons = kv::shell::trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "Quillmark");
    // The entry is called for the last time before the library is freed, as its pointer comes from
    // there.
    EXPECT_TRUE(notify(NIM_DELETE, &data));
    FreeLibrary(shell);
    DestroyWindow(owner);
}

}  // namespace
