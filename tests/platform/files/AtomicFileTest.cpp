#include "platform/files/AtomicFile.h"

#include "tests/support/ChildProcesses.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(AtomicFileTest, ReplacesAFileWholeAndLeavesNoTemporaryFile)
{
    kv::test::TempStateRoot root;
    const fs::path file = root.path() / "store";
    ASSERT_TRUE(kv::platform::replaceFile(file, "first"));
    struct stat info { };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(kv::platform::replaceFile(file, "second"));
    EXPECT_EQ(kv::platform::readWholeFile(file, 100), "second");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);  // an existing file keeps its mode
    // Without waiting for the disk the replacement is whole all the same.
    ASSERT_TRUE(kv::platform::replaceFile(file, "third", false));
    EXPECT_EQ(kv::platform::readWholeFile(file, 100), "third");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(kv::test::filesNamed(root.path(), ".tmp."), std::vector<std::string>());
}

// A writer killed before its rename leaves "<file>.tmp.<pid>.<random>"; only
// those of ended processes go, whatever they are (a planted link goes as a
// link, its target stays).
TEST(AtomicFileTest, SweepRemovesOnlyTheTemporaryFilesOfEndedWriters)
{
    kv::test::TempStateRoot root;
    const std::string dead = std::to_string(kv::test::endedProcessId());
    const std::string live = std::to_string(::getpid());
    const fs::path victim = root.path() / "victim";
    std::ofstream(victim) << "kept";
    const std::vector<std::string> swept = {
        "machine.hive.tmp." + dead + ".0123abcd",
        "00001.SHD.tmp." + dead + ".ffffffff",
    };
    std::vector<std::string> kept = {
        "machine.hive",
        "machine.hive.tmp." + live + ".0123abcd",  // a live writer's
        "machine.hive.tmp." + dead + ".0123abc",   // other shapes are not ours
        "machine.hive.tmp." + dead,
        "machine.hive.tmp.x" + dead + ".0123abcd",
        "notes.tmp",
        "victim",
    };
    for (const std::string& name : swept)
        std::ofstream(root.path() / name) << "partial";
    for (const std::string& name : kept)
        if (name != "victim") std::ofstream(root.path() / name) << "kept";
    const std::string link = "state.tmp." + dead + ".00000000";
    ASSERT_EQ(::symlink(victim.c_str(), (root.path() / link).c_str()), 0);
    // A temporary that a writer holds locked is being written, whatever
    // process its name gives.
    const std::string held = "job.pxl.tmp." + dead + ".89abcdef";
    std::ofstream(root.path() / held) << "being written";
    const int holder = ::open((root.path() / held).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    kept.push_back(held);

    kv::platform::sweepStaleTemporaries(root.path());

    std::vector<std::string> left = kv::test::filesNamed(root.path(), "");
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_EQ(kv::platform::readWholeFile(victim, 100), "kept");
    ::close(holder);
}

}  // namespace
