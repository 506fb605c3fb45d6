// The controls of the document sheet on the shipped printers, each set as a
// person sets it (the `kvdrvui sheet` script steps) and followed into the
// job: the DEVMODE the sheet returns is printed by kvprint and, through the
// rendering driver, by gdisim, and each job changes as the control says. A
// control with no effect on a job names the setting it feeds and where that
// setting is read. Pressing OK on any page changes no setting.
#include "tools/kvdrvui/KvdrvuiCommand.h"

#include "platform/host/HostConfig.h"
#include "tests/support/FileBytes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string runTool(const std::string& path, const std::vector<std::string>& args, int* status = nullptr)
{
    std::string line = path;
    for (const std::string& arg : args)
        line += " '" + arg + "'";
    int own = 0;
    std::string out = kv::test::runProgram(line + " 2>&1", status != nullptr ? status : &own);
    return out;
}

// A PCL XL job listed one operator a line, without the glyph details.
std::string jobListing(const fs::path& job)
{
    std::istringstream lines(runTool(PXLDUMP_TOOL_PATH, {job.string()}));
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (!line.starts_with("  char ")) kept += line + '\n';
    return kept;
}

// The listing up to the first page's end.
std::string firstPageOf(const std::string& listed) { return listed.substr(0, listed.find("\nEndPage")); }

class SheetControlsTest : public ::testing::Test {
protected:
    void install(const std::string& printer, const std::string& model)
    {
        std::ostringstream out, err;
        ASSERT_EQ(runKvdrvui({"install", printer, "--model", model}, out, err), 0) << err.str();
    }

