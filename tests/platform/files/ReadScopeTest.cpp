#include "platform/files/ReadScope.h"

#include "platform/files/AtomicFile.h"
#include "platform/host/StateRoot.h"
#include "platform/spooler/SpoolerStore.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kv::platform::ReadScope;

void writeOutside(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// Long enough for a file's times to be older than the clock tick a kept read
// or look must not share with a later change (ReadScope keeps none younger).
void letTimesSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// Inside a scope a file reads as the scope first found it, whoever changed
// it since; a write of the scope's own is read back, and a new scope reads
// the file again.
TEST(ReadScopeTest, AScopeKeepsItsFirstReadUntilItWritesOrEnds)
{
    kv::test::TempStateRoot root;
    const fs::path file = root.path() / "store";
    writeOutside(file, "first");
    EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "first");
    writeOutside(file, "outside");
    EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "outside");  // no scope: read each time
    {
        ReadScope scope;
        EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "outside");
        writeOutside(file, "changed meanwhile");
        EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "outside");
        {
            ReadScope inner;
            EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "outside");
        }
        EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "outside");  // the inner end forgets nothing
        ASSERT_TRUE(kv::platform::replaceFile(file, "own write"));
        EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "own write");
        writeOutside(file, "changed again");
    }
    EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "changed again");
}

// A missing file is kept as missing, and a read refused as too large says
// nothing of a read with a larger limit.
TEST(ReadScopeTest, FaultsAreKeptAsTheyWereAndALargerLimitReadsAgain)
{
    kv::test::TempStateRoot root;
    const fs::path file = root.path() / "store";
    ReadScope scope;
    EXPECT_EQ(ReadScope::readScoped(file, 100).fault, kv::platform::InputFault::eMissing);
    writeOutside(file, "now there");
    EXPECT_EQ(ReadScope::readScoped(file, 100).fault, kv::platform::InputFault::eMissing);
    ReadScope::forget();
    EXPECT_EQ(ReadScope::readScoped(file, 4).fault, kv::platform::InputFault::eTooLarge);
    EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, "now there");
}

// The sweep of a directory looks once a scope: a temporary a dead writer
// left after the look stays until the scope writes or ends.
TEST(ReadScopeTest, ADirectoryIsSweptOnceAScope)
{
    kv::test::TempStateRoot root;
    const fs::path planted = root.path() / ("store.tmp." + std::to_string(kv::test::endedProcessId()) + ".00c0ffee");
    ReadScope scope;
    kv::platform::sweepStaleTemporaries(root.path());
    writeOutside(planted, "left");
    kv::platform::sweepStaleTemporaries(root.path());
    EXPECT_TRUE(fs::exists(planted));
    ASSERT_TRUE(kv::platform::replaceFile(root.path() / "store", "written"));
    kv::platform::sweepStaleTemporaries(root.path());
    EXPECT_FALSE(fs::exists(planted));
}

// Outside any scope a thread keeps its last read of a file whose times have
// settled; another process's change shows the next time it is read, whether
// the file was replaced or rewritten in place with as many bytes.
TEST(ReadScopeTest, AReadKeptAcrossScopesShowsAnotherProcesssChange)
{
    kv::test::TempStateRoot root;
    const fs::path file = root.path() / "store";
    const struct {
        const char* how;
        std::function<void()> change;
    } changes[] = {
        {"replaced", [&] { ASSERT_TRUE(kv::platform::replaceFile(file, "second")); }},
        {"rewritten in place", [&] { writeOutside(file, "third!"); }},
        {"removed", [&] { fs::remove(file); }},
    };
    writeOutside(file, "first!");
    std::string expected = "first!";
    for (const auto& c : changes) {
        letTimesSettle();
        EXPECT_EQ(ReadScope::readUnchanged(file, 100).bytes, expected) << c.how;
        EXPECT_EQ(ReadScope::readUnchanged(file, 100).bytes, expected) << c.how;
        ASSERT_TRUE(kv::test::runInChild([&] {
            c.change();
            return true;
        })) << c.how;
        expected = kv::platform::readWholeFile(file, 100).value_or("");
        {
            ReadScope scope;
            EXPECT_EQ(ReadScope::readScoped(file, 100).bytes, expected) << c.how;
        }
        EXPECT_EQ(ReadScope::readUnchanged(file, 100).bytes, expected) << c.how;
    }
    EXPECT_EQ(ReadScope::readUnchanged(file, 100).fault, kv::platform::InputFault::eMissing);
}

