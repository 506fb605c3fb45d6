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
#include <set>
#include <span>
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

// A PCL 5e job listed one command a line (its PJL lines as "PJL @PJL ...").
std::string pcl5Listing(const fs::path& job) { return runTool(PCLDUMP_TOOL_PATH, {job.string()}); }

// The listing up to the first page's end: PCL XL's EndPage, PCL 5e's form
// feed.
std::string firstPageOf(const std::string& listed)
{
    return listed.substr(0, std::min(listed.find("\nEndPage"), listed.find("\nFF\n")));
}

// The shipped printers the tables run on: the printer name gdisim's script
// prints to is P.
struct ShippedPrinter {
    const char* name;
    const char* model;
    unsigned flag;
    bool postScript;
    bool pcl5 = false;  // a PCL 5e printer: kvprint is told its language
};
enum : unsigned {
    kQuill = 1,
    kPostScript = 2,
    kColour = 4,
    kPcl5c = 8,
};
const ShippedPrinter kShippedPrinters[] = {
    {"Quill", KV_TEST_MODEL_PATH, kQuill, false},
    {"PostScript", KV_TEST_PS_MODEL_PATH, kPostScript, true},
    {"Colour", KV_TEST_COLOUR_MODEL_PATH, kColour, false},
    {"Pcl5c", KV_TEST_PCL5C_MODEL_PATH, kPcl5c, false, true},
};

class SheetControlsTest : public ::testing::Test {
protected:
    void install(const std::string& printer, const std::string& model)
    {
        std::ostringstream out, err;
        ASSERT_EQ(runKvdrvui({"install", printer, "--model", model}, out, err), 0) << err.str();
    }

    // Plays the steps on the printer's document sheet and presses OK; the
    // DEVMODE it returns is dm.bin in the state root, where gdisim's
    // script takes it from. Every control the steps name must be shown,
    // unless `allShown` is false.
    std::string sheet(const std::string& printer, const std::string& steps, bool allShown = true)
    {
        const fs::path script = m_root.path() / "steps.txt";
        kv::test::writeFileBytes(script, steps + "ok\n");
        std::ostringstream out, err;
        const int status = runKvdrvui(
            {"sheet", printer, "--document", "--script", script.string(), "--out", devMode().string()}, out, err);
        EXPECT_EQ(status, 0) << err.str() << out.str();
        EXPECT_NE(out.str().find("DrvDocumentProperties: result 1,"), std::string::npos) << out.str();
        if (allShown) {
            EXPECT_EQ(out.str().find("script: no control"), std::string::npos) << out.str();
        }
        return out.str();
    }