    // Plays the steps on the printer's document sheet and presses OK; the
    // DEVMODE it returns is dm.bin in the state root, where gdisim's
    // script takes it from.
    std::string sheet(const std::string& printer, const std::string& steps)
    {
        const fs::path script = m_root.path() / "steps.txt";
        kv::test::writeFileBytes(script, steps + "ok\n");
        std::ostringstream out, err;
        const int status = runKvdrvui(
            {"sheet", printer, "--document", "--script", script.string(), "--out", devMode().string()}, out, err);
        EXPECT_EQ(status, 0) << err.str() << out.str();
        EXPECT_NE(out.str().find("DrvDocumentProperties: result 1,"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("script: no control"), std::string::npos) << out.str();
        return out.str();
    }

    fs::path devMode() const { return m_root.path() / "dm.bin"; }

    // The job kvprint prints from dm.bin, listed.
    std::string kvprintJob()
    {
        const fs::path job = m_root.path() / "kvprint.pxl";
        int status = 0;
        const std::string out = runTool(
            KVPRINT_TOOL_PATH, {"--pages", "2", "--devmode", devMode().string(), "--output", job.string()}, &status);
        EXPECT_EQ(status, 0) << out;
        return jobListing(job);
    }

    // The job the rendering driver makes of dm.bin on printer P, listed.
    std::string gdisimJob()
    {
        int status = 0;
        const std::string out = kv::test::runProgram("cd '" + m_root.path().string() + "' && " + GDISIM_TOOL_PATH +
                " --driver KVRNDR --output rendered.pxl '" + KV_GDISIM_SCRIPTS_DIR + "/devmode.gdi' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        return jobListing(m_root.path() / "rendered.pxl");
    }

    // The PostScript job kvprint prints from dm.bin, one page.
    void postScriptJob(const fs::path& job)
    {
        int status = 0;
        const std::string out = runTool(KVPRINT_TOOL_PATH,
            {"--language", "postscript", "--pages", "1", "--devmode", devMode().string(), "--output", job.string()},
            &status);
        ASSERT_EQ(status, 0) << out;
    }

    // A page Ghostscript renders in grey at 100 dpi (dense enough for a
    // pattern's dots to land on pixels).
    struct GreyPage {
        size_t width = 0, height = 0;
        std::string pixels;
        uint8_t at(size_t x, size_t y) const { return static_cast<uint8_t>(pixels[y * width + x]); }
    };
    GreyPage renderedPage(const fs::path& job)
    {
        const fs::path picture = fs::path(job).replace_extension(".pgm");
        int status = 0;
        const std::string out = kv::test::runProgram("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pgmraw -r100 "
                                                     "-sOutputFile='" +
                picture.string() + "' '" + job.string() + "' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        GreyPage page;
        std::istringstream file(kv::test::fileBytes(picture));
        std::string magic;
        int maximum = 0;
        file >> magic >> std::ws;
        while (file.peek() == '#')  // Ghostscript names itself in a comment
            file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        file >> page.width >> page.height >> maximum;
        file.get();
        EXPECT_EQ(magic, "P5");
        EXPECT_EQ(maximum, 255);
        page.pixels.assign(std::istreambuf_iterator<char>(file), {});
        EXPECT_EQ(page.pixels.size(), page.width * page.height);
        page.pixels.resize(page.width * page.height);
        return page;
    }

    kv::test::TempStateRoot m_root;
};

// What a control does: the steps that set it (after "page N"), the line the
// sheet's report shows for the setting it writes, and what the job then
// shows, in the whole listing or in its first page. A control whose job is
// the one of `base` (steps too) says where its setting is read instead.
struct ControlCase {
    const char* control;
    const char* steps;
    const char* setting;
    const char* shows;
    bool firstPageOnly = false;
    const char* kvprintShows = nullptr;  // where kvprint's job shows it otherwise
    const char* base = "";
    const char* readAt = nullptr;
};

TEST_F(SheetControlsTest, EveryDocumentControlChangesTheJobAsItSays)
{
    install("P", KV_TEST_MODEL_PATH);
    const ControlCase cases[] = {
        {"copies", "page 1000\ntype 1021 3\n", "\n291 Copies: 1 -> 3\n", "PJL SET QTY=3"},
        {"orientation", "page 1000\npress 1032\n", "\n265 Orientation: 0 -> 90\n", "BeginPage Orientation=ubyte(1)"},
        // The second page first: gdisim's page of 15 characters, kvprint's
        // page of text.
        {"reverse order", "page 1000\npress 1025\n", "\n710 ReversePageOrder: 0 -> 1\n",
            "Text TextData=uint16_array(15)", true, "\nText TextData="},
        {"paper size", "page 2000\nchoose 2015 3\n", "\n260 PaperSize: 1 -> 23\n", "PJL SET PAPER=A4"},
        // A 5 x 7 in paper saved under a name and used: the user's form
        // after the machine's 41 built-in ones.
        {"custom paper", "page 2000\npress 2016\ntype 2050 Card\ntype 11411 5\ntype 11421 7\npress 2051\npress 8\n",
            "\n260 PaperSize: 1 -> 16425\n", "CustomMediaSize=real32_xy(5,7)"},
        {"paper source", "page 2000\nchoose 2020 3\n", "\n258 PaperSource: 7 -> 2\n", "MediaSource=ubyte(4)"},
        {"media type", "page 2000\nchoose 2018 1\n", "\n261 MediaTypeName: \"Plain\" -> \"PremIJPaper\"\n",
            "MediaType=ubyte_array(11)[80,114,101,109,73,74,80,97,112,101,114]"},
        {"unit of the size text", "page 2000\nclick 2014 5 5\n", "\n285 MeasurementUnit: 0 -> 2\n", nullptr, false,
            nullptr, "",
            "the document's MeasurementUnit: the unit of the sizes the paper and custom size pages show; no job "
            "reads it"},
        {"media pool", "page 2000\npress 2060\n", "\n711 MediaPoolSelect711: 0 -> 1\n",
            "SetPageOrigin PageOrigin=sint16_xy(100,130)"},
        {"margins adjusted to the medium", "page 2000\npress 2061\n", "\n713 MarginAdjustedMedia: 0 -> 1\n", nullptr},
        {"different paper", "page 2000\npress 2022\n", "\n264 SeparateAlternatePages: 0 -> 1\n", nullptr, false,
            nullptr, "",
            "the job group's SeparateAlternatePages, AlternatePaperSource and AlternateMediaTypeName: the job context "
            "gives the pages after the first their own source and media type, here the first page's"},
        {"draft quality", "page 2000\npress 3032\n", "\n249/323 XResolution: 600 -> 300\n", "PJL SET RESOLUTION=300"},
        {"normal quality on plain paper", "page 2000\npress 3036\n", "\n901 PclPrintQuality: 1 -> 0\n",
            "PJL SET RESOLUTION=300"},
        {"quick set", "page 2000\nchoose 1011 1\n", "\n291 Copies: 1 -> 2\n", "BeginPage Orientation=ubyte(1)"},
        {"print in grayscale", "page 2000\npress 3034\npress 9015\nok\n", "\n277 GrayscaleOutput: 1 -> 0\n",
            "SetColorSpace ColorSpace=ubyte(2)"},
        {"alternate text table", "page 2000\npress 3034\npress 3021\nok\n", "\n364/293 AlternateTextTable: 0 -> 1\n",
            nullptr, false, nullptr, "",
            "the job group's AlternateTextTable: the job context's text table, which only a printer with text "
            "tables uses"},
        {"pages per sheet", "page 3000\ntype 3015 4\n", "\n329/266 PagesPerSheet: 1 -> 4\n",
            "SetPageScale PageScale=real32_xy(0.476667,0.476667)"},
        {"page borders", "page 3000\ntype 3015 4\npress 3019\n", "\n329/267 NupOption267: 0 -> 1\n", nullptr, false,
            nullptr, "page 3000\ntype 3015 4\n"},
        {"page order", "page 3000\ntype 3015 4\nchoose 3041 1\n", "\n329/268 NupOption268: 0 -> 1\n", nullptr, false,
            nullptr, "page 3000\ntype 3015 4\n"},
        {"scale", "page 6000\ntype 6021 50\n", "\n269 ScalePercent: 100 -> 50\n",
            "SetPageScale PageScale=real32_xy(0.5,0.5)"},
        {"fit to another paper", "page 6000\npress 6024\nchoose 6033 3\n", "\n272 FitToSizePaperSize: 1 -> 23\n",
            "PJL SET PAPER=A4"},
        {"print text as graphics", "page 2000\npress 3034\npress 6044\nok\n", "\n364/585 RenderOption585: 0 -> 1\n",
            nullptr, false, nullptr, "",
            "the job group's RenderOption585: the job context's monochrome switch, which draws text in raster "
            "bands in black, and the page text's grey"},
    };
    std::string base[2];
    std::string baseSteps = "-";
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.control);
        if (baseSteps != c.base) {
            baseSteps = c.base;
            (void)sheet("P", baseSteps);
            base[0] = kvprintJob();
            base[1] = gdisimJob();
        }
        const std::string report = sheet("P", c.steps);
        EXPECT_NE(report.find(c.setting), std::string::npos) << report;
        const std::string jobs[2] = {kvprintJob(), gdisimJob()};
        for (int tool = 0; tool < 2; ++tool) {
            SCOPED_TRACE(tool == 0 ? "kvprint" : "gdisim");
            if (c.readAt != nullptr) {
                EXPECT_EQ(jobs[tool], base[tool]) << "feeds " << c.readAt;
                continue;
            }
            if (c.shows == nullptr) {
                EXPECT_NE(jobs[tool], base[tool]);
                continue;
            }
            const char* shown = tool == 0 && c.kvprintShows != nullptr ? c.kvprintShows : c.shows;
            const auto holds = [&](const std::string& job) {
                return (c.firstPageOnly ? firstPageOf(job) : job).find(shown) != std::string::npos;
            };
            EXPECT_TRUE(holds(jobs[tool])) << shown << '\n' << jobs[tool].substr(0, 2000);
            EXPECT_FALSE(holds(base[tool])) << "the job without the control shows it too";
        }
    }
}

// The watermark chosen on the Effects page is on the page: kvprint draws its
// text, the printer interface library draws it as the page text of the
// rendering driver's job, and the PostScript printer's job, rendered by
// Ghostscript, carries it.
TEST_F(SheetControlsTest, TheWatermarkChosenOnTheEffectsPageIsPrinted)
{
    install("P", KV_TEST_MODEL_PATH);
    (void)sheet("P", "");
    const std::string plain = kvprintJob();
    const std::string report = sheet("P", "page 6000\nchoose 6011 3\n");
    EXPECT_NE(report.find("\n364/379/382 WatermarkPages: 2 -> 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\n364/379/383 WatermarkName: \"\" -> \"Draft\"\n"), std::string::npos) << report;
    const std::string draft = "Text TextData=uint16_array(5)[68,114,97,102,116]";
    EXPECT_NE(kvprintJob().find(draft), std::string::npos);
    EXPECT_EQ(plain.find(draft), std::string::npos);

    const std::string pageText = runTool(KVDRVUI_TOOL_PATH, {"job", "P", "--devmode", devMode().string()});
    EXPECT_TRUE(std::regex_search(pageText, std::regex("ENDPAGE 1\n(  [^\n]*\n)*  TextOut [0-9]+,[0-9]+ \"Draft\"")))
        << pageText;

    // On the PostScript printer the watermark is drawn through its transparent
    // pattern: the job shows the text as glyph outlines filled with the
    // pattern, which text extraction cannot read, so the page is rendered
    // with and without the watermark and compared. The watermark adds ink,
    // in a line of text, over the page's own drawing, and takes none away.
    install("PS", KV_TEST_PS_MODEL_PATH);
    const fs::path plainJob = m_root.path() / "plain.ps", draftJob = m_root.path() / "draft.ps";
    (void)sheet("PS", "");
    postScriptJob(plainJob);
    (void)sheet("PS", "page 6000\nchoose 6011 3\n");
    postScriptJob(draftJob);
    const std::string shownDraft = "<4472616674>";
    EXPECT_NE(kv::test::fileBytes(draftJob).find(shownDraft), std::string::npos);
    EXPECT_EQ(kv::test::fileBytes(plainJob).find(shownDraft), std::string::npos);

    const GreyPage without = renderedPage(plainJob), with = renderedPage(draftJob);
    ASSERT_EQ(with.width, without.width);
    ASSERT_EQ(with.pixels.size(), without.pixels.size());
    size_t inked = 0, lightened = 0;
    size_t left = with.width, right = 0, top = with.height, bottom = 0;
    for (size_t y = 0; y < with.height; ++y) {
        for (size_t x = 0; x < with.width; ++x) {
            const uint8_t was = without.at(x, y), is = with.at(x, y);
            if (is > was) ++lightened;
            if (is >= was) continue;
            ++inked;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    EXPECT_EQ(lightened, 0u);
    ASSERT_GT(inked, 500u);
    // "Draft" at 96 points is over three inches wide and about one high.
    EXPECT_GT(right - left, 250u);
    EXPECT_GT(bottom - top, 50u);
    EXPECT_GT(right - left, 2 * (bottom - top));
    size_t pageInkUnder = 0;
    for (size_t y = top; y <= bottom; ++y)
        for (size_t x = left; x <= right; ++x)
            if (without.at(x, y) < 128 && with.at(x, y) == without.at(x, y)) ++pageInkUnder;
    EXPECT_GT(pageInkUnder, 50u);
}

// Opening a page of the document sheet of each shipped printer and pressing
// OK writes no setting the printer had: only the sheet's own bookkeeping
// (what it first stores) appears.
TEST_F(SheetControlsTest, PressingOkOnAnyPageChangesNoSetting)
{
    const struct {
        const char* printer;
        const char* model;
        std::vector<int> pages;
    } printers[] = {
        {"Quill", KV_TEST_MODEL_PATH, {1000, 2000, 3000, 6000}},
        {"Colour", KV_TEST_COLOUR_MODEL_PATH, {1000, 2000, 3000, 6000, 13000}},
        {"PCL", KV_TEST_PCL5C_MODEL_PATH, {1000, 2000, 3000, 6000}},
        {"PS", KV_TEST_PS_MODEL_PATH, {1000, 2000, 3000, 6000, 13000}},
    };
    const std::regex changed(R"(\n([0-9/]+ [A-Za-z0-9]+): (?!\(none\))[^\n]* -> [^\n]*\n)");
    for (const auto& p : printers) {
        SCOPED_TRACE(p.printer);
        install(p.printer, p.model);
        for (const int page : p.pages) {
            SCOPED_TRACE(page);
            const std::string report = sheet(p.printer, "page " + std::to_string(page) + "\n");
            EXPECT_NE(report.find("no DEVMODE field changed"), std::string::npos) << report;
            std::smatch found;
            EXPECT_FALSE(std::regex_search(report, found, changed)) << found.str();
        }
    }
}

// The driver's answers come from the shipped model's tree: the printer
// collates (its options say so), and the job hook's record carries the
// copies the sheet set.
TEST_F(SheetControlsTest, CollationAndTheJobHooksCopiesComeFromTheShippedTree)
{
    install("P", KV_TEST_MODEL_PATH);
    const std::string caps = runTool(KVDRVUI_TOOL_PATH, {"caps", "P", "22"});
    EXPECT_TRUE(std::regex_search(caps, std::regex(R"(0x0016 +1 +0 +DC_COLLATE)"))) << caps;

    fs::copy_file(KV_TEST_JOBHOOK_PATH, kv::platform::HostConfig::driverDirectory() / "libKVJOBHOOK32.so");
    (void)sheet("P", "page 1000\ntype 1021 3\n");
    const std::string job = runTool(KVDRVUI_TOOL_PATH, {"job", "P", "--devmode", devMode().string()});
    // The record's copies, 16 bits little-endian at its tenth byte.
    std::smatch record;
    ASSERT_TRUE(std::regex_search(job, record, std::regex("ksBeginJobEx\t[^\n]*\t([0-9a-f]{64})\n"))) << job;
    EXPECT_EQ(record[1].str().substr(20, 4), "0300") << record[1].str();
}

// The About box of each shipped printer names its model on the two lines
// under the version.
TEST_F(SheetControlsTest, TheAboutBoxNamesTheModel)
{
    const struct {
        const char* printer;
        const char* model;
        const char* line;
        const char* below;
    } printers[] = {
        {"Quill", KV_TEST_MODEL_PATH, "KV Quillmark Q30/Q80", "600 dpi monochrome office printer, PCL XL"},
        {"Colour", KV_TEST_COLOUR_MODEL_PATH, "KV Quillmark Q80 Colour", "600 dpi colour office printer, PCL XL"},
        {"PCL", KV_TEST_PCL5C_MODEL_PATH, "KV Quillmark Q80 PCL 5C", "600 dpi monochrome office printer, PCL 5e"},
        {"PS", KV_TEST_PS_MODEL_PATH, "KV Quillmark Q80 PS", "600 dpi monochrome office printer, PostScript"},
    };
    for (const auto& p : printers) {
        SCOPED_TRACE(p.line);
        install(p.printer, p.model);
        const std::string report = sheet(p.printer, "page 2000\npress 11525\nok\n");
        EXPECT_NE(report.find("Static 11523 \"" + std::string(p.line) + "\""), std::string::npos) << report;
        EXPECT_NE(report.find("Static 11524 \"" + std::string(p.below) + "\""), std::string::npos) << report;
    }
}

// The tabs show their pages' names, and the device page labels its list as
// the printer's memory it is.
TEST_F(SheetControlsTest, TheTabsAreNamedAndTheMemoryListIsLabelled)
{
    install("P", KV_TEST_MODEL_PATH);
    EXPECT_NE(sheet("P", "").find(R"(tabs ["Paper", "Finishing", "Effects", "Basics"])"), std::string::npos);
    const fs::path script = m_root.path() / "device.txt";
    kv::test::writeFileBytes(script, "page 7000\nok\n");
    std::ostringstream out, err;
    ASSERT_EQ(runKvdrvui({"sheet", "P", "--device", "--script", script.string()}, out, err), 0) << err.str();
    EXPECT_NE(out.str().find(R"(tabs ["Device Settings"])"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(R"(Static 4294967295 "Printer &memory:")"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("PrinterProperties: result 1,"), std::string::npos) << out.str();
}

// Once the printer is initialised (its options and DEVMODE stored),
// converting the driver's own DEVMODE changes nothing: the conversion takes
// the stored options first, as loading the settings does (it used to drop
// the collation, duplex and form fields).
TEST_F(SheetControlsTest, ConvertingTheDriversOwnDevModeAfterInitialisationChangesNothing)
{
    install("P", KV_TEST_MODEL_PATH);
    const std::string initialised = runTool(KVDRVUI_TOOL_PATH, {"event", "P", "initialize"});
    EXPECT_NE(initialised.find(": 1"), std::string::npos) << initialised;
    const fs::path own = m_root.path() / "own.bin", converted = m_root.path() / "converted.bin";
    int status = 0;
    const std::string written = runTool(KVDRVUI_TOOL_PATH, {"devmode", "P", "--out", own.string()}, &status);
    ASSERT_EQ(status, 0) << written;
    const std::string conversion = runTool(
        KVDRVUI_TOOL_PATH, {"devmode", "P", "--in", own.string(), "--out", converted.string(), "--convert"}, &status);
    ASSERT_EQ(status, 0) << conversion;
    EXPECT_NE(conversion.find("DrvConvertDevMode CDM_CONVERT size 1172: result 1"), std::string::npos) << conversion;
    EXPECT_EQ(kv::test::fileBytes(converted), kv::test::fileBytes(own));
}

}  // namespace
