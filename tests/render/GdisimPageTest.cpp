// Pages looked at: a script replayed through the driver's entry points on
// the shipped PostScript printer, its job drawn by Ghostscript, and the same
// script drawn by the simulated graphics engine alone into the driver's band
// bitmaps in render mode 3. Each page of the job must look like the engine's
// page, in the vector mode and in both raster modes.
#include "tests/render/GdisimFixture.h"
#include "tests/render/PagePictures.h"
#include "tests/support/FileBytes.h"
#include "tests/support/Sanitizer.h"
#include "tests/support/TempStateRoot.h"
#include "tests/support/TextCounts.h"
#include "tools/gdisim/GdisimCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {
namespace {

constexpr const char* kPrinter = "printer \"KV Quillmark Q80 PS\" model=quillmark-q80-ps\n";
// The sample's resolution; the short scripts below are drawn at half of it,
// which keeps them quick.
constexpr int kSampleDpi = 600;
constexpr int kScriptDpi = 300;
constexpr int kShrink = kScriptDpi / kPictureDpi;

std::string enableLine(int dpi) { return "enable dmPaperSize=9 dpi=" + std::to_string(dpi); }

// A number that follows `name` in gdisim's device information ("name=X,Y").
LONG devinfoNumber(const std::string& out, const std::string& name, int which)
{
    size_t at = out.find(" " + name + "=");
    if (at == std::string::npos) return 0;
    at += name.size() + 2;
    for (int skip = 0; skip < which; ++skip)
        at = out.find(',', at) + 1;
    return std::strtol(out.c_str() + at, nullptr, 10);
}

struct Replay {
    int status = -1;
    std::string err;
    std::string job;
    std::vector<kv::gdi::EngineControl::BandPlace> places;
    size_t pages = 0;
    int dpi = 0;
    SIZEL printable {};
    POINTL offset {};
};

class GdisimPageTest : public GdisimFixture {
protected:
    void SetUp() override
    {
        GdisimFixture::SetUp();
#ifdef KV_TEST_ASAN
        // Pages drawn into captured band bitmaps take many minutes each in
        // the unoptimised sanitizer build; the release run looks at them, and
        // DrawingTest runs the same conversions under the sanitizer.
        GTEST_SKIP() << "pages drawn into band bitmaps are looked at in the release build";
#endif
    }
    // A script of the PostScript printer at kScriptDpi: its drawing calls
    // between the document's brackets, each page in "startpage" ... "sendpage".
    static std::string documentOf(const std::string& pages)
    {
        return std::string(kPrinter) + enableLine(kScriptDpi) + "\nstartdoc \"Pages\"\n" + pages + "enddoc\ndisable\n";
    }
    // The sample script on the PostScript printer.
    static std::string sample()
    {
        std::string script = fileBytes(KV_RENDER_SCRIPTS "/sample.gdi");
        const size_t printer = script.find("printer ");
        const size_t end = script.find('\n', printer);
        script.replace(printer, end - printer + 1, kPrinter);
        return script;
    }

    // Replays the script in the render mode with the settings (NAME:V,...),
    // capturing the band bitmaps the engine draws.
    Replay replay(std::string script, int mode, const std::string& settings = "")
    {
        kv::gdi::EngineControl::reset();
        Replay run;
        for (const int dpi : {kSampleDpi, kScriptDpi}) {
            const std::string enable = enableLine(dpi);
            const size_t at = script.find(enable + "\n");
            if (at == std::string::npos) continue;
            script.insert(at + enable.size(),
                " settings=RenderMode:" + std::to_string(mode) + (settings.empty() ? "" : "," + settings));
            run.dpi = dpi;
            break;
        }
        EXPECT_NE(run.dpi, 0) << "the script enables no page this test knows";
        const auto base = m_root.path() / ("run" + std::to_string(++m_runs));
        std::ofstream(base.string() + ".gdi") << script;
        std::ostringstream out, err;
        run.status = kv::gdi::runGdisim({"--driver", "KVRNDR", "--devinfo", "--bands", (base / "bands").string(),
                                            "--output", base.string() + ".ps", base.string() + ".gdi"},
            out, err);
        run.err = err.str();
        run.job = fileBytes(base.string() + ".ps");
        run.places = kv::gdi::EngineControl::capturedBandPlaces();
        run.pages = occurrences(script, "\nsendpage");
        run.printable = {devinfoNumber(out.str(), "ulHorzRes", 0), devinfoNumber(out.str(), "ulVertRes", 0)};
        run.offset = {devinfoNumber(out.str(), "ptlPhysOffset", 0), devinfoNumber(out.str(), "ptlPhysOffset", 1)};
        return run;
    }