    // Plays the steps on the printer's device sheet and presses OK.
    std::string deviceSheet(const std::string& printer, const std::string& steps)
    {
        const fs::path script = m_root.path() / "device.txt";
        kv::test::writeFileBytes(script, steps + "ok\n");
        std::ostringstream out, err;
        EXPECT_EQ(runKvdrvui({"sheet", printer, "--device", "--script", script.string()}, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("PrinterProperties: result 1,"), std::string::npos) << out.str();
        EXPECT_EQ(out.str().find("script: no control"), std::string::npos) << out.str();
        return out.str();
    }

    fs::path devMode() const { return m_root.path() / "dm.bin"; }

    // The job kvprint prints from dm.bin on the model, listed (PCL XL, PCL
    // 5e) or as it is (PostScript).
    std::string kvprintJob(const ShippedPrinter& printer = kShippedPrinters[0], int pages = 2)
    {
        const fs::path job = m_root.path() / "kvprint.job";
        std::vector<std::string> args = {"--pages", std::to_string(pages), "--devmode", devMode().string(), "--model",
            printer.model, "--output", job.string()};
        if (printer.postScript) args.insert(args.begin(), {"--language", "postscript"});
        if (printer.pcl5) args.insert(args.begin(), {"--language", "pcl5e"});
        int status = 0;
        const std::string out = runTool(KVPRINT_TOOL_PATH, args, &status);
        EXPECT_EQ(status, 0) << out;
        if (printer.postScript) return kv::test::fileBytes(job);
        return printer.pcl5 ? pcl5Listing(job) : jobListing(job);
    }

    // The job the rendering driver makes of dm.bin on printer P, in the
    // printer's language: listed (PCL XL, PCL 5e) or as it is (PostScript).
    std::string gdisimJob(const ShippedPrinter& printer = kShippedPrinters[0])
    {
        int status = 0;
        const std::string out = kv::test::runProgram("cd '" + m_root.path().string() + "' && " + GDISIM_TOOL_PATH +
                " --driver KVRNDR --output rendered.job '" + KV_GDISIM_SCRIPTS_DIR + "/devmode.gdi' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        const fs::path job = m_root.path() / "rendered.job";
        if (printer.postScript) return kv::test::fileBytes(job);
        return printer.pcl5 ? pcl5Listing(job) : jobListing(job);
    }

    // What the printer interface library does in a job of dm.bin on the
    // printer: its document events and the page text it draws.
    std::string pageText(const std::string& printer)
    {
        return runTool(KVDRVUI_TOOL_PATH, {"job", printer, "--devmode", devMode().string()});
    }

    // The PostScript job kvprint prints from dm.bin, one page.
    void postScriptJob(const fs::path& job, const char* model = KV_TEST_PS_MODEL_PATH)
    {
        int status = 0;
        const std::string out = runTool(KVPRINT_TOOL_PATH,
            {"--language", "postscript", "--pages", "1", "--devmode", devMode().string(), "--model", model, "--output",
                job.string()},
            &status);
        ASSERT_EQ(status, 0) << out;
    }

    // A page Ghostscript renders at 100 dpi (dense enough for a pattern's
    // dots to land on pixels), in grey or in colour (three bytes a pixel).
    struct RenderedPage {
        size_t width = 0, height = 0, channels = 1;
        std::string pixels;
        uint8_t at(size_t x, size_t y, size_t channel = 0) const
        {
            return static_cast<uint8_t>(pixels[(y * width + x) * channels + channel]);
        }
    };
    RenderedPage renderedPage(const fs::path& job, bool colour = false)
    {
        const fs::path picture = fs::path(job).replace_extension(colour ? ".ppm" : ".pgm");
        int status = 0;
        const std::string out = kv::test::runProgram(std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=") +
                (colour ? "ppmraw" : "pgmraw") + " -r100 -sOutputFile='" + picture.string() + "' '" + job.string() +
                "' 2>&1",
            &status);
        EXPECT_EQ(status, 0) << out;
        RenderedPage page;
        page.channels = colour ? 3 : 1;
        std::istringstream file(kv::test::fileBytes(picture));
        std::string magic;
        int maximum = 0;
        file >> magic >> std::ws;
        while (file.peek() == '#')  // Ghostscript names itself in a comment
            file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        file >> page.width >> page.height >> maximum;
        file.get();
        EXPECT_EQ(magic, colour ? "P6" : "P5");
        EXPECT_EQ(maximum, 255);
        page.pixels.assign(std::istreambuf_iterator<char>(file), {});
        const size_t size = page.width * page.height * page.channels;
        EXPECT_EQ(page.pixels.size(), size);
        page.pixels.resize(size);
        return page;
    }

    kv::test::TempStateRoot m_root;
};

// What a control does: the items it is made of, the steps that set it (after
// "page N"), the line the sheet's report shows for the setting it writes,
// and what the jobs then show: in the PCL XL listings of kvprint and gdisim
// (a PJL line also in the PostScript jobs), in the first page only, or in
// the page text the printer interface library draws. A control with no
// effect on a job (its jobs are those of `base`) says where its setting is
// read or what it only shows. A control the printers do not show is found
// by no step.
struct ControlCase {
    std::vector<int> items;
    const char* control;
    const char* steps;
    const char* setting = nullptr;
    const char* shows = nullptr;
    const char* readAt = nullptr;
    unsigned printers = kQuill | kPostScript | kPcl5c;
    const char* base = "";
    bool firstPageOnly = false;
    const char* kvprintShows = nullptr;  // where kvprint's job shows it otherwise
    const char* pcl5Shows = nullptr;     // what the PCL 5e listings show instead
    const char* pageText = nullptr;
    bool hidden = false;
    // Drawn by the printer interface library as its page text: the rendering
    // driver's own job is the base's.
    bool pageTextOnly = false;
};

// The document sheets' controls, each with a row, on the printers that show
// them.
const ControlCase kDocumentControls[] = {
    // Page 1000, Basics.
    {.items = {1021, 1024, 1023},
        .control = "copies",
        .steps = "page 1000\ntype 1021 3\n",
        .setting = "\n291 Copies: 1 -> 3\n",
        .shows = "PJL SET QTY=3"},
    {.items = {1022},
        .control = "copies by the arrows",
        .steps = "page 1000\nspin 1022 2\n",
        .setting = "\n291 Copies: 1 -> 3\n",
        .shows = "PJL SET QTY=3"},
    {.items = {1031, 1032},
        .control = "orientation",
        .steps = "page 1000\npress 1032\n",
        .setting = "\n265 Orientation: 0 -> 90\n",
        .shows = "BeginPage Orientation=ubyte(1)",
        .pcl5Shows = "ESC &l 1O"},
    // Landscape turned the other way: the page at 270 degrees, which the
    // shipped printers' media pools offer beside 0 and 90.
    {.items = {1033},
        .control = "turned landscape",
        .steps = "page 1000\npress 1032\npress 1033\n",
        .setting = "\n265 Orientation: 0 -> 270\n",
        .shows = "BeginPage Orientation=ubyte(3)",
        .pcl5Shows = "ESC &l 3O"},
    // The second page first: gdisim's page of 15 characters, kvprint's
    // page of text. In PCL 5e, the R of gdisim's "second" (its soft font's
    // code, "VHFRQG"), which neither first page has.
    {.items = {1025},
        .control = "reverse order",
        .steps = "page 1000\npress 1025\n",
        .setting = "\n710 ReversePageOrder: 0 -> 1\n",
        .shows = "Text TextData=uint16_array(15)",
        .firstPageOnly = true,
        .kvprintShows = "\nText TextData=",
        .pcl5Shows = "\nTEXT \"R\"\n"},
    {.items = {1050},
        .control = "printer information",
        .steps = "page 1000\npress 1050\nok\n",
        .readAt = "shows the printer's model and installed parts; writes no setting"},
    // On every document page.
    {.items = {11525},
        .control = "about",
        .steps = "page 1000\npress 11525\nok\n",
        .readAt = "shows the About box, with the document view's Product*Text lines"},
    {.items = {1070},
        .control = "preview",
        .steps = "page 1000\nclick 1070 5 5\n",
        .readAt = "draws the page as the settings lay it out; writes no setting"},
    {.items = {1011},
        .control = "quick set",
        .steps = "page 2000\nchoose 1011 1\n",
        .setting = "\n291 Copies: 1 -> 2\n",
        .shows = "BeginPage Orientation=ubyte(1)",
        .pcl5Shows = "PJL @PJL SET QTY=2"},
    {.items = {1012},
        .control = "delete a quick set",
        .steps = "page 2000\npress 1012\n",
        .readAt = "the printer's stored quick sets (StoredSettings); the printer defaults cannot be deleted",
        .hidden = false},
    {.items = {1013},
        .control = "read-only indicator",
        .steps = "page 1000\npress 1013\n",
        .readAt = "shows that the settings cannot be changed; hidden while they can",
        .hidden = true},

    // Page 2000, Paper.
    {.items = {2010, 2011},
        .control = "paper sections",
        .steps = "page 2000\nclick 2010 5 5\n",
        .readAt = "the sheet's own section of the page; writes no setting"},
    {.items = {2015},
        .control = "paper size",
        .steps = "page 2000\nchoose 2015 3\n",
        .setting = "\n260 PaperSize: 1 -> 23\n",
        .shows = "PJL SET PAPER=A4",
        .pcl5Shows = "\nESC &l 26A\n"},
    {.items = {2014},
        .control = "unit of the size text",
        .steps = "page 2000\nclick 2014 5 5\n",
        .setting = "\n285 MeasurementUnit: 0 -> 2\n",
        .readAt = "the document's MeasurementUnit: the unit of the sizes the paper and custom size pages show; no "
                  "job reads it"},
    // A 5 x 7 in paper saved under a name and used: the user's form after
    // the machine's 41 built-in ones.
    {.items = {2016, 2050, 2051, 8, 11411, 11412, 11430, 11432, 11421, 11422, 11431, 11433},
        .control = "custom paper",
        .steps = "page 2000\npress 2016\ntype 2050 Card\ntype 11411 5\ntype 11421 7\npress 2051\npress 8\n",
        .setting = "\n260 PaperSize: 1 -> 16425\n",
        .shows = "CustomMediaSize=real32_xy(5,7)",
        .pcl5Shows = "f 3600G\n"},  // 5 in wide, in decipoints
    {.items = {2052},
        .control = "custom paper in millimetres",
        .steps = "page 2000\npress 2016\ntype 2050 Card\npress 2052\ntype 11411 100\ntype 11421 150\npress "
                 "2051\npress 8\n",
        .setting = "\n285 MeasurementUnit: 0 -> 2\n",
        .shows = "CustomMediaSize=real32_xy(3.93",
        .pcl5Shows = "f 2834G\n"},  // 100 mm wide, in decipoints
    {.items = {2020},
        .control = "paper source",
        .steps = "page 2000\nchoose 2020 3\n",
        .setting = "\n258 PaperSource: 7 -> 2\n",
        .shows = "MediaSource=ubyte(4)",
        .pcl5Shows = "\nESC &l 1H\n"},
    {.items = {2018},
        .control = "media type",
        .steps = "page 2000\nchoose 2018 1\n",
        .setting = "\n261 MediaTypeName: \"Plain\" -> \"PremIJPaper\"\n",
        .shows = "MediaType=ubyte_array(11)[80,114,101,109,73,74,80,97,112,101,114]",
        .pcl5Shows = "\nESC &n 12W [12 bytes]\n"},  // the operation byte and the 11 letters
    {.items = {2060},
        .control = "media pool",
        .steps = "page 2000\npress 2060\n",
        .setting = "\n711 MediaPoolSelect711: 0 -> 1\n",
        .shows = "SetPageOrigin PageOrigin=sint16_xy(100,130)"},
    {.items = {2061},
        .control = "margins adjusted to the medium",
        .steps = "page 2000\npress 2061\n",
        .setting = "\n713 MarginAdjustedMedia: 0 -> 1\n",
        .readAt = "the document group's MarginAdjustedMedia: the emulated-margins filter lays the page on the "
                  "printer's own medium of its size, which on the shipped printers is the page's medium"},
    {.items = {2022, 2023},
        .control = "different paper",
        .steps = "page 2000\npress 2022\n",
        .setting = "\n264 SeparateAlternatePages: 0 -> 1\n",
        .readAt = "the job group's SeparateAlternatePages, AlternatePaperSource and AlternateMediaTypeName: the job "
                  "context gives the pages after the first their own source and media type, here the first page's"},
    {.items = {3032},
        .control = "draft quality",
        .steps = "page 2000\npress 3032\n",
        .setting = "\n249/323 XResolution: 600 -> 300\n",
        .shows = "PJL SET RESOLUTION=300",
        .pcl5Shows = "\nESC *o -1M\n"},
    {.items = {3036},
        .control = "normal quality on plain paper",
        .steps = "page 2000\npress 3036\n",
        .setting = "\n901 PclPrintQuality: 1 -> 0\n",
        .shows = "PJL SET RESOLUTION=300",
        .pcl5Shows = "\nESC *o 0M\n"},
    {.items = {3031},
        .control = "best quality after draft",
        .steps = "page 2000\npress 3032\npress 3031\n",
        .shows = "PJL SET RESOLUTION=600",
        .base = "page 2000\npress 3032\n",
        .pcl5Shows = "\nESC *o 1M\n"},
    {.items = {2024, 13705, 2063, 2064, 2062, 2025},
        .control = "paper conflict indicators",
        .steps = "page 2000\npress 2024\npress 13705\npress 2063\npress 2064\npress 2062\npress 2025\n",
        .readAt = "show a conflict of the paper, type, pool, margins, source or size; hidden while none",
        .hidden = true},
    // The printing options.
    {.items = {3034, 9015},
        .control = "print in grayscale",
        .steps = "page 2000\npress 3034\npress 9015\nok\n",
        .setting = "\n277 GrayscaleOutput: 1 -> 0\n",
        .shows = "SetColorSpace ColorSpace=ubyte(2)",
        .printers = kColour},
    // A black-and-white printer prints grey whatever the box says.
    {.items = {9015},
        .control = "print in grayscale off on a black-and-white printer",
        .steps = "page 2000\npress 3034\npress 9015\nok\n",
        .setting = "\n277 GrayscaleOutput: 1 -> 0\n",
        .readAt = "the document group's GrayscaleOutput, which the job groups set back to grey on a printer whose "
                  "options say BlackAndWhiteOnly",
        .printers = kQuill | kPcl5c},
    {.items = {3021},
        .control = "alternate text table",
        .steps = "page 2000\npress 3034\npress 3021\nok\n",
        .setting = "\n364/293 AlternateTextTable: 0 -> 1\n",
        .readAt = "the job group's AlternateTextTable: the job context's text table, which only a printer with text "
                  "tables uses"},
    {.items = {6044},
        .control = "print text as graphics",
        .steps = "page 2000\npress 3034\npress 6044\nok\n",
        .setting = "\n364/585 RenderOption585: 0 -> 1\n",
        .readAt = "the job group's RenderOption585: the job context's monochrome switch, which draws text in raster "
                  "bands in black, and the page text's grey",
        .printers = kQuill | kPcl5c},
    {.items = {9020, 9021, 9022, 9023, 9024},
        .control = "render mode",
        .steps = "page 2000\npress 3034\npress 9022\nok\n",
        .readAt = "the job group's RenderMode; the shipped printers offer no render modes (RenderModesOffered "
                  "absent), so the group stays hidden and the job keeps the model's vector mode",
        .hidden = true},
    {.items = {3023},
        .control = "text table indicator",
        .steps = "page 2000\npress 3034\npress 3023\nok\n",
        .readAt = "shows a conflict of the alternate text table; hidden while none",
        .hidden = true},

    // Page 3000, Finishing. The printers have a duplex unit: both sides are
    // printed by the printer.
    {.items = {3011},
        .control = "both sides",
        .steps = "page 3000\npress 3011\n",
        .setting = "\n253 Duplex: 0 -> 2\n",
        .shows = "PJL SET BINDING=LONGEDGE",
        .pcl5Shows = "PJL @PJL SET DUPLEX=ON\nPJL @PJL SET BINDING=LONGEDGE\n"},
    {.items = {3012},
        .control = "both sides flipped up",
        .steps = "page 3000\npress 3011\npress 3012\n",
        .setting = "\n253 Duplex: 0 -> 1\n",
        .shows = "PJL SET BINDING=SHORTEDGE",
        .pcl5Shows = "PJL @PJL SET DUPLEX=ON\nPJL @PJL SET BINDING=SHORTEDGE\n"},
    {.items = {3015, 3017},
        .control = "pages per sheet",
        .steps = "page 3000\ntype 3015 4\n",
        .setting = "\n329/266 PagesPerSheet: 1 -> 4\n",
        .shows = "SetPageScale PageScale=real32_xy(0.476667,0.476667)"},
    {.items = {3016},
        .control = "pages per sheet by the arrows",
        .steps = "page 3000\nspin 3016 1\n",
        .setting = "\n329/266 PagesPerSheet: 1 -> 2\n"},
    {.items = {3019},
        .control = "page borders",
        .steps = "page 3000\ntype 3015 4\npress 3019\n",
        .setting = "\n329/267 NupOption267: 0 -> 1\n",
        .base = "page 3000\ntype 3015 4\n"},
    {.items = {3040, 3041},
        .control = "page order",
        .steps = "page 3000\ntype 3015 4\nchoose 3041 1\n",
        .setting = "\n329/268 NupOption268: 0 -> 1\n",
        .base = "page 3000\ntype 3015 4\n"},
    {.items = {3018},
        .control = "layout indicator",
        .steps = "page 3000\npress 3018\n",
        .readAt = "shows a conflict of the pages per sheet; hidden while none",
        .hidden = true},

    // Page 6000, Effects.
    {.items = {6021, 6022},
        .control = "scale",
        .steps = "page 6000\ntype 6021 50\n",
        .setting = "\n269 ScalePercent: 100 -> 50\n",
        .shows = "SetPageScale PageScale=real32_xy(0.5,0.5)",
        .pcl5Shows = "\nGL SC 0,0.8465,0,-0.8465,2\n"},  // the vector scale, half of 1.6933
    {.items = {6023},
        .control = "scale by the scroll bar",
        .steps = "page 6000\nscroll 6023 200\n",
        .setting = "\n269 ScalePercent: 100 -> 200\n",
        .shows = "SetPageScale PageScale=real32_xy(2,2)",
        .pcl5Shows = "\nGL SC 0,3.3866,0,-3.3866,2\n"},
    {.items = {6024, 6033},
        .control = "fit to another paper",
        .steps = "page 6000\npress 6024\nchoose 6033 3\n",
        .setting = "\n272 FitToSizePaperSize: 1 -> 23\n",
        .shows = "PJL SET PAPER=A4",
        .pcl5Shows = "\nESC &l 26A\n"},
    {.items = {6034},
        .control = "fit without scaling",
        .steps = "page 6000\npress 6024\nchoose 6033 3\npress 6034\n",
        .setting = "\n271 FitToSizeTarget: 1 -> 0\n",
        .base = "page 6000\npress 6024\nchoose 6033 3\n"},
    {.items = {6011},
        .control = "watermark",
        .steps = "page 6000\nchoose 6011 3\n",
        .setting = "\n364/379/383 WatermarkName: \"\" -> \"Draft\"\n",
        .kvprintShows = "Text TextData=uint16_array(5)[68,114,97,102,116]",
        .pageText = "\"Draft\"",
        .pageTextOnly = true},
    {.items = {6012},
        .control = "watermark on the first page only",
        .steps = "page 6000\nchoose 6011 3\npress 6012\n",
        .setting = "\n364/379/382 WatermarkPages: 2 -> 1\n",
        .base = "page 6000\nchoose 6011 3\n",
        .pageTextOnly = true},
    {.items = {5009, 5008, 5021, 5022, 5028},
        .control = "watermark laid level in the editor",
        .steps = "page 6000\nchoose 6011 3\npress 6013\npress 5009\nok\n",
        .readAt = "the printer's stored definition's WatermarkValue393 (angle mode), which the page text turns by",
        .base = "page 6000\nchoose 6011 3\n",
        .pageText = "TextOut 239,475 \"Draft\""},
    {.items = {5016, 5017},
        .control = "watermark size in the editor",
        .steps = "page 6000\nchoose 6011 3\npress 6013\ntype 5016 40\nok\n",
        .readAt = "the printer's stored definition's WatermarkValue390 (points), the page text's size",
        .base = "page 6000\nchoose 6011 3\n"},
    {.items = {5012, 5014, 5019, 5027},
        .control = "watermark font in the editor",
        .steps = "page 6000\nchoose 6011 3\npress 6013\nchoose 5019 0\nchoose 5014 8\nok\n",
        .readAt = "the printer's stored definition's WatermarkFontStyle and WatermarkShade, the page text's font "
                  "and colour",
        .base = "page 6000\nchoose 6011 3\n"},
    {.items = {6013, 5002, 5006},
        .control = "watermark renamed in the editor",
        .steps = "page 6000\nchoose 6011 3\npress 6013\ntype 5006 Secret\nok\n",
        .setting = "\n364/379/383 WatermarkName: \"\" -> \"Secret\"\n",
        .readAt = "the printer's stored definitions (StoredDefinitions.WatermarkList), which the page text draws from; "
                  "kvprint prints the model's own",
        .pageText = "\"Secret\""},
    {.items = {5003, 5004},
        .control = "new and deleted watermark",
        .steps = "page 6000\npress 6013\npress 5003\npress 5004\nok\n",
        .readAt = "the printer's stored definitions (StoredDefinitions.WatermarkList); a definition made and "
                  "deleted leaves none"},
    {.items = {6019},
        .control = "effects picture",
        .steps = "page 6000\nclick 6019 5 5\n",
        .readAt = "a picture; writes no setting"},
    {.items = {6025, 6026, 6014, 5020},
        .control = "effects indicators",
        .steps = "page 6000\npress 6025\npress 6026\npress 6014\npress 6013\npress 5020\nok\n",
        .readAt = "show a conflict of the scale, the fitting or the watermark; hidden while none",
        .hidden = true},

    // Page 13000, Colour (the colour printers).
    {.items = {13116},
        .control = "print in grey scale",
        .steps = "page 13000\npress 13116\n",
        .setting = "\n296 ColorMode: 1 -> 0\n",
        .printers = kPostScript},
    {.items = {13002, 13003, 13001},
        .control = "custom colour settings",
        .steps = "page 13000\npress 13003\n",
        .setting = "\n364/304 ColorSmartMode: 7 -> 6\n",
        .readAt = "the job group's ColorSmartMode: the colour-smart filter's choices for text, graphics and photos, "
                  "which leave the sample pages' black text and grey drawing as they are",
        .printers = kColour},
    {.items = {13004, 13506, 13511, 13516, 13523},
        .control = "colour options",
        .steps = "page 13000\npress 13003\npress 13004\nchoose 13506 1\nchoose 13511 1\nchoose 13516 1\nok\n",
        .readAt = "the job group's ColorSmart choices for text, graphics and photos, read by the colour-smart filter",
        .printers = kColour,
        .base = "page 13000\npress 13003\n"},
    {.items = {13526},
        .control = "PostScript setup lines",
        .steps = "page 13000\npress 13526\n",
        .setting = "\n364/608 SetupLine2: 0 -> 1\n",
        .printers = kPostScript},
    {.items = {13525},
        .control = "PostScript setup choice",
        .steps = "page 13000\nchoose 13525 1\n",
        .setting = "\n364/605 SetupLine1: 0 -> 1\n",
        .printers = kPostScript},
    {.items = {13528, 13530, 13527, 13525, 13526},
        .control = "PostScript rows on the other printers",
        .steps = "page 13000\nchoose 13525 1\npress 13526\n",
        .readAt = "the PostScript rows are a PostScript printer's; hidden on the others",
        .printers = kColour | kPcl5c,
        .hidden = true},
    // The black-and-white PCL 5C printer has no Colour page.
    {.items = {13116, 13003, 13004},
        .control = "colour page on a black-and-white printer",
        .steps = "page 13000\npress 13116\npress 13003\npress 13004\n",
        .readAt = "the Colour page is a colour printer's; the printer's options say BlackAndWhiteOnly",
        .printers = kPcl5c,
        .hidden = true},
};

// The pages of the sheets as the page builders place their controls: the
// item of every control, from the builders' item lists and indicators.
std::set<int> placedItems()
{
    std::string source;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KV_SOURCE_DIR) / "uiplugin"))
        if (entry.path().filename() == "PageBuilders.cpp") source = kv::test::fileBytes(entry.path());
    EXPECT_FALSE(source.empty()) << "no PageBuilders.cpp under uiplugin";
    std::set<int> items;
    const std::regex item(R"(\{(\d+), (?:\d+|kNoHelp)\})"), indicator(R"(indicator\(model, 0x[0-9A-Fa-f]+, (\d+))");
    for (const std::regex* pattern : {&item, &indicator})
        for (std::sregex_iterator it(source.begin(), source.end(), *pattern), end; it != end; ++it)
            if (const int id = std::stoi((*it)[1].str()); id != 0) items.insert(id);
    return items;
}

