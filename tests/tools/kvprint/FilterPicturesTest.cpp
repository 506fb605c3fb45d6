// The sample printed through each page filter in each language, checked by
// the language's own decoder, and for PostScript drawn by Ghostscript and
// compared with the pages printed without the filter: reversed and manually
// duplexed pages are the plain pages (the turned ones turned back), a
// watermark only adds ink to the page under it, and each n-up cell holds
// its page.
#include "tools/kvprint/KvprintCommand.h"
#include "tools/pcldump/PclDecoder.h"
#include "tools/pxldump/PxlDecoder.h"

#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace filterpictures {

// Resolution of the page drawings: enough for the sample's lines; the
// watermark's pattern, 16 dots a side at 600 dpi, needs more.
constexpr int kResolution = 30;
constexpr int kWatermarkResolution = 100;

std::vector<uint8_t> printed(std::vector<std::string> args)
{
    kv::test::ScratchDirectory scratch;
    const std::string output = (scratch.path() / "job").string();
    args.insert(args.end(), {"--output", output});
    std::ostringstream out, err;
    const int code = runKvprint(args, out, err);
    EXPECT_EQ(code, 0) << err.str();
    return kv::test::imageFileBytes(output);
}

std::vector<kv::test::PageRaster> drawn(std::vector<std::string> args, int resolution = kResolution)
{
    args.insert(args.end(), {"--language", "postscript"});
    return kv::test::renderedPages(printed(args), resolution);
}

// The page turned by 180 degrees.
kv::test::PageRaster turned(const kv::test::PageRaster& page)
{
    kv::test::PageRaster result = page;
    const size_t pixels = static_cast<size_t>(page.width) * page.height;
    for (size_t i = 0; i < pixels; ++i)
        std::copy_n(page.rgb.begin() + static_cast<long>(3 * i), 3,
            result.rgb.begin() + static_cast<long>(3 * (pixels - 1 - i)));
    return result;
}

// The share of pixels whose grey levels differ by more than a little.
double differing(const kv::test::PageRaster& a, const kv::test::PageRaster& b)
{
    if (a.width != b.width || a.height != b.height) return 1.0;
    size_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::abs(a.gray(x, y) - b.gray(x, y)) > 32) ++count;
    return static_cast<double>(count) / (static_cast<double>(a.width) * a.height);
}

class FilterPicturesTest : public ::testing::Test {
protected:
    kv::test::TempStateRoot m_root;
};

// Each filter's job in each language passes its decoder's checks (PostScript:
// Ghostscript draws it without an error).
TEST_F(FilterPicturesTest, EveryFilteredJobPassesItsLanguagesChecks)
{
    const std::vector<std::vector<std::string>> filters = {
        {"--nup", "4", "--borders"},
        {"--booklet"},
        {"--reverse"},
        {"--manual-duplex"},
        {"--watermark", "DRAFT"},
    };
    for (const auto& filter : filters) {
        for (const char* language : {"pclxl", "pcl5e", "postscript"}) {
            SCOPED_TRACE(filter.front() + std::string(" in ") + language);
            std::vector<std::string> args = filter;
            args.insert(args.end(), {"--pages", "3", "--language", language});
            const std::vector<uint8_t> job = printed(args);
            ASSERT_FALSE(job.empty());
            std::string listing;
            if (std::string(language) == "pclxl") {
                pxldump::DecodeOptions options;
                options.check = true;
                options.summary = true;
                pxldump::DecodeError error;
                EXPECT_TRUE(pxldump::decode(job.data(), job.size(), options, listing, error)) << error.message;
                EXPECT_NE(listing.find("Checks passed"), std::string::npos) << listing;
            } else if (std::string(language) == "pcl5e") {
                pcldump::DecodeOptions options;
                options.check = true;
                options.summary = true;
                pcldump::DecodeError error;
                EXPECT_TRUE(pcldump::decode(job.data(), job.size(), options, listing, error)) << error.message;
            } else {
                EXPECT_TRUE(kv::test::RendersCleanly(job));
            }
        }
    }
}