    // Ghostscript's pictures of the job the script prints in `mode` laid
    // over the pages the engine draws for it in render mode 3, page by page.
    void expectPagesAgree(const std::string& script, int mode, const std::string& name,
        const std::string& settings = "", const std::set<size_t>& only = {})
    {
        // The engine's pages of a script are drawn once for every mode.
        const std::string key = settings + "\n" + script;
        if (m_engineRuns.count(key) == 0) m_engineRuns[key] = replay(script, 3, settings);
        const Replay& engine = m_engineRuns[key];
        ASSERT_EQ(engine.status, 0) << engine.err;
        const Replay printed = mode == 3 ? engine : replay(script, mode, settings);
        ASSERT_EQ(printed.status, 0) << printed.err;
        m_runLengthBlocks = runLengthImageBlocks(printed.job);
        std::string problem;
        const std::vector<Picture> job = ghostscriptPages(printed.job, printed.dpi, problem);
        ASSERT_TRUE(problem.empty()) << problem;
        ASSERT_EQ(job.size(), engine.pages);
        ASSERT_GT(engine.printable.cx, 0);
        const std::vector<Picture> drawn = bandPages(engine.places, engine.pages, engine.printable, engine.offset,
            {LONG(job.front().width), LONG(job.front().height)}, engine.dpi);
        for (size_t p = 0; p < job.size(); ++p) {
            if (!only.empty() && only.count(p + 1) == 0) continue;
            EXPECT_TRUE(pagesAgree(drawn[p], job[p], name + "-page-" + std::to_string(p + 1)));
        }
    }

    // Image blocks of the job sent as run-length rows: each block's header
    // line ends "startLine rows compression decoder AQ", compression 1.
    static size_t runLengthImageBlocks(const std::string& job)
    {
        size_t blocks = 0;
        for (size_t at = job.find(" AQ\r"); at != std::string::npos; at = job.find(" AQ\r", at + 1)) {
            const size_t line = job.rfind('\n', at) + 1;
            std::istringstream words(job.substr(line, at - line));
            std::vector<std::string> numbers {std::istream_iterator<std::string>(words), {}};
            if (numbers.size() >= 4 && numbers[numbers.size() - 2] == "1") ++blocks;
        }
        return blocks;
    }

