#include "platform/files/JobFolder.h"

#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kv::platform::JobFolder;
using kv::platform::sweepStaleJobFolders;
namespace fs = std::filesystem;

// The number of a process that has ended.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

fs::path folderOf(const fs::path& parent, pid_t pid, const char* tail = "0badcafe")
{
    const fs::path path = parent / ("kvspool." + std::to_string(pid) + "." + tail);
    fs::create_directory(path);
    std::ofstream(path / "3.rpg") << "page";
    return path;
}

TEST(JobFolderTest, IsAPrivateLockedFolderThatGoesWithEverythingInIt)
{
    kv::test::TempStateRoot root;
    auto first = JobFolder::create(root.path());
    auto second = JobFolder::create(root.path());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->path(), second->path());
    EXPECT_EQ(first->path().parent_path(), root.path());
    const std::string name = first->path().filename().string();
    EXPECT_EQ(name.rfind("kvspool." + std::to_string(::getpid()) + ".", 0), 0u) << name;
    EXPECT_EQ(kv::test::fileMode(first->path()), 0700u);

    // Another open of the folder cannot take its lock while the job lives.
    const int fd = ::open(first->path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const fs::path path = first->path();
    fs::create_directory(path / "inner");
    std::ofstream(path / "inner" / "1.rft") << "fonts";
    std::ofstream(path / "1.rpg") << "page";
    first.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    EXPECT_TRUE(fs::exists(second->path()));

    EXPECT_FALSE(JobFolder::create(root.path() / "missing"));
}

TEST(JobFolderTest, TheSweepRemovesOnlyFoldersOfEndedProcessesThatNobodyLocks)
{
    kv::test::TempStateRoot root;
    const fs::path parent = root.path();
    const pid_t ended = endedProcess();
    const fs::path stale = folderOf(parent, ended);
    const fs::path staleToo = folderOf(parent, ended, "12345678");
    // A running process's folder stays even while it is not locked (one
    // being made), and so does a locked one.
    const fs::path running = folderOf(parent, ::getppid());
    auto live = JobFolder::create(parent);
    ASSERT_TRUE(live);
    // Names of another kind, a file and a link with the name are left alone.
    const fs::path other = parent / ("spool." + std::to_string(ended) + ".1");
    fs::create_directory(other);
    std::ofstream(parent / ("kvspool." + std::to_string(ended) + ".file")) << "kept";
    const fs::path target = parent / "target";
    fs::create_directory(target);
    std::ofstream(target / "kept") << "kept";
    fs::create_directory_symlink(target, parent / ("kvspool." + std::to_string(ended) + ".link"));
    fs::create_directory(parent / "kvspool.x.1");
    // A tail that is not the 8 hex digits a job folder ends with.
    const fs::path shortTail = parent / ("kvspool." + std::to_string(ended) + ".1");
    fs::create_directory(shortTail);

    EXPECT_EQ(sweepStaleJobFolders(parent), 2);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleToo));
    EXPECT_TRUE(fs::exists(running / "3.rpg"));
    EXPECT_TRUE(fs::exists(live->path()));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(fs::exists(parent / ("kvspool." + std::to_string(ended) + ".file")));
    EXPECT_TRUE(fs::exists(target / "kept"));
    EXPECT_TRUE(fs::exists(parent / "kvspool.x.1"));
    EXPECT_TRUE(fs::exists(shortTail));

    EXPECT_EQ(sweepStaleJobFolders(parent / "missing"), 0);
}

// A folder whose lock is held (a job of the same number in another process
// namespace, say) stays though the number names no process here.
TEST(JobFolderTest, TheSweepLeavesALockedFolderOfAnEndedNumber)
{
    kv::test::TempStateRoot root;
    const fs::path locked = folderOf(root.path(), endedProcess());
    const int fd = ::open(locked.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(sweepStaleJobFolders(root.path()), 0);
    EXPECT_TRUE(fs::exists(locked / "3.rpg"));
    ::close(fd);
    EXPECT_EQ(sweepStaleJobFolders(root.path()), 1);
}

// SIGINT, SIGTERM or SIGHUP end a job with its folder and the files in it
// removed; the signal still ends the process. A folder given back before
// the signal is not the signal's to remove.
TEST(JobFolderTest, ASignalRemovesTheFolderOfTheJobItEnds)
{
    kv::test::TempStateRoot root;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        if (child == 0) {
            {
                auto done = JobFolder::create(root.path());
            }
            auto folder = JobFolder::create(root.path());
            if (!folder) ::_exit(3);
            for (int page = 0; page < 300; ++page)
                std::ofstream(folder->path() / (std::to_string(page) + ".rpg")) << "page";
            ::raise(signal);
            ::_exit(4);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(fs::is_empty(root.path()));
    }
}

}  // namespace
