// kvprint end to end: the sample document through the driver server, a job
// context and the Quillmark Q30/Q80 driver data file into a PCL XL file or a
// spooler queue, read back with the independent PCL XL lister.
#include "platform/host/HostConfig.h"
#include "tools/kvprint/KvprintCommand.h"
#include "tools/pxldump/PxlDecoder.h"

#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The figures of one sample page, in drawing order, by the path operator
// that draws each.
const std::vector<std::string> kPageFigures = [] {
    std::vector<std::string> figures {"LineRelPath", "LineRelPath", "LineRelPath", "LineRelPath", "BezierRelPath"};
    for (int i = 0; i < 8; ++i) {
        figures.push_back("RectanglePath");
        figures.push_back("EllipsePath");
    }
    for (const char* last : {"ArcPath", "PiePath", "EllipsePath", "RectanglePath"})
        figures.push_back(last);
    return figures;
}();

const std::string kPjlStart = "\x1B%-12345X@PJL";
const std::string kEnterPclXl = "@PJL ENTER LANGUAGE=PCLXL\r\n";

std::vector<std::string> listing(const std::string& job)
{
    std::string text;
    pxldump::DecodeError error;
    EXPECT_TRUE(pxldump::decode(reinterpret_cast<const uint8_t*>(job.data()), job.size(), text, error))
        << error.offset << ": " << error.message;
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string operatorOf(const std::string& line) { return line.substr(0, line.find(' ')); }

std::vector<std::string> withOperator(const std::vector<std::string>& lines, const std::string& name)
{
    std::vector<std::string> found;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
        [&](const std::string& line) { return operatorOf(line) == name; });
    return found;
}

// Checks the PJL framing, the stream header and the session, and that every
// page draws the sample's figures on Letter paper.
void expectSampleJob(const std::string& job, int pages)
{
    ASSERT_EQ(job.rfind(kPjlStart, 0), 0u);
    const size_t enter = job.find(kEnterPclXl);
    ASSERT_NE(enter, std::string::npos);
    const std::string header = ") KV-PCL XL;2;0;Comment ";
    EXPECT_EQ(job.compare(enter + kEnterPclXl.size(), header.size(), header), 0);
    const size_t headerEnd = job.find('\n', enter + kEnterPclXl.size());
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_NE(job.substr(enter, headerEnd - enter).find(". Version 4.2.1.8"), std::string::npos);
    EXPECT_EQ(job.substr(job.size() - 9), "\x1B%-12345X");

    const std::vector<std::string> lines = listing(job);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(operatorOf(lines[0]), "StreamHeader");
    EXPECT_EQ(operatorOf(lines[1]), "BeginSession");
    EXPECT_NE(lines[1].find("UnitsPerMeasure=uint16_xy(600,600)"), std::string::npos) << lines[1];
    EXPECT_EQ(operatorOf(lines[2]), "OpenDataSource");
    EXPECT_EQ(operatorOf(lines[lines.size() - 2]), "CloseDataSource");
    EXPECT_EQ(operatorOf(lines.back()), "EndSession");

    // Page by page: BeginPage with its medium, the figures' path operators,
    // EndPage.
    const std::vector<std::string> paths = {"LineRelPath", "BezierRelPath", "RectanglePath", "EllipsePath", "ArcPath",
        "PiePath"};
    int seen = 0;
    std::vector<std::string> figures;
    bool inPage = false;
    for (size_t i = 3; i + 2 < lines.size(); ++i) {
        const std::string op = operatorOf(lines[i]);
        if (op == "BeginPage") {
            EXPECT_FALSE(inPage) << i;
            inPage = true;
            figures.clear();
            // "LETTER", the medium's name in the job.
            EXPECT_NE(lines[i].find("MediaSize=ubyte_array(6)[76,69,84,84,69,82]"), std::string::npos) << lines[i];
        } else if (op == "EndPage") {
            EXPECT_TRUE(inPage) << i;
            inPage = false;
            ++seen;
            EXPECT_EQ(figures, kPageFigures) << "page " << seen;
        } else if (std::find(paths.begin(), paths.end(), op) != paths.end()) {
            EXPECT_TRUE(inPage) << i;
            figures.push_back(op);
        }
    }
    EXPECT_FALSE(inPage);
    EXPECT_EQ(seen, pages);
    EXPECT_EQ(withOperator(lines, "NewPath").size(), kPageFigures.size() * pages);
    EXPECT_EQ(withOperator(lines, "PaintPath").size(), kPageFigures.size() * pages);
    // The clipped ellipse and the frame that clips to the page again.
    EXPECT_EQ(withOperator(lines, "SetClipRectangle").size(), static_cast<size_t>(pages));
    EXPECT_EQ(withOperator(lines, "SetClipToPage").size(), static_cast<size_t>(pages));
}

