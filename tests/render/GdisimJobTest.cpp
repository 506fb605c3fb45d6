// Whole jobs through the rendering driver's entries: gdisim loads KVRNDR by
// module name, replays a script and the spooled bytes are listed as pxldump
// lists them.
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/Winddi.h"
#include "platform/printerdata/DriverDataFile.h"
#include "platform/spooler/SpoolerControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/render/GdisimFixture.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/support/FileBytes.h"
#include "tests/render/TrueTypeImages.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/GdisimCommand.h"
#include "tools/gdisim/GradientSource.h"
#include "tools/gdisim/PrinterInstall.h"
#include "tools/pcldump/PclDecoder.h"
#include "tools/pxldump/PxlDecoder.h"
#include "tests/support/TextCounts.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The leak check at exit of a sanitizer build leaves thread-local storage
// alone: KVRNDR carries its own C++ run-time, whose thread-local blocks go
// with the library when it is unloaded, and the leak checker of this
// toolchain can fault walking them afterwards. Every other check stays on.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

namespace kv::test {
namespace {

// A public DEVMODE asking for the paper and orientation given.
std::vector<uint8_t> paperDevMode(short paper, short orientation)
{
    DEVMODEW dm {};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    dm.dmPaperSize = paper;
    dm.dmOrientation = orientation;
    std::vector<uint8_t> bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

class GdisimJobTest : public kv::test::GdisimFixture {
protected:
    // Replays the script; the exit status. The job's bytes land in m_bytes.
    int replay(const std::string& script, std::vector<std::string> extra = {})
    {
        m_out.str("");
        m_err.str("");
        m_listing.clear();
        const auto output = m_root.path() / "job.pxl";
        std::vector<std::string> args {"--driver", "KVRNDR", "--output", output.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(script);
        const int status = kv::gdi::runGdisim(args, m_out, m_err);
        m_bytes = fileBytes(output);
        return status;
    }
    // Replays a PCL XL job; the exit status. The job's listing lands in
    // m_listing.
    int run(const std::string& script, std::vector<std::string> extra = {})
    {
        const int status = replay(script, std::move(extra));
        if (!m_bytes.empty()) {
            pxldump::DecodeError error;
            pxldump::DecodeOptions options;
            options.check = true;
            EXPECT_TRUE(pxldump::decode(
                reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size(), options, m_listing, error))
                << error.offset << ": " << error.message << "\n"
                << m_listing;
        }
        return status;
    }
    // Decodes the job's images into m_images and its patterns into
    // m_patterns, in order; false when the job does not decode.
    bool decodeImages()
    {
        m_images.clear();
        m_patterns.clear();
        pxldump::DecodeOptions options;
        options.onImage = [&](const pxldump::DecodedImage& image) {
            (image.pattern ? m_patterns : m_images).push_back(image);
        };
        std::string listing;
        pxldump::DecodeError error;
        return pxldump::decode(
            reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size(), options, listing, error);
    }
    // A script of the lines for a printer of the model (the Q30/Q80 when
    // none is named).
    std::string inlineScript(const std::string& lines, const std::string& printer = kPclXlPrinter)
    {
        const auto path = m_root.path() / "inline.gdi";
        std::ofstream(path) << "printer " << printer << "\n" << lines;
        return path.string();
    }
    // The job's bytes as pcldump reads them, with its checks; m_listing gets
    // the listing and m_rasters the raster graphics, decoded.
    ::testing::AssertionResult pcl5Checks()
    {
        m_listing.clear();
        m_rasters.clear();
        pcldump::DecodeOptions options;
        options.check = true;
        options.rasters = &m_rasters;
        pcldump::DecodeError error;
        if (pcldump::decode(
                reinterpret_cast<const uint8_t*>(m_bytes.data()), m_bytes.size(), options, m_listing, error))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << error.offset << ": " << error.message << "\n" << m_listing;
    }
    std::vector<uint8_t> jobBytes() const { return std::vector<uint8_t>(m_bytes.begin(), m_bytes.end()); }

    static constexpr const char* kPclXlPrinter = "\"KV Quillmark Q30/Q80\" model=quillmark-q30-q80";
    static constexpr const char* kPostScriptPrinter = "\"KV Quillmark Q80 PS\" model=quillmark-q80-ps";
    static constexpr const char* kPcl5Printer = "\"KV Quillmark Q80 PCL 5C\" model=quillmark-q80-pcl5c";

    TempStateRoot m_root;
    std::ostringstream m_out, m_err;
    std::vector<pcldump::DecodedRaster> m_rasters;
    std::string m_bytes;
    std::string m_listing;
    std::vector<pxldump::DecodedImage> m_images, m_patterns;
};

TEST_F(GdisimJobTest, TheFirstJobPrintsTwoLandscapePagesOnA4WithItsCopies)
{
    ASSERT_EQ(run(KV_RENDER_TEST_DATA "/first-job.gdi"), 0) << m_err.str();
    EXPECT_NE(m_listing.find("  PJL SET QTY=3\n"), std::string::npos) << m_listing;
    // Landscape is orientation 1; A4 is named by its text.
    EXPECT_EQ(occurrences(m_listing, "BeginPage Orientation=ubyte(1)"), 2u) << m_listing;
    EXPECT_EQ(occurrences(m_listing, "MediaSize=ubyte_array(2)[65,52]"), 2u) << m_listing;
    EXPECT_EQ(occurrences(m_listing, "\nEndPage "), 2u) << m_listing;
    EXPECT_NE(m_listing.find("CloseDataSource\nEndSession\n"), std::string::npos) << m_listing;
}

TEST_F(GdisimJobTest, ADocumentEndedBeforeItsFirstPageWritesNothing)
{
    ASSERT_EQ(run(inlineScript("enable\nstartdoc \"Empty\"\nenddoc\ndisable\n")), 0) << m_err.str();
    EXPECT_TRUE(m_bytes.empty()) << m_listing;
}

// The engine loads and unloads the driver once per use. Every round starts
// from an unmapped library, so the image's static objects (the collectable
// factory with its registrations, the driver server, the platform services)
// are made anew, and its stop and unload must give back everything: engine
// memory and semaphores here, the heap at the sanitizer's exit check.
TEST_F(GdisimJobTest, LoadingAndUnloadingTheDriverRepeatedlyGivesBackWhatItMade)
{
    const auto problem = kv::gdi::installPrinter(u"KV Quillmark Q30/Q80", "quillmark-q30-q80", KV_RENDER_MODELS_DIR);
    ASSERT_FALSE(problem) << *problem;
    const std::string library = KV_RENDER_DRIVER_DIR "/libKVRNDR.so";
    const int64_t blocks = kv::gdi::EngineControl::liveMemoryBlocks();
    const size_t semaphores = kv::gdi::EngineControl::liveSemaphores();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "still mapped before the load";
        std::string error;
        auto driver = kv::gdi::DriverLibrary::load("KVRNDR", error);
        ASSERT_NE(driver, nullptr) << error;
        EXPECT_GT(kv::gdi::EngineControl::liveSemaphores(), semaphores) << "the driver's start-up made its locks";
        {
            kv::gdi::DeviceContext device(*driver, u"KV Quillmark Q30/Q80");
            ASSERT_TRUE(device.enable({})) << device.error();
            ASSERT_TRUE(device.startDoc(u"Round")) << device.error();
            ASSERT_TRUE(device.startPage()) << device.error();
            ASSERT_TRUE(device.sendPage()) << device.error();
            ASSERT_TRUE(device.endDoc()) << device.error();
        }
        driver.reset();
        EXPECT_EQ(kv::gdi::EngineControl::liveMemoryBlocks(), blocks);
        EXPECT_EQ(kv::gdi::EngineControl::liveSemaphores(), semaphores);
    }
    EXPECT_EQ(dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "still mapped after the last unload";
}

// The sample's pages through the driver's entries: each figure with its
// path operators, dashes, joins and caps, the clips, the hatch and pattern
// brushes, and each image with its size and compression.
TEST_F(GdisimJobTest, TheSampleScriptPrintsItsVectorAndImagePages)
{
    ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi"), 0) << m_err.str();
    EXPECT_EQ(occurrences(m_listing, "\nEndPage "), 5u) << m_listing;
    for (const char* line : {
             "BezierRelPath NumberOfPoints=uint16(12)",
             "RectanglePath BoundingBox=sint16_box(300,2400,1300,3000)",
             "CloseSubPath",
             "SetLineDash LineDashStyle=uint16_array(2)[12,12] DashOffset=uint16(0)",
             "SetLineDash LineDashStyle=uint16_array(4)[12,36,12,12] DashOffset=uint16(12)",
             "SetLineDash LineDashStyle=uint16_array(1)[1] DashOffset=uint16(0)",
             "SetLineJoin LineJoinStyle=ubyte(1)",
             "SetLineJoin LineJoinStyle=ubyte(2)",
             "SetLineCap LineCapStyle=ubyte(1)",
             "SetLineCap LineCapStyle=ubyte(2)",
             "SetMiterLimit MiterLength=uint16(4)",
             "SetFillMode FillMode=ubyte(0)",
             "SetClipReplace ClipRegion=ubyte(0)",
             "BeginRastPattern ColorMapping=ubyte(1) ColorDepth=ubyte(0) SourceWidth=uint16(8) SourceHeight=uint16(8)",
             "BeginRastPattern ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(8) SourceHeight=uint16(8)",
             "SetBrushSource PatternSelectID=",
             "BeginImage ColorMapping=ubyte(1) ColorDepth=ubyte(0) SourceWidth=uint16(500) SourceHeight=uint16(300)",
             "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(8) SourceHeight=uint16(8) "
             "DestinationSize=uint16_xy(1200,800)",
             "BeginImage ColorMapping=ubyte(0) ColorDepth=ubyte(2) SourceWidth=uint16(1900) SourceHeight=uint16(500)",
             "CompressMode=ubyte(1)",
         })
        EXPECT_NE(m_listing.find(line), std::string::npos) << line << "\n" << m_listing;
}

// The sample's text pages through DrvTextOut: each face downloaded once
// before its first use with every character it prints (pxldump's checks),
// 9- and 10-point text as bitmap glyphs and larger text as TrueType fonts,
// with the underline, strike-out and opaque box as rectangles. The
// double-byte strings print in the collection member they name (the second,
// WenQuanYi Micro Hei Mono) and never in the first; the turned runs and the
// column in the member's "@" face step down or up the page.
TEST_F(GdisimJobTest, TheSampleScriptPrintsItsTextPagesThroughTheEntries)
{
    ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi", {"--trace"}), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("trace: DrvTextOut"), std::string::npos);
    for (const char* face : {"TTDejaVu Sans", "BMDejaVu Sans", "TTDejaVu Serif", "TTDejaVu Sans Mono",
             "TTWenQuanYi Micro Hei Mono\"", "BMWenQuanYi Micro Hei Mono\""}) {
        SCOPED_TRACE(face);
        EXPECT_NE(m_listing.find(face), std::string::npos) << m_listing;
    }
    EXPECT_EQ(m_listing.find("WenQuanYi Micro Hei\""), std::string::npos) << "the collection's first member";
    EXPECT_EQ(occurrences(m_listing, " YSpacingData="), 5u)
        << "turned by 90, 270, 30 and 330 degrees, and down a column";
    // One header per face and size kind: no font goes out twice.
    std::set<std::string> headers;
    std::istringstream lines(m_listing);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("BeginFontHeader ")) {
            EXPECT_TRUE(headers.insert(line).second) << line;
        }
    EXPECT_GE(headers.size(), 8u);
}

// The trace shows which files a job touches: the driver data mapped by the
// engine, the stored settings through the driver's memory streams, the native
// image bound at start, and no file opened any other way.
TEST_F(GdisimJobTest, TheTraceListsTheFilesTheJobTouches)
{
    ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi", {"--trace"}), 0) << m_err.str();
    const std::string trace = m_out.str();
    std::vector<std::string> files;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("file: ") && !line.starts_with("file: debug ")) files.push_back(line);
    const std::string data = kv::platform::driverDataFile(u"KV Quillmark Q30/Q80").string();
    const std::vector<std::string> expected {
        "file: EngLoadImage ntdll.dll",
        "file: EngLoadModule " + data,
        "file: EngMapModule " + data + " size=" + std::to_string(std::filesystem::file_size(data)),
        "file: EngFreeModule " + data,
        "file: EngUnloadImage ntdll.dll",
    };
    EXPECT_EQ(files, expected) << trace;
    EXPECT_LT(trace.find("file: EngMapModule "), trace.find("trace: DrvEnablePDEV")) << "listed before its entry";
    EXPECT_NE(trace.find("file: debug GInputStreamNT: memory, "), std::string::npos) << trace;
    EXPECT_NE(trace.find("file: debug GOutputStreamNT: memory, "), std::string::npos) << trace;
}

TEST_F(GdisimJobTest, RemoveNativeTakesTheImageOrOneFunctionAway)
{
    ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi", {"--trace", "--remove-native", "ntdll.dll"}), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("file: EngLoadImage ntdll.dll failed\n"), std::string::npos) << m_out.str();
    EXPECT_EQ(m_out.str().find("file: EngUnloadImage"), std::string::npos) << "nothing was bound";
    EXPECT_EQ(occurrences(m_listing, "\nEndPage "), 5u);

    kv::gdi::EngineControl::reset();
    ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi", {"--trace", "--remove-native", "ZwReadFile"}), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("file: EngUnloadImage ntdll.dll\n"), std::string::npos)
        << "an incomplete image is unloaded at once";

    std::filesystem::remove(m_root.path() / "job.pxl");
    EXPECT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi", {"--remove-native", "ZwDeleteFile"}), 2);
    EXPECT_EQ(m_err.str(), "gdisim: --remove-native: ntdll.dll has no function ZwDeleteFile\n");
    EXPECT_TRUE(m_bytes.empty());
}

// The sample job on the driver's own kernel layers (driver data mapped by the
// engine, stored settings through the driver's memory streams) prints the
// bytes it printed when the driver read its files through the host, with the
// engine's clock set; also without the native image, or with one of its
// functions gone, since the job touches no native file.
TEST_F(GdisimJobTest, TheSampleJobPrintsTheSameBytesOnTheDriversOwnLayers)
{
    constexpr size_t kSampleBytes = 411581;
    constexpr uLong kSampleCrc = 0xED90B8B6;
    const ENG_TIME_FIELDS clock {2026, 3, 14, 9, 26, 53, 589, 6};
    kv::gdi::EngineControl::setLocalTime(clock);
    ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi"), 0) << m_err.str();
    const std::string sample = m_bytes;
    EXPECT_EQ(sample.size(), kSampleBytes);
    EXPECT_EQ(::crc32(::crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(sample.data()), uInt(sample.size())),
        kSampleCrc);
    for (const char* removed : {"ntdll.dll", "ZwCreateFile", "RtlLargeIntegerSubtract"}) {
        SCOPED_TRACE(removed);
        kv::gdi::EngineControl::reset();
        kv::gdi::EngineControl::setLocalTime(clock);
        if (std::string(removed) == "ntdll.dll")
            kv::gdi::EngineControl::removeNativeImage();
        else
            ASSERT_TRUE(kv::gdi::EngineControl::removeNativeFunction(removed));
        ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi"), 0) << m_err.str();
        EXPECT_TRUE(m_bytes == sample) << "the job differs from the sample";
    }
}

// A job whose pages are stored to be printed last first keeps them, and
// their fonts, in spool files the driver opens and removes with native
// calls; without "ntdll.dll" no page can be stored, so the job fails at its
// first page, is aborted and says so, and leaves nothing behind.
TEST_F(GdisimJobTest, StoredPagesGoThroughNativeFilesOrTheJobEndsCleanly)
{
    std::ifstream sample(KV_RENDER_SCRIPTS "/sample.gdi");
    std::string script {std::istreambuf_iterator<char>(sample), std::istreambuf_iterator<char>()};
    const std::string enable = "enable dmPaperSize=9 dpi=600";
    ASSERT_NE(script.find(enable), std::string::npos);
    script.replace(script.find(enable), enable.size(), enable + " settings=ReversePageOrder:1");
    const auto path = m_root.path() / "reverse.gdi";
    std::ofstream(path) << script;

    ASSERT_EQ(run(path.string(), {"--trace"}), 0) << m_err.str();
    EXPECT_EQ(occurrences(m_listing, "\nEndPage "), 5u);
    // Each spool file: its opens less its closes, and whether it was deleted
    // (a native delete opens the file to delete it as it closes).
    std::map<std::string, std::pair<int, bool>> opened;
    std::istringstream lines(m_out.str());
    for (std::string line; std::getline(lines, line);) {
        for (const std::string call : {"file: ZwCreateFile ", "file: ZwClose "}) {
            if (!line.starts_with(call)) continue;
            const std::string file = line.substr(call.size(), line.find(" access=") - call.size());
            if (!file.ends_with(".rpg") && !file.ends_with(".rft")) continue;
            if (line.find(" access=0x110000 ") != std::string::npos)
                opened[file].second = true;
            else
                opened[file].first += call == "file: ZwClose " ? -1 : 1;
        }
    }
    size_t pageFiles = 0;
    for (const auto& [file, state] : opened) {
        pageFiles += file.ends_with(".rpg");
        EXPECT_EQ(state.first, 0) << file;
        EXPECT_TRUE(state.second) << file;
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    }
    EXPECT_EQ(pageFiles, 5u) << "one file for each stored page";

    kv::gdi::EngineControl::reset();
    EXPECT_EQ(run(path.string(), {"--trace", "--remove-native", "ntdll.dll"}), 1);
    EXPECT_NE(m_err.str().find("DrvStartPage failed"), std::string::npos) << m_err.str();
    EXPECT_NE(m_out.str().find("DrvEndDoc(abort)"), std::string::npos) << m_out.str();
    EXPECT_TRUE(m_bytes.empty());
    for (const auto& [file, state] : opened)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
}

// The images decode the right way up: the sources' gradient starts dark at
// the top-left corner and ends light at the bottom-right.
TEST_F(GdisimJobTest, TheSamplesImagesDecodeTheRightWayUp)
{
    ASSERT_EQ(run(KV_RENDER_SCRIPTS "/sample.gdi"), 0) << m_err.str();
    ASSERT_TRUE(decodeImages());
    const auto& images = m_images;
    ASSERT_GE(images.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const pxldump::DecodedImage& image = images[i];
        EXPECT_EQ(image.width, 500u);
        EXPECT_EQ(image.height, 300u);
        const size_t last = (size_t(image.width) * image.height - 1) * 3;
        EXPECT_LT(image.rgb[0], image.rgb[last]) << "top-left darker than bottom-right";
    }
}

// On the PCL 5 printer, which prints grey, the sample's images go as
// adaptive raster (the row encoders' per-row choice of plain, run-length
// and delta rows): the job passes pcldump's checks, and the images decode
// whole (300 rows of 500 pixels) and the right way up. The grey images
// take both run-length and delta rows, and decode as the gradient drawn:
// every grey is the one on its left or one more, and the one above it or
// one more; the colour image's greys are, pixel by pixel, the printer's
// grey of the gradient's colour, (30 R + 59 G + 11 B) / 100.
TEST_F(GdisimJobTest, TheSamplesImagesGoAsAdaptiveRowsOnThePcl5Printer)
{
    std::string sample = fileBytes(KV_RENDER_SCRIPTS "/sample.gdi");
    sample.erase(0, sample.find('\n', sample.find("printer ")) + 1);
    ASSERT_EQ(replay(inlineScript(sample, kPcl5Printer)), 0) << m_err.str();
    ASSERT_TRUE(pcl5Checks());
    EXPECT_GE(occurrences(m_listing, "ESC *b 5M\n"), 3u) << m_listing;
    size_t images = 0;
    size_t greys = 0;
    for (const pcldump::DecodedRaster& raster : m_rasters) {
        if (raster.width != 500) continue;
        SCOPED_TRACE(images);
        ++images;
        ASSERT_EQ(raster.rows.size(), 300u);
        ASSERT_FALSE(raster.rows.front().empty());
        ASSERT_FALSE(raster.rows.back().empty());
        // The gradient starts dark at the top-left and ends light at the end
        // of the last row sent; the palette's entry k is grey k.
        EXPECT_LT(raster.rows.front().front(), raster.rows.back().back());
        // The one-bit image goes in rows of 63 bytes under a palette of its
        // own; the grey ones in rows of a byte a pixel.
        EXPECT_EQ(raster.bitsPerPixel, raster.rows.front().size() == 500 ? 8 : 1);
        if (raster.rows.front().size() != 500) continue;
        ++greys;
        EXPECT_GT(raster.adaptiveEntries[2], 0u) << "run-length rows";
        EXPECT_GT(raster.adaptiveEntries[3], 0u) << "delta rows";
        // The sample draws the one-bit image, the 8-bit one and then the
        // colour one.
        if (greys == 2) {
            for (size_t y = 0; y < raster.rows.size(); ++y)
                for (size_t x = 0; x < raster.rows[y].size(); ++x) {
                    const uint32_t colour = kv::gdi::gradientPixel(int64_t(x), int64_t(y), 500, 300);
                    const uint32_t grey =
                        (30 * (colour >> 16) + 59 * (colour >> 8 & 0xFF) + 11 * (colour & 0xFF)) / 100;
                    ASSERT_EQ(raster.rows[y][x], grey) << "row " << y << " place " << x;
                }
        }
        const auto step = [](uint8_t from, uint8_t to) { return to == from || to == from + 1; };
        for (size_t y = 0; y < raster.rows.size(); ++y) {
            const std::vector<uint8_t>& row = raster.rows[y];
            ASSERT_EQ(row.size(), 500u) << "row " << y;
            for (size_t x = 0; x < row.size(); ++x) {
                if (x > 0) {
                    ASSERT_TRUE(step(row[x - 1], row[x])) << "row " << y << " place " << x;
                }
                if (y > 0) {
                    ASSERT_TRUE(step(raster.rows[y - 1][x], row[x])) << "row " << y << " place " << x;
                }
            }
        }
    }
    EXPECT_GE(images, 3u);
    EXPECT_GE(greys, 2u);
}

// A one-bit image 2000 pixels wide on the shipped PCL 5 printer. In colour
// it goes as adaptive raster: its gradient changes a byte or two from row
// to row, so most rows go as delta rows of 250 bytes, their changes in any
// of the row's 64-byte words. With black and white chosen in the DEVMODE it
// goes bit for bit as run-length rows. The two jobs decode to the same
// rows, each the other's inverse where the two printers' indexes differ.
TEST_F(GdisimJobTest, AWideOneBitImageGoesAsDeltaRowsAsItDoesInBlackAndWhite)
{
    const auto rowsOf = [this](const std::string& settings) {
        std::vector<std::vector<uint8_t>> rows;
        const std::string script = "enable dmPaperSize=9 dpi=600" + settings +
            "\nstartdoc \"Wide\"\nstartpage\nimage 300 300 2300 600 bpp=1\nsendpage\nenddoc\ndisable\n";
        EXPECT_EQ(replay(inlineScript(script, kPcl5Printer)), 0) << m_err.str();
        EXPECT_TRUE(pcl5Checks());
        for (const pcldump::DecodedRaster& raster : m_rasters) {
            if (raster.width != 2000) continue;
            rows = raster.rows;
            EXPECT_EQ(raster.bitsPerPixel, 1);
            if (settings.empty()) {
                EXPECT_GT(raster.adaptiveEntries[3], 150u) << "delta rows";
            }
        }
        return rows;
    };
    const std::vector<std::vector<uint8_t>> colour = rowsOf("");
    const std::vector<std::vector<uint8_t>> blackAndWhite = rowsOf(" settings=ColorMode:3");
    ASSERT_EQ(colour.size(), 300u);
    ASSERT_EQ(blackAndWhite.size(), 300u);
    EXPECT_EQ(occurrences(m_listing, "ESC *b 5M\n"), 0u);
    std::optional<bool> inverse;
    for (size_t y = 0; y < colour.size(); ++y) {
        ASSERT_EQ(colour[y].size(), 250u) << "row " << y;
        ASSERT_EQ(blackAndWhite[y].size(), 250u) << "row " << y;
        for (size_t x = 0; x < 250; ++x) {
            if (!inverse) inverse = colour[y][x] != blackAndWhite[y][x];
            const uint8_t expected = *inverse ? uint8_t(~blackAndWhite[y][x]) : blackAndWhite[y][x];
            ASSERT_EQ(colour[y][x], expected) << "row " << y << " byte " << x;
        }
    }
}

// With black and white chosen in the DEVMODE, the PCL 5 printer sends its
// images as run-length rows of one bit. The sample's one-bit image, whose
// gradient takes the nearer of black and white, goes bit for bit: each row
// is black up to a place and white after it (no halftone's pattern), the
// place moves left row by row down the image, which begins black at its
// top-left corner and ends white at its bottom-right one, and the bits past
// its 500 pixels are clear.
TEST_F(GdisimJobTest, TheSamplesImagesGoAsOneBitRunLengthRowsInBlackAndWhiteOnThePcl5Printer)
{
    std::string sample = fileBytes(KV_RENDER_SCRIPTS "/sample.gdi");
    sample.erase(0, sample.find('\n', sample.find("printer ")) + 1);
    const std::string enable = "enable dmPaperSize=9 dpi=600";
    ASSERT_NE(sample.find(enable), std::string::npos);
    sample.insert(sample.find(enable) + enable.size(), " settings=ColorMode:3");
    ASSERT_EQ(replay(inlineScript(sample, kPcl5Printer)), 0) << m_err.str();
    ASSERT_TRUE(pcl5Checks());
    EXPECT_GE(occurrences(m_listing, "ESC *b 2M\n"), 3u) << m_listing;
    EXPECT_EQ(occurrences(m_listing, "ESC *b 5M\n"), 0u);
    // The set bits a row starts with, when all its others are clear.
    const auto blackThenWhite = [](const std::vector<uint8_t>& row) -> std::optional<size_t> {
        size_t set = 0;
        while (set < row.size() * 8 && (row[set / 8] & (0x80 >> (set % 8))) != 0)
            ++set;
        for (size_t bit = set; bit < row.size() * 8; ++bit)
            if ((row[bit / 8] & (0x80 >> (bit % 8))) != 0) return std::nullopt;
        return set;
    };
    size_t images = 0;
    size_t bitForBit = 0;
    for (const pcldump::DecodedRaster& raster : m_rasters) {
        if (raster.width != 500) continue;
        SCOPED_TRACE(images);
        ++images;
        EXPECT_EQ(raster.bitsPerPixel, 1);
        ASSERT_EQ(raster.rows.size(), 300u);
        std::vector<size_t> blacks;
        for (const auto& row : raster.rows) {
            ASSERT_EQ(row.size(), 63u);
            if (const std::optional<size_t> black = blackThenWhite(row)) blacks.push_back(*black);
        }
        if (blacks.size() != raster.rows.size()) continue;
        ++bitForBit;
        EXPECT_GT(blacks.front(), 0u);
        EXPECT_LT(blacks.back(), 500u);
        EXPECT_TRUE(std::is_sorted(blacks.rbegin(), blacks.rend()));
        EXPECT_GT(blacks.front(), blacks.back());
    }
    EXPECT_GE(images, 3u);
    EXPECT_EQ(bitForBit, 1u);
}

// A run-length source is expanded through the engine into the picture its
// plain form gives; 4-bit patterns paint as the other depths do.
TEST_F(GdisimJobTest, RunLengthSourcesPrintAsTheirPlainForms)
{
    ASSERT_EQ(run(inlineScript("enable\nstartdoc\nstartpage\n"
                               "image 100 100 400 160 bpp=8\nimage 100 300 400 360 bpp=rle8\n"
                               "image 100 500 400 560 bpp=4\nimage 100 700 400 760 bpp=rle4\n"
                               "fill 100,900 400,900 400,1000 100,1000 colour=0x336699 pattern=4\n"
                               "sendpage\nenddoc\ndisable\n")),
        0)
        << m_err.str();
    ASSERT_TRUE(decodeImages());
    const auto& images = m_images;
    const auto& patterns = m_patterns;
    ASSERT_EQ(images.size(), 4u);
    for (size_t i : {0u, 2u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(images[i + 1].width, 300u);
        EXPECT_EQ(images[i + 1].height, 60u);
        EXPECT_EQ(images[i + 1].rgb, images[i].rgb);
        // The gradient runs from dark to light, so the runs are not one colour.
        EXPECT_LT(images[i].rgb[0], images[i].rgb[images[i].rgb.size() - 3]);
    }
    EXPECT_EQ(patterns.size(), 1u);
}

// An indexed source of its own colours prints in them, whether the
// translation hands the driver its table or only answers XLATEOBJ_piVector.
TEST_F(GdisimJobTest, AnIndexedSourcePrintsInItsOwnColoursThroughEitherTranslation)
{
    ASSERT_EQ(run(inlineScript("enable\nstartdoc\nstartpage\n"
                               "image 100 100 400 160 bpp=4 palette=0xFF0000,0x0000FF xlate=table\n"
                               "image 100 300 400 360 bpp=4 palette=0xFF0000,0x0000FF xlate=vector\n"
                               "image 100 500 400 560 bpp=rle8 palette=0xFF0000,0x0000FF xlate=vector\n"
                               "sendpage\nenddoc\ndisable\n")),
        0)
        << m_err.str();
    ASSERT_TRUE(decodeImages());
    const auto& images = m_images;
    ASSERT_EQ(images.size(), 3u);
    std::set<uint32_t> colours;
    for (size_t at = 0; at + 2 < images[0].rgb.size(); at += 3)
        colours.insert(
            uint32_t(images[0].rgb[at]) << 16 | uint32_t(images[0].rgb[at + 1]) << 8 | images[0].rgb[at + 2]);
    // The printer prints grey: red gives red's grey (76) and blue blue's
    // (28), never the other way round.
    EXPECT_EQ(colours, (std::set<uint32_t> {0x4C4C4C, 0x1C1C1C}));
    EXPECT_EQ(images[1].rgb, images[0].rgb);
    EXPECT_EQ(images[2].rgb, images[0].rgb);

    EXPECT_EQ(run(inlineScript("enable\nimage 0 0 10 10 bpp=24 palette=0xFF0000\n")), 1);
    EXPECT_NE(m_err.str().find("palette needs an indexed bpp"), std::string::npos) << m_err.str();
}

// A pattern brush of a picture keeps the picture's size and its light and
// dark parts, top-down or not; a file that is not a picture is refused.
TEST_F(GdisimJobTest, APatternBrushOfAPictureKeepsItsSizeAndItsPicture)
{
    const std::string picture = KV_RENDER_TEST_DATA "/pattern-16x12.png";
    ASSERT_EQ(run(inlineScript("enable\nstartdoc\nstartpage\n"
                               "fill 100,100 400,100 400,400 100,400 pattern=24 patternfile=" +
                  picture +
                  "\n"
                  "fill 500,100 800,100 800,400 500,400 pattern=8 bottomup patternfile=" +
                  picture + "\nsendpage\nenddoc\ndisable\n")),
        0)
        << m_err.str();
    ASSERT_TRUE(decodeImages());
    const auto& patterns = m_patterns;
    ASSERT_EQ(patterns.size(), 2u);
    for (const auto& pattern : patterns) {
        ASSERT_EQ(pattern.width, 16u);
        ASSERT_EQ(pattern.height, 12u);
        const auto at = [&](size_t x, size_t y) { return pattern.rgb[(y * pattern.width + x) * 3 + 1]; };
        // The top rows and the left columns are dark, the rest light.
        EXPECT_LT(at(8, 1), 0x80);
        EXPECT_LT(at(0, 8), 0x80);
        EXPECT_GT(at(8, 8), 0x80);
    }

    EXPECT_EQ(run(inlineScript("enable\nstartdoc\nstartpage\nfill 0,0 9,0 9,9 pattern=24 patternfile=" +
                  std::string(KV_RENDER_TEST_DATA "/first-job.gdi") + "\n")),
        1);
    EXPECT_NE(m_err.str().find("patternfile is not a PNG file"), std::string::npos) << m_err.str();
}

// A failed engine allocation in the middle of the sample leaves out what it
// was for; the job goes on and stays whole.
TEST_F(GdisimJobTest, FailedEngineAllocationsLeaveOutWhatTheyWereFor)
{
    std::ifstream in(KV_RENDER_SCRIPTS "/sample.gdi");
    const std::string sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t firstPage = sample.find("startpage\n");
    ASSERT_NE(firstPage, std::string::npos);
    for (const char* kind : {"brush", "path", "clip", "bitmap"})
        for (int nth : {1, 3}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(nth));
            std::string script = sample;
            script.insert(firstPage + 10, "failalloc " + std::string(kind) + " " + std::to_string(nth) + "\n");
            const auto path = m_root.path() / "failing.gdi";
            std::ofstream(path) << script;
            EXPECT_EQ(run(path.string()), 0) << m_err.str();
            EXPECT_EQ(occurrences(m_listing, "\nEndPage "), 5u);
        }
}

// The driver's heap reports at stop and again at unload, when every static
// object of the library has ended: by then each block it took is given back.
TEST_F(GdisimJobTest, AfterAWholeJobTheDriversHeapFreedEveryBlockItTook)
{
    // The sample also realises fonts, whose records and keys the driver
    // frees when the engine destroys the fonts.
    for (const std::string script : {KV_RENDER_TEST_DATA "/first-job.gdi", KV_RENDER_SCRIPTS "/sample.gdi"}) {
        SCOPED_TRACE(script);
        kv::gdi::EngineControl::reset();
        ::setenv("KV_GDI_DEBUG", "1", 1);
        testing::internal::CaptureStderr();
        const int status = run(script);
        const std::string trace = testing::internal::GetCapturedStderr();
        ::unsetenv("KV_GDI_DEBUG");
        ASSERT_EQ(status, 0) << m_err.str();
        const auto lastCount = [&](const std::string& label) -> long {
            const size_t at = trace.rfind(label);
            return at == std::string::npos ? -1 : std::stol(trace.substr(at + label.size()));
        };
        EXPECT_EQ(occurrences(trace, "   MallocDebugReport:  counts for malloc/free\n"), 2u) << trace;
        const long mallocs = lastCount("\tNumber of mallocs made:");
        EXPECT_GT(mallocs, 0) << trace;
        EXPECT_EQ(lastCount("\tNumber of frees made:"), mallocs) << trace;
        EXPECT_EQ(lastCount("\tMemory currently allocated:"), 0) << trace;
        EXPECT_EQ(lastCount("\tWatchdog errors - front:"), 0) << trace;
        EXPECT_EQ(lastCount("\tWatchdog errors - rear: "), 0) << trace;
        EXPECT_NE(trace.find("Tail of linked memory list is NULL!"), std::string::npos) << trace;
    }
}

// Scripts that state what each probing call answers, and what the job then
// holds and must not hold.
TEST_F(GdisimJobTest, CallOrderAbortAndErrorsAnswerAsTheScriptsExpect)
{
    struct Case {
        const char* script;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"call-order.gdi", {"EndPage", "EndSession"}, {}},
        // The open page is ended before the job is aborted.
        {"abort-mid-page.gdi", {"EndPage PageCopies=uint16(1)\nCloseDataSource\nEndSession\n"}, {}},
        // Only the first page reached the spooler; the end wrote nothing more.
        {"spooler-fails.gdi", {"EndPage"}, {"EndSession"}},
        // The error state refuses a new document: nothing of it is written.
        {"error-state.gdi", {"EndPage"}, {"EndSession"}},
        {"old-engine.gdi", {}, {}},
        {"short-record.gdi", {}, {}},
        {"thrown.gdi", {}, {"BeginPage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        kv::gdi::EngineControl::reset();
        kv::platform::SpoolerFaults::clear();
        EXPECT_EQ(run(std::string(KV_RENDER_TEST_DATA "/") + c.script), 0) << m_err.str();
        for (const std::string& part : c.present)
            EXPECT_NE(m_listing.find(part), std::string::npos) << part << "\n" << m_listing;
        for (const std::string& part : c.absent)
            EXPECT_EQ(m_listing.find(part), std::string::npos) << part << "\n" << m_listing;
    }
}

// A raster page whose job is cancelled while its bands are drawn, or whose
// band bitmap the engine refuses at every try, still ends whole: the job
// passes the stream check, each page holds only the bands that were sent,
// and the engine has every surface and clip back.
TEST_F(GdisimJobTest, ARasterPageEndsWholeWhenCancelledOrWithoutABandBitmap)
{
    // A Letter page of four bands on its printable area (the last a few rows
    // high), the first three each with some of the grey box, the image and
    // the text.
    const std::string page = "startpage\nrect 0 0 2550 3300 colour=0x808080\nimage 100 100 400 300\n"
                             "text 100 2300 \"Banded\" size=50\n";
    struct Case {
        const char* name;
        std::string pages;
        const char* end;
        std::vector<size_t> images;  // per page
    };
    const Case cases[] = {
        // DrvStartBanding and the first DrvNextBand find the job running, the
        // second DrvNextBand finds it cancelled: the first band was sent, the
        // second is dropped, and the page ends there.
        {"cancelled at the second band", page + "abort after 2\nsendpage => FALSE error=1223\n", "enddoc abort", {1}},
        // DrvStartBanding finds it cancelled: no band is drawn.
        {"cancelled before the first band", page + "abort on\nsendpage => FALSE error=1223\n", "enddoc abort", {0}},
        // The band bitmap is refused at the page's start and at its first
        // band, each time in engine and in user memory: nothing is drawn,
        // the loop still ends, and the next page has its bitmap again.
        {"no band bitmap", "failalloc bitmap 1 4\n" + page + "sendpage\n" + page + "sendpage\n", "enddoc", {0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv::gdi::EngineControl::reset();
        const std::string script = "enable dmPaperSize=1 dmPrintQuality=300 dmYResolution=300 settings=RenderMode:3\n"
                                   "startdoc \"Bands\"\n" +
            c.pages + c.end + "\ndisable\n";
        ASSERT_EQ(run(inlineScript(script)), 0) << m_err.str();
        ASSERT_FALSE(m_listing.empty());
        EXPECT_EQ(occurrences(m_listing, "BeginPage "), c.images.size()) << m_listing;
        EXPECT_EQ(occurrences(m_listing, "EndPage "), c.images.size()) << m_listing;
        EXPECT_EQ(occurrences(m_listing, "EndSession"), 1u) << m_listing;
        std::vector<size_t> images;
        for (size_t at = m_listing.find("BeginPage "); at != std::string::npos;) {
            const size_t next = m_listing.find("BeginPage ", at + 1);
            images.push_back(occurrences(m_listing.substr(at, next - at), "BeginImage "));
            at = next;
        }
        EXPECT_EQ(images, c.images) << m_listing;
        EXPECT_EQ(kv::gdi::EngineControl::liveSurfaces(), 0u);
        EXPECT_EQ(kv::gdi::EngineControl::liveClips(), 0);
    }
}

TEST_F(GdisimJobTest, AResetBetweenPagesKeepsOneJobUnderTheNewPdev)
{
    ASSERT_EQ(run(KV_RENDER_TEST_DATA "/reset-between-pages.gdi"), 0) << m_err.str();
    EXPECT_EQ(occurrences(m_listing, "BeginSession"), 1u) << m_listing;
    const size_t portrait = m_listing.find("BeginPage Orientation=ubyte(0)");
    const size_t landscape = m_listing.find("BeginPage Orientation=ubyte(1)");
    ASSERT_NE(portrait, std::string::npos) << m_listing;
    ASSERT_NE(landscape, std::string::npos) << m_listing;
    EXPECT_LT(portrait, landscape);
    EXPECT_EQ(occurrences(m_listing, "EndSession"), 1u) << m_listing;
}

// Resets between pages on the shipped PostScript printer: A4 upright, then
// Letter turned, then A4 upright again. Ghostscript draws each page on its
// own paper, with the square in ink, so no page keeps the media of the
// settings before it.
TEST_F(GdisimJobTest, EachResetPagePrintsOnItsOwnPaperOnThePostScriptPrinter)
{
    const std::string square = "startpage\nfill 100,100 400,100 400,400 100,400 colour=0\nsendpage\n";
    const std::string script = inlineScript("enable dmPaperSize=9 dpi=600\nstartdoc \"Papers\"\n" + square +
            "reset dmPaperSize=1 dmOrientation=2 dpi=600\n" + square + "reset dmPaperSize=9 dpi=600\n" + square +
            "enddoc\ndisable\n",
        kPostScriptPrinter);
    ASSERT_EQ(replay(script), 0) << m_err.str();
    constexpr int kResolution = 30;
    const std::vector<PageRaster> pages = renderedPages(jobBytes(), kResolution);
    ASSERT_EQ(pages.size(), 3u);
    std::vector<std::pair<int, int>> sizes;
    for (const PageRaster& page : pages)
        sizes.emplace_back(page.width, page.height);
    // A4 is 248 x 351 pixels at 30 dpi, Letter turned 330 x 255.
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>> {{248, 351}, {330, 255}, {248, 351}}));
    for (const PageRaster& page : pages) {
        int darkest = 255;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                darkest = std::min(darkest, page.gray(x, y));
        EXPECT_LT(darkest, 64) << "the square is on every page";
    }
}

TEST_F(GdisimJobTest, AnAnswerOtherThanExpectedFailsTheReplayButItGoesOn)
{
    EXPECT_EQ(
        run(inlineScript("enable\nstartpage => TRUE\nstartdoc \"After\"\nstartpage\nsendpage\nenddoc\ndisable\n")), 1);
    EXPECT_NE(m_err.str().find("startpage answered 0, not 1"), std::string::npos) << m_err.str();
    EXPECT_EQ(occurrences(m_listing, "EndPage"), 1u) << m_listing;
}

TEST_F(GdisimJobTest, CapabilityRecordsFollowTheResolution)
{
    struct Case {
        const char* fields;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"",
            {"ulVersion=0x401 ", "ulLogPixelsX=600 ", "flTextCaps=0x5dcb ", "ulAspectXY=848 ", "denStyleStep=24 ",
                "lfDefaultFont.lfHeight=-83 ", "hooks=0x4eb "}},
        {"dmPrintQuality=300 dmYResolution=300",
            {"ulLogPixelsX=300 ", "ulAspectXY=424 ", "denStyleStep=12 ", "lfDefaultFont.lfHeight=-42 ",
                "hooks=0x4eb "}},
        // A print quality preset stands for its resolution.
        {"dmPrintQuality=-3", {"ulLogPixelsX=300 ", "ulLogPixelsY=300 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        ASSERT_EQ(run(inlineScript(std::string("enable ") + c.fields + "\ndisable\n"), {"--devinfo"}), 0)
            << m_err.str();
        for (const std::string& part : c.shown)
            EXPECT_NE(m_out.str().find(part), std::string::npos) << part << "\n" << m_out.str();
    }
}

// Two printers of one loaded driver print at once, each device context on
// its own thread: each printer's spool holds one whole job with its own
// pages only, and the job passes the stream check. The jobs differ in page
// count and orientation, so bytes written into the other's job show.
TEST_F(GdisimJobTest, TwoPrintersOnTwoThreadsWriteAWholeJobEach)
{
    struct Printer {
        std::u16string name;
        short orientation;  // 1 portrait, 2 landscape
        int pages;
        std::string problem;
    };
    std::vector<Printer> printers = {{u"KV Quillmark Left", 1, 9, {}}, {u"KV Quillmark Right", 2, 6, {}}};
    for (const Printer& printer : printers) {
        const auto problem = kv::gdi::installPrinter(printer.name, "quillmark-q30-q80", KV_RENDER_MODELS_DIR);
        ASSERT_FALSE(problem) << *problem;
    }
    std::string error;
    auto driver = kv::gdi::DriverLibrary::load("KVRNDR", error);
    ASSERT_NE(driver, nullptr) << error;

    auto print = [&driver](Printer& printer) {
        kv::gdi::DeviceContext device(*driver, printer.name);
        bool ok = device.enable(paperDevMode(9, printer.orientation)) && device.startDoc(printer.name);
        for (int page = 0; ok && page < printer.pages; ++page)
            ok = device.startPage() && device.sendPage();
        ok = ok && device.endDoc();
        if (!ok) printer.problem = device.error().empty() ? "a call answered FALSE" : device.error();
        device.disable();
    };
    {
        std::vector<std::jthread> threads;
        for (Printer& printer : printers)
            threads.emplace_back(print, std::ref(printer));
    }
    driver.reset();

    for (const Printer& printer : printers) {
        SCOPED_TRACE(std::string(printer.name.begin(), printer.name.end()));
        EXPECT_EQ(printer.problem, "");
        const auto jobs = kv::platform::SpoolerControl::jobs(printer.name);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].document, printer.name);
        std::string listing;
        pxldump::DecodeError decodeError;
        pxldump::DecodeOptions options;
        options.check = true;
        ASSERT_TRUE(pxldump::decode(jobs[0].bytes.data(), jobs[0].bytes.size(), options, listing, decodeError))
            << decodeError.offset << ": " << decodeError.message << "\n"
            << listing;
        const std::string own =
            printer.orientation == 2 ? "BeginPage Orientation=ubyte(1)" : "BeginPage Orientation=ubyte(0)";
        const std::string other =
            printer.orientation == 2 ? "BeginPage Orientation=ubyte(0)" : "BeginPage Orientation=ubyte(1)";
        EXPECT_EQ(occurrences(listing, "BeginSession"), 1u) << listing;
        EXPECT_EQ(occurrences(listing, own), size_t(printer.pages)) << listing;
        EXPECT_EQ(occurrences(listing, other), 0u) << listing;
        EXPECT_EQ(occurrences(listing, "\nEndPage "), size_t(printer.pages)) << listing;
        EXPECT_EQ(occurrences(listing, "EndSession"), 1u) << listing;
        EXPECT_NE(listing.find("CloseDataSource\nEndSession\n"), std::string::npos) << listing;
    }
}

// A page of three squares, 300 dots wide, on A4 at 600 dpi: red at (100,
// 100), blue beside it at (500, 100) and green below it at (100, 500). The
// lines between "startpage" and the green square go in `middle`.
std::string threeSquares(const std::string& middle)
{
    return "enable dmPaperSize=9 dpi=600\nstartdoc \"Squares\"\nstartpage\n"
           "fill 100,100 400,100 400,400 100,400 colour=0xFF0000\n" +
        middle + "fill 100,500 400,500 400,800 100,800 colour=0x00FF00\nsendpage\nenddoc\ndisable\n";
}
const std::string kBlueSquare = "fill 500,100 800,100 800,400 500,400 colour=0x0000FF\n";

// The grey levels Ghostscript renders at the squares' centres (red, blue,
// green) on the job's only page, at 30 dpi; the drawing's origin is the
// printable area's, 100 dots in from the paper's corner on these models.
std::vector<int> squareGreys(const std::vector<uint8_t>& job)
{
    constexpr int kResolution = 30;
    constexpr int kMargin = 100;
    const std::vector<PageRaster> pages = renderedPages(job, kResolution);
    if (pages.size() != 1) {
        ADD_FAILURE() << pages.size() << " pages rendered";
        return {};
    }
    std::vector<int> greys;
    for (const auto& [x, y] : {std::pair {250, 250}, std::pair {650, 250}, std::pair {250, 650}})
        greys.push_back(pages[0].grayAtDots(x + kMargin, y + kMargin, kResolution));
    return greys;
}

// Each model prints a job through the driver in its own language, with the
// paper the DEVMODE names: the PCL XL job passes pxldump's checks, the PCL 5
// job pcldump's and the PostScript job renders on Ghostscript with its
// squares in their greys (the models are monochrome) where they were drawn.
TEST_F(GdisimJobTest, EachModelPrintsAJobInItsOwnLanguage)
{
    enum class Language {
        PclXl,
        Pcl5,
        PostScript
    };
    const struct {
        const char* printer;
        Language language;
        const char* entered;  // the PJL language
        std::vector<std::string> inListing;
    } cases[] = {
        {kPclXlPrinter, Language::PclXl, "PCLXL",
            {"MediaSize=ubyte_array(2)[65,52]", "SetBrushSource GrayLevel=ubyte(76)",
                "RectanglePath BoundingBox=sint16_box(500,100,800,400)"}},
        {kPcl5Printer, Language::Pcl5, "PCL", {"ESC &l 26A\n", "GL PU 500,100\nGL RR 300,300\n", "\nFF\n"}},
        {kPostScriptPrinter, Language::PostScript, "POSTSCRIPT", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        const std::string script = inlineScript(threeSquares(kBlueSquare), c.printer);
        ASSERT_EQ(c.language == Language::PclXl ? run(script) : replay(script), 0) << m_err.str();
        EXPECT_NE(m_bytes.find("@PJL SET PAPER=A4\r\n"), std::string::npos);
        EXPECT_NE(m_bytes.find(std::string("@PJL ENTER LANGUAGE=") + c.entered + "\r\n"), std::string::npos);
        if (c.language == Language::Pcl5) {
            EXPECT_TRUE(pcl5Checks());
        }
        for (const std::string& line : c.inListing)
            EXPECT_NE(m_listing.find(line), std::string::npos) << line << "\n" << m_listing;
        if (c.language == Language::PostScript) {
            EXPECT_TRUE(RendersCleanly(jobBytes()));
            EXPECT_EQ(squareGreys(jobBytes()), (std::vector<int> {76, 28, 150}));
        }
    }
}

// The PCL 5 printer cannot clip to a complex region: a bent wide line and a
// triangle through a staircase clip are refused by the driver, and the
// engine sends them as rectangles of their pixels inside the clip instead,
// so the job prints them and still reads cleanly.
TEST_F(GdisimJobTest, AWideLineAndATriangleUnderAComplexClipPrintOnThePcl5Printer)
{
    const std::string script = inlineScript("enable dmPaperSize=9 dpi=600\nstartdoc \"Clipped\"\nstartpage\n"
                                            "clip 100 100 300 200 100 200 200 300\n"
                                            "fill colour=0 100,100 300,100 200,300 => TRUE\n"
                                            "stroke colour=0 width=8 60,110 280,150 120,280 => TRUE\n"
                                            "sendpage\nenddoc\ndisable\n",
        kPcl5Printer);
    ASSERT_EQ(replay(script, {"--trace"}), 0) << m_err.str();
    EXPECT_TRUE(pcl5Checks());
    const std::string trace = m_out.str();
    for (const char* line :
        {"trace: DrvFillPath(1 figures) -> 0\ntrace: DrvBitBlt(", "trace: DrvStrokePath(1 figures) -> 0\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    EXPECT_EQ(trace.find(") -> 0\ntrace: DrvSendPage"), std::string::npos) << "every rectangle was drawn\n" << trace;

    // The rectangles the page fills (a pen-up move, then a relative
    // rectangle), each inside the clip; together they cover the triangle and
    // the line where the clip shows them, and nothing the clip hides.
    struct Box {
        long left, top, right, bottom;
    };
    std::vector<Box> boxes;
    for (size_t at = m_listing.find("GL PU "); at != std::string::npos; at = m_listing.find("GL PU ", at + 1)) {
        long x = 0, y = 0, width = 0, height = 0;
        if (std::sscanf(m_listing.c_str() + at, "GL PU %ld,%ld\nGL RR %ld,%ld", &x, &y, &width, &height) == 4)
            boxes.push_back({x, y, x + width, y + height});
    }
    ASSERT_FALSE(boxes.empty()) << m_listing;
    const auto inClip = [](const Box& b) {
        return b.left >= 100 && b.top >= 100 && b.bottom <= 300 && b.right <= (b.top >= 200 ? 200 : 300) &&
            (b.bottom <= 200 || b.right <= 200);
    };
    const auto covered = [&](long x, long y) {
        return std::any_of(boxes.begin(), boxes.end(),
            [&](const Box& b) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; });
    };
    for (const Box& b : boxes)
        EXPECT_TRUE(inClip(b)) << b.left << "," << b.top << " " << b.right << "," << b.bottom;
    EXPECT_TRUE(covered(250, 150)) << "the triangle";
    EXPECT_TRUE(covered(157, 250)) << "the line's second stroke, beside the triangle";
    EXPECT_FALSE(covered(210, 230)) << "the triangle where the clip hides it";
    EXPECT_FALSE(covered(120, 180)) << "inside the clip, away from both";
}

// Escape 38 between drawings leaves them out of a PostScript job: its first
// 16-bit value 1 turns drawing off and 0 back on, so the blue square is not
// on the page. The PCL XL printer refuses the escape and prints all three.
TEST_F(GdisimJobTest, PostScriptIgnoreLeavesDrawingOutOfThePostScriptJobOnly)
{
    // The script, each escape expecting the answer given.
    const auto answering = [](const std::string& answer) {
        return threeSquares("escape 38 0100 => " + answer + "\n" + kBlueSquare + "escape 38 0000 => " + answer + "\n");
    };

    ASSERT_EQ(replay(inlineScript(answering("1"), kPostScriptPrinter)), 0) << m_err.str();
    EXPECT_EQ(occurrences(m_out.str(), "escape 38 -> 1\n"), 2u) << m_out.str();
    EXPECT_TRUE(RendersCleanly(jobBytes()));
    EXPECT_EQ(squareGreys(jobBytes()), (std::vector<int> {76, 255, 150}));

    ASSERT_EQ(run(inlineScript(answering("0 error=87"))), 0) << m_err.str();
    EXPECT_EQ(occurrences(m_listing, "\nRectanglePath "), 3u) << m_listing;
    EXPECT_NE(m_listing.find("RectanglePath BoundingBox=sint16_box(500,100,800,400)"), std::string::npos) << m_listing;
}

// One run of text through DrvTextOut at 600 dpi, em height 100 pixels (12
// points), on the Quillmark, which can slant a downloaded font but neither
// turn, stretch nor embolden one.
class GdisimTextTest : public GdisimJobTest {
protected:
    int textJob(const std::string& text, const std::string& options)
    {
        return run(inlineScript("enable dmPaperSize=9 dpi=600\nstartdoc \"Text\"\nstartpage\ntext 1000 2000 \"" + text +
            "\" size=100 " + options + "\nsendpage\nenddoc\ndisable\n"));
    }
    // The listing's lines that start with the prefix.
    std::vector<std::string> linesStarting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        std::istringstream lines(m_listing);
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with(prefix)) found.push_back(line);
        return found;
    }
};

// Each text option of the font object or the run reaches the job: turned,
// sheared, mirrored and stretched fonts and simulated bold become bitmap
// glyphs drawn by the engine in that transform, simulated italic slants the
// downloaded font, and the run's direction, fixed increment and glyph indices
// show in the text command.
TEST_F(GdisimTextTest, TextOptionsReachTheJobAsTheDriverRealisesThem)
{
    const struct {
        const char* options;
        const char* text;
        const char* fontKind;  // in the font's check line
        std::vector<std::string> inText;
        std::vector<std::string> notInText;
    } cases[] = {
        {"", "Upright", "TrueType", {"XSpacingData=ubyte_array(7)"}, {"YSpacingData"}},
        {"angle=90", "Up", "bitmap", {"YSpacingData=sint16_array(2)[-"}, {"XSpacingData"}},
        {"angle=270", "Down", "bitmap", {"YSpacingData=ubyte_array(4)["}, {"XSpacingData"}},
        {"angle=30", "Slope", "bitmap", {"XSpacingData=", "YSpacingData=sint16_array(5)[-"}, {}},
        {"shear=25", "Sheared", "bitmap", {"XSpacingData=ubyte_array(7)"}, {"YSpacingData"}},
        {"mirror", "Mirror", "bitmap", {"XSpacingData=sint16_array(6)[-"}, {"YSpacingData"}},
        {"stretch=150", "Wide", "bitmap", {"XSpacingData="}, {}},
        {"bold", "Bold", "bitmap", {"XSpacingData="}, {}},
        {"italic", "Italic", "TrueType", {"XSpacingData="}, {}},
        {"charinc=80", "Fixed", "TrueType", {"XSpacingData=ubyte_array(5)[80,80,80,80,0]"}, {}},
        {"glyphindex", "43, 72 79", "TrueType", {"TextData=uint16_array(3)[43,72,79]"}, {}},
        {"vertical", "Down", "bitmap", {"YSpacingData=ubyte_array(4)[100,100,100,0]"}, {"XSpacingData"}},
        {"raster", "Raster", "bitmap", {"XSpacingData="}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(textJob(c.text, c.options), 0) << m_err.str();
        const auto texts = linesStarting("Text TextData=");
        ASSERT_EQ(texts.size(), 1u) << m_listing;
        for (const auto& part : c.inText)
            EXPECT_NE(texts[0].find(part), std::string::npos) << texts[0];
        for (const auto& part : c.notInText)
            EXPECT_EQ(texts[0].find(part), std::string::npos) << texts[0];
        const auto fonts = linesStarting("  font \"");
        ASSERT_EQ(fonts.size(), 1u) << m_listing;
        EXPECT_NE(fonts[0].find(std::string("DejaVu Sans\": ") + c.fontKind), std::string::npos) << fonts[0];
    }
}

// The engine draws a bitmap font's glyphs in the font object's transform and
// simulation: a turned "l" lies on its side, an emboldened one is wider,
// and a simulated italic slants the downloaded font through the printer.
TEST_F(GdisimTextTest, GlyphBitsFollowTheTransformAndSimulatedStyles)
{
    // Width (whole 32-bit rows) and height of the run's one bitmap glyph.
    const auto glyphSize = [this]() -> std::pair<int, int> {
        const auto chars = linesStarting("  char ");
        if (chars.size() != 1u) return {0, 0};
        const size_t by = chars[0].rfind('x');
        const size_t start = chars[0].rfind(' ', by) + 1;
        return {std::stoi(chars[0].substr(start, by - start)), std::stoi(chars[0].substr(by + 1))};
    };
    ASSERT_EQ(textJob("l", "raster"), 0) << m_err.str();
    const int height = glyphSize().second;
    ASSERT_GT(height, 50) << m_listing;
    ASSERT_EQ(textJob("l", "raster angle=90"), 0) << m_err.str();
    const auto turned = glyphSize();
    EXPECT_GE(turned.first, height) << m_listing;
    EXPECT_LT(turned.second * 4, height) << m_listing;
    ASSERT_EQ(textJob("l", "raster bold"), 0) << m_err.str();
    EXPECT_GT(glyphSize().second, height) << m_listing;

    ASSERT_EQ(textJob("Italic", "italic"), 0) << m_err.str();
    const auto shears = linesStarting("SetCharShear ");
    ASSERT_EQ(shears.size(), 1u) << m_listing;
    EXPECT_EQ(shears[0].find("real32_xy(0,0)"), std::string::npos) << shears[0];
}

// In an "@" font the engine turns a glyph narrower than the em a quarter
// clockwise, to read down the column, into the em square an upright glyph
// fills at the pen; a full-width glyph stands as it does in the upright font.
TEST_F(GdisimTextTest, AnAtFontTurnsItsNarrowGlyphsAndKeepsFullWidthOnesUpright)
{
    const std::string collection = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    if (!std::filesystem::exists(collection)) GTEST_SKIP() << "no " << collection << " (fonts-wqy-microhei)";
    // The one bitmap glyph's line: "left L, top T, WxH, ...".
    const auto glyph = [this](const std::string& text, const std::string& options) {
        EXPECT_EQ(textJob(text, "raster " + options), 0) << m_err.str();
        const auto chars = linesStarting("  char ");
        EXPECT_EQ(chars.size(), 1u) << m_listing;
        if (chars.size() != 1u) return std::string();
        const size_t left = chars[0].find("left ");
        return chars[0].substr(left, chars[0].find(", bitmap") - left);
    };
    EXPECT_EQ(glyph("l", ""), "left 9, top 76, 32x76");
    EXPECT_EQ(glyph("l", "vertical"), "left 24, top 84, 96x9") << "lying from the descent right of the pen";
    const std::string upright = glyph("\xE4\xB8\xAD", "font=" + collection);
    EXPECT_EQ(glyph("\xE4\xB8\xAD", "vertical font=" + collection), upright);
}

// Underline and strike-out: the rectangles of the text call for a run along
// the page; for a turned run the engine fills each line as a path turned
// with it, after the run: below the baseline as the glyphs stand (right of
// a run going up, left of one going down) or, struck out, above it.
TEST_F(GdisimTextTest, LinesOfATurnedRunAreFilledPathsTurnedWithIt)
{
    const struct {
        const char* options;
        size_t fills;
        const char* line;  // in the listing after the run
    } cases[] = {
        {"underline", 0, "RectanglePath BoundingBox=sint16_box(1000,2012,1209,2019)"},
        {"mirror underline", 0, "RectanglePath BoundingBox=sint16_box(791,2012,1000,2019)"},
        {"angle=90 underline", 1, "RectanglePath BoundingBox=sint16_box(1012,1791,1019,2000)"},
        {"angle=90 strikeout", 1, "RectanglePath BoundingBox=sint16_box(969,1791,976,2000)"},
        {"angle=270 underline", 1, "RectanglePath BoundingBox=sint16_box(981,2000,988,2209)"},
        {"vertical underline", 1, "RectanglePath BoundingBox=sint16_box(981,2000,988,2400)"},
        {"angle=30 underline", 1, "SetCursor Point=sint16_xy(1006,2010)\nLineRelPath NumberOfPoints=uint16(3)"},
        {"angle=90 underline strikeout", 2, "RectanglePath BoundingBox=sint16_box(969,1791,976,2000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(run(inlineScript(std::string("enable dmPaperSize=9 dpi=600\nstartdoc \"Lines\"\nstartpage\n") +
                          "text 1000 2000 \"Line\" size=100 " + c.options + "\nsendpage\nenddoc\ndisable\n"),
                      {"--trace"}),
            0)
            << m_err.str();
        const std::string trace = m_out.str();
        EXPECT_EQ(occurrences(trace, "trace: DrvFillPath(1 figures) -> 1"), c.fills) << trace;
        EXPECT_LT(trace.find("trace: DrvTextOut"), trace.find("trace: DrvFillPath")) << trace;
        const size_t text = m_listing.find("\nText TextData=");
        ASSERT_NE(text, std::string::npos) << m_listing;
        EXPECT_NE(m_listing.find(c.line, text), std::string::npos) << m_listing;
    }
}

