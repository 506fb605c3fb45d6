// The raster render modes through gdisim: the sample script replayed with the
// render mode in the DEVMODE's settings, its bands captured as PNG files and
// its job read back by pxldump.
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/gdi/EngineControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/render/GdisimFixture.h"
#include "tests/render/PagePictures.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/GdisimCommand.h"
#include "tools/pxldump/PxlDecoder.h"
#include "tests/support/TextCounts.h"
#include "tests/support/Sanitizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kv::test {
namespace {

struct Page {
    std::string listing;                        // from BeginPage to the next one
    size_t start = 0;                           // where it starts in the job's listing
    std::vector<pxldump::DecodedImage> images;  // the page's images, in order
};

struct BandRun {
    int status = 0;
    std::string err;
    std::string listing;  // the whole job's
    std::vector<Page> pages;
    std::vector<std::filesystem::path> bands;  // the captured band files, in order
    std::vector<kv::gdi::EngineControl::BandPlace> places;
};

Picture pictureOf(const pxldump::DecodedImage& image)
{
    Picture picture {int(image.width), int(image.height), {}};
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        picture.pixels.push_back(uint32_t(image.rgb[i]) << 16 | uint32_t(image.rgb[i + 1]) << 8 | image.rgb[i + 2]);
    return picture;
}

// The numbers after `name` in a listing line ("Name=sint16_xy(100,100)").
std::vector<long> numbersAfter(const std::string& line, const std::string& name)
{
    std::vector<long> numbers;
    size_t at = line.find(name + "=");
    if (at == std::string::npos) return numbers;
    at = line.find('(', at);
    const size_t end = line.find(')', at);
    for (size_t next = at + 1; at != std::string::npos && next < end; next = line.find(',', next) + 1) {
        numbers.push_back(std::strtol(line.c_str() + next, nullptr, 10));
        if (line.find(',', next) > end) break;
    }
    return numbers;
}

// The sample's resolution, and its pictures' shrink to kPictureDpi.
constexpr int kSampleDpi = 600;
constexpr int kShrink = kSampleDpi / kPictureDpi;

// The page as the printer puts it on the A4 paper, shrunk by kShrink: each
// image scaled to its destination size at the page origin plus the cursor,
// inside the clip rectangle in force. The band images a job sends never
// overlap, and their raster operation (source AND destination) leaves the
// white paper as the image.
Picture printedPage(const Page& page)
{
    constexpr LONG kPaperWidth = 4960, kPaperHeight = 7016;
    const SIZEL cells {(kPaperWidth + kShrink - 1) / kShrink, (kPaperHeight + kShrink - 1) / kShrink};
    std::vector<uint32_t> sums(size_t(cells.cx) * size_t(cells.cy) * 3, 0), covered(sums.size() / 3, 0);
    std::vector<long> origin {0, 0}, cursor {0, 0}, clip {0, 0, kPaperWidth, kPaperHeight};
    size_t image = 0;
    std::istringstream lines(page.listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SetPageOrigin ", 0) == 0) origin = numbersAfter(line, "PageOrigin");
        if (line.rfind("SetClipRectangle ", 0) == 0) clip = numbersAfter(line, "BoundingBox");
        if (line.rfind("SetCursor ", 0) == 0) cursor = numbersAfter(line, "Point");
        if (line.rfind("BeginImage ", 0) != 0 || image >= page.images.size()) continue;
        const std::vector<long> size = numbersAfter(line, "DestinationSize");
        const Picture source = pictureOf(page.images[image++]);
        if (size.size() != 2 || origin.size() != 2 || cursor.size() != 2 || clip.size() != 4 || size[0] <= 0 ||
            size[1] <= 0 || source.width == 0 || source.height == 0)
            continue;
        for (long y = std::max(0L, clip[1] - cursor[1]); y < size[1] && cursor[1] + y < clip[3]; ++y)
            for (long x = std::max(0L, clip[0] - cursor[0]); x < size[0] && cursor[0] + x < clip[2]; ++x) {
                const long px = (origin[0] + cursor[0] + x) / kShrink, py = (origin[1] + cursor[1] + y) / kShrink;
                if (px < 0 || py < 0 || px >= cells.cx || py >= cells.cy) continue;
                const uint32_t pixel = source.at(int(x * source.width / size[0]), int(y * source.height / size[1]));
                const size_t cell = size_t(py) * size_t(cells.cx) + size_t(px);
                sums[cell * 3] += (pixel >> 16) & 0xFF;
                sums[cell * 3 + 1] += (pixel >> 8) & 0xFF;
                sums[cell * 3 + 2] += pixel & 0xFF;
                ++covered[cell];
            }
    }
    Picture picture {int(cells.cx), int(cells.cy), std::vector<uint32_t>(covered.size())};
    constexpr uint32_t kSquare = kShrink * kShrink;
    for (size_t cell = 0; cell < covered.size(); ++cell) {
        const uint32_t white = (kSquare - std::min(covered[cell], kSquare)) * 255;
        uint32_t pixel = 0;
        for (int c = 0; c < 3; ++c)
            pixel = pixel << 8 | std::min<uint32_t>((sums[cell * 3 + c] + white) / kSquare, 255);
        picture.pixels[cell] = pixel;
    }
    return picture;
}

class GdisimBandTest : public kv::test::GdisimFixture {
protected:
    void SetUp() override
    {
        GdisimFixture::SetUp();
#ifdef KV_TEST_ASAN
        // Whole pages at 600 dpi, drawn, captured and compared band by band,
        // take minutes each in the unoptimised sanitizer build; the release
        // run checks them, and BandSurfaceTest and BandJobTest run the band
        // code under the sanitizer.
        GTEST_SKIP() << "whole-page band replays run in the release build";
#endif
    }
    // Replays the sample script in the render mode with its bands captured;
    // the job is checked by pxldump and split into pages.
    BandRun replaySample(int mode)
    {
        // Each run lists only its own band files.
        kv::gdi::EngineControl::reset();
        std::string script = fileBytes(KV_RENDER_SCRIPTS "/sample.gdi");
        const std::string enable = "enable dmPaperSize=9 dpi=600";
        const size_t at = script.find(enable + "\n");
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) script.insert(at + enable.size(), " settings=RenderMode:" + std::to_string(mode));
        const auto folder = m_root.path() / ("mode" + std::to_string(mode));
        const auto path = folder.string() + ".gdi", output = folder.string() + ".pxl";
        std::ofstream(path) << script;
        std::ostringstream out, err;
        BandRun run;
        run.status = kv::gdi::runGdisim(
            {"--driver", "KVRNDR", "--bands", (folder / "bands").string(), "--output", output, path}, out, err);
        run.err = err.str();
        run.bands = kv::gdi::EngineControl::capturedBands();
        run.places = kv::gdi::EngineControl::capturedBandPlaces();

