// kvprint end to end: the sample document, or a text file, through the
// driver server, a job context and the Quillmark Q30/Q80 driver data file
// into a PCL XL file or a spooler queue, read back with the independent PCL
// XL lister and its checks.
#include "engine/commands/GTextGraphic.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "platform/fonts/FontFile.h"
#include "platform/host/HostConfig.h"
#include "platform/host/StateRoot.h"
#include "tools/kvprint/KvprintCommand.h"
#include "tools/kvprint/SampleDocument.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleJob.h"
#include "tools/pcldump/PclDecoder.h"
#include "tools/pxldump/PxlDecoder.h"

#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/support/FifoReader.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TextCounts.h"
#include "tests/platform/spooler/SpoolerTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The figures of the vector page, in drawing order, by the path operator
// that draws each.
const std::vector<std::string> kVectorFigures = [] {
    std::vector<std::string> figures {"LineRelPath", "LineRelPath", "LineRelPath", "LineRelPath", "BezierRelPath"};
    for (int i = 0; i < 8; ++i) {
        figures.push_back("RectanglePath");
        figures.push_back("EllipsePath");
    }
    for (const char* last : {"ArcPath", "PiePath", "EllipsePath", "RectanglePath"})
        figures.push_back(last);
    return figures;
}();

// What each kind of sample page draws: figures, text runs, images and
// pattern downloads.
struct PageContent {
    std::vector<std::string> figures;
    size_t texts = 0;
    size_t images = 0;
    size_t patterns = 0;
    bool countTexts = true;  // false: any number of texts
};

// The text runs of each kind of page, counted from the pages themselves,
// and the font files the sample's text uses.
struct SampleFacts {
    std::vector<size_t> texts;
    std::set<std::string> fontFiles;
};

const SampleFacts& sampleFacts()
{
    static const SampleFacts facts = [] {
        SampleFacts f;
        const kvprint::FontServices services;
        kvprint::SampleDocument document(nullptr);
        for (int n = 0; n < kvprint::SampleDocument::kPageKinds; ++n) {
            const auto page = document.page(n);
            f.texts.push_back(static_cast<size_t>(std::count_if(page->commands().begin(), page->commands().end(),
                [](const MHandle<GCommand>& c) { return dynamic_cast<const GTextGraphic*>(c.get()) != nullptr; })));
        }
        for (const auto family : {kvprint::Family::Sans, kvprint::Family::Serif, kvprint::Family::Mono})
            for (const bool bold : {false, true})
                for (const bool italic : {false, true})
                    f.fontFiles.insert(kvprint::SampleFonts::fileOf({family, bold, italic}));
        return f;
    }();
    return facts;
}

PageContent sampleContent(int page)
{
    const size_t texts = sampleFacts().texts[static_cast<size_t>(page % kvprint::SampleDocument::kPageKinds)];
    switch (page % kvprint::SampleDocument::kPageKinds) {
    case 0:
        return {kVectorFigures, texts, 0, 0};
    case 1:
        return {{"RectanglePath"}, texts, 0, 0};  // an underline
    case 2:
        return {{}, texts, 0, 0};
    default:
        return {{"RectanglePath", "RectanglePath", "EllipsePath"}, texts, 6, 2};
    }
}

const std::string kPjlStart = "\x1B%-12345X@PJL";
const std::string kEnterPclXl = "@PJL ENTER LANGUAGE=PCLXL\r\n";

// pxldump's listing of a job, read with its checks on: the operator lines,
// and the summary at the end.
struct Listing {
    std::vector<std::string> operators;
    std::string summary;
};

Listing listing(const std::string& job)
{
    std::string text;
    pxldump::DecodeError error;
    pxldump::DecodeOptions options;
    options.check = true;
    options.summary = true;
    EXPECT_TRUE(pxldump::decode(reinterpret_cast<const uint8_t*>(job.data()), job.size(), options, text, error))
        << error.offset << ": " << error.message;
    Listing result;
    std::istringstream in(text);
    bool inSummary = false;
    for (std::string line; std::getline(in, line);) {
        inSummary = inSummary || line.starts_with("Summary:");
        if (inSummary)
            result.summary += line + "\n";
        else if (!line.empty() && line[0] != ' ')
            result.operators.push_back(line);
    }
    return result;
}

std::string operatorOf(const std::string& line) { return line.substr(0, line.find(' ')); }

size_t countOf(const std::vector<std::string>& lines, const std::string& name)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& line) { return operatorOf(line) == name; }));
}

// Checks the PJL framing, the stream header and the session, and that every
// page holds the content `expected` gives for it on Letter paper; answers
// the listing. pxldump's checks hold the job to each font downloaded once
// before its first use, every character present in its font and each
// image's declared size equal to the data sent.
Listing expectJob(const std::string& job, int pages, const std::function<PageContent(int)>& expected)
{
    EXPECT_EQ(job.rfind(kPjlStart, 0), 0u);
    const size_t enter = job.find(kEnterPclXl);
    EXPECT_NE(enter, std::string::npos);
    if (enter == std::string::npos) return {};
    const std::string header = ") KV-PCL XL;2;0;Comment ";
    EXPECT_EQ(job.compare(enter + kEnterPclXl.size(), header.size(), header), 0);
    const size_t headerEnd = job.find('\n', enter + kEnterPclXl.size());
    EXPECT_NE(headerEnd, std::string::npos);
    EXPECT_NE(job.substr(enter, headerEnd - enter).find(". Version 4.2.1.8"), std::string::npos);
    EXPECT_EQ(job.substr(job.size() - 9), "\x1B%-12345X");

    const Listing decoded = listing(job);
    const std::vector<std::string>& lines = decoded.operators;
    EXPECT_GE(lines.size(), 6u);
    if (lines.size() < 6) return decoded;
    EXPECT_EQ(operatorOf(lines[0]), "StreamHeader");
    EXPECT_EQ(operatorOf(lines[1]), "BeginSession");
    EXPECT_NE(lines[1].find("UnitsPerMeasure=uint16_xy(600,600)"), std::string::npos) << lines[1];
    EXPECT_EQ(operatorOf(lines[2]), "OpenDataSource");
    EXPECT_EQ(operatorOf(lines[lines.size() - 2]), "CloseDataSource");
    EXPECT_EQ(operatorOf(lines.back()), "EndSession");
    EXPECT_NE(decoded.summary.find("Checks passed"), std::string::npos) << decoded.summary;

    // Page by page: BeginPage with its medium, the figures' path operators,
    // the texts and images, EndPage.
    const std::vector<std::string> paths = {
        "LineRelPath", "BezierRelPath", "RectanglePath", "EllipsePath", "ArcPath", "PiePath"};
    int seen = 0;
    PageContent content;
    bool inPage = false;
    for (size_t i = 3; i + 2 < lines.size(); ++i) {
        const std::string op = operatorOf(lines[i]);
        if (op == "BeginPage") {
            EXPECT_FALSE(inPage) << i;
            inPage = true;
            content = {};
            // "LETTER", the medium's name in the job.
            EXPECT_NE(lines[i].find("MediaSize=ubyte_array(6)[76,69,84,84,69,82]"), std::string::npos) << lines[i];
        } else if (op == "EndPage") {
            EXPECT_TRUE(inPage) << i;
            inPage = false;
            const PageContent want = expected(seen);
            ++seen;
            EXPECT_EQ(content.figures, want.figures) << "page " << seen;
            if (want.countTexts) {
                EXPECT_EQ(content.texts, want.texts) << "page " << seen;
            }
            EXPECT_EQ(content.images, want.images) << "page " << seen;
            EXPECT_EQ(content.patterns, want.patterns) << "page " << seen;
        } else if (std::find(paths.begin(), paths.end(), op) != paths.end()) {
            EXPECT_TRUE(inPage) << i;
            content.figures.push_back(op);
        } else if (op == "Text") {
            ++content.texts;
        } else if (op == "BeginImage") {
            ++content.images;
        } else if (op == "BeginRastPattern") {
            ++content.patterns;
        }
    }
    EXPECT_FALSE(inPage);
    EXPECT_EQ(seen, pages);
    return decoded;
}

