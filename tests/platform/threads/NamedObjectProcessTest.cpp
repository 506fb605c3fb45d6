// Named events and mutexes shared between two processes. The child is forked
// before either side opens the name, so each process opens it on its own.
#include "platform/threads/Sync.h"

#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks in its constructor and joins the two processes by two pipes, so that tell() on one side
// releases hear() on the other. After the fork each process holds its own copy of the object, with
// m_in and m_out set to the ends it uses itself.
class Child {
public:
    // Runs body in a forked child; its result is the child's exit status.
    template <class Body>
    explicit Child(Body body)
    {
        int toChild[2], toParent[2];
        // On failure m_pid stays -1 and started() answers false, so a test checks that before it
        // talks to the child.
        if (pipe(toChild) != 0 || pipe(toParent) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            // Each side drops the ends it does not use. A child that dies before its tell() then
            // gives the parent end of file, and hear() answers false instead of blocking.
            close(toChild[1]);
            close(toParent[0]);
            m_in = toChild[0];
            m_out = toParent[1];
            // Leaves without returning into the test: the copied stack is not unwound and no exit
            // handlers run in the child.
            _exit(body(*this));
        }
        close(toChild[0]);
        close(toParent[1]);
        m_out = toChild[1];
        m_in = toParent[0];
    }
    ~Child()
    {
        // The pipes close before the wait: a child still blocked in hear() reads end of file and
        // goes on to its end.
        close(m_in);
        close(m_out);
        if (m_pid > 0 && !m_reaped) waitpid(m_pid, nullptr, 0);
    }

    bool started() const { return m_pid > 0; }
    void tell() { (void)!write(m_out, "x", 1); }
    bool hear()
    {
        char c;
        return read(m_in, &c, 1) == 1;
    }
    int exitStatus()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Keeps the destructor from waiting a second time for a pid that has been collected.
        m_reaped = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_reaped = false;
};

class NamedObjectProcessTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
    // Formed before the fork, so both processes use the parent's pid in the name.
    std::string m_name = "KvTrap-" + std::to_string(getpid());
};

TEST_F(NamedObjectProcessTest, EventSetInOneProcessWakesTheOther)
{
    const std::string name = m_name;
    Child child([&](Child& self) {
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
        // ERROR_SUCCESS proves that the child made the event and did not find one. Status 2 means
        // a failed setup, 1 a failed wait.
        if (!event || GetLastError() != ERROR_SUCCESS) return 2;
        self.tell();
        return WaitForSingleObject(event, 5000) == WAIT_OBJECT_0 ? 0 : 1;
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.hear());
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE opened = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr);
    // The event is auto-reset, so this lets one wait through, and only the child waits on it.
    ASSERT_TRUE(SetEvent(opened));
    EXPECT_EQ(child.exitStatus(), 0);
    CloseHandle(event);
    CloseHandle(opened);
    // The child is gone and this process closed the name: a new create starts afresh.
    HANDLE fresh = CreateEventA(nullptr, FALSE, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(fresh);
}

TEST_F(NamedObjectProcessTest, MutexOwnedByOneProcessAtATime)
{
    const std::string name = m_name;
    Child child([&](Child& self) {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
        if (!mutex) return 2;
        self.tell();
        self.hear();
        return ReleaseMutex(mutex) ? 0 : 1;
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.hear());
    // Asking for ownership has no effect on a mutex that already exists, so the wait below times
    // out.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(mutex, 20), WAIT_TIMEOUT);
    child.tell();
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(child.exitStatus(), 0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST_F(NamedObjectProcessTest, MutexOfADeadProcessIsAbandonedNotLockedForever)
{
    const std::string name = m_name;
    Child child([&](Child& self) {
        HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
        if (!mutex) return 2;
        self.tell();
        self.hear();
        return 0;  // ends while still owning the mutex
    });
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.hear());
    HANDLE mutex = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, name.c_str());
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    child.tell();
    // The owner must be dead before the next wait, or that could not report abandonment.
    EXPECT_EQ(child.exitStatus(), 0);
    // An abandoned mutex is still handed to the waiter, so it has to be released. The wait after
    // that answers plainly.
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_ABANDONED_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

}  // namespace
