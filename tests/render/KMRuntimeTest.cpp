// The rendering driver's run-time: the debug heap's blocks, counters and
// reports, and the exit list.
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/Winddi.h"
#include "render/KMRuntime.h"
#include "tests/support/TextCounts.h"

using kv::test::occurrences;

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Allocates blocks from the driver's debug heap, frees or damages them, and compares the counters
// and the text written to standard error with exact values. Counters and the list of live blocks
// are shared by the whole process, so the fixture zeroes the counters around a test, and tests
// free what they allocate. Guard damage shows only when a block is freed, so the capture of the
// text starts just before the free. The exit list is tested apart from the heap: it is
// initialised, filled, run once, and then refuses new handlers.
uint32_t word(const void* at)
{
    uint32_t value = 0;
    // Copied byte by byte rather than read through a cast pointer, which keeps clear of alignment
    // and aliasing rules.
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Each case starts from zero counters and an empty list, with the engine's
// debug text shown.
class KMRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::gdi::EngineControl::reset();
        ::setenv("KV_GDI_DEBUG", "1", 1);
        KMResetHeapCounters();
    }
    void TearDown() override
    {
        ::unsetenv("KV_GDI_DEBUG");
        KMResetHeapCounters();
    }
};

TEST_F(KMRuntimeTest, AnEmptyRequestHasFourUserBytesBeforeItsRearGuard)
{
    // A request of 0 is laid out like one of 4, which is why the rear guard is looked for at
    // offset 4 below.
    EXPECT_EQ(KMBlockBytes(0), KMBlockBytes(4));
    void* block = KMDebugMalloc(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(word(static_cast<uint8_t*>(block) + 4), 0x55555555u);
    const KMHeapCounts counts = KMHeapCounters();
    EXPECT_EQ(counts.sizeClasses[0], 1u);
    EXPECT_EQ(counts.mallocs, 1u);
    KMDebugFree(block);
    // The size classes count live blocks, not past requests, so the free takes the 1 back to 0.
    EXPECT_EQ(KMHeapCounters().sizeClasses[0], 0u);
}

// operator new must give 16-byte aligned memory.
TEST_F(KMRuntimeTest, UserAreasAreAlignedTo16Bytes)
{
    std::vector<void*> blocks;
    // Sizes on and off multiples of 16, because the alignment must not depend on the size asked
    // for.
    for (size_t size : {0, 1, 10, 16, 33, 4095})
        blocks.push_back(KMDebugMalloc(size));
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        EXPECT_TRUE(KMIsDebugBlock(block));
        KMDebugFree(block);
        EXPECT_FALSE(KMIsDebugBlock(block));
    }
}

// The registry that tells the heap's blocks from the host's keeps every live
// block through its growth and through blocks freed between, and forgets
// each freed one; a host block is never freed as the heap's.
TEST_F(KMRuntimeTest, EveryLiveBlockIsKnownAsTheHeapsThroughManyAllocationsAndFrees)
{
    std::vector<void*> live;
    for (int round = 0; round < 6; ++round) {
        // The sizes cycle through 0, 24, 48 and so on up to 144, so empty requests are among them.
        for (int i = 0; i < 3000; ++i)
            live.push_back(KMDebugMalloc(size_t(i % 7) * 24));
        // Every other block of the round goes, half of them as operator
        // delete frees them.
        for (size_t i = live.size() - 3000; i < live.size(); i += 2) {
            // Of the 1500 blocks freed in a round, 750 go each way; both ways must remove the
            // block from the registry.
            if (i % 4 == 0)
                EXPECT_TRUE(KMFreeIfDebugBlock(live[i]));
            else
                KMDebugFree(live[i]);
            EXPECT_FALSE(KMIsDebugBlock(live[i]));
            // A second free of the same address is refused, so it cannot release the block or
            // count it twice.
            EXPECT_FALSE(KMFreeIfDebugBlock(live[i]));
            // Null marks the block as gone for the loops below.
            live[i] = nullptr;
        }
    }
    size_t known = 0;
    for (void* block : live)
        known += block != nullptr && KMIsDebugBlock(block) ? 1 : 0;
    // 6 rounds of 3000 make 18000 blocks, and half of them were freed.
    EXPECT_EQ(known, 9000u);
    void* host = std::malloc(64);
    EXPECT_FALSE(KMIsDebugBlock(host));
    EXPECT_FALSE(KMFreeIfDebugBlock(host));
    // The refusal above left the block with its owner, so the host's own free still has to release
    // it.
    std::free(host);
    EXPECT_FALSE(KMFreeIfDebugBlock(nullptr));
    for (void* block : live) {
        if (block != nullptr) {
            EXPECT_TRUE(KMFreeIfDebugBlock(block));
        }
    }
    const KMHeapCounts counts = KMHeapCounters();
    EXPECT_EQ(counts.mallocs, counts.frees);
    EXPECT_EQ(counts.current, 0u);
}

