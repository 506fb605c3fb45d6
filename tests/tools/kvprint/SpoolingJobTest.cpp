#include "platform/host/HostConfig.h"
#include "tools/kvprint/KvprintCommand.h"
#include "tools/pxldump/PxlDecoder.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"
#include "tests/support/FileBytes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace spooljob {

namespace fs = std::filesystem;

// The marks (paths painted, texts, images) of each page of a PCL XL job,
// decoded with pxldump's checks on; empty when a check fails.
std::vector<int> pageMarks(const fs::path& job)
{
    const std::string bytes = kv::test::fileBytes(job);
    std::string text;
    pxldump::DecodeError error;
    pxldump::DecodeOptions options;
    options.check = true;
    options.summary = true;
    if (!pxldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, text, error)) {
        ADD_FAILURE() << job << " at " << error.offset << ": " << error.message;
        return {};
    }
    EXPECT_NE(text.find("Checks passed"), std::string::npos);
    std::vector<int> marks;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("BeginPage"))
            marks.push_back(0);
        else if (!marks.empty() &&
            (line.starts_with("PaintPath") || line.starts_with("Text") || line.starts_with("BeginImage")))
            ++marks.back();
    }
    return marks;
}

int runHere(const std::vector<std::string>& args, std::string* err = nullptr)
{
    std::ostringstream out, errors;
    const int code = runKvprint(args, out, errors);
    if (err != nullptr) *err = errors.str();
    return code;
}

