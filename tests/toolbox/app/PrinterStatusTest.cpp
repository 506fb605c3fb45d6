// The printer status object's own rules: the status thread's cadence on its
// dividers, the user's job, and the tray tip of a printer's name.
#include "toolbox/app/CPrinterStatus.h"

#include "tests/support/TempStateRoot.h"
#include "toolbox/bus/Bus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Both tags are set and the rest of the record starts at zero, so the tests differ in the port
// name alone. The copies check no length: a port passed here must fit PortName with its
// terminating zero.
PrinterPortInfo portEntry(const char* port)
{
    PrinterPortInfo entry {};
    entry.HeadTag = kPortInfoHeadTag;
    std::strcpy(entry.FriendlyName, "Quill");
    std::strcpy(entry.RealName, "KV Quillmark Q30/Q80");
    std::strcpy(entry.PortName, port);
    entry.TailTag = kPortInfoTailTag;
    return entry;
}

// The ticks (from 1) on which each divider's work is due.
struct Due {
    std::vector<int> poll, activity, display, refresh;
};

// Each tick advances the dividers once and then asks all four questions about that same state, so
// tick 1 is the state after the first advance. No poll result is counted here, which leaves the
// cadence to the dividers.
Due dueTicks(CPrinterStatus& status, int ticks)
{
    Due due;
    for (int tick = 1; tick <= ticks; ++tick) {
        status.AdvanceDividers();
        if (status.PollDue()) due.poll.push_back(tick);
        if (status.ActivityDue()) due.activity.push_back(tick);
        if (status.DisplayDue()) due.display.push_back(tick);
        if (status.RefreshDue()) due.refresh.push_back(tick);
    }
    return due;
}

// every(600, 1200) gives 600 and 1200. The step must be positive, since a step of 0 would never
// reach the end.
std::vector<int> every(int step, int last)
{
    std::vector<int> ticks;
    for (int tick = step; tick <= last; tick += step)
        ticks.push_back(tick);
    return ticks;
}

class PrinterStatusTest : public ::testing::Test {
protected:
    // The status objects are locals of the test bodies, so they are gone before the bus is
    // deleted, and m_root outlives both.
    void TearDown() override { Bus::DeleteInstance(); }
    kv::test::TempStateRoot m_root;
};

TEST_F(PrinterStatusTest, LocalPrintersArePolledEveryTickAndOthersEveryTwentieth)
{
    const struct {
        const char* port;
        int pollAndActivity[2];
    } cases[] = {{"LPT1:", {1, 2}}, {"\\\\server\\quill", {20, 20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        PrinterPortInfo entry = portEntry(c.port);
        CPrinterStatus status(&entry);
        // 1200 ticks are the fewest that show the refresh coming due twice, at 600 and at 1200.
        Due due = dueTicks(status, 1200);
        EXPECT_EQ(due.poll, every(c.pollAndActivity[0], 1200));
        EXPECT_EQ(due.activity, every(c.pollAndActivity[1], 1200));
        EXPECT_EQ(due.display, every(2, 1200));
        EXPECT_EQ(due.refresh, every(600, 1200));
    }
}

TEST_F(PrinterStatusTest, TenFailedPollsInARowMakeTheRefreshDue)
{
    PrinterPortInfo entry = portEntry("LPT1:");
    CPrinterStatus status(&entry);
    // Poll 5 succeeds, so only polls 6 to 9 count: four failures in a row when the loop ends.
    for (int poll = 1; poll <= 9; ++poll) {
        status.AdvanceDividers();
        status.CountPoll(poll == 5 ? 1 : -9);  // a success starts the count again
        EXPECT_FALSE(status.RefreshDue()) << poll;
    }
    for (int poll = 1; poll <= 5; ++poll) {
        status.AdvanceDividers();
        // A result of 0 counts as a failure too. Five of them bring the count from 4 to 9, still
        // one short.
        status.CountPoll(0);
        EXPECT_FALSE(status.RefreshDue()) << poll;
    }
    // This is the fifteenth tick, far from the divider's 600, so only the tenth failure can make
    // the refresh due.
    status.AdvanceDividers();
    status.CountPoll(-9);
    EXPECT_EQ(status.FailedPolls(), 10);
    EXPECT_TRUE(status.RefreshDue());
}

TEST(JobOwnerTest, OnlyTheUsersOwnJobCounts)
{
    const std::string tag = "ABCDEFGHIJ";
    // The rows fit one rule: drop surrounding quotes, skip eight characters, drop the last one,
    // and the tag must begin with what is left. "12345678ABCDEFGHIZ" leaves "ABCDEFGHI", which
    // passes, while "12345678X" leaves nothing and passes as well. The quoted "unnamed" has nine
    // characters with its quotes, so it would pass if they counted.
    const struct {
        const char* job;
        const char* tag;
        bool own;
    } cases[] = {
        {"", "ABCDEFGHIJ", false},
        {"NO JOB", "ABCDEFGHIJ", false},
        {"no job", "", false},
        {"unnamed", "", false},
        {"\"unnamed\"", "ABCDEFGHIJ", false},
        {"12345678", "ABCDEFGHIJ", false},  // no ninth character
        {"12345678X", "ABCDEFGHIJ", true},  // a remainder of one character
        {"12345678XYZ", "", true},          // no tag to compare with
        {"12345678ABCDEFGHIJZ", "ABCDEFGHIJ", true},
        {"12345678ABCDEFGHIZ", "ABCDEFGHIJ", true},  // the tag begins with the rest
        {"12345678XBCDEFGHIJZ", "ABCDEFGHIJ", false},
        {"12345678ABCDEFGHIJKLZ", "ABCDEFGHIJ", false},  // longer than the tag
        {"\"12345678ABCDEFGHIJZ\"", "ABCDEFGHIJ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        EXPECT_EQ(CPrinterStatus::JobBelongsToUser(c.job, c.tag), c.own);
    }
}

TEST(NameTipTest, TheLastSevenCharactersBecomeToolbox)
{
    // "Q30/Q80" is seven characters, so the space before it stays. In the second row the seven are
    // " Q80 PS" with their leading space, so the tip has no space.
    const struct {
        const char* realName;
        const char* tip;
    } cases[] = {
        {"KV Quillmark Q30/Q80", "KV Quillmark Toolbox"},
        {"KV Quillmark Q80 PS", "KV QuillmarkToolbox"},
        {"12345678", "1Toolbox"},
        {"1234567", "Toolbox"},
        {"Quill", "Toolbox"},  // nothing is written before the name
        {"", "Toolbox"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.realName);
        EXPECT_EQ(CPrinterStatus::NameTipOf(c.realName), c.tip);
    }
}

}  // namespace
