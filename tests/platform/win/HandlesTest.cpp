/*
 * Checks the table that turns kernel objects into handle values: what values it issues, what
 * closing does, and which values it refuses. Objects go in as shared pointers, so closing a handle
 * drops the table's reference while a pointer from a lookup keeps the object alive. A counter
 * raised and lowered by the test object shows exactly when it dies.
 */
#include "platform/win/Handles.h"

#include <gtest/gtest.h>

#include <set>

namespace kv::platform {
namespace {

struct Probe : KernelObject {
    explicit Probe(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Probe() override { --*m_alive; }
    int* m_alive;
};

// Refuses CloseHandle, so its handle has to leave the table through removeHandle.
struct OwnClose : KernelObject {
    bool closableByCloseHandle() const override { return false; }
};

TEST(HandlesTest, IssuesDistinctSmallMultiplesOfFour)
{
    int alive = 0;
    std::set<uint32_t> seen;
    std::vector<HANDLE> handles;
    // All 100 handles stay open together, so a repeated value would make the insert into the set
    // fail.
    for (int i = 0; i < 100; ++i) {
        HANDLE h = insertHandle(std::make_shared<Probe>(&alive));
        ASSERT_NE(h, nullptr);
        const uint32_t value = handleToValue(h);
        EXPECT_EQ(value % 4, 0u);
        EXPECT_EQ(handleFromValue(value), h);
        EXPECT_TRUE(seen.insert(value).second);
        handles.push_back(h);
    }
    EXPECT_EQ(alive, 100);
    for (HANDLE h : handles)
        EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(alive, 0);
}

TEST(HandlesTest, ClosedHandleFindsNothingAndIsNotReissued)
{
    int alive = 0;
    HANDLE first = insertHandle(std::make_shared<Probe>(&alive));
    ASSERT_TRUE(CloseHandle(first));
    EXPECT_EQ(lookupHandle(first), nullptr);
    // Cleared first, so the error checked below must come from this second close.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    HANDLE second = insertHandle(std::make_shared<Probe>(&alive));
    EXPECT_NE(second, first);
    EXPECT_TRUE(CloseHandle(second));
}

TEST(HandlesTest, ObjectOutlivesCloseWhileStillInUse)
{
    int alive = 0;
    HANDLE h = insertHandle(std::make_shared<Probe>(&alive));
    // This second reference keeps the count at 1 after the close; the reset then brings it to 0.
    auto inUse = lookupHandleAs<Probe>(h);
    ASSERT_NE(inUse, nullptr);
    ASSERT_TRUE(CloseHandle(h));
    EXPECT_EQ(alive, 1);
    inUse.reset();
    EXPECT_EQ(alive, 0);
}

TEST(HandlesTest, RefusesValuesThatAreNotHandles)
{
    int local = 0;
    // 3 is no multiple of four, and the last value is an ordinary address.
    for (HANDLE bad :
        {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, handleFromValue(3), static_cast<HANDLE>(&local)}) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(bad));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

TEST(HandlesTest, KindWithItsOwnCloseIsRefusedByCloseHandle)
{
    HANDLE h = insertHandle(std::make_shared<OwnClose>());
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_NE(lookupHandleAs<OwnClose>(h), nullptr);
    EXPECT_TRUE(removeHandle(h));
}

}  // namespace
}  // namespace kv::platform