pid_t startKvprint(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {KV_KVPRINT_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

int exitOf(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<fs::path> jobFolders()
{
    std::vector<fs::path> folders;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kv::platform::HostConfig::tempDirectory(), ec))
        folders.push_back(entry.path());
    return folders;
}

bool temporaryEmpty() { return jobFolders().empty(); }

class SpoolingJobTest : public kv::test::SpoolerTest {
protected:
    fs::path job(const std::string& name) const { return m_root.path() / name; }
};

TEST_F(SpoolingJobTest, AReversedJobPrintsItsPagesLastFirstWithTheirFonts)
{
    ASSERT_EQ(runHere({"--pages", "5", "--output", job("straight.pxl").string()}), 0);
    std::string err;
    ASSERT_EQ(runHere({"--pages", "5", "--reverse", "--output", job("reversed.pxl").string()}, &err), 0) << err;
    std::vector<int> straight = pageMarks(job("straight.pxl"));
    const std::vector<int> reversed = pageMarks(job("reversed.pxl"));
    ASSERT_EQ(straight.size(), 5u);
    EXPECT_NE(straight.front(), straight[1]);
    std::reverse(straight.begin(), straight.end());
    EXPECT_EQ(reversed, straight);
    EXPECT_TRUE(temporaryEmpty());
}

// Five pages padded to eight, two to a side on both sides of two sheets.
TEST_F(SpoolingJobTest, ABookletPrintsTwoPagesToASideOnBothSides)
{
    for (const std::vector<std::string>& extra :
        {std::vector<std::string> {}, {"--booklet-right-to-left"}, {"--booklet-inner-first"}}) {
        std::vector<std::string> args = {"--pages", "5", "--booklet", "--output", job("booklet.pxl").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        std::string err;
        ASSERT_EQ(runHere(args, &err), 0) << err;
        const std::vector<int> sides = pageMarks(job("booklet.pxl"));
        EXPECT_EQ(sides.size(), 4u);
        // The sheets fold across their long side and turn about the short edge.
        EXPECT_NE(kv::test::fileBytes(job("booklet.pxl")).find("@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE"),
            std::string::npos);
        EXPECT_TRUE(temporaryEmpty());
    }
    std::string err;
    EXPECT_EQ(runHere({"--booklet-inner-first"}, &err), 2);
    EXPECT_TRUE(err.starts_with("kvprint: the --booklet- options need --booklet\nusage: kvprint")) << err;
}

// A PostScript printer that does not impose booklets itself gets them from
// the booklet filter like any other: five pages padded to eight, two to a
// landscape side, 8 1 | 2 7 | 6 3 | 4 5, that Ghostscript renders.
TEST_F(SpoolingJobTest, APostScriptBookletRendersTwoPagesToASide)
{
    std::string err;
    ASSERT_EQ(runHere({"--language", "postscript", "--pages", "5", "--booklet", "--output", job("booklet.ps").string()},
                  &err),
        0)
        << err;
    const std::string text = kv::test::fileBytes(job("booklet.ps"));
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    EXPECT_TRUE(kv::test::RendersCleanly(bytes));
    EXPECT_NE(text.find("/Duplex true"), std::string::npos);
    const std::vector<kv::test::PageRaster> sides = kv::test::renderedPages(bytes, 10);
    ASSERT_EQ(sides.size(), 4u);
    // Whether the left and the right half of each side hold ink: the blank
    // pages 8 and 6 leave the left halves of sides 1 and 3 empty (page 2's
    // widest line reaches into the blank right half of side 2).
    std::vector<bool> left, right;
    for (const kv::test::PageRaster& side : sides) {
        EXPECT_GT(side.width, side.height);
        bool inkLeft = false, inkRight = false;
        for (int y = 0; y < side.height; ++y)
            for (int x = 0; x < side.width; ++x)
                if (side.gray(x, y) < 128) (x < side.width / 2 ? inkLeft : inkRight) = true;
        left.push_back(inkLeft);
        right.push_back(inkRight);
    }
    EXPECT_EQ(left, (std::vector<bool> {false, true, false, true}));
    EXPECT_TRUE(right[0] && right[2] && right[3]);
    EXPECT_TRUE(temporaryEmpty());
}

// Three pages on a printer without a duplex unit whose top bin stacks face
// down: the even side first, descending from the blank fourth page, then the
// manual-duplex comment, then the odd side ascending, turned for the stack
// that is put back. The printer is told to print one side, and the panel
// asks for the stack.
TEST_F(SpoolingJobTest, AManualDuplexJobPrintsOneSideThenTheOther)
{
    ASSERT_EQ(runHere({"--pages", "3", "--output", job("straight.pxl").string()}), 0);
    std::string err;
    ASSERT_EQ(runHere({"--pages", "3", "--manual-duplex", "--output", job("duplex.pxl").string()}, &err), 0) << err;
    const std::vector<int> straight = pageMarks(job("straight.pxl"));
    ASSERT_EQ(straight.size(), 3u);
    ASSERT_NE(straight[0], straight[2]);
    EXPECT_EQ(pageMarks(job("duplex.pxl")), (std::vector<int> {0, straight[1], straight[0], straight[2]}));

    const std::string bytes = kv::test::fileBytes(job("duplex.pxl"));
    std::string listing;
    pxldump::DecodeError error;
    ASSERT_TRUE(pxldump::decode(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pxldump::DecodeOptions {}, listing, error));
    // Each page by its orientation, and the comment between the halves.
    std::string sides;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("Comment")) sides += "C ";
        const size_t orientation = line.find("Orientation=ubyte(");
        if (line.starts_with("BeginPage") && orientation != std::string::npos)
            sides += line.substr(orientation + 18, 1) + " ";
    }
    EXPECT_EQ(sides, "0 0 C 2 2 ");
    EXPECT_NE(bytes.find("@PJL SET DUPLEX=OFF"), std::string::npos);
    // Without a reinsertion tray the panel asks for the stack as the job ends.
    EXPECT_NE(bytes.find("@PJL OPMSG DISPLAY = \"test\"\r\n@PJL EOJ"), std::string::npos);
    EXPECT_TRUE(temporaryEmpty());

    // A booklet's sheet sides take the same way: sides 4 and 2, then 1 and 3.
    ASSERT_EQ(runHere({"--pages", "5", "--booklet", "--output", job("booklet.pxl").string()}), 0);
    ASSERT_EQ(
        runHere({"--pages", "5", "--booklet", "--manual-duplex", "--output", job("by-hand.pxl").string()}, &err), 0)
        << err;
    const std::vector<int> booklet = pageMarks(job("booklet.pxl"));
    ASSERT_EQ(booklet.size(), 4u);
    EXPECT_EQ(pageMarks(job("by-hand.pxl")), (std::vector<int> {booklet[3], booklet[1], booklet[0], booklet[2]}));
    EXPECT_TRUE(temporaryEmpty());
}

// A job that fails while it spools (its output cannot take the bytes) leaves
// no spool file behind.
TEST_F(SpoolingJobTest, AFailedJobLeavesNoSpoolFiles)
{
    EXPECT_NE(runHere({"--pages", "3", "--reverse", "--output", "/dev/full"}), 0);
    EXPECT_TRUE(temporaryEmpty());
}