// The sample job of `pages` pages; its fonts are each downloaded once, all
// of them when the text pages are printed.
void expectSampleJob(const std::string& job, int pages)
{
    const Listing decoded = expectJob(job, pages, sampleContent);
    size_t figures = 0;
    for (int n = 0; n < pages; ++n)
        figures += sampleContent(n).figures.size();
    EXPECT_EQ(countOf(decoded.operators, "PaintPath"), figures);
    const size_t fonts = pages > 1 ? sampleFacts().fontFiles.size() : 0;
    EXPECT_EQ(countOf(decoded.operators, "BeginFontHeader"), fonts);
    EXPECT_EQ(decoded.summary.rfind("Summary: fonts " + std::to_string(fonts) + ",", 0), 0u) << decoded.summary;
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
    const std::string output = kv::test::runProgram("cd '" + work().string() + "' && " + KV_KVPRINT_PATH, &status);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    const fs::path job = work() / "out" / "sample.pxl";
    EXPECT_EQ(
        output, "kvprint: 4 pages of PCL XL in out/sample.pxl (" + std::to_string(fs::file_size(job)) + " bytes)\n");
    EXPECT_EQ(filesIn(work()), (std::vector<std::string> {"out", "out/sample.pxl"}));
    expectSampleJob(kv::test::fileBytes(job), 4);
}

// The PCL 5e job as pcldump reads it, checks on: the PJL framing, the
// printer reset, each page's set-up, the vector blocks with their figures,
// and copies and a form feed at each page's end.
TEST_F(KvprintTest, ThePcl5eJobDecodesWhole)
{
    int status = -1;
    const std::string output =
        kv::test::runProgram("cd '" + work().string() + "' && " + KV_KVPRINT_PATH + " --language pcl5e", &status);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << output;
    const fs::path job = work() / "out" / "sample.pcl";
    EXPECT_EQ(
        output, "kvprint: 4 pages of PCL 5e in out/sample.pcl (" + std::to_string(fs::file_size(job)) + " bytes)\n");
    const std::string bytes = kv::test::fileBytes(job);
    pcldump::DecodeOptions options;
    options.check = true;
    std::string listing;
    pcldump::DecodeError error;
    ASSERT_TRUE(pcldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, listing, error))
        << error.offset << ": " << error.message;
    std::vector<std::string> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "UEL");
    EXPECT_EQ(lines[1], "PJL @PJL JOB NAME=\\\"Sample\\\"");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "PJL @PJL ENTER LANGUAGE=PCL"), 1);
    const auto reset = std::find(lines.begin(), lines.end(), "ESC E");
    ASSERT_NE(reset, lines.end());
    EXPECT_EQ(*(reset + 1), "ESC &u 600D");
    EXPECT_EQ(*(reset + 2), "ESC *t 600R");
    EXPECT_EQ(*(reset + 3), "ESC &l 2A");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ESC &l 0E"), 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ESC &l 1X"), 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "FF"), 4);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ESC % B"), std::count(lines.begin(), lines.end(), "ESC % 0A"));
    const auto figures = [&](const std::string& prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_GT(figures("GL PE =<"), 10);
    EXPECT_GT(figures("GL BZ "), 3);
    EXPECT_GT(figures("GL FP "), 3);
    EXPECT_GT(figures("GL RR "), 0);
    // The text pages: glyph fonts defined and their characters printed.
    EXPECT_GT(figures("ESC )s 68W"), 2);
    EXPECT_GT(figures("TEXT \""), 500);
    // After the last page the job's soft fonts are deleted.
    size_t last = lines.size() - 4;
    while (last > 0 && lines[last].rfind("ESC *c ", 0) == 0 && lines[last].find("d 2F") != std::string::npos)
        --last;
    EXPECT_LT(last, lines.size() - 4);
    EXPECT_EQ(lines[last], "FF");
    EXPECT_EQ(lines[lines.size() - 3], "UEL");
    EXPECT_EQ(lines.back(), "UEL");
}

// The image page's pictures as the printer gets them: 1-bit and 8-bit gray
// through colour tables, 24-bit colour direct, scaled up, and the clipped
// one cut to the part the clip rectangle leaves (rounded outwards to whole
// source pixels).
TEST_F(KvprintTest, TheImagePageSendsEachPictureAtItsDepthAndSize)
{
    const fs::path job = work() / "job.pxl";
    ASSERT_EQ(runInProcess({"--output", job.string()}).code, 0);
    const Listing decoded = listing(kv::test::fileBytes(job));
    std::vector<std::string> images;
    for (const std::string& line : decoded.operators)
        if (operatorOf(line) == "BeginImage") images.push_back(line.substr(line.find(' ') + 1));
    const std::vector<std::string> expected = {
        "ColorMapping=ubyte(1) ColorDepth=ubyte(0) SourceWidth=uint16(256) SourceHeight=uint16(256) "
        "DestinationSize=uint16_xy(1024,1024)",
        "ColorMapping=ubyte(1) ColorDepth=ubyte(0) SourceWidth=uint16(256) SourceHeight=uint16(256) "
        "DestinationSize=uint16_xy(256,256)",
        "ColorMapping=ubyte(1) ColorDepth=ubyte(2) SourceWidth=uint16(320) SourceHeight=uint16(240) "
        "DestinationSize=uint16_xy(1600,1200)",
        "ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(400) SourceHeight=uint16(300) "
        "DestinationSize=uint16_xy(1600,1200)",
        "ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(250) SourceHeight=uint16(176) "
        "DestinationSize=uint16_xy(1000,704)",
        "ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(400) SourceHeight=uint16(300) "
        "DestinationSize=uint16_xy(400,300)",
    };
    EXPECT_EQ(images, expected);
    // The two pattern brushes: 8 x 8 pixels each.
    EXPECT_EQ(countOf(decoded.operators, "BeginRastPattern"), 2u);
    for (const std::string& line : decoded.operators) {
        if (operatorOf(line) == "BeginRastPattern") {
            EXPECT_NE(line.find("SourceWidth=uint16(8) SourceHeight=uint16(8)"), std::string::npos) << line;
        }
    }
}

