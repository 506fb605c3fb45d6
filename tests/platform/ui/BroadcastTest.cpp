// Spooler announcements reach the top-level windows of every process of the
// state root, this one too, with the section name as lParam.
#include "platform/spooler/SpoolerNotify.h"
#include "platform/ui/WinUser.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Stays -1 in the test process. The child sets it to its pipe, and so only the child's window
// reports what it heard through the pipe.
int g_broadcastReply = -1;
std::string g_heardSection;

// Serves the windows of both processes. It keeps the section name and posts a quit message, which
// ends runMessagesFor before its limit. The name is sent as wide text and read here as narrow.
LRESULT listeningProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_WININICHANGE) {
        g_heardSection = lParam ? reinterpret_cast<const char*>(lParam) : "(none)";
        if (g_broadcastReply >= 0) (void)!write(g_broadcastReply, g_heardSection.data(), g_heardSection.size());
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HWND listeningWindow()
{
    // Registers the class once per process. The child is forked before the first call, so parent
    // and child each register their own.
    static bool registered = [] {
        WNDCLASSA wc {};
        wc.lpfnWndProc = listeningProc;
        wc.lpszClassName = "KvListening";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    return CreateWindowExA(0, "KvListening", "", WS_CAPTION, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// Runs this thread's messages until the window has seen the announcement,
// at most a few seconds.
void runMessagesFor(std::chrono::seconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    MSG msg;
    while (std::chrono::steady_clock::now() < deadline) {
        // Takes messages without blocking, so that the deadline is looked at again after each
        // pause of 10 ms.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return;
            DispatchMessageA(&msg);
        }
        usleep(10000);
    }
}

TEST(BroadcastTest, AnAnnouncementReachesTheWindowsOfEveryProcess)
{
    kv::test::TempStateRoot root;
    int reply[2], ready[2];
    ASSERT_EQ(pipe(reply), 0);
    ASSERT_EQ(pipe(ready), 0);
    // Forked before any window exists, which gives each process a window of its own.
    pid_t child = fork();
    if (child == 0) {
        // Ends a child that hangs beyond its 15 seconds of messages, so the parent's waitpid
        // cannot block for good.
        alarm(20);
        g_broadcastReply = reply[1];
        HWND hwnd = listeningWindow();
        (void)!write(ready[1], hwnd ? "1" : "0", 1);
        runMessagesFor(std::chrono::seconds(15));
        _exit(0);
    }
    char started = 0;
    // Blocks until the child has tried to make its window; an announcement sent earlier could miss
    // it.
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    ASSERT_EQ(started, '1');
    HWND own = listeningWindow();
    ASSERT_NE(own, nullptr);

    kv::platform::broadcastWinIniChange(u"devices");
    pollfd answer {reply[0], POLLIN, 0};
    ASSERT_EQ(poll(&answer, 1, 10000), 1) << "the other process's window heard nothing";
    char text[32] = {};
    // Reads one byte less than the zeroed buffer holds, because the name comes through the pipe
    // without a terminator.
    ASSERT_GT(read(reply[0], text, sizeof text - 1), 0);
    EXPECT_STREQ(text, "devices");
    // This process's window records the name in its own copy of g_heardSection; the child's copy
    // is separate since the fork.
    runMessagesFor(std::chrono::seconds(10));
    EXPECT_EQ(g_heardSection, "devices") << "this process's window too";

    DestroyWindow(own);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {reply[0], reply[1], ready[0], ready[1]})
        close(fd);
}

}  // namespace
