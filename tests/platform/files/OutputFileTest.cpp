#include "platform/files/OutputFile.h"

#include "tests/support/ChildProcesses.h"
#include "tests/support/FifoReader.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kv::platform::OutputFile;

const std::string kNew = "new content";

// What `path` itself is (not what a link names): 'f' file, 'l' link,
// 'p' FIFO, 'c' device, 'd' directory, '-' nothing.
char kindOf(const fs::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) return '-';
    return S_ISLNK(info.st_mode) ? 'l'
        : S_ISFIFO(info.st_mode) ? 'p'
        : S_ISCHR(info.st_mode)  ? 'c'
        : S_ISDIR(info.st_mode)  ? 'd'
                                 : 'f';
}

std::vector<std::string> namesIn(const fs::path& directory)
{
    std::vector<std::string> names = kv::test::filesNamed(directory.string(), "");
    std::sort(names.begin(), names.end());
    return names;
}

// Writes kNew into `name` and commits; the reason when it cannot.
std::string writeWhole(const fs::path& name)
{
    std::string problem;
    const std::unique_ptr<OutputFile> file = OutputFile::open(name, problem);
    if (!file) return problem;
    if (!file->write(kNew.data(), kNew.size()) || !file->commit()) return file->problem();
    return "";
}

int statusOfChild(const std::function<void()>& body);

class OutputFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_umask = ::umask(022); }
    void TearDown() override { ::umask(m_umask); }
    fs::path dir() const { return m_root.path(); }

    kv::test::TempStateRoot m_root;
    mode_t m_umask = 0;
};

// Each kind of name a user gives: files are replaced whole and keep their
// mode, links stay links, FIFOs and devices are written straight into.
TEST_F(OutputFileTest, FilesAreReplacedWholeAndOtherTargetsWrittenStraightInto)
{
    const bool canMakeDevices = ::mknod((dir() / "probe").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    fs::remove(dir() / "probe");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;  // makes the target "out"
        const char* looked;                         // the file the content lands in, from dir()
        unsigned mode;                              // of that file afterwards
        char kind;                                  // of "out" afterwards
    } cases[] = {
        {"a missing name gets 0666 less the umask", [](const fs::path&) {}, "out", 0644, 'f'},
        {"a file keeps its mode",
            [](const fs::path& d) {
                kv::test::writeFileBytes(d / "out", "old");
                ::chmod((d / "out").c_str(), 0640);
            },
            "out", 0640, 'f'},
        {"a link to a file stays a link",
            [](const fs::path& d) {
                kv::test::writeFileBytes(d / "real", "old");
                ::chmod((d / "real").c_str(), 0600);
                fs::create_symlink("real", d / "out");
            },
            "real", 0600, 'l'},
        {"a chain of links to a file in another directory",
            [](const fs::path& d) {
                fs::create_directory(d / "sub");
                kv::test::writeFileBytes(d / "sub" / "real", "old");
                fs::create_symlink("real", d / "sub" / "hop");
                fs::create_symlink(d / "sub" / "hop", d / "out");
            },
            "sub/real", 0644, 'l'},
        {"a dangling link makes what it names", [](const fs::path& d) { fs::create_symlink("made", d / "out"); },
            "made", 0644, 'l'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir());
        fs::create_directories(dir());
        c.make(dir());
        EXPECT_EQ(writeWhole(dir() / "out"), "");
        EXPECT_EQ(kv::test::fileBytes(dir() / c.looked), kNew);
        EXPECT_EQ(kv::test::fileMode(dir() / c.looked), c.mode);
        EXPECT_EQ(kindOf(dir() / "out"), c.kind);
        for (const std::string& name : namesIn(dir()))
            EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
    }

    // A FIFO's reader gets the bytes; the FIFO stays.
    const fs::path fifo = dir() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    kv::test::FifoReader reader(fifo);
    EXPECT_EQ(writeWhole(fifo), "");
    EXPECT_EQ(reader.finish(), kNew);
    EXPECT_EQ(kindOf(fifo), 'p');

    // A descriptor named through /proc (as /dev/stdout is) whose link names
    // no path: the pipe behind it is written.
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    EXPECT_EQ(writeWhole("/proc/self/fd/" + std::to_string(channel[1])), "");
    ::close(channel[1]);
    EXPECT_EQ(kv::test::fileBytes("/proc/self/fd/" + std::to_string(channel[0])), kNew);
    ::close(channel[0]);

    // A copy of /dev/null stays a device, where the system lets us make one.
    if (canMakeDevices) {
        const fs::path device = dir() / "null";
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        EXPECT_EQ(writeWhole(device), "");
        EXPECT_EQ(kindOf(device), 'c');
    }
}