// A device font's run answers FALSE and sends nothing; a collection member
// a font file lacks stops the replay with the reason.
TEST_F(GdisimTextTest, ADeviceFontsRunAndAMissingFaceSendNoText)
{
    ASSERT_EQ(run(inlineScript("enable dmPaperSize=9 dpi=600\nstartdoc \"Text\"\nstartpage\n"
                               "text 100 200 \"Device\" size=100 device => FALSE\n"
                               "sendpage\nenddoc\ndisable\n")),
        0)
        << m_err.str();
    EXPECT_EQ(m_listing.find("Text TextData"), std::string::npos) << m_listing;

    EXPECT_EQ(textJob("Face", "face=1"), 1);
    EXPECT_NE(m_err.str().find("has no face 1"), std::string::npos) << m_err.str();
}

// A run of a double-byte code page in a collection's second member: the
// bytes reach the driver as Unicode text, and the job downloads that
// member's font (its name and its three-cornered outlines, not the first
// member's squares) with every character it prints.
TEST_F(GdisimTextTest, DoubleByteRunsPrintInTheCollectionMemberTheyName)
{
    using namespace kv::test::truetype;
    const std::vector<char16_t> codes {u'\u65E5', u'\u672C', u'\u8A9E'};
    SmallFont first {u"Kanrei Mincho", u"Kanrei Mincho", 0x0411, codes};
    SmallFont second {u"Kanrei Gothic", u"Kanrei Gothic", 0x0411, codes, {{100, 0}, {900, 0}, {500, 800}}};
    const auto collection = m_root.path() / "kanrei.ttc";
    const auto image = collectionOfFonts({smallFontTables(first), smallFontTables(second)});
    std::ofstream(collection, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());

    // A glyph's outline: 10 bytes of header, 2 of contour end, 2 of
    // instruction length, then a flag and two words a point, padded even.
    const std::string triangle = "outline 30 bytes", square = "outline 34 bytes";
    const struct {
        const char* run;
        const char* member;
        const char* other;
        const std::string& outline;
        size_t characters;
    } cases[] = {
        // Shift-JIS for the three characters.
        {"bytes=93FA967B8CEA codepage=932 face=1", "Kanrei Gothic", "Kanrei Mincho", triangle, 3},
        {"bytes=93FA967B8CEA codepage=932", "Kanrei Mincho", "Kanrei Gothic", square, 3},
        // GBK and Big5 for the first two; code page 0 with the UTF-8 text.
        {"bytes=C8D5B1BE codepage=936 face=1", "Kanrei Gothic", "Kanrei Mincho", triangle, 2},
        {"bytes=A4E9A5BB codepage=950 face=1", "Kanrei Gothic", "Kanrei Mincho", triangle, 2},
        {"codepage=0 face=1", "Kanrei Gothic", "Kanrei Mincho", triangle, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.run);
        ASSERT_EQ(run(inlineScript("enable dmPaperSize=9 dpi=600\nstartdoc \"CJK\"\nstartpage\ntext 300 2000 \"" +
                      std::string("\xE6\x97\xA5\xE6\x9C\xAC") + "\" size=100 font=" + collection.string() + " " +
                      c.run + "\nsendpage\nenddoc\ndisable\n")),
            0)
            << m_err.str();
        const auto texts = linesStarting("Text TextData=");
        ASSERT_EQ(texts.size(), 1u) << m_listing;
        const auto fonts = linesStarting("  font \"");
        ASSERT_EQ(fonts.size(), 1u) << m_listing;
        EXPECT_NE(fonts[0].find(std::string(c.member) + "\": TrueType"), std::string::npos) << fonts[0];
        EXPECT_EQ(m_listing.find(c.other), std::string::npos) << m_listing;
        EXPECT_EQ(occurrences(m_listing, c.outline), c.characters) << m_listing;
        EXPECT_NE(texts[0].find("TextData=uint16_array(" + std::to_string(c.characters) + ")"), std::string::npos)
            << texts[0];
    }
}