TEST_F(KMRuntimeTest, SizeClassesArePowersOfTwoFrom16To1M)
{
    // Class 0 is below 16 bytes and class n from 1 on starts at 16 << (n - 1): 1024 is 16 << 6, so
    // class 7, while 1023 is still 6. Class 17 starts at 1M and has no upper end.
    const struct {
        uint32_t size;
        size_t sizeClass;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {31, 1}, {32, 2}, {1023, 6}, {1024, 7}, {0x80000, 16}, {0xFFFFF, 16},
        {0x100000, 17}, {0xFFFFFFFF, 17}};
    for (const auto& c : cases)
        EXPECT_EQ(KMSizeClass(c.size), c.sizeClass) << c.size;
}

TEST_F(KMRuntimeTest, ARequestWhoseOverheadPasses32BitsIsRefusedUncounted)
{
    // Adding only 16 bytes to this size already reaches 2^32, and the header alone takes 32. The
    // answer 0 stands for "does not fit"; without it the sum would wrap to a tiny block.
    EXPECT_EQ(KMBlockBytes(0xFFFFFFF0u), 0u);
    EXPECT_EQ(KMDebugMalloc(0xFFFFFFF0u), nullptr);
    EXPECT_EQ(KMHeapCounters().mallocs, 0u);
}

TEST_F(KMRuntimeTest, AByteWrittenPastABlockIsARearError)
{
    auto* block = static_cast<uint8_t*>(KMDebugMalloc(10));
    ASSERT_NE(block, nullptr);
    // The rear guard follows the 10 requested bytes directly, without padding, so this clears its
    // first byte. On a little-endian machine that is the lowest one, and 55555555 is reported as
    // 55555500.
    block[10] = 0;
    testing::internal::CaptureStderr();
    KMDebugFree(block);
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(KMHeapCounters().rearErrors, 1u);
    EXPECT_EQ(KMHeapCounters().frontErrors, 0u);
    EXPECT_NE(trace.find("\tRear Watchdog Altered!  55555500\n"), std::string::npos) << trace;
}

// The header's first word is the front guard, just before the block's
// size: a write before the user area reaches it.
TEST_F(KMRuntimeTest, AWordWrittenBeforeABlockIsAFrontError)
{
    auto* block = static_cast<uint8_t*>(KMDebugMalloc(24));
    ASSERT_NE(block, nullptr);
    void* header = block - 32;
    EXPECT_EQ(word(header), 0xAAAAAAAAu);
    // Two bytes are enough to spoil the guard, and stopping there keeps the size behind it intact,
    // so the free can still take the right amount off the counters.
    std::memset(header, 0, 2);
    testing::internal::CaptureStderr();
    // A damaged header must not make the block unknown: it is still recognised, reported and
    // freed.
    EXPECT_TRUE(KMFreeIfDebugBlock(block));
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(KMHeapCounters().frontErrors, 1u);
    EXPECT_EQ(KMHeapCounters().rearErrors, 0u);
    EXPECT_EQ(KMHeapCounters().current, 0u);
    EXPECT_NE(trace.find("\tFront Watchdog Altered!\n"), std::string::npos) << trace;
}

// Threads of a job allocate and free at once: every count stays exact,
// every block is known as the heap's until it goes, and nothing is left in
// the live list.
TEST_F(KMRuntimeTest, BlocksMadeAndFreedOnSeveralThreadsAtOnceAreEachCountedAndForgotten)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    // Counts the blocks that the heap did not recognise as its own; it is checked once the threads
    // have ended.
    std::atomic<int> unknown {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&unknown, t] {
            std::vector<void*> held;
            for (int round = 0; round < kRounds; ++round) {
                // Sizes run from 0 to (4 + 3) * 16 = 112 bytes, and the threads' ranges overlap,
                // so they compete for the same size classes.
                held.push_back(KMDebugMalloc(size_t(round % 5 + t) * 16));
                if (round % 3 == 2) {
                    for (void* block : held)
                        unknown += KMFreeIfDebugBlock(block) ? 0 : 1;
                    held.clear();
                }
            }
            // 2000 is not a multiple of 3, so the last two blocks are still held when the rounds
            // end.
            for (void* block : held)
                unknown += KMFreeIfDebugBlock(block) ? 0 : 1;
        });
    // The counters may be compared only after the joins, when no thread changes them any more.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(unknown, 0);
    const KMHeapCounts counts = KMHeapCounters();
    EXPECT_EQ(counts.mallocs, uint32_t {kThreads * kRounds});
    EXPECT_EQ(counts.frees, uint32_t {kThreads * kRounds});
    EXPECT_EQ(counts.current, 0u);
    // Bytes are compared as well as calls: an update lost between threads would leave the two sums
    // apart.
    EXPECT_EQ(counts.totalFreed, counts.total);
    for (uint32_t sizeClass : counts.sizeClasses)
        EXPECT_EQ(sizeClass, 0u);
    testing::internal::CaptureStderr();
    KMReportLeaks();
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(), " Displaying memory leak data!\nTail of linked memory list is NULL!\n");
}