std::vector<std::string> filesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        names.push_back(fs::relative(entry.path(), directory).string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Outcome {
    int code;
    std::string out, err;
};

Outcome runInProcess(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    const int code = runKvprint(args, out, err);
    return {code, out.str(), err.str()};
}

// A private state root whose spooler has a driver to add printers with.
class KvprintTest : public kv::test::SpoolerTest {
protected:
    fs::path work() const { return m_root.path() / "work"; }
    void SetUp() override
    {
        SpoolerTest::SetUp();
        fs::create_directories(work());
    }
};

TEST_F(KvprintTest, TheProgramPrintsTheDefaultJobIntoOutSample)
{
    int status = -1;
    const std::string output =
        kv::test::runProgram("cd '" + work().string() + "' && " + KV_KVPRINT_PATH, &status);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    const fs::path job = work() / "out" / "sample.pxl";
    EXPECT_EQ(output, "kvprint: 3 pages of PCL XL in out/sample.pxl (" + std::to_string(fs::file_size(job)) + " bytes)\n");
    EXPECT_EQ(filesIn(work()), (std::vector<std::string> {"out", "out/sample.pxl"}));
    expectSampleJob(kv::test::fileBytes(job), 3);
}

TEST_F(KvprintTest, ThePageCountAndOutputFileAreChosen)
{
    for (const int pages : {1, 3, 20}) {
        SCOPED_TRACE(pages);
        const fs::path job = work() / ("job" + std::to_string(pages) + ".pxl");
        const Outcome run = runInProcess({"--pages", std::to_string(pages), "--output", job.string(), "--language", "pclxl"});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expectSampleJob(kv::test::fileBytes(job), pages);
    }
    // Printing again replaces the file whole.
    const fs::path job = work() / "job20.pxl";
    ASSERT_EQ(runInProcess({"--pages", "1", "--output", job.string()}).code, 0);
    expectSampleJob(kv::test::fileBytes(job), 1);
}

TEST_F(KvprintTest, ErrorsGiveOneLineAndLeaveNoFile)
{
    const std::string dir = work().string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"--output", dir + "/missing/job.pxl"}, 1,
            "kvprint: cannot write " + dir + "/missing/job.pxl: No such file or directory"},
        {{"--output", dir}, 1, "kvprint: cannot write " + dir + ": it is a directory"},
        {{"--output", dir + "/job.pxl", "--model", dir + "/none.kvm"}, 1,
            "kvprint: cannot read the driver data file " + dir + "/none.kvm: no such file"},
        {{"--bogus"}, 2, "kvprint: unknown option \"--bogus\"; usage: kvprint [--output FILE] [--pages N] "
                         "[--language pclxl] [--spool PRINTER] [--model FILE]"},
        {{"--pages", "0"}, 2, "kvprint: bad page count \"0\" (1 to 9999)"},
        {{"--pages", "-2"}, 2, "kvprint: bad page count \"-2\" (1 to 9999)"},
        {{"--pages", "3x"}, 2, "kvprint: bad page count \"3x\" (1 to 9999)"},
        {{"--pages", "10000"}, 2, "kvprint: bad page count \"10000\" (1 to 9999)"},
        {{"--pages"}, 2, "kvprint: option --pages needs a value"},
        {{"--language", "postscript"}, 2, "kvprint: the postscript printer language is not available"},
        {{"--language", "pcl5e"}, 2, "kvprint: the pcl5e printer language is not available"},
        {{"--language", "hpgl"}, 2, "kvprint: unknown printer language \"hpgl\" (pclxl)"},
        {{"--spool", "KV Nowhere"}, 1, "kvprint: no printer named \"KV Nowhere\" in the spooler"},
        {{"--spool", "P", "--output", dir + "/job.pxl"}, 2, "kvprint: --output and --spool exclude each other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = runInProcess(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(filesIn(work()), std::vector<std::string> {});
    }

    // The program itself exits non-zero with the line on standard error.
    int status = -1;
    const std::string output = kv::test::runProgram(std::string(KV_KVPRINT_PATH) + " --pages many", &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(output, "kvprint: bad page count \"many\" (1 to 9999)\n");
}

TEST_F(KvprintTest, SpoolSendsTheJobToASpoolerPrinter)
{
    ASSERT_TRUE(addPrinter(u"Office Q80"));

    const Outcome run = runInProcess({"--spool", "Office Q80", "--pages", "2"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "kvprint: 2 pages of PCL XL sent to \"Office Q80\"\n");
    EXPECT_EQ(filesIn(work()), std::vector<std::string> {});

    // One spooled job, holding the whole PCL XL job.
    std::vector<fs::path> spooled;
    for (const auto& entry : fs::directory_iterator(kv::platform::HostConfig::spoolDirectory()))
        if (entry.path().extension() == ".SPL") spooled.push_back(entry.path());
    ASSERT_EQ(spooled.size(), 1u);
    expectSampleJob(kv::test::fileBytes(spooled[0]), 2);
}

}  // namespace