// Reversed pages are the plain pages last first; manually duplexed ones are
// the even side (from a blank fourth page down) and then the odd side, whose
// pages print turned for the stack that is put back.
TEST_F(FilterPicturesTest, ReversedAndManuallyDuplexedPagesAreThePlainPages)
{
    const auto plain = drawn({"--pages", "3"});
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_GT(differing(plain[0], plain[2]), 0.001);
    const auto reversed = drawn({"--pages", "3", "--reverse"});
    ASSERT_EQ(reversed.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_LT(differing(reversed[i], plain[2 - i]), 0.001) << i;

    const auto duplexed = drawn({"--pages", "3", "--manual-duplex"});
    ASSERT_EQ(duplexed.size(), 4u);
    EXPECT_LT(differing(duplexed[1], plain[1]), 0.001);
    // A turned page may land a pixel away from where the plain one lies.
    EXPECT_LT(differing(turned(duplexed[2]), plain[0]), 0.02);
    EXPECT_LT(differing(turned(duplexed[3]), plain[2]), 0.02);
}

// The watermark is drawn over the page and only adds ink: no pixel of the
// page gets lighter, so the lines and shapes under its letters stay.
TEST_F(FilterPicturesTest, TheWatermarkShowsThePageUnderIt)
{
    for (const bool firstOnly : {false, true}) {
        SCOPED_TRACE(firstOnly);
        const auto plain = drawn({"--pages", "2"}, kWatermarkResolution);
        std::vector<std::string> args = {"--pages", "2", "--watermark", "DRAFT", "--watermark-shade", "120"};
        if (firstOnly) args.push_back("--watermark-first");
        const auto marked = drawn(args, kWatermarkResolution);
        ASSERT_EQ(plain.size(), 2u);
        ASSERT_EQ(marked.size(), 2u);
        for (size_t page = 0; page < 2; ++page) {
            size_t lighter = 0, darker = 0;
            for (int y = 0; y < plain[page].height; ++y) {
                for (int x = 0; x < plain[page].width; ++x) {
                    const int before = plain[page].gray(x, y), after = marked[page].gray(x, y);
                    if (after > before + 16) ++lighter;
                    if (after < before - 16) ++darker;
                }
            }
            EXPECT_EQ(lighter, 0u) << page;
            EXPECT_EQ(darker > 1000, page == 0 || !firstOnly) << page << ": " << darker;
        }
    }
}

// The times `part` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// Five pages three to a sheet with frames: each page after the first on a
// sheet (the second and third of the first sheet, the second of the next)
// starts from the state a page starts with, not from what the page before
// it and its frame left; in PCL XL the state BeginPage gives, in PostScript
// the page setup's graphics state and the procset's drawing state.
TEST_F(FilterPicturesTest, EachFurtherNupCellStartsFromThePageState)
{
    const std::vector<std::string> args = {"--pages", "5", "--nup", "3", "--borders", "--language"};
    std::vector<std::string> xl = args;
    xl.emplace_back("pclxl");
    const std::vector<uint8_t> job = printed(xl);
    std::string listing;
    pxldump::DecodeError error;
    ASSERT_TRUE(pxldump::decode(job.data(), job.size(), listing, error)) << error.message;
    EXPECT_EQ(
        occurrences(listing,
            "SetClipToPage\nSetClipMode ClipMode=ubyte(0)\nSetFillMode FillMode=ubyte(0)\nSetROP ROP3=ubyte(252)\n"),
        3u)
        << listing;

    std::vector<std::string> ps = args;
    ps.emplace_back("postscript");
    const std::vector<uint8_t> text = printed(ps);
    const std::string postscript(text.begin(), text.end());
    EXPECT_EQ(occurrences(postscript, "grestore\r\ngsave\r\n1 T 1 U E 0 0 0 L 0 Z 0 m 204 R3\r\n"), 3u);
    EXPECT_TRUE(kv::test::RendersCleanly(text));
}

// Four pages on a sheet: each quarter holds its page, drawn smaller. Each
// plain page and each cell is reduced to a grid of ink shares around its
// ink, and the grids match.
TEST_F(FilterPicturesTest, EachNupCellHoldsItsPage)
{
    // A cell holds its page at about 0.47 of its size: the sheet is drawn
    // at twice the resolution of the pages.
    const auto plain = drawn({"--pages", "4"}, kResolution);
    const auto sheets = drawn({"--pages", "4", "--nup", "4"}, 2 * kResolution);
    ASSERT_EQ(plain.size(), 4u);
    ASSERT_EQ(sheets.size(), 1u);
    const kv::test::PageRaster& sheet = sheets[0];
    constexpr int kGrid = 6;
    // The grid of ink shares of the region's inked box.
    const auto grid = [&](const kv::test::PageRaster& image, int left, int top, int width, int height) {
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (image.gray(left + x, top + y) < 200) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
        std::vector<double> shares(kGrid * kGrid, 0.0);
        if (x1 < x0) return shares;
        std::vector<int> cells(kGrid * kGrid, 0);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const int at = (y - y0) * kGrid / (y1 - y0 + 1) * kGrid + (x - x0) * kGrid / (x1 - x0 + 1);
                ++cells[at];
                if (image.gray(left + x, top + y) < 200) shares[at] += 1.0;
            }
        for (int i = 0; i < kGrid * kGrid; ++i)
            shares[i] = cells[i] != 0 ? shares[i] / cells[i] : 0.0;
        return shares;
    };
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        const int column = page % 2, row = page / 2;
        const std::vector<double> cell =
            grid(sheet, column * sheet.width / 2, row * sheet.height / 2, sheet.width / 2, sheet.height / 2);
        const std::vector<double> whole = grid(plain[page], 0, 0, plain[page].width, plain[page].height);
        double difference = 0.0;
        for (int i = 0; i < kGrid * kGrid; ++i)
            difference += std::abs(cell[i] - whole[i]);
        EXPECT_LT(difference / (kGrid * kGrid), 0.08);
    }
}

}  // namespace filterpictures
