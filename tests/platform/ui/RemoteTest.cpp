// A second process finds a top-level window by class and title and posts to
// it, handing texts over in global atoms; registered messages agree.
#include "platform/ui/WinUser.h"

#include "platform/host/ProcessMailbox.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr UINT kHandOver = WM_USER + 34;
int g_reply = -1;  // the child's pipe to the parent

LRESULT runningProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kHandOver) {
        char port[64] = {}, printer[64] = {};
        GlobalGetAtomNameA(static_cast<ATOM>(wParam), port, sizeof port);
        GlobalGetAtomNameA(static_cast<ATOM>(lParam), printer, sizeof printer);
        GlobalDeleteAtom(static_cast<ATOM>(wParam));
        GlobalDeleteAtom(static_cast<ATOM>(lParam));
        std::string reply =
            std::string(port) + "|" + printer + "|" + std::to_string(RegisterWindowMessageA("KvTest Wake"));
        (void)!write(g_reply, reply.data(), reply.size());
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Forks a process that shows a window "KVTBOX" of class "KvRunning" and runs
// its message loop; with `linger` false it ends without destroying it.
pid_t startRunning(int toParent, int ready, bool linger)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    alarm(20);  // a child nobody answers does not outlive the test
    g_reply = toParent;
    WNDCLASSA wc {};
    wc.lpfnWndProc = runningProc;
    wc.lpszClassName = "KvRunning";
    RegisterClassA(&wc);
    HWND hwnd =
        CreateWindowExA(0, "KvRunning", "KVTBOX", WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    (void)!write(ready, hwnd ? "1" : "0", 1);
    if (!linger) _exit(0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0))
        DispatchMessageA(&msg);
    DestroyWindow(hwnd);
    _exit(0);
}

// startRunning, then waits until the child has made its window: the child,
// or -1 when it did not start or made none. `ready` is a pipe.
pid_t startedRunning(int toParent, const int ready[2], bool linger)
{
    const pid_t child = startRunning(toParent, ready[1], linger);
    char started = 0;
    return child > 0 && read(ready[0], &started, 1) == 1 && started == '1' ? child : -1;
}

TEST(RemoteTest, SecondProcessFindsTheWindowAndPostsAtomsToIt)
{
    kv::test::TempStateRoot root;
    int reply[2], ready[2];
    ASSERT_EQ(pipe(reply), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = startedRunning(reply[1], ready, true);
    ASSERT_GT(child, 0);

    EXPECT_EQ(FindWindowA("KvRunning", "Other title"), nullptr);
    HWND running = FindWindowA("kvrunning", "kvtbox");  // class and title ignore case
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(IsWindow(running));
    EXPECT_EQ(FindWindowA("KvRunning", nullptr), running);

    ATOM port = GlobalAddAtomA("LPT1:");
    ATOM printer = GlobalAddAtomA("Office Printer");
    ASSERT_GE(port, 0xC000);
    ASSERT_NE(printer, port);
    EXPECT_EQ(GlobalFindAtomA("lpt1:"), port);
    UINT wake = RegisterWindowMessageA("KvTest Wake");
    EXPECT_GE(wake, 0xC000u);
    ASSERT_TRUE(PostMessageA(running, kHandOver, port, printer));

    char text[128] = {};
    ssize_t n = read(reply[0], text, sizeof text - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "LPT1:|Office Printer|" + std::to_string(wake));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(GlobalFindAtomA("LPT1:"), 0) << "the receiver deleted both atoms";
    EXPECT_EQ(GlobalFindAtomA("Office Printer"), 0);
    EXPECT_FALSE(IsWindow(running));
    EXPECT_FALSE(PostMessageA(running, kHandOver, 0, 0));
    for (int fd : {reply[0], reply[1], ready[0], ready[1]})
        close(fd);
}

TEST(RemoteTest, WindowsOfADeadProcessAreNotFound)
{
    kv::test::TempStateRoot root;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = startedRunning(-1, ready, false);
    ASSERT_GT(child, 0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(FindWindowA("KvRunning", "KVTBOX"), nullptr);
    close(ready[0]);
    close(ready[1]);
}

// A window used to be found by the temporary of its entry while the entry
// was being written, and a post to it then failed: the entry was looked for
// and not there yet. Under load a killall of the debug window was lost so.
TEST(RemoteTest, AWindowIsFoundOnlyOnceItsEntryStands)
{
    kv::test::TempStateRoot root;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = startedRunning(-1, ready, true);
    ASSERT_GT(child, 0);
    std::filesystem::path entry;
    for (const auto& file : std::filesystem::directory_iterator(kv::platform::publishedWindowsDirectory()))
        if (file.path().filename().string().starts_with(std::to_string(child) + "-")) entry = file.path();
    ASSERT_FALSE(entry.empty());

    // Only the temporary stands, as between its writing and its rename.
    const std::filesystem::path temporary = entry.string() + ".tmp." + std::to_string(child) + ".0123abcd";
    std::filesystem::rename(entry, temporary);
    EXPECT_EQ(FindWindowA("KvRunning", "KVTBOX"), nullptr);
    std::filesystem::rename(temporary, entry);
    HWND running = FindWindowA("KvRunning", "KVTBOX");
    ASSERT_NE(running, nullptr);
    EXPECT_TRUE(PostMessageA(running, kHandOver, 0, 0));
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0) << "the window took the message and ended its loop";
    close(ready[0]);
    close(ready[1]);
}

TEST(RemoteTest, AtomsAreCountedAndIntegerAtomsNeedNoTable)
{
    kv::test::TempStateRoot root;
    ATOM a = GlobalAddAtomA("Shared");
    EXPECT_EQ(GlobalAddAtomA("SHARED"), a);
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    char name[16];
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 6u) << "one add is left";
    EXPECT_STREQ(name, "Shared");
    EXPECT_EQ(GlobalDeleteAtom(a), 0);
    EXPECT_EQ(GlobalGetAtomNameA(a, name, sizeof name), 0u);
    EXPECT_EQ(GlobalDeleteAtom(a), a) << "a deleted atom cannot be deleted again";

    EXPECT_EQ(GlobalAddAtomA("#123"), 123);
    EXPECT_EQ(GlobalGetAtomNameA(123, name, sizeof name), 4u);
    EXPECT_STREQ(name, "#123");
    EXPECT_EQ(GlobalAddAtomA(""), 0);
    EXPECT_EQ(GlobalAddAtomA(std::string(300, 'x').c_str()), 0);
}