    TempStateRoot m_root;
    int m_runs = 0;
    size_t m_runLengthBlocks = 0;  // of the job the last comparison printed
    std::map<std::string, Replay> m_engineRuns;
};

// The whole sample: vector figures, text in many faces and sizes, turned and
// double-byte text, images (one stretched mirrored both ways) and pattern
// fills. In the vector mode the PostScript printer draws hatches magnified
// so that they show, and has no raster operation but copying, so those two
// calls are left out there. In render mode 2 the printer gets the first
// band's text as text under band images ANDed over it, so every page is
// looked at in each mode.
TEST_F(GdisimPageTest, TheSamplesPagesLookAlikeInEveryMode)
{
    std::string vector;
    std::istringstream lines(sample());
    for (std::string line; std::getline(lines, line);)
        if (line.find("hatch=") == std::string::npos && line.find("rop=0x5A5A") == std::string::npos)
            vector += line + "\n";
    // The images, and in the render modes the bands, go as run-length rows
    // that Ghostscript decodes.
    expectPagesAgree(vector, 1, "sample-mode1");
    EXPECT_GT(m_runLengthBlocks, 0u);
    expectPagesAgree(sample(), 3, "sample-mode3");
    EXPECT_GT(m_runLengthBlocks, 0u);
    expectPagesAgree(sample(), 2, "sample-mode2");
    EXPECT_GT(m_runLengthBlocks, 0u);
}

// A stretch to a rectangle given right to left prints mirrored: the vector
// mode used to drop the horizontal flip.
TEST_F(GdisimPageTest, AStretchToAReversedRectanglePrintsMirrored)
{
    const std::string script = documentOf("startpage\n"
                                          "stretch 1150 300 300 1150\n"
                                          "stretch 1300 1150 2150 300\n"
                                          "stretch 2150 2150 1300 1300\n"
                                          "sendpage\n");
    expectPagesAgree(script, 1, "mirrored-stretch");
}

// Jobs whose pages are stored to print in another order send colour images
// as grey: the grey image used to lose the stretch's vertical flip.
TEST_F(GdisimPageTest, StoredPagesKeepTheFlipsOfGreyImages)
{
    const std::string script = documentOf("startpage\n"
                                          "stretch 300 1150 1150 300\n"
                                          "stretch 2150 2150 1300 1300\n"
                                          "sendpage\n");
    for (const char* settings : {"ReversePageOrder:1", "Duplex:1,PrintOnBackSide:1"}) {
        SCOPED_TRACE(settings);
        expectPagesAgree(script, 1, "stored-flip", settings);
    }
}

// The same source surface stretched twice with different flips: the second
// used to reuse the bitmap made, flipped, for the first.
TEST_F(GdisimPageTest, TheSameSourceDrawnWithAnotherFlipIsFlippedAnew)
{
    const std::string script = documentOf("startpage\n"
                                          "stretch 300 300 1150 1150\n"
                                          "stretch 2150 300 1300 1150 again\n"
                                          "stretch 300 2150 1150 1300 again\n"
                                          "stretch 1300 1300 2150 2150 again\n"
                                          "sendpage\n");
    expectPagesAgree(script, 1, "cached-flip");
}

// Lines drawn one after another with nothing between them go out in the
// text command the line before was sent in, its run and text filled anew:
// each line prints its own words, longer or shorter than the line before,
// in Ghostscript's picture of the job as on the engine's page. A job that
// keeps its pages to print them in another order keeps each line's command.
TEST_F(GdisimPageTest, LinesDrawnOneAfterAnotherPrintTheirOwnWords)
{
    const std::string script = documentOf("startpage\n"
                                          "text 300 400 \"The longest line of this page\" size=100\n"
                                          "text 300 600 \"Short\" size=100\n"
                                          "text 300 800 \"Another line and longer again\" size=100\n"
                                          "text 300 1000 \"Wee\" size=75\n"
                                          "text 300 1200 \"Small words of bitmap size\" size=75\n"
                                          "sendpage\n");
    expectPagesAgree(script, 1, "lines-in-turn");
    expectPagesAgree(script, 1, "lines-in-turn-stored", "ReversePageOrder:1");
}

// In render mode 2 the text of the first band goes to the printer as text,
// in the colour its brush index stands for: each grey run is printed at the
// level the engine draws it at in the band. The index used to be read as a
// colour of its own (grey 0x808080 printed at level 14). Colours the grey
// palette lacks come as dithered pattern brushes, which carry no index.
TEST_F(GdisimPageTest, TextOfTheFirstBandKeepsItsColour)
{
    const std::string script = documentOf("startpage\n"
                                          "text 150 350 \"Grey\" colour=0x808080 size=250\n"
                                          "text 150 700 \"Dark\" colour=0x404040 size=250\n"
                                          "text 150 1050 \"Light\" colour=0xC0C0C0 size=250\n"
                                          "sendpage\n");
    const Replay engine = replay(script, 3);
    ASSERT_EQ(engine.status, 0) << engine.err;
    // A4 at kScriptDpi.
    const SIZEL paper {(2480 + kShrink - 1) / kShrink, (3508 + kShrink - 1) / kShrink};
    const std::vector<Picture> drawn = bandPages(engine.places, 1, engine.printable, engine.offset, paper, engine.dpi);
    ASSERT_EQ(drawn.size(), 1u);
    // The darkest grey on each run's line, where its strokes are solid.
    std::vector<int> drawnLevels;
    for (const int baseline : {350, 700, 1050}) {
        int darkest = 255;
        for (int y = (baseline - 175 + engine.offset.y) / kShrink; y < (baseline + engine.offset.y) / kShrink; ++y)
            for (int x = (150 + engine.offset.x) / kShrink; x < (900 + engine.offset.x) / kShrink; ++x)
                darkest = std::min(darkest, int(drawn[0].at(x, y) & 0xFF));
        drawnLevels.push_back(darkest);
    }
    const Replay printed = replay(script, 2);
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The grey level in force at each run: "N F" sets it, "XS" shows a run.
    std::vector<int> printedLevels;
    int level = -1;
    std::istringstream lines(printed.job.substr(printed.job.find("%%Page: 1")));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " F") == 0) level = std::atoi(line.c_str());
        if (line.size() > 3 && line.compare(line.size() - 3, 3, " XS") == 0) printedLevels.push_back(level);
    }
    ASSERT_EQ(printedLevels.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(printedLevels[i], drawnLevels[i], 8);
    }
}