TEST_F(OutputFileTest, WhatCannotBeWrittenIsRefusedWithItsReason)
{
    fs::create_directory(dir() / "sub");
    fs::create_symlink("sub", dir() / "to-dir");
    fs::create_symlink("loop-b", dir() / "loop-a");
    fs::create_symlink("loop-a", dir() / "loop-b");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir() / "sock").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::vector<std::string> before = namesIn(dir());

    const struct {
        fs::path name;
        const char* problem;
    } cases[] = {
        {dir() / "sub", "it is a directory"},
        {dir() / "to-dir", "it is a directory"},
        {dir() / "sock", "it is not a file, a FIFO or a device"},
        {dir() / "loop-a", "Too many levels of symbolic links"},
        {dir() / "missing" / "out", "No such file or directory"},
        {"/dev/full", "the disk is full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.string());
        EXPECT_EQ(writeWhole(c.name), c.problem);
    }
    EXPECT_EQ(namesIn(dir()), before);
    ::close(sock);
}

TEST_F(OutputFileTest, TheUmaskDecidesTheModeOfANewFile)
{
    for (const mode_t mask : {mode_t(077), mode_t(027), mode_t(0)}) {
        SCOPED_TRACE(mask);
        ::umask(mask);
        const fs::path out = dir() / ("out" + std::to_string(mask));
        EXPECT_EQ(writeWhole(out), "");
        EXPECT_EQ(kv::test::fileMode(out), 0666u & ~mask);
    }
}

TEST_F(OutputFileTest, AnUncommittedOrFailedOutputLeavesTheOldContent)
{
    const fs::path out = dir() / "out";
    kv::test::writeFileBytes(out, "old");
    {
        std::string problem;
        const std::unique_ptr<OutputFile> file = OutputFile::open(out, problem);
        ASSERT_TRUE(file) << problem;
        ASSERT_TRUE(file->write(kNew.data(), kNew.size()));
        EXPECT_EQ(kindOf(file->path()), 'f');
    }
    EXPECT_EQ(kv::test::fileBytes(out), "old");
    EXPECT_EQ(namesIn(dir()), std::vector<std::string> {"out"});
}

// A long job's bytes go to the writer's thread while it is written, a step
// at a time (on their way to the disk too where a file is replaced, so the
// commit's flush waits only for the tail); what reaches the name is still
// every byte in order. A FIFO or a device is written straight into.
TEST_F(OutputFileTest, ALongOutputIsHandedToTheDiskAsItGoes)
{
    constexpr size_t kPiece = 7001;
    const uint64_t step = OutputFile::kWritebackStep;
    std::string piece(kPiece, '\0');
    const struct {
        const char* name;
        fs::path target;
        size_t pieces;
        uint64_t handed;  // after the writes
    } cases[] = {
        {"less than a step", dir() / "short", step / kPiece, 0},
        {"three steps and a part", dir() / "long", 3 * step / kPiece + 1, 3 * step},
        {"three steps and a part over an old file", dir() / "old", 3 * step / kPiece + 1, 3 * step},
        {"a device", "/dev/null", 3 * step / kPiece + 1, 0},
    };
    kv::test::writeFileBytes(dir() / "old", "old");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string problem;
        const std::unique_ptr<OutputFile> file = OutputFile::open(c.target, problem);
        ASSERT_TRUE(file) << problem;
        std::string given;
        for (size_t i = 0; i < c.pieces; ++i) {
            for (size_t j = 0; j < kPiece; ++j)
                piece[j] = static_cast<char>('a' + (i + j) % 26);
            ASSERT_TRUE(file->write(piece.data(), piece.size()));
            given += piece;
        }
        EXPECT_EQ(file->bytesHandedToDisk(), c.handed);
        EXPECT_EQ(file->bytesWritten(), given.size());
        ASSERT_TRUE(file->commit()) << file->problem();
        if (c.target != "/dev/null") {
            EXPECT_TRUE(kv::test::fileBytes(c.target) == given);
        }
    }
}

// A write that fails on its way to the disk shows at a later write or at
// the commit, never as success: the name keeps its old content and the
// temporary goes.
TEST_F(OutputFileTest, AFailureOnTheWayToTheDiskIsToldAndLosesNothing)
{
    const fs::path out = dir() / "out";
    kv::test::writeFileBytes(out, "old");
    const uint64_t step = OutputFile::kWritebackStep;
    const struct {
        const char* name;
        rlim_t limit;  // files of the process may not pass it
        size_t pieces;
        bool toldAtAWrite;
    } cases[] = {
        {"within the first step: at the commit", 100, 16, false},
        {"in the third step: at a later write", 5 * step / 2, 9 * step / 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = statusOfChild([&] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit small {c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &small);
            std::string problem;
            const std::unique_ptr<OutputFile> file = OutputFile::open(out, problem);
            if (!file) ::_exit(3);
            const std::string piece(4096, 'x');
            bool written = true;
            for (size_t i = 0; written && i < c.pieces; ++i)
                written = file->write(piece.data(), piece.size());
            if (written == c.toldAtAWrite) ::_exit(4);
            if (file->commit()) ::_exit(5);
            ::_exit(file->problem() == std::strerror(EFBIG) ? 0 : 6);
        });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(namesIn(dir()), std::vector<std::string> {"out"});
        EXPECT_EQ(kv::test::fileBytes(out), "old");
    }
}