// Each command carries the clip it means: a clip rectangle cuts the one
// figure made with it (the vector page's ellipse, the image page's picture),
// and every text, path and image after it is painted with the page clip
// again, so nothing else is cut away. Each picture is painted under source
// copy, whatever the path before it left.
TEST_F(KvprintTest, EachCommandCarriesTheClipAndRasterOperationItMeans)
{
    const fs::path job = work() / "job.pxl";
    ASSERT_EQ(runInProcess({"--output", job.string(), "--pages", "4"}).code, 0);
    const Listing decoded = listing(kv::test::fileBytes(job));
    std::string clip = "page";
    std::string rop = "none";
    std::vector<std::string> cut;
    size_t painted = 0;
    for (const std::string& line : decoded.operators) {
        const std::string name = operatorOf(line);
        if (name == "BeginPage" || name == "SetClipToPage") clip = "page";
        if (name == "SetClipRectangle") clip = line;
        if (name == "SetROP") rop = line;
        if (name == "BeginImage") {
            EXPECT_EQ(rop, "SetROP ROP3=ubyte(204)") << line;
        }
        if (name != "Text" && name != "PaintPath" && name != "BeginImage") continue;
        ++painted;
        if (clip != "page") cut.push_back(line);
    }
    EXPECT_GT(painted, 20u);
    ASSERT_EQ(cut.size(), 2u) << cut.back();
    EXPECT_EQ(cut[0], "PaintPath");
    EXPECT_NE(cut[1].find("SourceWidth=uint16(250) SourceHeight=uint16(176)"), std::string::npos) << cut[1];
}

