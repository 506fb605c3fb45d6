// The raster render modes through gdisim: the sample script replayed with the
// render mode in the DEVMODE's settings, its bands captured as PNG files and
// its job read back by pxldump.
#include "platform/dc/DeviceContext.h"
#include "platform/dc/WinGdi.h"
#include "platform/gdi/EngineControl.h"
#include "platform/spooler/SpoolerFaults.h"
#include "tests/render/GdisimFixture.h"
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

// Pages are compared with their references shrunk by this factor each way.
constexpr int kShrink = 16;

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
};

// A picture's pixels, 0x00RRGGBB, row by row from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Picture pictureOf(const pxldump::DecodedImage& image)
{
    Picture picture {int(image.width), int(image.height), {}};
    for (size_t i = 0; i + 2 < image.rgb.size(); i += 3)
        picture.pixels.push_back(uint32_t(image.rgb[i]) << 16 | uint32_t(image.rgb[i + 1]) << 8 | image.rgb[i + 2]);
    return picture;
}

Picture loadPicture(const std::filesystem::path& file)
{
    HBITMAP bitmap = kv::dc::loadPng(file);
    if (!bitmap) return {};
    const kv::dc::Image image = kv::dc::imageOf(bitmap);
    DeleteObject(bitmap);
    return {image.width, image.height, image.pixels};
}

// The page's images stacked from the top, shrunk by averaging squares.
Picture shrunkPage(const Page& page)
{
    Picture whole;
    for (const auto& image : page.images) {
        const Picture part = pictureOf(image);
        whole.width = std::max(whole.width, part.width);
    }
    for (const auto& image : page.images) {
        const Picture part = pictureOf(image);
        for (int y = 0; y < part.height; ++y)
            for (int x = 0; x < whole.width; ++x)
                whole.pixels.push_back(x < part.width ? part.at(x, y) : 0xFFFFFF);
        whole.height += part.height;
    }
    Picture small {whole.width / kShrink, whole.height / kShrink, {}};
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x) {
            uint32_t sum[3] = {};
            for (int dy = 0; dy < kShrink; ++dy)
                for (int dx = 0; dx < kShrink; ++dx) {
                    const uint32_t pixel = whole.at(x * kShrink + dx, y * kShrink + dy);
                    for (int c = 0; c < 3; ++c)
                        sum[c] += (pixel >> (16 - 8 * c)) & 0xFF;
                }
            uint32_t pixel = 0;
            for (int c = 0; c < 3; ++c)
                pixel = pixel << 8 | sum[c] / (kShrink * kShrink);
            small.pixels.push_back(pixel);
        }
    return small;
}

bool savePicture(const Picture& picture, const std::filesystem::path& file)
{
    std::vector<uint8_t> rgb;
    for (const uint32_t pixel : picture.pixels)
        rgb.insert(rgb.end(), {uint8_t(pixel >> 16), uint8_t(pixel >> 8), uint8_t(pixel)});
    return kv::dc::saveRgbPng(uint32_t(picture.width), uint32_t(picture.height), rgb, file);
}

// Compares a shrunk page with tests/render/data/bands/NAME.png: the sizes
// agree and at most 1% of the pixels differ by more than 48 in a component.
// The page is written to the working directory as render-NAME-actual.png.
::testing::AssertionResult looksLikeReference(const Picture& page, const std::string& name)
{
    const std::filesystem::path reference = std::filesystem::path(KV_RENDER_TEST_DATA) / "bands" / (name + ".png");
    const std::filesystem::path actual = std::filesystem::absolute("render-" + name + "-actual.png");
    if (!savePicture(page, actual)) return ::testing::AssertionFailure() << "cannot write " << actual;
    const Picture want = loadPicture(reference);
    if (want.pixels.empty())
        return ::testing::AssertionFailure() << "no reference " << reference << "; this run's page is " << actual;
    if (want.width != page.width || want.height != page.height)
        return ::testing::AssertionFailure() << name << " is " << page.width << "x" << page.height << ", its reference "
                                             << want.width << "x" << want.height;
    size_t differing = 0;
    for (size_t i = 0; i < want.pixels.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int((want.pixels[i] >> shift) & 0xFF) - int((page.pixels[i] >> shift) & 0xFF)) > 48) {
                ++differing;
                break;
            }
    if (differing * 100 > want.pixels.size())
        return ::testing::AssertionFailure() << name << ": " << differing << " of " << want.pixels.size()
                                             << " pixels differ; compare " << reference << " with " << actual;
    return ::testing::AssertionSuccess();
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

// The pages match their reference images: in render mode 3 every page, in
// mode 2 the pages without text, since its text goes to the printer as text.
TEST_F(GdisimBandTest, PagesMatchTheirReferences)
{
    const BandRun three = replaySample(3);
    ASSERT_EQ(three.status, 0) << three.err;
    ASSERT_EQ(three.pages.size(), 5u);
    for (size_t p = 0; p < three.pages.size(); ++p)
        EXPECT_TRUE(looksLikeReference(shrunkPage(three.pages[p]), "sample-page-" + std::to_string(p + 1)));
    const BandRun two = replaySample(2);
    ASSERT_EQ(two.status, 0) << two.err;
    ASSERT_EQ(two.pages.size(), 5u);
    for (const size_t p : {0u, 4u})
        EXPECT_TRUE(looksLikeReference(shrunkPage(two.pages[p]), "sample-page-" + std::to_string(p + 1)));
}

// Each image the printer receives holds exactly the pixels of the band file
// captured for it, from the band bitmap's top left corner. The page's last
// band, below the printable area, is captured but sends no image.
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