TEST_F(SpoolingJobTest, TwoReversedJobsAtOnceEachPrintTheirOwnPages)
{
    const pid_t first = startKvprint({"--pages", "6", "--reverse", "--output", job("a.pxl").string()});
    const pid_t second = startKvprint({"--pages", "3", "--reverse", "--output", job("b.pxl").string()});
    ASSERT_EQ(exitOf(first), 0);
    ASSERT_EQ(exitOf(second), 0);
    ASSERT_EQ(runHere({"--pages", "6", "--output", job("plain.pxl").string()}), 0);
    std::vector<int> plain = pageMarks(job("plain.pxl"));
    ASSERT_EQ(plain.size(), 6u);
    const std::vector<int> firstThree(plain.rbegin() + 3, plain.rend());
    std::reverse(plain.begin(), plain.end());
    EXPECT_EQ(pageMarks(job("a.pxl")), plain);
    EXPECT_EQ(pageMarks(job("b.pxl")), firstThree);
    EXPECT_TRUE(temporaryEmpty());
}

// Whether a job's spool folder holds a page file, waited for up to two
// minutes.
bool spoolsPages()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code ec;
        for (const fs::path& folder : jobFolders())
            for (const auto& file : fs::directory_iterator(folder, ec))
                if (file.path().extension() == ".rpg") return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The names in a folder.
std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Ctrl-C, a termination or a hang-up while the pages are spooled removes the
// job's spool folder as well as its output temporary, and ends kvprint by
// that signal.
TEST_F(SpoolingJobTest, AnInterruptedSpoolingJobLeavesNothingBehind)
{
    const fs::path out = job("jobs");
    fs::create_directories(out);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = startKvprint({"--pages", "2000", "--reverse", "--output", (out / "long.pxl").string()});
        const bool spooling = spoolsPages();
        ::kill(pid, spooling ? signal : SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(spooling);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(temporaryEmpty()) << jobFolders().front();
        EXPECT_TRUE(namesIn(out).empty());
    }
}

// A job killed while it spools cannot clean up; the next job removes its
// folder, and the empty temporary it left beside its output, though it
// prints into another file of that folder.
TEST_F(SpoolingJobTest, TheNextJobRemovesTheSpoolOfAKilledJob)
{
    const fs::path out = job("jobs");
    fs::create_directories(out);
    const pid_t pid = startKvprint({"--pages", "2000", "--reverse", "--output", (out / "long.pxl").string()});
    const bool spooling = spoolsPages();
    ::kill(pid, SIGKILL);
    (void)exitOf(pid);
    ASSERT_TRUE(spooling);
    const std::vector<fs::path> left = jobFolders();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].filename().string().rfind("kvspool." + std::to_string(pid) + ".", 0), 0u) << left[0];
    const std::vector<std::string> beside = namesIn(out);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].rfind("long.pxl.tmp." + std::to_string(pid) + ".", 0), 0u) << beside[0];
    EXPECT_EQ(fs::file_size(out / beside[0]), 0u);

    ASSERT_EQ(runHere({"--pages", "1", "--output", (out / "next.pxl").string()}), 0);
    EXPECT_TRUE(temporaryEmpty());
    EXPECT_EQ(namesIn(out), std::vector<std::string> {"next.pxl"});
}

// A temporary directory that cannot take the spool fails the job on one line
// that names it and says why; no output is left.
TEST_F(SpoolingJobTest, ATemporaryDirectoryThatCannotSpoolIsNamedWithItsFault)
{
    const fs::path file = job("not-a-folder");
    kv::test::writeFileBytes(file, "a file");
    const struct {
        fs::path temporary;
        const char* why;
    } cases[] = {
        {file, "it is not a folder"},
        {file / "temp", "a part of its path is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temporary);
        ::setenv("KV_HOST_TEMP_DIR", c.temporary.c_str(), 1);
        std::string err;
        const int code = runHere({"--pages", "2", "--reverse", "--output", job("out.pxl").string()}, &err);
        ::unsetenv("KV_HOST_TEMP_DIR");
        EXPECT_EQ(code, 1);
        EXPECT_EQ(err, "kvprint: cannot make the job's spool folder in " + c.temporary.string() + ": " + c.why + "\n");
        EXPECT_FALSE(fs::exists(job("out.pxl")));
    }
}

}  // namespace spooljob