TEST_F(KvprintTest, ThePageCountAndOutputFileAreChosen)
{
    for (const int pages : {1, 3, 20}) {
        SCOPED_TRACE(pages);
        const fs::path job = work() / ("job" + std::to_string(pages) + ".pxl");
        const Outcome run =
            runInProcess({"--pages", std::to_string(pages), "--output", job.string(), "--language", "pclxl"});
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
    const std::string kUsageLines =
        "usage: kvprint [--output FILE] [--pages N | --text FILE] [--language pclxl|postscript|pcl5e] "
        "[--truetype-as type42|type1] [--spool PRINTER] [--model FILE] [--nup N [--nup-order 0..3] [--borders]] "
        "[--scale PERCENT] [--fit PAPER [--fit-mode center|scale]] [--margins scale|replace] "
        "[--back-cover first|TRAY] [--reverse] [--booklet [--booklet-right-to-left] [--booklet-inner-first]] "
        "[--duplex long|short] [--manual-duplex] [--watermark TEXT [--watermark-first] [--watermark-color R,G,B] "
        "[--watermark-shade N]] [--devmode FILE]\n"
        "(kvprint --help tells more)\n";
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
        {{"--bogus"}, 2, "kvprint: The following argument was not expected: --bogus"},
        {{"--text", dir + "/none.txt", "--output", dir + "/job.pxl"}, 1,
            "kvprint: cannot read the text file " + dir + "/none.txt: no such file"},
        {{"--text", dir, "--output", dir + "/job.pxl"}, 1,
            "kvprint: cannot read the text file " + dir + ": it is a directory"},
        {{"--text", dir + "/a.txt", "--pages", "2"}, 2, "kvprint: --pages and --text exclude each other"},
        {{"--text"}, 2, "kvprint: --text: 1 required FILE missing"},
        {{"--pages", "0"}, 2, "kvprint: bad page count \"0\" (1 to 9999)"},
        {{"--pages", "-2"}, 2, "kvprint: bad page count \"-2\" (1 to 9999)"},
        {{"--pages", "3x"}, 2, "kvprint: bad page count \"3x\" (1 to 9999)"},
        {{"--pages", "10000"}, 2, "kvprint: bad page count \"10000\" (1 to 9999)"},
        {{"--pages"}, 2, "kvprint: --pages: 1 required N missing"},
        {{"--language", "hpgl"}, 2, "kvprint: unknown printer language \"hpgl\" (pclxl, postscript, pcl5e)"},
        {{"--language", "postscript", "--truetype-as", "type3"}, 2,
            "kvprint: unknown TrueType font kind \"type3\" (type42, type1)"},
        {{"--truetype-as", "type1"}, 2, "kvprint: --truetype-as needs --language postscript"},
        {{"--spool", "KV Nowhere"}, 1, "kvprint: no printer named \"KV Nowhere\" in the spooler"},
        {{"--spool", "P", "--output", dir + "/job.pxl"}, 2, "kvprint: --output and --spool exclude each other"},
        {{"--nup", "0"}, 2, "kvprint: bad value \"0\" for --nup (1 to 16)"},
        {{"--nup", "17"}, 2, "kvprint: bad value \"17\" for --nup (1 to 16)"},
        {{"--nup", "4", "--nup-order", "4"}, 2, "kvprint: bad value \"4\" for --nup-order (0 to 3)"},
        {{"--borders"}, 2, "kvprint: --nup-order and --borders need --nup"},
        {{"--scale", "9"}, 2, "kvprint: bad value \"9\" for --scale (10 to 400)"},
        {{"--scale", "401"}, 2, "kvprint: bad value \"401\" for --scale (10 to 400)"},
        {{"--fit", "b4"}, 2, "kvprint: bad value \"b4\" for --fit (letter, legal, executive, a4, a5)"},
        {{"--fit", "a4", "--fit-mode", "stretch"}, 2, "kvprint: bad value \"stretch\" for --fit-mode (center, scale)"},
        {{"--fit-mode", "center"}, 2, "kvprint: --fit-mode needs --fit"},
        {{"--margins", "wide"}, 2, "kvprint: bad value \"wide\" for --margins (scale, replace)"},
        {{"--back-cover", "8"}, 2, "kvprint: bad value \"8\" for --back-cover (1 to 7)"},
        {{"--back-cover", "last"}, 2, "kvprint: bad value \"last\" for --back-cover (1 to 7)"},
        {{"--duplex", "both"}, 2, "kvprint: bad value \"both\" for --duplex (long, short)"},
        {{"--duplex"}, 2, "kvprint: --duplex: 1 required BINDING missing"},
        {{"--watermark", ""}, 2, "kvprint: a watermark of 1 to 64 characters"},
        {{"--watermark", "a\tb"}, 2, "kvprint: a watermark of printable ASCII characters"},
        {{"--watermark-first"}, 2, "kvprint: the --watermark- options need --watermark"},
        {{"--watermark", "X", "--watermark-shade", "256"}, 2,
            "kvprint: bad value \"256\" for --watermark-shade (0 to 255)"},
        {{"--watermark", "X", "--watermark-color", "1,2"}, 2,
            "kvprint: bad value \"1,2\" for --watermark-color (R,G,B)"},
        {{"--watermark", "X", "--watermark-color", "1,2,300"}, 2,
            "kvprint: bad value \"300\" for --watermark-color (0 to 255)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const Outcome run = runInProcess(c.args);
        EXPECT_EQ(run.code, c.code);
        // A failure is one line; a wrong command line is followed by the usage.
        EXPECT_EQ(run.err, c.code == 2 ? c.message + "\n" + kUsageLines : c.message + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(filesIn(work()), std::vector<std::string> {});
    }

    // The program itself exits non-zero with the line on standard error.
    int status = -1;
    const std::string output = kv::test::runProgram(std::string(KV_KVPRINT_PATH) + " --pages many", &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(output, "kvprint: bad page count \"many\" (1 to 9999)\n" + kUsageLines);
}

// Sets KVPRINT_FONT_DIR for its lifetime.
class FontDirectory {
public:
    explicit FontDirectory(const fs::path& directory) { ::setenv("KVPRINT_FONT_DIR", directory.c_str(), 1); }
    ~FontDirectory() { ::unsetenv("KVPRINT_FONT_DIR"); }
    FontDirectory(const FontDirectory&) = delete;
    FontDirectory& operator=(const FontDirectory&) = delete;
};

// A font file that cannot be printed with fails the job on one line naming
// it, before anything is written: the job used to go out with SetFont and
// Text in a font whose header was never sent.
TEST_F(KvprintTest, AFontFileThatCannotBePrintedWithFailsTheJobNamingIt)
{
    const fs::path system = fs::path(kvprint::SampleFonts::fileOf({})).parent_path();
    const std::string sans = kv::test::fileBytes(system / "DejaVuSans.ttf");
    ASSERT_GT(sans.size(), 100000u);
    // 'glyf' said to be half its length, so that glyphs reach past it.
    std::string shortGlyf = sans;
    const size_t glyf = shortGlyf.find("glyf");
    ASSERT_LT(glyf, 12 + 16 * 40u);
    const uint32_t length = (uint32_t(uint8_t(shortGlyf[glyf + 12])) << 24) |
        (uint32_t(uint8_t(shortGlyf[glyf + 13])) << 16) | (uint32_t(uint8_t(shortGlyf[glyf + 14])) << 8) |
        uint8_t(shortGlyf[glyf + 15]);
    for (int i = 0; i < 4; ++i)
        shortGlyf[glyf + 12 + i] = char((length / 2) >> (24 - 8 * i));
    const std::string text = work() / "a.txt";
    std::ofstream(text) << "Hello\n";
    const struct {
        const char* name;
        const char* file;                  // the file made unusable
        std::optional<std::string> bytes;  // none: absent
        std::vector<std::string> args;
        const char* problem;  // empty: the job prints
    } cases[] = {
        {"empty", "DejaVuSans.ttf", std::string(), {"--text", text}, "it is empty"},
        {"absent", "DejaVuSans.ttf", std::nullopt, {"--text", text}, "there is no such file"},
        {"cut short", "DejaVuSans.ttf", sans.substr(0, sans.size() * 3 / 4), {"--text", text},
            "it cannot be opened as a TrueType font"},
        {"not a font", "DejaVuSans.ttf", std::string(4096, 'x'), {"--text", text},
            "it cannot be opened as a TrueType font"},
        {"glyphs past 'glyf'", "DejaVuSans.ttf", shortGlyf, {"--text", text}, "a glyph reaches past its 'glyf' table"},
        {"a damaged style of its own", "DejaVuSerif-Bold.ttf", std::string(), {"--pages", "2"}, "it is empty"},
        {"a style without a file of its own", "DejaVuSerif-Bold.ttf", std::nullopt, {"--pages", "2"}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path fonts = m_root.path() / ("fonts-" + std::to_string(n++));
        fs::create_directories(fonts);
        for (const auto& entry : fs::directory_iterator(system))
            if (entry.path().filename() != c.file) fs::create_symlink(entry.path(), fonts / entry.path().filename());
        if (c.bytes) std::ofstream(fonts / c.file, std::ios::binary) << *c.bytes;
        const FontDirectory use(fonts);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--output", (work() / "job.pxl").string()});
        const Outcome run = runInProcess(args);
        if (*c.problem == 0) {
            EXPECT_EQ(run.code, 0) << run.err;
            EXPECT_NE(
                listing(kv::test::fileBytes(work() / "job.pxl")).summary.find("Checks passed"), std::string::npos);
            fs::remove(work() / "job.pxl");
            continue;
        }
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "kvprint: cannot read the font file " + (fonts / c.file).string() + ": " + c.problem + "\n");
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(filesIn(work()), std::vector<std::string> {"a.txt"});
    }
}

// A face whose units per em are 16 (the least a TrueType font may have)
// draws its outlines sixty ems wide. Each language's job stays in
// proportion to its one line of text: PCL 5e sends such characters smaller
// instead of page-sized bitmaps.
TEST_F(KvprintTest, AFaceOfFewUnitsPerEmMakesAJobInProportionToItsText)
{
    const fs::path system = fs::path(kvprint::SampleFonts::fileOf({})).parent_path();
    std::string sans = kv::test::fileBytes(system / "DejaVuSans.ttf");
    const size_t head = sans.find("head");
    ASSERT_LT(head, 12 + 16 * 40u);
    const uint32_t at = (uint32_t(uint8_t(sans[head + 8])) << 24) | (uint32_t(uint8_t(sans[head + 9])) << 16) |
        (uint32_t(uint8_t(sans[head + 10])) << 8) | uint8_t(sans[head + 11]);
    ASSERT_LT(at + 20u, sans.size());
    // unitsPerEm, big-endian, 18 bytes into 'head'.
    sans[at + 18] = 0;
    sans[at + 19] = 16;
    const fs::path fonts = m_root.path() / "fonts";
    fs::create_directories(fonts);
    for (const auto& entry : fs::directory_iterator(system))
        if (entry.path().filename() != "DejaVuSans.ttf")
            fs::create_symlink(entry.path(), fonts / entry.path().filename());
    kv::test::writeFileBytes(fonts / "DejaVuSans.ttf", sans);
    const fs::path text = work() / "line.txt";
    kv::test::writeFileBytes(text, "The quick brown fox jumps over the lazy dog again and again.\n");
    const FontDirectory use(fonts);
    for (const char* language : {"pclxl", "postscript", "pcl5e"}) {
        SCOPED_TRACE(language);
        const fs::path job = work() / "job";
        const Outcome run = runInProcess({"--text", text.string(), "--language", language, "--output", job.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_LT(fs::file_size(job), 2u << 20);
        fs::remove(job);
    }
}

// A failure is told by its cause where one is known: a font whose data the
// generator cannot read is no bare status.
TEST(KvprintFailureTest, AFailureIsToldByItsCause)
{
    EXPECT_EQ(kvprint::failureMessage({0, "a font", "cannot read the font file f.ttf: it is empty"}),
        "cannot read the font file f.ttf: it is empty");
    EXPECT_EQ(kvprint::failureMessage({GOcelune::kDamagedFontStatus, "a drawing command", {}}),
        "the job failed at a drawing command: a font's data cannot be read from its file, which is damaged");
    EXPECT_EQ(kvprint::failureMessage({3, "a page end", {}}), "the job failed at a page end (status 3)");
}

TEST_F(KvprintTest, HelpTellsTheOptions)
{
    const Outcome run = runInProcess({"--help"});
    EXPECT_EQ(run.code, 0);
    for (const char* option : {"--output FILE", "--pages N", "--text FILE", "--spool PRINTER", "U+FFFD", "--nup N",
             "--nup-order K", "--borders", "--scale PERCENT", "--fit PAPER", "--fit-mode MODE", "--margins MODE",
             "--back-cover SRC", "--duplex BINDING"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

// A text file printed with --text: the pages its lines fill, one Text for
// each printed line, every character present in the downloaded font.
TEST_F(KvprintTest, TextFilesPrintAsPagesOfText)
{
    std::string manyLines;
    for (int i = 1; i <= 300; ++i)
        manyLines += "Line " + std::to_string(i) + " of a long list\n";
    std::string longLine;
    for (int i = 0; i < 200; ++i)
        longLine += "wrapping ";
    const struct {
        const char* name;
        std::string bytes;
        size_t texts;  // 0: more than one, counted from the listing
        bool severalPages;
    } cases[] = {
        {"ASCII", "Hello, world.\n\nA second paragraph.\n", 2, false},
        {"non-Latin", "Ελληνικά\nРусский\nČeština: žluťoučký kůň\n← → ∑ √ ∞\n", 4, false},
        {"a long line wraps", longLine, 0, false},
        {"many lines fill several pages", manyLines, 300, true},
        {"ill-formed UTF-8 prints as replacements", "bad \xC3\x28 and \xFF\xFE and \xE2\x82", 1, false},
        {"an empty file prints one empty page", "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path text = work() / "text.txt";
        {
            std::ofstream out(text, std::ios::binary);
            out << c.bytes;
        }
        const fs::path job = work() / "text.pxl";
        const Outcome run = runInProcess({"--text", text.string(), "--output", job.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        const size_t pagesAt = run.out.find(' ');
        const int pages = std::stoi(run.out.substr(pagesAt + 1));
        EXPECT_EQ(run.out,
            "kvprint: " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " of PCL XL in " + job.string() +
                " (" + std::to_string(fs::file_size(job)) + " bytes)\n");
        EXPECT_EQ(pages > 1, c.severalPages);
        const Listing decoded = expectJob(kv::test::fileBytes(job), pages, [](int) {
            return PageContent {{}, 0, 0, 0, false};
        });
        const size_t texts = countOf(decoded.operators, "Text");
        if (c.texts == 0 && !c.bytes.empty())
            EXPECT_GT(texts, 1u);
        else
            EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(countOf(decoded.operators, "BeginFontHeader"), c.bytes.empty() ? 0u : 1u);
        // The lines of a page are drawn alike: their state goes to the
        // printer once a page, and again on every page.
        for (const char* setting : {"SetBrushSource", "SetPenSource", "SetROP", "SetClipToPage"})
            EXPECT_EQ(countOf(decoded.operators, setting), c.bytes.empty() ? 0u : size_t(pages)) << setting;
    }
}

// Text in six scripts: the characters DejaVu Sans lacks (Chinese, Japanese
// and Korean) print from a face fontconfig finds for them, downloaded as a
// font of its own; none is sent without a glyph, and none prints as a
// missing-glyph box. They used to go out as codes no font had.
TEST_F(KvprintTest, TextInSixScriptsPrintsEveryCharacterFromADownloadedGlyph)
{
    if (!kv::fonts::findFontWithCharacter("DejaVu Sans", 0x4E2D))
        GTEST_SKIP() << "no installed TrueType face has Chinese characters (fonts-wqy-microhei)";
    const fs::path text = work() / "scripts.txt";
    std::ofstream(text, std::ios::binary) << "Latin: Größe, façade, naïve\n"
                                             "Ελληνικά: καλημέρα\n"
                                             "Кириллица: здравствуйте\n"
                                             "中文：打印机驱动程序\n"
                                             "日本語：こんにちは、カタカナ\n"
                                             "한국어: 안녕하세요\n"
                                             "Mixed: 打印 and 인쇄 in one line\n";
    const fs::path job = work() / "scripts.pxl";
    const Outcome run = runInProcess({"--text", text.string(), "--output", job.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string bytes = kv::test::fileBytes(job);
    const Listing decoded = expectJob(bytes, 1, [](int) { return PageContent {{}, 0, 0, 0, false}; });
    EXPECT_EQ(countOf(decoded.operators, "BeginFontHeader"), 2u);
    // A string for each stretch of a line in one face: a line for each of
    // the first five, three for the Korean line (its ": " is DejaVu's), five
    // for the mixed one.
    EXPECT_EQ(countOf(decoded.operators, "Text"), 13u);

    std::string details;
    pxldump::DecodeError error;
    ASSERT_TRUE(pxldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), details, error));
    std::istringstream in(details);
    size_t characters = 0;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("  char ") || line.starts_with("  char 65535 ")) continue;
        ++characters;
        EXPECT_EQ(line.find(", glyph 0,"), std::string::npos) << line;
    }
    EXPECT_GT(characters, 60u);
}

TEST_F(KvprintTest, PostScriptTextGivesBackItsWordsInEitherFontKind)
{
    const fs::path text = work() / "words.txt";
    std::ofstream(text, std::ios::binary) << "Quillmark prints plain words.\nCaf\xC3\xA9 na\xC3\xAFve r\xC3\xB4le\n";
    for (const char* kind : {"type42", "type1"}) {
        SCOPED_TRACE(kind);
        const fs::path job = work() / (std::string(kind) + ".ps");
        const Outcome run = runInProcess(
            {"--text", text.string(), "--language", "postscript", "--truetype-as", kind, "--output", job.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string file = kv::test::fileBytes(job);
        const std::vector<uint8_t> bytes(file.begin(), file.end());
        EXPECT_TRUE(kv::test::RendersCleanly(bytes));
        const std::string words = kv::test::renderedText(bytes);
        size_t at = 0;
        for (const char* word :
            {"Quillmark", "prints", "plain", "words.", "Caf\xC3\xA9", "na\xC3\xAFve", "r\xC3\xB4le"}) {
            const size_t found = words.find(word, at);
            EXPECT_NE(found, std::string::npos) << word << " in " << words;
            if (found != std::string::npos) at = found;
        }
    }
}

// A text job through PCL 5e: every character sent before it is printed,
// and the words read back from the characters in the order printed.
TEST_F(KvprintTest, Pcl5eTextGivesBackItsWords)
{
    const fs::path text = work() / "words.txt";
    std::ofstream(text, std::ios::binary) << "Quillmark prints plain words.\nCaf\xC3\xA9 na\xC3\xAFve r\xC3\xB4le\n";
    const fs::path job = work() / "words.pcl";
    const Outcome run = runInProcess({"--text", text.string(), "--language", "pcl5e", "--output", job.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string bytes = kv::test::fileBytes(job);
    pcldump::DecodeOptions options;
    options.check = true;
    std::string listing;
    pcldump::DecodeError error;
    ASSERT_TRUE(pcldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, listing, error))
        << error.offset << ": " << error.message;
    std::string printed;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("TEXT \"", 0) == 0 && line.size() >= 7) printed += line.substr(6, line.size() - 7);
    EXPECT_NE(printed.find("Quillmark prints plain words."), std::string::npos) << printed;
    EXPECT_NE(printed.find("na"), std::string::npos) << printed;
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

// The printer's driver data file is put in place from the model at the
// first job, left alone while it holds the model's bytes, and put back
// whole once it holds anything else.
TEST_F(KvprintTest, TheDriverDataFileIsWrittenOnlyWhenItDiffersFromTheModel)
{
    const auto dataFiles = [] {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(kv::platform::HostConfig::spoolDirectory()))
            if (entry.path().extension() == ".dat") found.push_back(entry.path());
        return found;
    };
    const auto inodeOf = [](const fs::path& path) {
        struct stat info { };
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t {0};
    };
    const fs::path job = work() / "job.pxl";
    ASSERT_EQ(runInProcess({"--pages", "1", "--output", job.string()}).code, 0);
    const std::vector<fs::path> found = dataFiles();
    ASSERT_EQ(found.size(), 1u);
    const fs::path data = found[0];
    const std::string model = kv::test::fileBytes(data);
    ASSERT_FALSE(model.empty());
    const ino_t first = inodeOf(data);

    ASSERT_EQ(runInProcess({"--pages", "1", "--output", job.string()}).code, 0);
    EXPECT_EQ(inodeOf(data), first);

    // The model's bytes and one more, then a byte changed: each put back.
    for (const std::string& damaged : {model + "x", "?" + model.substr(1)}) {
        std::ofstream(data, std::ios::binary | std::ios::trunc) << damaged;
        const Outcome run = runInProcess({"--pages", "1", "--output", job.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(kv::test::fileBytes(data) == model);
        expectSampleJob(kv::test::fileBytes(job), 1);
    }
}

// What `path` itself is (not what a link names): 'f' file, 'l' link,
// 'p' FIFO, 'c' device, 's' socket, '-' nothing.
char kindOf(const fs::path& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) return '-';
    return S_ISLNK(info.st_mode) ? 'l'
        : S_ISFIFO(info.st_mode) ? 'p'
        : S_ISCHR(info.st_mode)  ? 'c'
        : S_ISSOCK(info.st_mode) ? 's'
                                 : 'f';
}

// The names in `directory` of the temporaries a job writes.
std::vector<std::string> temporariesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const std::string& name : filesIn(directory))
        if (name.find(".tmp.") != std::string::npos) names.push_back(name);
    return names;
}

// The places and inputs a job may be given, each with what kvprint answers
// and what it leaves: files are replaced whole, links stay links, FIFOs and
// devices are written straight into, what cannot be written or read is
// refused on one line.
TEST_F(KvprintTest, EveryKindOfOutputAndInputIsWrittenOrRefusedOnOneLine)
{
    const fs::path dir = work();
    const bool canMakeDevices = ::mknod((dir / "probe").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    fs::remove(dir / "probe");
    const std::string longName(250, 'j');
    const struct {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> args;
        int code;
        std::string err;
        fs::path output;  // the job's bytes, when it succeeds
        fs::path kept;    // stays what it was
        char kind;        // of `kept` afterwards
    } cases[] = {
        {"a link to a file writes the file and stays a link",
            [&] {
                kv::test::writeFileBytes(dir / "real.pxl", "old");
                fs::create_symlink("real.pxl", dir / "link.pxl");
            },
            {"--output", (dir / "link.pxl").string()}, 0, "", dir / "real.pxl", dir / "link.pxl", 'l'},
        {"a copy of /dev/null stays a device", [&] { ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)); },
            {"--output", (dir / "null").string()}, 0, "", "", dir / "null", canMakeDevices ? 'c' : '-'},
        {"a full disk says so", [&] { fs::create_symlink("/dev/full", dir / "full.pxl"); },
            {"--output", (dir / "full.pxl").string()}, 1,
            "kvprint: cannot write " + (dir / "full.pxl").string() + ": the disk is full\n", "", dir / "full.pxl", 'l'},
        {"a socket is refused",
            [&] {
                const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address {};
                address.sun_family = AF_UNIX;
                (dir / "sock").string().copy(address.sun_path, sizeof address.sun_path - 1);
                (void)::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
                ::close(sock);
            },
            {"--output", (dir / "sock").string()}, 1,
            "kvprint: cannot write " + (dir / "sock").string() + ": it is not a file, a FIFO or a device\n", "",
            dir / "sock", 's'},
        {"a 250-byte name", [] {}, {"--output", (dir / longName).string()}, 0, "", dir / longName, "", '-'},
        {"a name with a line end is told on one line", [] {}, {"--output", (dir / "a\nb" / "job.pxl").string()}, 1,
            "kvprint: cannot write " + dir.string() + "/a\\nb/job.pxl: No such file or directory\n", "", "", '-'},
        {"a text that is a device", [] {}, {"--text", "/dev/zero", "--output", (dir / "job.pxl").string()}, 1,
            "kvprint: cannot read the text file /dev/zero: it is not a regular file\n", "", "", '-'},
        {"a text that is a FIFO without a writer", [&] { ::mkfifo((dir / "text-fifo").c_str(), 0600); },
            {"--text", (dir / "text-fifo").string(), "--output", (dir / "job.pxl").string()}, 1,
            "kvprint: cannot read the text file " + (dir / "text-fifo").string() + ": it is not a regular file\n", "",
            dir / "text-fifo", 'p'},
        {"a model that is a directory", [] {}, {"--model", dir.string(), "--output", (dir / "job.pxl").string()}, 1,
            "kvprint: cannot read the driver data file " + dir.string() + ": it is a directory\n", "", "", '-'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make();
        const Outcome run = runInProcess(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.err);
        if (!c.output.empty()) {
            expectSampleJob(kv::test::fileBytes(c.output), 4);
        }
        if (!c.kept.empty()) {
            EXPECT_EQ(kindOf(c.kept), c.kind);
        }
        EXPECT_EQ(temporariesIn(dir), std::vector<std::string> {});
    }

    // A FIFO's reader gets the whole job; the FIFO stays.
    const fs::path fifo = dir / "job-fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    kv::test::FifoReader reader(fifo);
    const Outcome run = runInProcess({"--pages", "2", "--output", fifo.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    expectSampleJob(reader.finish(), 2);
    EXPECT_EQ(kindOf(fifo), 'p');
}

// A new job file gets 0666 less the umask, so a private text stays private;
// a file printed over keeps its mode.
TEST_F(KvprintTest, TheJobKeepsTheUmaskAndTheModeOfTheFileItReplaces)
{
    const fs::path job = work() / "job.pxl";
    const mode_t previous = ::umask(077);
    const Outcome fresh = runInProcess({"--pages", "1", "--output", job.string()});
    ::umask(022);
    EXPECT_EQ(fresh.code, 0) << fresh.err;
    EXPECT_EQ(kv::test::fileMode(job), 0600u);
    for (const unsigned mode : {0600u, 0640u, 0664u}) {
        SCOPED_TRACE(mode);
        ::chmod(job.c_str(), mode);
        ASSERT_EQ(runInProcess({"--pages", "1", "--output", job.string()}).code, 0);
        EXPECT_EQ(kv::test::fileMode(job), mode);
    }
    ::umask(previous);
}

// The kvprint program printing a long job into `output`, started as from a
// terminal: interrupt, termination and hang-up at their defaults. Its files
// may not pass 256 MiB, so that a job nobody stops ends there.
pid_t startLongJob(const fs::path& output)
{
    const std::string program = KV_KVPRINT_PATH, pages = "9999", option = "--output", name = output.string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--pages"),
        const_cast<char*>(pages.c_str()), const_cast<char*>(option.c_str()), const_cast<char*>(name.c_str()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, SIG_DFL);
        std::signal(SIGXFSZ, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit limit {rlim_t(256) << 20, rlim_t(256) << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Waits, up to a deadline, for the job's temporary in `directory` to hold
// bytes: the job is then under way.
bool waitForTemporaryWithBytes(const fs::path& directory)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : temporariesIn(directory)) {
            std::error_code ec;
            if (fs::file_size(directory / name, ec) > 0 && !ec) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The wait status of `pid`, waited for up to a deadline; a process still
// running then is killed and -1 answered.
int waitWithDeadline(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Ctrl-C, a termination or a hang-up in the middle of a job removes its
// temporary and ends kvprint by that signal; the file it was to replace
// keeps its old content.
TEST_F(KvprintTest, AnInterruptedJobLeavesNothingBehind)
{
    const fs::path job = work() / "job.pxl";
    kv::test::writeFileBytes(job, "old job");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = startLongJob(job);
        ASSERT_GT(pid, 0);
        const bool started = waitForTemporaryWithBytes(work());
        ::kill(pid, started ? signal : SIGKILL);
        const int status = waitWithDeadline(pid);
        ASSERT_TRUE(started);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(filesIn(work()), std::vector<std::string> {"job.pxl"});
        EXPECT_EQ(kv::test::fileBytes(job), "old job");
    }
}

// A job killed with SIGKILL cannot clean up; its temporary names its
// process, and the next job into the same file removes it.
TEST_F(KvprintTest, TheNextJobRemovesWhatAKilledJobLeft)
{
    const fs::path job = work() / "job.pxl";
    const pid_t pid = startLongJob(job);
    ASSERT_GT(pid, 0);
    const bool started = waitForTemporaryWithBytes(work());
    ::kill(pid, SIGKILL);
    waitWithDeadline(pid);
    ASSERT_TRUE(started);
    const std::vector<std::string> left = temporariesIn(work());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rfind("job.pxl.tmp." + std::to_string(pid) + ".", 0), 0u) << left[0];

    const Outcome next = runInProcess({"--pages", "1", "--output", job.string()});
    EXPECT_EQ(next.code, 0) << next.err;
    EXPECT_EQ(filesIn(work()), std::vector<std::string> {"job.pxl"});
}

// A spooler state cut by a crash is neither used nor rewritten with what
// is left of it, and kvprint says that the state is damaged.
TEST_F(KvprintTest, ADamagedSpoolerStateIsToldAndLeftAsItIs)
{
    ASSERT_TRUE(addPrinter(u"Office Q80"));
    const fs::path state = kv::platform::statePath("spooler/state");
    const std::string whole = kv::test::fileBytes(state);
    const std::string cut = whole.substr(0, whole.size() / 3);
    kv::test::writeFileBytes(state, cut);

    const Outcome run = runInProcess({"--spool", "Office Q80", "--pages", "1"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "kvprint: cannot look up printer \"Office Q80\": the spooler's state is damaged\n");
    EXPECT_EQ(kv::test::fileBytes(state), cut);
}

// The page filters the options turn on, seen in the job: sheets, frames,
// paper and trays.
TEST_F(KvprintTest, PageFilterOptionsReachTheJob)
{
    const fs::path plainJob = work() / "plain.pxl";
    ASSERT_EQ(runInProcess({"--pages", "8", "--output", plainJob.string()}).code, 0);
    const Listing plain = listing(kv::test::fileBytes(plainJob));
    const size_t plainFrames = countOf(plain.operators, "RectanglePath");

    const auto beginPages = [](const Listing& listed) {
        std::vector<std::string> pages;
        for (const std::string& line : listed.operators)
            if (operatorOf(line) == "BeginPage") pages.push_back(line);
        return pages;
    };
    const struct {
        std::vector<std::string> args;
        size_t sheets;
        size_t frames;              // rectangles beyond the plain job's
        std::string everySheetHas;  // in each BeginPage line
        std::string lastSheetHas;
        size_t watermarks = 0;  // "DRAFT" text runs
    } cases[] = {
        {{"--nup", "4", "--borders"}, 2, 8, "MediaSize", "MediaSize"},
        {{"--nup", "4"}, 2, 0, "MediaSize", "MediaSize"},
        {{"--scale", "50"}, 8, 0, "MediaSize", "MediaSize"},
        {{"--fit", "a4"}, 8, 0, "MediaSize=ubyte_array(2)[65,52]", "MediaSize=ubyte_array(2)[65,52]"},
        // Tray 4 is the printer's media source 2.
        {{"--back-cover", "4"}, 9, 0, "MediaSize", "MediaSource=ubyte(2)"},
        {{"--margins", "scale"}, 8, 0, "MediaSize", "MediaSize"},
        {{"--watermark", "DRAFT"}, 8, 0, "MediaSize", "MediaSize", 8},
        {{"--watermark", "DRAFT", "--watermark-first"}, 8, 0, "MediaSize", "MediaSize", 1},
        // Four pages a sheet: one watermark a sheet, over the cells.
        {{"--nup", "4", "--borders", "--watermark", "DRAFT"}, 2, 8, "MediaSize", "MediaSize", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        const fs::path job = work() / "filtered.pxl";
        std::vector<std::string> args {"--pages", "8", "--output", job.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = runInProcess(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const Listing listed = listing(kv::test::fileBytes(job));
        const std::vector<std::string> sheets = beginPages(listed);
        ASSERT_EQ(sheets.size(), c.sheets);
        for (const std::string& sheet : sheets)
            EXPECT_NE(sheet.find(c.everySheetHas), std::string::npos) << sheet;
        EXPECT_NE(sheets.back().find(c.lastSheetHas), std::string::npos) << sheets.back();
        EXPECT_EQ(countOf(listed.operators, "RectanglePath"), plainFrames + c.frames);
        const size_t watermarks = static_cast<size_t>(
            std::count_if(listed.operators.begin(), listed.operators.end(), [](const std::string& line) {
                return line.find("TextData=uint16_array(5)[68,82,65,70,84]") != std::string::npos;
            }));
        EXPECT_EQ(watermarks, c.watermarks);
    }
}

// A two-sided job ends on a sheet of its own: an odd page count gets a
// blank page (empty, on the pages' tray) before the cover from tray 4.
TEST_F(KvprintTest, TheBackCoverOfATwoSidedJobStartsASheetOfItsOwn)
{
    const struct {
        std::string pages;
        std::string duplex;
        size_t sheets;
        bool blank;
    } cases[] = {
        {"3", "long", 5, true},
        {"3", "short", 5, true},
        {"4", "long", 5, false},
        {"3", "", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages + " pages, duplex " + c.duplex);
        const fs::path job = work() / "cover.pxl";
        std::vector<std::string> args {"--pages", c.pages, "--output", job.string(), "--back-cover", "4"};
        if (!c.duplex.empty()) args.insert(args.end(), {"--duplex", c.duplex});
        const Outcome run = runInProcess(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string bytes = kv::test::fileBytes(job);
        const char* binding = c.duplex == "long" ? "BINDING=LONGEDGE" : "BINDING=SHORTEDGE";
        EXPECT_EQ(bytes.find(binding) != std::string::npos, !c.duplex.empty());
        const Listing listed = listing(bytes);
        // Each sheet: its BeginPage line and how many marks it makes.
        std::vector<std::pair<std::string, size_t>> sheets;
        for (const std::string& line : listed.operators) {
            const std::string op = operatorOf(line);
            if (op == "BeginPage")
                sheets.emplace_back(line, 0);
            else if (!sheets.empty() && (op == "Text" || op == "PaintPath" || op == "BeginImage"))
                ++sheets.back().second;
        }
        ASSERT_EQ(sheets.size(), c.sheets);
        const std::string tray4 = "MediaSource=ubyte(2)";
        EXPECT_NE(sheets.back().first.find(tray4), std::string::npos) << sheets.back().first;
        for (size_t i = 0; i + 1 < sheets.size(); ++i)
            EXPECT_EQ(sheets[i].first.find(tray4), std::string::npos) << i << ": " << sheets[i].first;
        const auto& beforeCover = sheets[sheets.size() - 2];
        EXPECT_EQ(beforeCover.second == 0, c.blank) << beforeCover.first;
    }
}

// --scale, and --margins scale, reach each page as its page transform:
// every page scale the job sets, on every page, is the chosen factor.
TEST_F(KvprintTest, TheScaleOptionSetsEveryPagesTransform)
{
    const struct {
        std::vector<std::string> args;
        std::string scale;
    } cases[] = {
        {{}, "PageScale=real32_xy(1,1)"},
        {{"--scale", "50"}, "PageScale=real32_xy(0.5,0.5)"},
        {{"--scale", "200"}, "PageScale=real32_xy(2,2)"},
        // Pages laid out on media with 50-dot margins, shrunk into the
        // printer's 100-dot margins: 4900 / 5000 across.
        {{"--margins", "scale"}, "PageScale=real32_xy(0.98,0.98)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const fs::path job = work() / "scaled.pxl";
        std::vector<std::string> args {"--pages", "3", "--output", job.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome run = runInProcess(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const Listing listed = listing(kv::test::fileBytes(job));
        std::vector<size_t> scalesPerPage;
        for (const std::string& line : listed.operators) {
            const std::string op = operatorOf(line);
            if (op == "BeginPage") scalesPerPage.push_back(0);
            if (op != "SetPageScale") continue;
            ASSERT_FALSE(scalesPerPage.empty()) << line;
            ++scalesPerPage.back();
            EXPECT_NE(line.find(c.scale), std::string::npos) << line;
        }
        ASSERT_EQ(scalesPerPage.size(), 3u);
        for (size_t scales : scalesPerPage)
            EXPECT_GE(scales, 1u);
    }
}

// --margins scale takes the printer's own-margin media, which every sample
// model describes: in each language the job names its paper to the printer
// and sets the pages' medium (PCL XL on each page, PCL 5e and PostScript once
// for pages that share it).
TEST_F(KvprintTest, MarginsScalePrintsPagesWithAMediumInEveryLanguage)
{
    const auto pclListing = [](const std::string& bytes) {
        pcldump::DecodeOptions options;
        options.check = true;
        std::string text;
        pcldump::DecodeError error;
        EXPECT_TRUE(pcldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, text, error))
            << error.offset << ": " << error.message;
        return text;
    };
    const auto pxlListing = [](const std::string& bytes) {
        std::string text;
        for (const std::string& line : listing(bytes).operators)
            text += line + "\n";
        return text;
    };
    const struct {
        const char* language;
        std::function<std::string(const std::string&)> read;
        std::string pageMedium;
        size_t count;
    } cases[] = {
        {"pclxl", pxlListing, "MediaSize=ubyte_array(6)[76,69,84,84,69,82]", 3},
        {"pcl5e", pclListing, "ESC &l 2A", 1},
        {"postscript", [](const std::string& bytes) { return bytes; }, "/PageSize [612 792]", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        const fs::path job = work() / "margins.job";
        const Outcome run =
            runInProcess({"--language", c.language, "--pages", "3", "--margins", "scale", "--output", job.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string bytes = kv::test::fileBytes(job);
        EXPECT_NE(bytes.find("@PJL SET PAPER=LETTER"), std::string::npos);
        const std::string text = c.read(bytes);
        size_t media = 0;
        for (size_t at = text.find(c.pageMedium); at != std::string::npos; at = text.find(c.pageMedium, at + 1))
            ++media;
        EXPECT_EQ(media, c.count);
    }
}

}  // namespace

namespace {

// A DEVMODE of the public part only, with the fields marked as given.
std::string publicDevMode(uint32_t fields, int16_t orientation, int16_t copies)
{
    std::string bytes(220, '\0');
    const auto put16 = [&bytes](size_t at, uint16_t value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
    };
    put16(68, 220);
    put16(72, static_cast<uint16_t>(fields & 0xFFFF));
    put16(74, static_cast<uint16_t>(fields >> 16));
    put16(76, static_cast<uint16_t>(orientation));
    put16(86, static_cast<uint16_t>(copies));
    return bytes;
}

}  // namespace

// A DEVMODE of the public part only is taken as the driver takes it: its
// marked fields apply to the printer's settings. The Quillmark printer makes
// a job's copies itself, so three copies are one page copy each and a
// quantity of three in the job's header.
TEST_F(KvprintTest, ADevModeTurnsEveryPageAndCountsItsCopies)
{
    constexpr uint32_t kOrientationField = 0x1, kCopiesField = 0x100;
    const struct {
        const char* name;
        uint32_t fields;
        int16_t orientation, copies;
        const char* beginPage;  // the start of every BeginPage line
        bool quantity;          // the header sets a quantity of three
    } cases[] = {
        {"landscape, three copies", kOrientationField | kCopiesField, 2, 3, "BeginPage Orientation=ubyte(1)", true},
        {"fields not marked", 0, 2, 3, "BeginPage Orientation=ubyte(0)", false},
        {"portrait, one copy", kOrientationField | kCopiesField, 1, 1, "BeginPage Orientation=ubyte(0)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path devmode = work() / "job.dm", job = work() / "job.pxl";
        kv::test::writeFileBytes(devmode, publicDevMode(c.fields, c.orientation, c.copies));
        const Outcome run = runInProcess({"--pages", "2", "--devmode", devmode.string(), "--output", job.string()});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string bytes = kv::test::fileBytes(job);
        EXPECT_EQ(bytes.find("@PJL SET QTY=3\r\n") != std::string::npos, c.quantity);
        EXPECT_EQ(bytes.find("@PJL SET QTY="), bytes.find("@PJL SET QTY=3\r\n"));
        const Listing shown = listing(bytes);
        size_t begins = 0, ends = 0;
        for (const std::string& line : shown.operators) {
            if (operatorOf(line) == "BeginPage") {
                ++begins;
                EXPECT_TRUE(line.starts_with(c.beginPage)) << line;
            } else if (operatorOf(line) == "EndPage") {
                ++ends;
                EXPECT_EQ(line, "EndPage PageCopies=uint16(1)");
            }
        }
        EXPECT_EQ(begins, 2u);
        EXPECT_EQ(ends, 2u);
    }
}

// The shipped PCL 5C printer keeps value 339 = 0 in its own configuration,
// and its settings print in colour mode 1: the pages print grey, without the
// grey-balance escape. Its job settings name the media type "Plain" for
// every page, so the first page sends the type with the nine palettes (the
// first defined by "ESC &p 1i6c1S") and the second, on the same type, uses
// the palettes the printer keeps: a page defines them anew only when its
// media type is unnamed or differs from the last page's.
TEST_F(KvprintTest, APcl5eJobInColourModeOnePrintsGreyAsThePrinterSays)
{
    const fs::path devmode = work() / "printer.dm", job = work() / "job.pcl";
    kv::test::writeFileBytes(devmode, publicDevMode(0, 1, 1));
    const Outcome run =
        runInProcess({"--language", "pcl5e", "--pages", "2", "--devmode", devmode.string(), "--output", job.string()});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string bytes = kv::test::fileBytes(job);
    const size_t firstPageEnd = bytes.find('\f');
    ASSERT_NE(firstPageEnd, std::string::npos);
    EXPECT_EQ(kv::test::occurrences(bytes, "\x1b&n6WdPlain"), 1u);
    EXPECT_LT(bytes.find("\x1b&n6WdPlain"), firstPageEnd);
    EXPECT_EQ(kv::test::occurrences(bytes, "\x1b&p1i6c1S"), 1u);
    EXPECT_LT(bytes.find("\x1b&p1i6c1S"), firstPageEnd);
    EXPECT_EQ(bytes.find("\x1b&b1M"), std::string::npos);
}

TEST_F(KvprintTest, AFileThatIsNoUsableDevModeIsRefusedAndPrintsNothing)
{
    const fs::path devmode = work() / "bad.dm", job = work() / "job.pxl";
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"short", std::string(100, '\0'), "is not a DEVMODE"},
        {"extra past the end", publicDevMode(0, 1, 1).replace(70, 2, std::string("\x10\x00", 2)), "is not a DEVMODE"},
        {"orientation 3", publicDevMode(0x1, 3, 1), "orientation 3 is neither 1 nor 2"},
        {"no copies", publicDevMode(0x100, 1, 0), "0 copies"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kv::test::writeFileBytes(devmode, c.bytes);
        const Outcome run = runInProcess({"--devmode", devmode.string(), "--output", job.string()});
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(job));
    }
    const Outcome missing = runInProcess({"--devmode", (work() / "none.dm").string(), "--output", job.string()});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}
