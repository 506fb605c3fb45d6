/*
 * Exercises fatal error reporting, memory purging and the process's new handler with substitute
 * driver server operations. ServerHooks puts them into the global hooks and zeroes the counters; a
 * test then triggers a failure and reads the counters to see what ran. Hooks and new handler are
 * process-wide, so tests rely on ServerHooks and NewHandlerTest to clear them.
 */
#include "engine/foundation/ReportError.h"

#include "engine/foundation/GDriverServerHooks.h"
#include "engine/foundation/gbnewhnd.h"
#include "engine/foundation/newhndlr.h"
#include "tests/engine/foundation/HostFactoryFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>

namespace {

int gShutdowns = 0;
int gPurges = 0;
uint32_t gPurgeAnswer = 0;

void countShutdown() { ++gShutdowns; }
// Prints instead of counting because a death test runs in a child process: the parent sees its
// stderr but not its counters.
void announceShutdown() { std::fputs("driver server shut down\n", stderr); }
uint32_t countPurge()
{
    ++gPurges;
    return gPurgeAnswer;
}

// Installs driver server operations for one test.
class ServerHooks {
public:
    // Resets both counters but not gPurgeAnswer, so a test whose outcome depends on the purge
    // result must set it first.
    ServerHooks(void (*shutdown)(), uint32_t (*purge)())
    {
        GDriverServerHooks::current() = {shutdown, purge};
        gShutdowns = gPurges = 0;
    }
    // Leaves the hooks empty rather than restoring earlier ones, so instances must not be nested.
    ~ServerHooks() { GDriverServerHooks::current() = {}; }
};

TEST(ReportErrorTest, OtherSeveritiesReturnToTheCaller)
{
    ServerHooks hooks(countShutdown, nullptr);
    ReportError(3, 7, "test", 1, "");
    ReportError(0, 7, "test", 1, nullptr);
    EXPECT_EQ(gShutdowns, 0);
}

TEST(ReportErrorTest, CriticalErrorsShutTheServerDownThenEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ServerHooks hooks(announceShutdown, nullptr);
            ReportError(2, kErrorLockAcquire, "drvrsrvr", 12, "");
        },
        "drvrsrvr\\(12\\): There has been a critical error.*\\(Error id = 301\\)\n"
        "driver server shut down");
    EXPECT_DEATH(ReportError(1, 65535, "x", 1, ""), "Error id = 65535  \\(No error string table, yet...\\)");
}

class NewHandlerTest : public kv::test::HostFactoryFixture {
protected:
    void TearDown() override
    {
        // Runs even when a test stops early, so the handler can't leak into the next one. Some
        // tests have already removed it by then, so a repeated removal must be harmless.
        RemoveNewHandler();
        HostFactoryFixture::TearDown();
    }
};

TEST_F(NewHandlerTest, InstallsOnceAndKeepsTheReserveSize)
{
    std::new_handler before = std::get_new_handler();
    InstallNewHandler(1024);
    std::new_handler engine = std::get_new_handler();
    EXPECT_NE(engine, before);
    // A size of 0 keeps the current 1024 bytes, while the later 4096 replaces them; neither call
    // installs a second handler.
    InstallNewHandler(0);
    EXPECT_EQ(std::get_new_handler(), engine);
    EXPECT_EQ(newhndlr::reserveSize(), 1024u);
    EXPECT_TRUE(newhndlr::hasReserve());
    InstallNewHandler(4096);
    EXPECT_EQ(newhndlr::reserveSize(), 4096u);

    RemoveNewHandler();
    EXPECT_EQ(std::get_new_handler(), before);
    EXPECT_FALSE(newhndlr::isInstalled());
    EXPECT_FALSE(newhndlr::hasReserve());
}

TEST(NewHandlerWithoutFactoryTest, NothingIsInstalledWithoutPlatformServices)
{
    // A factory left over from another test would defeat this case, so the test stops here if
    // there is one.
    ASSERT_EQ(GOSFactory::instance(), nullptr);
    std::new_handler before = std::get_new_handler();
    InstallNewHandler(1024);
    EXPECT_EQ(std::get_new_handler(), before);
    EXPECT_FALSE(newhndlr::isInstalled());
}

TEST_F(NewHandlerTest, AFailedAllocationPurgesTakesANewReserveAndRetries)
{
    ServerHooks hooks(countShutdown, countPurge);
    gPurgeAnswer = 1;
    InstallNewHandler(1024);
    // The run-time calls the handler when an allocation fails; returning asks
    // it to retry.
    std::get_new_handler()();
    EXPECT_EQ(gPurges, 1);
    EXPECT_EQ(gShutdowns, 0);
    EXPECT_TRUE(newhndlr::hasReserve());
    std::get_new_handler()();
    EXPECT_EQ(gPurges, 2);
}

// Nothing to purge used to raise fatal error 101 and end the process; the
// allocation fails instead, and the reserve is there for the next failure.
TEST_F(NewHandlerTest, NothingToPurgeFailsTheAllocationAndKeepsAReserve)
{
    ServerHooks hooks(countShutdown, countPurge);
    gPurgeAnswer = 0;
    InstallNewHandler(1024);
    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
    EXPECT_EQ(gPurges, 1);
    EXPECT_EQ(gShutdowns, 1);
    EXPECT_TRUE(newhndlr::hasReserve());
    // Purging a second time shows that the reserve was renewed before the throw; with no reserve
    // the handler throws without purging.
    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
    EXPECT_EQ(gPurges, 2);
}

TEST_F(NewHandlerTest, WithoutAReserveTheHandlerFailsAtOnce)
{
    ServerHooks hooks(countShutdown, countPurge);
    InstallNewHandler(1024);
    // Copied before the removal, since std::get_new_handler no longer returns the engine's handler
    // afterwards.
    const std::new_handler handler = std::get_new_handler();
    // Removing frees the reserve; the handler itself stays callable.
    RemoveNewHandler();
    EXPECT_THROW(handler(), std::bad_alloc);
    EXPECT_EQ(gPurges, 0);
}

TEST(PurgeMemoryTest, AnswersWhatThePurgeFreed)
{
    ServerHooks hooks(countShutdown, countPurge);
    gPurgeAnswer = 3;
    EXPECT_EQ(PurgeMemory(), 3u);
    EXPECT_EQ(gShutdowns, 0);
}

TEST(PurgeMemoryTest, FreeingNothingShutsTheServerDownAndAnswersZero)
{
    ServerHooks hooks(countShutdown, countPurge);
    gPurgeAnswer = 0;
    EXPECT_EQ(PurgeMemory(), 0u);
    EXPECT_EQ(gShutdowns, 1);
    // Clears the hooks early to cover a null purge operation; the destructor simply clears them
    // again.
    GDriverServerHooks::current() = {};
    EXPECT_EQ(PurgeMemory(), 0u) << "without a server";
}

}  // namespace