TEST_F(KMRuntimeTest, FreeingMoreThanIsAllocatedChangesNothingButIsTraced)
{
    void* block = KMDebugMalloc(100);
    ASSERT_NE(block, nullptr);
    // The counters start again below the block's size.
    KMResetHeapCounters();
    // Now 20 bytes count as allocated while the older block of 100 is still to be freed.
    void* small = KMDebugMalloc(20);
    testing::internal::CaptureStderr();
    KMDebugFree(block);
    const std::string trace = testing::internal::GetCapturedStderr();
    // 20 - 100 would wrap below zero, so the amount is left alone and the size is only traced.
    EXPECT_EQ(KMHeapCounters().current, 20u);
    EXPECT_NE(trace.find("\tSuspicious delete size: 100!\n"), std::string::npos) << trace;
    KMDebugFree(small);
    EXPECT_EQ(KMHeapCounters().current, 0u);
}

TEST_F(KMRuntimeTest, TheLeakReportListsAtMost1000Blocks)
{
    std::vector<void*> blocks;
    // One block more than the report lists, so that the limit takes effect.
    for (int i = 0; i < 1001; ++i)
        blocks.push_back(KMDebugMalloc(8));
    testing::internal::CaptureStderr();
    KMReportLeaks();
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(trace, "--Leak "), 1000u);
    EXPECT_NE(trace.find(" Displaying memory leak data!\n--Leak 1: Address "), std::string::npos);
    EXPECT_NE(trace.find(", Size 8\n"), std::string::npos);
    // Includes the block that the report left out; the second report shows that it too has left
    // the list.
    for (void* block : blocks)
        KMDebugFree(block);
    testing::internal::CaptureStderr();
    KMReportLeaks();
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(), " Displaying memory leak data!\nTail of linked memory list is NULL!\n");
}

TEST_F(KMRuntimeTest, TheHeapReportNamesEveryCounter)
{
    void* kept = KMDebugMalloc(2000);
    // Freed at once, but 2000 + 40 = 2040 bytes were live for a moment, which sets the high
    // watermark. The average is 2040 / 2 = 1020, and the freed block no longer appears in its size
    // class.
    KMDebugFree(KMDebugMalloc(40));
    testing::internal::CaptureStderr();
    MallocDebugReport();
    const std::string trace = testing::internal::GetCapturedStderr();
    // Freed only after the report is captured, since the expected lines describe a heap with this
    // block still live.
    KMDebugFree(kept);
    for (const char* line :
        {"   MallocDebugReport:  counts for malloc/free\n", "\tNumber of mallocs made:                      2\n",
            "\tNumber of frees made:                        1\n", "\tMemory currently allocated:               2000\n",
            "\tAllocated memory high watermark:          2040\n", "\tMaximum size requested:                   2000\n",
            "\tTotal of all allocations:                 2040\n", "\tTotal of all frees:                         40\n",
            "\t# mallocs of size <    16:         0\n", "\t# mallocs of size >=   1K:         1\n",
            "\t# mallocs of size >= 1M  :         0\n", "\tWatchdog errors - front:      0\n",
            "\tWatchdog errors - rear:       0\n", "\tAverage allocation size:   1020\n", "\tNOT Resetting counts!\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << trace;
    EXPECT_EQ(occurrences(trace, "\t# mallocs of size "), 18u);
}

// Exit handlers are plain functions without arguments, so they leave their numbers in a global;
// the template makes a distinct function for each number.
std::vector<int> gRan;
template <int N>
void handler()
{
    gRan.push_back(N);
}

// 33 handlers grow the list twice by 32 entries; they run last first and
// the list is empty afterwards.
TEST_F(KMRuntimeTest, ExitHandlersRunLastRegisteredFirst)
{
    KMRuntimeInit();
    gRan.clear();
    // Taken after the initialisation, so the difference below counts only the allocations made
    // while registering.
    const uint32_t before = kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory);
    std::vector<int> answers;
    // A fold over the comma operator runs from left to right, so handler<0> is registered first
    // and handler<32> last.
    [&]<int... N>(std::integer_sequence<int, N...>) { (answers.push_back(KMAtExit(handler<N>)), ...); }
    (std::make_integer_sequence<int, 33>());
    EXPECT_EQ(answers, std::vector<int>(33, 0));
    // The first handler and the 33rd each find no free entry and cause one allocation.
    EXPECT_EQ(kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory) - before, 2u);
    testing::internal::CaptureStderr();
    KMRunExitHandlers();
    (void)testing::internal::GetCapturedStderr();
    // Stops the test on a wrong count, because the loop below indexes 33 entries.
    ASSERT_EQ(gRan.size(), 33u);
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(gRan[static_cast<size_t>(i)], 32 - i);
    EXPECT_EQ(KMAtExit(handler<0>), -1) << "stopped: nothing is registered";
}

TEST_F(KMRuntimeTest, AFailedEngineAllocationAnswersNull)
{
    // Makes just the next engine allocation fail: the first request answers null and the second
    // one succeeds, so a failure does not spoil the heap for later requests.
    kv::gdi::EngineControl::failAllocation(kv::gdi::AllocKind::eMemory, 1);
    EXPECT_EQ(KMDebugMalloc(64), nullptr);
    void* block = KMDebugMalloc(64);
    EXPECT_NE(block, nullptr);
    KMDebugFree(block);
}

}  // namespace