        const std::string bytes = fileBytes(output);
        std::vector<pxldump::DecodedImage> images;
        std::string listing;
        pxldump::DecodeError error;
        pxldump::DecodeOptions options;
        options.check = true;
        options.onImage = [&images](const pxldump::DecodedImage& image) {
            if (!image.pattern) images.push_back(image);
        };
        EXPECT_TRUE(
            pxldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, listing, error))
            << error.offset << ": " << error.message;
        size_t image = 0;
        for (size_t start = listing.find("BeginPage "); start != std::string::npos;) {
            const size_t end = listing.find("BeginPage ", start + 1);
            Page page;
            page.start = start;
            page.listing = listing.substr(start, end == std::string::npos ? std::string::npos : end - start);
            for (size_t n = occurrences(page.listing, "BeginImage "); n && image < images.size(); --n)
                page.images.push_back(images[image++]);
            run.pages.push_back(std::move(page));
            start = end;
        }
        EXPECT_EQ(image, images.size());
        run.listing = std::move(listing);
        return run;
    }

    TempStateRoot m_root;
};

// Each band reaches the printer as one image drawn with source AND
// destination; the text goes as text commands only in render mode 2, before
// the page's first band.
TEST_F(GdisimBandTest, EachBandIsOneImageAndOnlyModeTwoSendsText)
{
    for (const int mode : {3, 2}) {
        SCOPED_TRACE("render mode " + std::to_string(mode));
        const BandRun run = replaySample(mode);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.pages.size(), 5u);
        for (size_t p = 0; p < run.pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const Page& page = run.pages[p];
            const std::string& job = run.listing;
            const std::string& listing = page.listing;
            EXPECT_EQ(run.pages[p].images.size(), mode == 3 ? 3u : 1u);
            const bool textPage = p != 0 && p != 4;
            // Nothing but the bands is drawn, except mode 2's text with its
            // boxes and lines.
            if (mode == 3 || !textPage) {
                EXPECT_EQ(occurrences(listing, "PaintPath"), 0u);
            }
            for (size_t at = listing.find("BeginImage "); at != std::string::npos;
                 at = listing.find("BeginImage ", at + 1)) {
                // The raster operation in force: the last one set on this
                // page, since the printer resets it at each page's start.
                const size_t rop = job.rfind("SetROP ", page.start + at);
                ASSERT_NE(rop, std::string::npos);
                EXPECT_GE(rop, page.start) << "the band relies on a raster operation set on an earlier page";
                EXPECT_EQ(job.compare(rop, 22, "SetROP ROP3=ubyte(136)"), 0) << job.substr(rop, 40);
            }
            const size_t texts = occurrences(listing, "\nText ");
            if (mode == 3 || !textPage) {
                EXPECT_EQ(texts, 0u);
            } else {
                EXPECT_GT(texts, 0u);
                EXPECT_LT(listing.rfind("\nText "), listing.find("BeginImage ")) << listing;
            }
        }
    }
}