constexpr UINT kAdd = WM_USER + 35;    // answers wParam + lParam
constexpr UINT kStall = WM_USER + 36;  // the procedure stops taking messages
constexpr UINT kLeave = WM_USER + 37;  // the process ends at once

LRESULT answeringProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case kAdd:
        return static_cast<LRESULT>(wParam) + lParam;
    case kStall:
        sleep(30);
        return 0;
    case kLeave:
        _exit(0);
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

// Forks a process showing a window of class "KvAnswering" that answers sends;
// once the window is shown, the process runs as the user given.
pid_t startAnswering(uid_t user = getuid())
{
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        WNDCLASSW wc {};
        wc.lpfnWndProc = answeringProc;
        wc.lpszClassName = u"KvAnswering";
        RegisterClassW(&wc);
        HWND hwnd = CreateWindowExW(0, u"KvAnswering", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        const bool asUser = user == getuid() || setresuid(user, user, user) == 0;
        (void)!write(ready[1], hwnd && asUser ? "1" : "0", 1);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0))
            DispatchMessageW(&msg);
        _exit(0);
    }
    char started = 0;
    bool ok = pid > 0 && read(ready[0], &started, 1) == 1 && started == '1';
    close(ready[0]);
    close(ready[1]);
    return ok ? pid : -1;
}

TEST(RemoteTest, ASendToAnotherProcessIsAnsweredOrEndsAtItsDeadline)
{
    kv::test::TempStateRoot root;
    pid_t child = startAnswering();
    ASSERT_GT(child, 0);
    HWND window = FindWindowW(u"KvAnswering", nullptr);
    ASSERT_NE(window, nullptr);

    ULONG_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, kAdd, 40, 2, SMTO_ABORTIFHUNG, 5000, &result));
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(SendMessageW(window, kAdd, 7, -8), -1);

    // A system message's parameters may point into the sender: it does not cross.
    char text[16];
    SetLastError(0);
    EXPECT_FALSE(
        SendMessageTimeoutW(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), 0, 5000, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

    // The window's procedure stops taking messages: the send ends at its
    // deadline, and so does the next one while the process is stuck.
    for (UINT msg : {kStall, kAdd}) {
        SCOPED_TRACE(msg);
        const auto before = std::chrono::steady_clock::now();
        SetLastError(0);
        EXPECT_FALSE(SendMessageTimeoutW(window, msg, 1, 1, SMTO_ABORTIFHUNG, 300, &result));
        const auto waited = std::chrono::steady_clock::now() - before;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
        EXPECT_GE(waited, std::chrono::milliseconds(300));
        EXPECT_LT(waited, std::chrono::seconds(5));
    }

    kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_FALSE(SendMessageTimeoutW(window, kAdd, 1, 1, 0, 5000, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(RemoteTest, OnlyAProcessOfTheSameUserTakesASend)
{
    if (geteuid() != 0) GTEST_SKIP() << "running a process as another user needs root";
    kv::test::TempStateRoot root;
    const struct {
        const char* name;
        uid_t user;
        bool answers;
    } cases[] = {
        {"same user", getuid(), true},
        {"another user", 65534, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pid_t child = startAnswering(c.user);
        ASSERT_GT(child, 0);
        HWND window = FindWindowW(u"KvAnswering", nullptr);
        ASSERT_NE(window, nullptr);
        ULONG_PTR result = 0;
        SetLastError(0);
        EXPECT_EQ(SendMessageTimeoutW(window, kAdd, 40, 2, SMTO_ABORTIFHUNG, 500, &result) != 0, c.answers);
        if (c.answers)
            EXPECT_EQ(result, 42u);
        else
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
        kill(child, SIGKILL);
        ASSERT_EQ(waitpid(child, nullptr, 0), child);
    }
}

TEST(RemoteTest, AWaitEndsWhenTheOtherProcessGoesWithoutAnswering)
{
    kv::test::TempStateRoot root;
    pid_t child = startAnswering();
    ASSERT_GT(child, 0);
    HWND window = FindWindowW(u"KvAnswering", nullptr);
    ASSERT_NE(window, nullptr);
    ULONG_PTR result = 0;
    const auto before = std::chrono::steady_clock::now();
    SetLastError(0);
    EXPECT_FALSE(SendMessageTimeoutW(window, kLeave, 0, 0, 0, 20000, &result));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
}

}  // namespace