class SheetControlsTableTest : public SheetControlsTest, public ::testing::WithParamInterface<ShippedPrinter> { };

TEST_P(SheetControlsTableTest, EveryDocumentControlChangesTheJobAsItSays)
{
    const ShippedPrinter& printer = GetParam();
    install("P", printer.model);
    std::string base[3];
    std::string baseSteps = "-";
    for (const ControlCase& c : kDocumentControls) {
        if ((c.printers & printer.flag) == 0) continue;
        SCOPED_TRACE(c.control);
        if (baseSteps != c.base) {
            baseSteps = c.base;
            (void)sheet("P", baseSteps);
            base[0] = kvprintJob(printer);
            base[1] = gdisimJob(printer);
            base[2] = pageText("P");
        }
        const std::string report = sheet("P", c.steps, !c.hidden);
        if (c.hidden) {
            for (const int id : c.items) {
                if (c.steps == std::string() ||
                    std::string(c.steps).find(" " + std::to_string(id) + "\n") != std::string::npos) {
                    EXPECT_NE(report.find("script: no control " + std::to_string(id) + " "), std::string::npos) << id;
                }
            }
        }
        if (c.setting != nullptr) {
            EXPECT_NE(report.find(c.setting), std::string::npos) << report;
        }
        if (c.readAt != nullptr && c.setting == nullptr) {
            EXPECT_NE(report.find("no DEVMODE field changed"), std::string::npos) << report;
        }
        const std::string jobs[2] = {kvprintJob(printer), gdisimJob(printer)};
        for (int tool = 0; tool < 2; ++tool) {
            SCOPED_TRACE(tool == 0 ? "kvprint" : "gdisim");
            if (c.pageTextOnly && tool == 1) {
                EXPECT_EQ(jobs[tool], base[tool]) << "the printer interface library draws it";
                continue;
            }
            if (c.readAt != nullptr) {
                EXPECT_EQ(jobs[tool], base[tool]) << "feeds " << (c.readAt != nullptr ? c.readAt : "the page text");
                continue;
            }
            if (c.shows == nullptr) {
                EXPECT_NE(jobs[tool], base[tool]);
                continue;
            }
            std::string shown = tool == 0 && c.kvprintShows != nullptr ? c.kvprintShows : c.shows;
            if (printer.pcl5 && c.pcl5Shows != nullptr) {
                shown = c.pcl5Shows;
            } else if (printer.postScript || printer.pcl5) {
                // PostScript and PCL 5e jobs carry the same PJL header (the
                // PCL 5e listing shows its lines as "PJL @PJL ..."); the rest
                // is the job's own.
                if (!shown.starts_with("PJL ")) {
                    EXPECT_NE(jobs[tool], base[tool]);
                    continue;
                }
                shown = "@" + shown;
            }
            const auto holds = [&](const std::string& job) {
                return (c.firstPageOnly ? firstPageOf(job) : job).find(shown) != std::string::npos;
            };
            EXPECT_TRUE(holds(jobs[tool])) << shown << '\n' << jobs[tool].substr(0, 2000);
            EXPECT_FALSE(holds(base[tool])) << "the job without the control shows it too";
        }
        if (c.pageText != nullptr) {
            const std::string drawn = pageText("P");
            EXPECT_NE(drawn.find(c.pageText), std::string::npos) << drawn;
            EXPECT_EQ(base[2].find(c.pageText), std::string::npos) << base[2];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedPrinters, SheetControlsTableTest, ::testing::ValuesIn(kShippedPrinters),
    [](const ::testing::TestParamInfo<ShippedPrinter>& info) { return std::string(info.param.name); });

// The device sheet's controls: each feeds the printer's stored options,
// which the sheet shows again when it is opened next and later jobs read.
// The rows run in order on one printer: the memory is chosen last and then
// set back.
const ControlCase kDeviceControls[] = {
    {.items = {2021},
        .control = "printer picture",
        .steps = "page 7000\nclick 2021 5 5\n",
        .setting = "ComboBox 7071 \"Standard memory\"",
        .readAt = "a picture of the printer and its parts"},
    {.items = {11525},
        .control = "about on the device page",
        .steps = "page 7000\npress 11525\nok\n",
        .setting = "ComboBox 7071 \"Standard memory\"",
        .readAt = "shows the About box"},
    {.items = {7071},
        .control = "printer memory",
        .steps = "page 7000\nchoose 7071 1\n",
        .setting = "ComboBox 7071 \"8 MB or more\"",
        .readAt = "the printer's options' InstalledMemory, which the driver gives the generator as its "
                  "AvailableMemory: the font memory downloaded fonts are kept within, which a two-page job never "
                  "fills"},
    {.items = {7071},
        .control = "printer memory set back",
        .steps = "page 7000\nchoose 7071 0\n",
        .setting = "ComboBox 7071 \"Standard memory\"",
        .readAt = "the printer's options' InstalledMemory"},
};

TEST_F(SheetControlsTest, EveryDeviceControlFeedsThePrintersStoredOptions)
{
    install("P", KV_TEST_MODEL_PATH);
    (void)sheet("P", "");
    const std::string plain[2] = {kvprintJob(), gdisimJob()};
    for (const ControlCase& c : kDeviceControls) {
        SCOPED_TRACE(c.control);
        (void)deviceSheet("P", c.steps);
        // The sheet opened again shows what the printer's options hold.
        const std::string again = deviceSheet("P", "");
        EXPECT_NE(again.find(c.setting), std::string::npos) << again;
        (void)sheet("P", "");
        EXPECT_EQ(kvprintJob(), plain[0]) << "feeds " << c.readAt;
        EXPECT_EQ(gdisimJob(), plain[1]) << "feeds " << c.readAt;
    }
}

// Both sides chosen on the Finishing page: the shipped printer, with its
// duplex unit, prints them itself; the same printer without the unit (its
// options say so) prints one side and the driver asks for the backs by hand
// at the end of the document (the manual duplex escape).
TEST_F(SheetControlsTest, BothSidesArePrintedByThePrinterWithItsUnitAndByHandWithout)
{
    std::string model = kv::test::fileBytes(fs::path(KV_MODELS_SOURCE_DIR) / "quillmark-q30-q80.kvmodel");
    for (const std::string unit : {"DuplexUnitInstalled = value 1", "DuplexUnit = value 1"}) {
        ASSERT_NE(model.find(unit), std::string::npos) << unit;
        model.replace(model.find(unit), unit.size(), unit.substr(0, unit.size() - 1) + "0");
    }
    const fs::path source = m_root.path() / "without-unit.kvmodel", data = m_root.path() / "without-unit.kvm";
    kv::test::writeFileBytes(source, model);
    int status = 0;
    const std::string built = runTool(KVMODEL_TOOL_PATH, {source.string(), data.string()}, &status);
    ASSERT_EQ(status, 0) << built;

    const ShippedPrinter withoutUnit = {"Without unit", "", kQuill, false};
    const struct {
        const char* model;
        bool byHand;
    } printers[] = {{KV_TEST_MODEL_PATH, false}, {nullptr, true}};
    for (const auto& p : printers) {
        SCOPED_TRACE(p.byHand ? "without the duplex unit" : "with the duplex unit");
        const std::string modelPath = p.model != nullptr ? p.model : data.string();
        // A printer of its own, in a state of its own.
        const kv::test::TempStateRoot own;
        install("P", modelPath);
        const std::string report = sheet("P", "page 3000\npress 3011\n");
        EXPECT_NE(report.find("\n253 Duplex: 0 -> 2\n"), std::string::npos) << report;
        ShippedPrinter printer = withoutUnit;
        printer.model = modelPath.c_str();
        const std::string printed = kvprintJob(printer), rendered = gdisimJob();
        const std::string events = pageText("P");
        const bool escaped = events.find("ExtEscape 0x303EB8EE") != std::string::npos;
        if (p.byHand) {
            // The printer prints one side; the driver asks for the backs by
            // hand at the end of the document.
            EXPECT_NE(printed.find("PJL SET DUPLEX=OFF"), std::string::npos);
            EXPECT_NE(rendered.find("PJL SET DUPLEX=OFF"), std::string::npos);
            EXPECT_TRUE(escaped) << events;
        } else {
            EXPECT_NE(printed.find("PJL SET DUPLEX=ON\n  PJL SET BINDING=LONGEDGE"), std::string::npos);
            EXPECT_NE(rendered.find("PJL SET DUPLEX=ON\n  PJL SET BINDING=LONGEDGE"), std::string::npos);
            EXPECT_FALSE(escaped) << events;
        }
    }
}

// The pages laid out on the media pool, with margins adjusted to the medium
// or in reverse order keep their media type: the first BeginPage of each job
// names it as the plain job's does.
TEST_F(SheetControlsTest, ThePagesKeepTheirMediaTypeWhateverTheLayout)
{
    install("P", KV_TEST_MODEL_PATH);
    const std::string plain = "MediaType=ubyte_array(5)[80,108,97,105,110]";
    for (const char* steps : {"", "page 2000\npress 2060\n", "page 2000\npress 2061\n", "page 1000\npress 1025\n"}) {
        SCOPED_TRACE(steps);
        (void)sheet("P", steps);
        for (const std::string& job : {kvprintJob(), gdisimJob()}) {
            const size_t page = job.find("\nBeginPage ");
            ASSERT_NE(page, std::string::npos);
            const std::string beginPage = job.substr(page, job.find('\n', page + 1) - page);
            EXPECT_NE(beginPage.find(plain), std::string::npos) << beginPage;
        }
    }
}

// The grey choices on the colour PostScript printer, on the page Ghostscript
// draws of the job: grey until the colour page's grey box is cleared, then
// in colour, and grey again once the printing options' grayscale box is set.
TEST_F(SheetControlsTest, TheGreyChoicesDecideWhetherTheColourPrinterInksInColour)
{
    install("PS", KV_TEST_PS_MODEL_PATH);
    const struct {
        const char* choice;
        const char* steps;
        bool colour;
    } choices[] = {
        {"grey by default", "", false},
        {"grey scale cleared", "page 13000\npress 13116\n", true},
        {"grayscale set", "page 13000\npress 13116\npage 2000\npress 3034\npress 9015\nok\n", false},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.choice);
        (void)sheet("PS", c.steps);
        const fs::path job = m_root.path() / "colour.ps";
        postScriptJob(job);
        const RenderedPage page = renderedPage(job, true);
        size_t coloured = 0;
        for (size_t y = 0; y < page.height; ++y)
            for (size_t x = 0; x < page.width; ++x) {
                const uint8_t r = page.at(x, y, 0), g = page.at(x, y, 1), b = page.at(x, y, 2);
                if (std::max({r, g, b}) - std::min({r, g, b}) > 40) ++coloured;
            }
        if (c.colour)
            EXPECT_GT(coloured, 1000u);
        else
            EXPECT_EQ(coloured, 0u);
    }
}

// Every control the page builders place has a row, so that a control added
// to a page is added to a table too.
TEST_F(SheetControlsTest, EveryPlacedControlHasARow)
{
    std::set<int> covered;
    for (const std::span<const ControlCase> table :
        {std::span<const ControlCase>(kDocumentControls), std::span<const ControlCase>(kDeviceControls)})
        for (const ControlCase& c : table)
            covered.insert(c.items.begin(), c.items.end());
    const std::set<int> placed = placedItems();
    EXPECT_GT(placed.size(), 50u);
    for (const int id : placed)
        EXPECT_TRUE(covered.contains(id)) << "the control with item " << id << " has no row";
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

    const RenderedPage without = renderedPage(plainJob), with = renderedPage(draftJob);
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
    // "Draft" at 96 points, over three inches long, lies along the paper's
    // diagonal as its definition says (WatermarkValue393 = 1): its ink spans
    // inches both ways, not a line's height, and climbs from the lower left.
    EXPECT_GT(right - left, 150u);
    EXPECT_GT(bottom - top, 150u);
    double leftRows = 0, rightRows = 0;
    size_t leftInk = 0, rightInk = 0;
    for (size_t y = top; y <= bottom; ++y)
        for (size_t x = left; x <= right; ++x) {
            if (with.at(x, y) >= without.at(x, y)) continue;
            if (x < left + (right - left) / 3) leftRows += static_cast<double>(y), ++leftInk;
            if (x > right - (right - left) / 3) rightRows += static_cast<double>(y), ++rightInk;
        }
    ASSERT_GT(leftInk, 0u);
    ASSERT_GT(rightInk, 0u);
    EXPECT_GT(leftRows / static_cast<double>(leftInk), rightRows / static_cast<double>(rightInk) + 50);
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
        {"PS", KV_TEST_PS_MODEL_PATH, "KV Quillmark Q80 PS", "600 dpi colour office printer, PostScript"},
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