// The grey level in force at each text run of the job's first page: "N F"
// sets it, "XS" shows a run.
std::vector<int> runLevels(const std::string& job)
{
    std::vector<int> levels;
    int level = -1;
    const size_t page = job.find("%%Page: 1");
    std::istringstream lines(page == std::string::npos ? std::string() : job.substr(page));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.compare(line.size() - 2, 2, " F") == 0) level = std::atoi(line.c_str());
        if (line.size() > 3 && line.compare(line.size() - 3, 3, " XS") == 0) levels.push_back(level);
    }
    return levels;
}

// Colours the band's grey table lacks (red, blue) reach the driver's text
// in render mode 2 as dithered pattern brushes without an index: the text
// goes in the brush's own colour, printed at the level the vector mode
// prints it at. It used to go in the level of the run before it.
TEST_F(GdisimPageTest, DitheredTextOfTheFirstBandPrintsInItsOwnColour)
{
    const std::string script = documentOf("startpage\n"
                                          "text 150 350 \"Grey\" colour=0x808080 size=250\n"
                                          "text 150 700 \"Red\" colour=0xFF0000 size=250\n"
                                          "text 150 1050 \"Blue\" colour=0x0000FF size=250\n"
                                          "sendpage\n");
    const Replay vector = replay(script, 1);
    ASSERT_EQ(vector.status, 0) << vector.err;
    const Replay printed = replay(script, 2);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const std::vector<int> expected = runLevels(vector.job);
    ASSERT_EQ(expected.size(), 3u);
    EXPECT_EQ(runLevels(printed.job), expected);
}

// TrueType text as bitmap glyphs (key 570 on a PostScript printer) reaches
// the printer as bitmap fonts, and the page looks as before: the setting
// used to have no effect.
TEST_F(GdisimPageTest, TrueTypeAsBitmapSendsBitmapGlyphs)
{
    const std::string script = documentOf("startpage\n"
                                          "text 150 350 \"Bitmap glyphs\" size=150\n"
                                          "text 150 700 \"in DejaVu Serif\" font=DejaVuSerif.ttf size=100\n"
                                          "sendpage\n");
    const Replay outlines = replay(script, 1);
    ASSERT_EQ(outlines.status, 0) << outlines.err;
    EXPECT_NE(outlines.job.find("/FontType 42"), std::string::npos);
    const Replay bitmaps = replay(script, 1, "PostScriptOption570:1");
    ASSERT_EQ(bitmaps.status, 0) << bitmaps.err;
    EXPECT_EQ(bitmaps.job.find("/FontType 42"), std::string::npos);
    EXPECT_NE(bitmaps.job.find("/FontType 3"), std::string::npos);
    expectPagesAgree(script, 1, "truetype-as-bitmap", "PostScriptOption570:1");
}

// A raster page is as high as the printable area: the band surface used to
// be paper-sized, which put an extra band below the page and the bands of
// the lowest rows where the printer cannot print.
TEST_F(GdisimPageTest, TheBandsCoverThePrintableAreaOnly)
{
    const std::string script = documentOf("startpage\n"
                                          "rect 0 0 100 100 colour=0x000000\n"
                                          "rect 0 3250 2350 3300 colour=0x000000\n"
                                          "sendpage\n");
    const Replay run = replay(script, 3);
    ASSERT_EQ(run.status, 0) << run.err;
    LONG lowest = 0;
    for (const auto& place : run.places)
        lowest = std::max(lowest, place.origin.y);
    EXPECT_LT(lowest, run.printable.cy) << "a band starts below the printable area";
    expectPagesAgree(script, 3, "printable-bands");
}

}  // namespace
}  // namespace kv::test