// A temporary adds ".tmp.<pid>.<8 hex digits>" to the name; the name is cut
// so that it stays a valid directory entry.
TEST_F(OutputFileTest, TheTemporaryOfALongNameStaysWithin255Bytes)
{
    // A hundred letters and 75 Greek alphas of two bytes each: the cut
    // falls inside an alpha.
    std::string greek(100, 'c');
    for (int i = 0; i < 75; ++i)
        greek += "\xCE\xB1";
    for (const std::string& valid : {std::string(250, 'a'), std::string(255, 'b'), greek}) {
        SCOPED_TRACE(valid.size());
        std::string problem;
        const std::unique_ptr<OutputFile> file = OutputFile::open(dir() / valid, problem);
        ASSERT_TRUE(file) << problem;
        const std::string temporary = file->path().filename().string();
        EXPECT_LE(temporary.size(), 255u);
        // Cut between characters, never inside one.
        const size_t mark = temporary.rfind(".tmp.");
        ASSERT_NE(mark, std::string::npos);
        EXPECT_EQ(valid.compare(0, mark, temporary, 0, mark), 0);
        EXPECT_NE(static_cast<unsigned char>(valid[mark]) & 0xC0, 0x80u);
        ASSERT_TRUE(file->write(kNew.data(), kNew.size()));
        ASSERT_TRUE(file->commit()) << file->problem();
        EXPECT_EQ(kv::test::fileBytes(dir() / valid), kNew);
    }
}

// A writer killed with SIGKILL leaves its temporary; the next output into its
// folder, of whatever name, removes it (a job killed while it spooled leaves
// an empty one), and only the temporaries whose writer is gone.
TEST_F(OutputFileTest, OpeningAnOutputRemovesTheTemporariesThatDeadWritersLeftBesideIt)
{
    const std::string dead = std::to_string(kv::test::endedProcessId());
    const std::string live = std::to_string(::getpid());
    const std::string longName(250, 'L');
    const std::vector<std::string> swept = {
        "job.pxl.tmp." + dead + ".0badf00d",
        longName.substr(0, 231) + ".tmp." + dead + ".12345678",
        "other.pxl.tmp." + dead + ".0badf00d",
    };
    const std::vector<std::string> kept = {
        "job.pxl.tmp." + live + ".0badf00d",  // a live writer's
        "job.pxl.tmp." + dead + ".0badf00",   // not of the shape
        "job.pxl.tmp",
    };
    for (const std::string& name : swept)
        kv::test::writeFileBytes(dir() / name, "left by a killed writer");
    for (const std::string& name : kept)
        kv::test::writeFileBytes(dir() / name, "kept");

    EXPECT_EQ(writeWhole(dir() / "job.pxl"), "");
    EXPECT_EQ(writeWhole(dir() / longName), "");

    std::vector<std::string> expected = kept;
    expected.push_back("job.pxl");
    expected.push_back(longName);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir()), expected);
}

// Runs `body` in a forked child; answers its wait status.
int statusOfChild(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// An interrupt, a termination or a hang-up mid-output removes the
// temporary and still ends the process by that signal; a signal the process
// ignores stays ignored.
TEST_F(OutputFileTest, TheTemporaryGoesWithTheProcessOnInterruptTerminateAndHangUp)
{
    const fs::path out = dir() / "out";
    kv::test::writeFileBytes(out, "old");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const int status = statusOfChild([&] {
            std::string problem;
            const std::unique_ptr<OutputFile> file = OutputFile::open(out, problem);
            if (!file || !file->write(kNew.data(), kNew.size())) ::_exit(3);
            ::raise(signal);
            ::_exit(4);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(namesIn(dir()), std::vector<std::string> {"out"});
        EXPECT_EQ(kv::test::fileBytes(out), "old");
    }

    const int status = statusOfChild([&] {
        std::signal(SIGHUP, SIG_IGN);
        std::string problem;
        const std::unique_ptr<OutputFile> file = OutputFile::open(out, problem);
        if (!file || !file->write(kNew.data(), kNew.size())) ::_exit(3);
        ::raise(SIGHUP);
        ::_exit(file->commit() ? 0 : 5);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kv::test::fileBytes(out), kNew);

    // Once no output is open the signals are as they were.
    {
        std::string problem;
        ASSERT_TRUE(OutputFile::open(dir() / "other", problem)) << problem;
    }
    struct sigaction action { };
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &action), 0);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

}  // namespace