// A directory a sweep left clean is not read again while it is unchanged: a
// dead writer's temporary that another process leaves in it changes it and
// goes at the next sweep, and a live writer's temporary, which a sweep
// leaves, goes at the first sweep after its writer ended.
TEST(ReadScopeTest, ASweepAcrossScopesFindsWhatChangedOrWasLeft)
{
    kv::test::TempStateRoot root;
    const fs::path dir = root.path() / "swept";
    fs::create_directories(dir);
    letTimesSettle();
    kv::platform::sweepStaleTemporaries(dir);
    const fs::path dead = dir / ("store.tmp." + std::to_string(kv::test::endedProcessId()) + ".00c0ffee");
    ASSERT_TRUE(kv::test::runInChild([&] {
        writeOutside(dead, "left");
        return true;
    }));
    kv::platform::sweepStaleTemporaries(dir);
    EXPECT_FALSE(fs::exists(dead));

    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::pause();
        ::_exit(0);
    }
    const fs::path live = dir / ("store.tmp." + std::to_string(writer) + ".0badcafe");
    writeOutside(live, "being written");
    letTimesSettle();
    kv::platform::sweepStaleTemporaries(dir);
    EXPECT_TRUE(fs::exists(live));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    kv::platform::sweepStaleTemporaries(dir);
    EXPECT_FALSE(fs::exists(live));
}

// A state directory found in a scope is taken as there until the scope
// ends; the next scope makes it again.
TEST(ReadScopeTest, ADirectoryFoundInAScopeIsNotLookedForAgainInIt)
{
    kv::test::TempStateRoot root;
    const fs::path dir = kv::platform::statePath("scoped/file").parent_path();
    ASSERT_TRUE(fs::is_directory(dir));
    {
        ReadScope scope;
        EXPECT_EQ(kv::platform::statePath("scoped/file"), dir / "file");
        fs::remove(dir);
        EXPECT_EQ(kv::platform::statePath("scoped/file"), dir / "file");
        EXPECT_FALSE(fs::exists(dir));
    }
    EXPECT_EQ(kv::platform::statePath("scoped/file"), dir / "file");
    EXPECT_TRUE(fs::is_directory(dir));
}

// Adds a local port to the spooler's state, as the spooler does.
bool addPort(const char16_t* name)
{
    return kv::platform::spooler::updateState([&](kv::platform::spooler::SpoolerState& state) {
        state.ports.push_back({name, u"Local Port", u"Local Port", 1});
        return true;
    });
}

// The spooler's state read in a scope is the state its first read found; a
// change the scope makes is seen at once.
TEST(ReadScopeTest, TheSpoolerStateInAScopeIsItsFirstReadOrItsOwnChange)
{
    kv::test::TempStateRoot root;
    using kv::platform::spooler::SpoolerState;
    ASSERT_TRUE(addPort(u"FIRST:"));
    ReadScope scope;
    EXPECT_TRUE(kv::platform::spooler::loadState().findPort(u"FIRST:"));
    // As another process would change it: the file replaced beside the scope.
    const fs::path state = kv::platform::statePath("spooler/state");
    const std::string before = kv::platform::readWholeFile(state, 1 << 20).value_or("");
    {
        SpoolerState changed = kv::platform::spooler::loadState();
        changed.ports.clear();
        writeOutside(state, kv::platform::spooler::serialiseState(changed));
    }
    EXPECT_TRUE(kv::platform::spooler::loadState().findPort(u"FIRST:"));
    ASSERT_TRUE(addPort(u"SECOND:"));
    SpoolerState now = kv::platform::spooler::loadState();
    EXPECT_TRUE(now.findPort(u"SECOND:"));
    EXPECT_FALSE(now.findPort(u"FIRST:"));  // the update read the file as it is
    EXPECT_FALSE(before.empty());
}

// A change another process makes to the spooler's state while a scope runs
// is read by the next scope.
TEST(ReadScopeTest, TheNextScopeReadsTheSpoolerStateAnotherProcessChanged)
{
    kv::test::TempStateRoot root;
    using kv::platform::spooler::SpoolerState;
    ASSERT_TRUE(addPort(u"FIRST:"));
    {
        ReadScope scope;
        EXPECT_TRUE(kv::platform::spooler::loadState().findPort(u"FIRST:"));
        ASSERT_TRUE(kv::test::runInChild([&] { return addPort(u"SECOND:") != 0; }));
        EXPECT_FALSE(kv::platform::spooler::loadState().findPort(u"SECOND:"));
    }
    ReadScope next;
    EXPECT_TRUE(kv::platform::spooler::loadState().findPort(u"SECOND:"));
    EXPECT_TRUE(kv::platform::spooler::loadState().findPort(u"FIRST:"));
}

}  // namespace