// Runs of one colour in a row share their state, and every run still prints
// in its own colour and clip after whatever came between: a filled
// rectangle, a run of another colour, an opaque run with its underline, a
// clipped run and a new page.
TEST_F(GdisimTextTest, EachRunPrintsInItsOwnColourWhateverCameBefore)
{
    ASSERT_EQ(run(inlineScript("enable dmPaperSize=9 dpi=600\nstartdoc \"Colours\"\nstartpage\n"
                               "text 300 400 \"Ka\" size=100\n"
                               "text 300 600 \"Kb\" size=100\n"
                               "fill colour=0xC80000 300,700 900,700 900,800 300,800\n"
                               "text 300 1000 \"Kc\" size=100\n"
                               "text 300 1200 \"Kd\" colour=0x0000C8 size=100\n"
                               "text 300 1400 \"Ke\" size=100\n"
                               "text 300 1600 \"Kf\" opaque=0xFFFF80 underline size=100\n"
                               "text 300 1800 \"Kg\" size=100\n"
                               "clip 200 1900 900 2100\ntext 300 2000 \"Kh\" size=100\nclip none\n"
                               "text 300 2200 \"Ki\" size=100\n"
                               "sendpage\nstartpage\n"
                               "text 300 400 \"Kj\" size=100\n"
                               "sendpage\nenddoc\ndisable\n")),
        0)
        << m_err.str();
    // The brush, raster operation and clip each run prints with: the last of
    // each set before its text.
    struct Printed {
        std::string brush, rop, clip;
    };
    std::vector<Printed> printed;
    Printed current;
    std::istringstream lines(m_listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("SetBrushSource "))
            current.brush = line.substr(15);
        else if (line.starts_with("SetROP "))
            current.rop = line.substr(7);
        else if (line.starts_with("SetClipToPage") || line.starts_with("SetClipRectangle "))
            current.clip = line;
        else if (line.starts_with("Text TextData="))
            printed.push_back(current);
    }
    const std::string black = "GrayLevel=ubyte(0)", blue = "GrayLevel=ubyte(22)", copy = "ROP3=ubyte(240)";
    const std::string page = "SetClipToPage";
    const std::string clipped = "SetClipRectangle BoundingBox=sint16_box(200,1900,900,2100) ClipRegion=ubyte(0)";
    const Printed expected[] = {{black, copy, page}, {black, copy, page}, {black, copy, page}, {blue, copy, page},
        {black, copy, page}, {black, copy, page}, {black, copy, page}, {black, copy, clipped}, {black, copy, page},
        {black, copy, page}};
    ASSERT_EQ(printed.size(), std::size(expected)) << m_listing;
    for (size_t i = 0; i < printed.size(); ++i) {
        SCOPED_TRACE("run K" + std::string(1, char('a' + i)));
        EXPECT_EQ(printed[i].brush, expected[i].brush);
        EXPECT_EQ(printed[i].rop, expected[i].rop);
        EXPECT_EQ(printed[i].clip, expected[i].clip);
    }
}

}  // namespace
}  // namespace kv::test
