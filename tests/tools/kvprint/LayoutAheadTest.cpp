// Pages laid out on a thread of their own ahead of the printing thread: every
// page arrives whole and in order, work the layout asks of the printing
// thread runs there, a failure arrives after the pages before it, and a stop
// ends the layout thread wherever it waits.
#include "tools/kvprint/LayoutAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using kvprint::LayoutAhead;

// Page n holds n + 1 lines, each naming the page and the line.
void fillPage(LayoutAhead::Lines& lines, int page)
{
    lines.clear();
    for (int line = 0; line <= page % 7; ++line)
        lines.push_back(u"page " + std::u16string(1, static_cast<char16_t>(u'A' + page % 26)) + u" line " +
            std::u16string(1, static_cast<char16_t>(u'0' + line)));
}

bool isPage(const LayoutAhead::Lines& lines, int page)
{
    LayoutAhead::Lines expected;
    fillPage(expected, page);
    return lines == expected;
}

TEST(LayoutAheadTest, EveryPageArrivesWholeAndInOrderThenNothing)
{
    // A ring of one page ahead waits at every page; a longer one is filled
    // again while pages of it are printed.
    for (const size_t ahead : {size_t {0}, size_t {1}, size_t {2}, size_t {8}}) {
        SCOPED_TRACE(ahead);
        constexpr int kPages = 200;
        LayoutAhead pages(ahead);
        int made = 0;
        pages.start([&made](LayoutAhead::Lines& lines) {
            if (made == kPages) return false;
            fillPage(lines, made++);
            return true;
        });
        for (int n = 0; n < kPages; ++n) {
            const LayoutAhead::Lines* lines = pages.next();
            ASSERT_NE(lines, nullptr) << "page " << n;
            EXPECT_TRUE(isPage(*lines, n)) << "page " << n;
            std::this_thread::yield();
            // Still whole: the layout thread never writes the page being read.
            EXPECT_TRUE(isPage(*lines, n)) << "page " << n;
        }
        EXPECT_EQ(pages.next(), nullptr);
        EXPECT_EQ(pages.next(), nullptr);
        pages.stop();
        EXPECT_EQ(made, kPages);
    }
}

TEST(LayoutAheadTest, WorkAskedByTheLayoutRunsOnThePrintingThread)
{
    const std::thread::id printing = std::this_thread::get_id();
    LayoutAhead pages(2);
    int ranHere = 0;
    int ranElsewhere = 0;
    int made = 0;
    pages.start([&](LayoutAhead::Lines& lines) {
        if (made == 5) return false;
        pages.onPrintingThread([&] { ++(std::this_thread::get_id() == printing ? ranHere : ranElsewhere); });
        fillPage(lines, made++);
        return true;
    });
    for (int n = 0; n < 5; ++n)
        ASSERT_NE(pages.next(), nullptr);
    EXPECT_EQ(pages.next(), nullptr);
    EXPECT_EQ(ranHere, 5);
    EXPECT_EQ(ranElsewhere, 0);
    // Asked on the printing thread, it runs at once.
    bool ran = false;
    pages.onPrintingThread([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(LayoutAheadTest, AFailureOfTheLayoutArrivesAfterThePagesBeforeIt)
{
    LayoutAhead pages(8);
    int made = 0;
    pages.start([&made](LayoutAhead::Lines& lines) {
        if (made == 3) throw std::runtime_error("unreadable");
        fillPage(lines, made++);
        return true;
    });
    for (int n = 0; n < 3; ++n) {
        const LayoutAhead::Lines* lines = pages.next();
        ASSERT_NE(lines, nullptr);
        EXPECT_TRUE(isPage(*lines, n));
    }
    EXPECT_THROW((void)pages.next(), std::runtime_error);
    EXPECT_EQ(pages.next(), nullptr);
}

TEST(LayoutAheadTest, AStopEndsTheLayoutWhereverItWaits)
{
    // Waiting for room in the ring, for work asked of the printing thread,
    // or laying out a text without end.
    enum Wait {
        eWait_Room,
        eWait_Work,
        eWait_Endless
    };
    for (const Wait wait : {eWait_Room, eWait_Work, eWait_Endless}) {
        SCOPED_TRACE(wait);
        LayoutAhead pages(2);
        std::atomic<int> made = 0;
        std::atomic<bool> workRan = false;
        std::atomic<bool> firstTaken = false;
        pages.start([&](LayoutAhead::Lines& lines) {
            // Asked once the printing thread has its first page, it waits:
            // the printing thread does not come back for another.
            if (wait == eWait_Work && made == 1) {
                while (!firstTaken)
                    std::this_thread::yield();
                pages.onPrintingThread([&] { workRan = true; });
            }
            fillPage(lines, made++);
            return true;
        });
        ASSERT_NE(pages.next(), nullptr);
        firstTaken = true;
        for (int n = 1; wait == eWait_Endless && n < 50; ++n)
            ASSERT_NE(pages.next(), nullptr);
        pages.stop();
        const int madeAtStop = made;
        EXPECT_EQ(pages.next(), nullptr);
        EXPECT_EQ(made, madeAtStop);
        // Work the printing thread never took up does not run.
        EXPECT_FALSE(workRan);
    }
}

TEST(LayoutAheadTest, OneNeverStartedStopsAtOnce)
{
    LayoutAhead pages(3);
    pages.stop();
    EXPECT_EQ(pages.next(), nullptr);
}

}  // namespace
