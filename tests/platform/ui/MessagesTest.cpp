// Message queues: the order in which a thread gets its messages, sending
// across threads, timers and the end of a thread.
#include "platform/threads/Thread.h"
#include "platform/ui/WinUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Entry i of threads is the thread that handled entry i of messages; add() appends both under one
// lock, since windows of different threads share the log.
struct Log {
    std::mutex lock;
    std::vector<UINT> messages;
    std::vector<DWORD> threads;
    void add(UINT msg)
    {
        std::lock_guard guard(lock);
        messages.push_back(msg);
        threads.push_back(GetCurrentThreadId());
    }
    bool has(UINT msg)
    {
        std::lock_guard guard(lock);
        return std::find(messages.begin(), messages.end(), msg) != messages.end();
    }
};

// Set only while a test runs. recordingProc uses it unchecked for messages from WM_USER up, so
// none may be dispatched outside that time.
Log* g_log = nullptr;
HWND g_peer = nullptr;  // the window a procedure sends back to

// Logs messages from WM_USER up and answers with fixed values that tell the paths apart: 77 for
// most, 5 for WM_USER + 51, and the peer's answer plus 1 for WM_USER + 50. A result of 0 thus
// means that the procedure did not answer.
LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg >= WM_USER) {
        g_log->add(msg);
        // add() has released the log's lock by now, so the peer's thread can log WM_USER + 51
        // while this one waits.
        if (msg == WM_USER + 50) return SendMessageA(g_peer, WM_USER + 51, 0, 0) + 1;
        if (msg == WM_USER + 51) return 5;
        return 77;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Registering the same class name twice fails, so it is done once per process and the
        // result kept for later tests.
        static bool registered = [] {
            WNDCLASSA wc {};
            wc.lpfnWndProc = recordingProc;
            wc.lpszClassName = "KvMessagesTest";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_log = &m_log;
    }
    void TearDown() override { g_log = nullptr; }

    // The window belongs to the calling thread, which is the one that must take its messages.
    static HWND makeWindow()
    {
        return CreateWindowExA(0, "KvMessagesTest", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }

    Log m_log;
};

TEST_F(MessagesTest, SentMessagesBeforePostedInPostingOrderAndQuitLast)
{
    HWND hwnd = makeWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 2, 0, 0));
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 3, 0, 0));

    LRESULT sentResult = 0;
    // The send blocks until this thread handles it, so it needs a thread of its own.
    std::thread sender([&] { sentResult = SendMessageA(hwnd, WM_USER + 10, 0, 0); });
    // A peek that matches no posted message still takes the sent one.
    while (!m_log.has(WM_USER + 10)) {
        MSG ignored;
        PeekMessageA(&ignored, reinterpret_cast<HWND>(1), 0, 0, PM_NOREMOVE);
        std::this_thread::yield();
    }
    sender.join();
    EXPECT_EQ(sentResult, 77);
    EXPECT_EQ(m_log.threads.front(), GetCurrentThreadId()) << "a sent message runs on the window's thread";

    // Quit is asked for before WM_USER + 4 is posted, yet that message still comes first: WM_QUIT
    // is given out once no posted message is left.
    PostQuitMessage(5);
    ASSERT_TRUE(PostMessageA(hwnd, WM_USER + 4, 0, 0));
    MSG msg;
    std::vector<UINT> got;
    while (GetMessageA(&msg, nullptr, 0, 0)) {
        got.push_back(msg.message);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 5u);
    EXPECT_EQ(got, (std::vector<UINT> {WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
    // WM_USER + 10 leads although it was sent after three messages had been posted.
    EXPECT_EQ(m_log.messages, (std::vector<UINT> {WM_USER + 10, WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
    DestroyWindow(hwnd);
}

TEST_F(MessagesTest, TimersComeOnlyWhenNothingIsPostedAndStopWhenKilled)
{
    HWND hwnd = makeWindow();
    ASSERT_EQ(SetTimer(hwnd, 7, 10, nullptr), 1u);
    Sleep(20);  // the timer is due before the message is posted
    PostMessageA(hwnd, WM_USER + 1, 0, 0);
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    // Two timer periods, long enough for a timer that was still alive to come due again.
    Sleep(20);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    DestroyWindow(hwnd);
}

TEST_F(MessagesTest, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    HWND mine = makeWindow();
    std::atomic<HWND> theirs = nullptr;
    std::thread other([&] {
        HWND hwnd = makeWindow();
        theirs = hwnd;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0))
            DispatchMessageA(&msg);
        DestroyWindow(hwnd);
    });
    // The other thread publishes its handle only after creating the window, so from here on there
    // is a window to send to.
    while (!theirs)
        std::this_thread::yield();
    // Must be set before WM_USER + 50 goes out, as the other thread's procedure reads it to send
    // WM_USER + 51. This thread answers that with 5 from inside its own waiting send, and the
    // other adds 1, giving 6.
    g_peer = mine;
    // Their procedure sends back to this thread while this thread waits.
    EXPECT_EQ(SendMessageA(theirs, WM_USER + 50, 0, 0), 6);
    // PostQuitMessage would reach only the calling thread; posting WM_QUIT to the window ends the
    // other thread's GetMessageA loop.
    PostMessageA(theirs, WM_QUIT, 0, 0);
    other.join();
    DestroyWindow(mine);
}

TEST_F(MessagesTest, SendingToAWindowOfAnEndedThreadFailsAtOnce)
{
    HWND orphan = nullptr;
    // The window goes away with the thread that made it, and join() makes sure that has happened
    // before the send.
    std::thread([&] { orphan = makeWindow(); }).join();
    EXPECT_EQ(SendMessageA(orphan, WM_USER + 1, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(orphan, WM_USER + 1, 0, 0));
    EXPECT_FALSE(m_log.has(WM_USER + 1));
}

// A thread that destroys its window while another thread's send to it
// waits in its queue, and then looks at its queue no more (it waits for
// that thread), does not leave the sender waiting: the send answers 0.
TEST_F(MessagesTest, ASendToAWindowDestroyedBeforeItsThreadTookTheMessageAnswersZero)
{
    HWND hwnd = makeWindow();
    ASSERT_NE(hwnd, nullptr);
    // Shared with the sender, which captures by value, so that a detached sender does not touch
    // locals of a test that has already returned.
    auto answer = std::make_shared<std::promise<LRESULT>>();
    std::future<LRESULT> answered = answer->get_future();
    std::thread sender([hwnd, answer] { answer->set_value(SendMessageA(hwnd, WM_USER + 20, 0, 0)); });
    Sleep(50);  // the send waits in this thread's queue
    EXPECT_TRUE(DestroyWindow(hwnd));
    if (answered.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Joining here would hang, and destroying a joinable std::thread ends the process.
        sender.detach();
        FAIL() << "the send to the destroyed window still waits";
    }
    sender.join();
    EXPECT_EQ(answered.get(), 0);
    EXPECT_FALSE(m_log.has(WM_USER + 20));
    MSG msg;
    // Peeking also runs sends that wait in the queue, so a leftover one would reach the log here.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(m_log.has(WM_USER + 20)) << "the withdrawn send is not handled later";
}

TEST_F(MessagesTest, DestroyedHandlesAreDeadAndNotReused)
{
    HWND parent = makeWindow();
    HWND child = CreateWindowExA(0, "Button", "x", WS_CHILD, 0, 0, 5, 5, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    // Destroying a parent destroys its children too, so both handles must be dead afterwards.
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_FALSE(IsWindow(parent));
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(DestroyWindow(parent));
    EXPECT_FALSE(PostMessageA(parent, WM_USER, 0, 0));
    HWND next = makeWindow();
    EXPECT_NE(next, parent);
    EXPECT_NE(next, child);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    // Read straight after the failed call, before another call can replace the error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    DestroyWindow(next);
}

}  // namespace