// The pages the printer puts on paper, each band image at its place and
// inside its clip, are the pages the engine drew into the band bitmaps: in
// render mode 3 every page, in mode 2 the pages without text, whose text
// goes to the printer as text.
TEST_F(GdisimBandTest, PrintedPagesAreThePagesTheEngineDrew)
{
    for (const int mode : {3, 2}) {
        SCOPED_TRACE("render mode " + std::to_string(mode));
        const BandRun run = replaySample(mode);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.pages.size(), 5u);
        const Picture first = printedPage(run.pages[0]);
        // The printable area starts 100 dots in from the paper's corner.
        const std::vector<Picture> drawn = bandPages(run.places, run.pages.size(), {4760, 6816}, {100, 100},
            {LONG(first.width), LONG(first.height)}, kSampleDpi);
        for (size_t p = 0; p < run.pages.size(); ++p) {
            if (mode == 2 && p != 0 && p != 4) continue;
            EXPECT_TRUE(pagesAgree(drawn[p], printedPage(run.pages[p]),
                "band-mode" + std::to_string(mode) + "-page-" + std::to_string(p + 1)));
        }
    }
}

// Each image the printer receives holds exactly the pixels of the band file
// captured for it, from the band bitmap's top left corner.
TEST_F(GdisimBandTest, BandFilesHoldTheSentPixels)
{
    for (const int mode : {3, 2}) {
        SCOPED_TRACE("render mode " + std::to_string(mode));
        const BandRun run = replaySample(mode);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.pages.size(), 5u);
        ASSERT_EQ(run.bands.size() % run.pages.size(), 0u);
        const size_t perPage = run.bands.size() / run.pages.size();
        for (size_t p = 0; p < run.pages.size(); ++p) {
            ASSERT_LE(run.pages[p].images.size(), perPage);
            for (size_t i = 0; i < run.pages[p].images.size(); ++i) {
                SCOPED_TRACE("page " + std::to_string(p + 1) + " image " + std::to_string(i + 1));
                const Picture sent = pictureOf(run.pages[p].images[i]);
                const Picture band = loadPicture(run.bands[p * perPage + i]);
                ASSERT_LE(sent.width, band.width);
                ASSERT_LE(sent.height, band.height);
                size_t differing = 0;
                for (int y = 0; y < sent.height; ++y)
                    for (int x = 0; x < sent.width; ++x)
                        differing += sent.at(x, y) != band.at(x, y) ? 1 : 0;
                EXPECT_EQ(differing, 0u) << run.bands[p * perPage + i];
            }
        }
    }
}

}  // namespace
}  // namespace kv::test
