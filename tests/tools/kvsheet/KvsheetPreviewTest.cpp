// kvsheet preview: the print preview of a printer's settings as a picture,
// compared with reference pictures and read for the colours each effect
// gives, and the errors of a wrong printer, change or file.
#include "platform/dc/DeviceContext.h"
#include "tests/driverui/DriverObjectHarness.h"
#include "tests/support/FileBytes.h"
#include "tests/uiplugin/ReferenceImage.h"
#include "tools/kvsheet/KvsheetCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Colours are compared as 0xRRGGBB, without an alpha part.
constexpr uint32_t kTextLine = 0x808080;
constexpr uint32_t kSavedTextLine = 0xC0C0C0;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kPictureGrey = 0x404040;

// The preview as kvsheet drew it: the picture and the sheet's place.
struct Preview {
    // A status of -1 means that kvsheet has not run. The picture stays null unless the run
    // succeeded, and it belongs to the fixture, so a copy of this struct may be dropped freely.
    // The sheet stays empty if the output has no line giving its place.
    int status = -1;
    std::string out, err;
    HBITMAP picture = nullptr;
    RECT sheet {};
};

class KvsheetPreviewTest : public kv::test::DriverObjectHarness {
protected:
    void TearDown() override
    {
        // The bitmaps are released before the base class takes down its own state.
        for (HBITMAP picture : m_pictures)
            DeleteObject(picture);
        DriverObjectHarness::TearDown();
    }

    Preview preview(std::vector<std::string> args)
    {
        // The number of pictures so far makes the file name unique, so several previews in one
        // test do not overwrite each other.
        const fs::path png = m_root.path() / ("preview" + std::to_string(m_pictures.size()) + ".png");
        // The command and the printer go in front and the output file at the end, so a test passes
        // only the options it is about.
        args.insert(args.begin(), {"preview", "Quill One"});
        args.insert(args.end(), {"--png", png.string()});
        std::ostringstream out, err;
        Preview result;
        result.status = runKvsheet(args, out, err);
        result.out = out.str();
        result.err = err.str();
        if (result.status == 0) {
            result.picture = kv::dc::loadPng(png);
            m_pictures.push_back(result.picture);
            long l = 0, t = 0, r = 0, b = 0;
            // The rectangle is taken over only if all four numbers were read, so a broken line
            // cannot leave it half filled.
            if (std::sscanf(result.out.c_str(), "sheet %ld,%ld,%ld,%ld", &l, &t, &r, &b) == 4)
                result.sheet = {l, t, r, b};
        }
        return result;
    }

    // How many pixels of each colour lie inside the sheet, its outline left
    // out.
    static std::map<uint32_t, int> coloursInSheet(const Preview& preview)
    {
        // A colour that does not occur has no key, which is why the tests ask count() before at():
        // at() throws for a missing key.
        std::map<uint32_t, int> counts;
        const kv::dc::Image image = kv::dc::imageOf(preview.picture);
        for (int y = preview.sheet.top + 2; y < preview.sheet.bottom - 2; ++y)
            for (int x = preview.sheet.left + 2; x < preview.sheet.right - 2; ++x)
                if (x >= 0 && y >= 0 && x < image.width && y < image.height)
                    ++counts[image.pixels[static_cast<size_t>(y) * image.width + x]];
        return counts;
    }

    // The mean column of the pixels of that colour inside the sheet.
    static double meanColumn(const Preview& preview, uint32_t colour)
    {
        // Pixels are stored row by row from the top. The sheet has to lie within the picture, as
        // the index is not checked here. Without a single pixel of the colour the result is -1,
        // which is no column.
        const kv::dc::Image image = kv::dc::imageOf(preview.picture);
        double sum = 0;
        int count = 0;
        for (int y = preview.sheet.top; y < preview.sheet.bottom; ++y)
            for (int x = preview.sheet.left; x < preview.sheet.right; ++x)
                if (image.pixels[static_cast<size_t>(y) * image.width + x] == colour) {
                    sum += x;
                    ++count;
                }
        return count ? sum / count : -1;
    }

    std::vector<HBITMAP> m_pictures;
};

// Each setting drawn and held against its reference picture.
TEST_F(KvsheetPreviewTest, EachLayoutAndEffectLooksLikeItsReference)
{
    const std::vector<std::string> watermark = {"--watermark", "DRAFT", "--set", "WatermarkValue390=150"};
    // The arguments are taken by value, so the watermark options are added to a copy and only for
    // the cases marked true.
    auto with = [&](std::vector<std::string> args, bool marked = false) {
        if (marked) args.insert(args.end(), watermark.begin(), watermark.end());
        return args;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"preview-letter", {}},
        {"preview-four-pages", with({"--set", "PagesPerSheet=4", "--set", "NupOption268=0"}, true)},
        {"preview-four-pages-first-marked", with({"--set", "PagesPerSheet=4", "--set", "WatermarkPages=1"}, true)},
        {"preview-fit-a5", {"--set", "FitToSize=1", "--set", "FitToSizePaperSize=24", "--set", "FitToSizeTarget=1"}},
        {"preview-toner-save", {"--set", "TonerSave=1"}},
        {"preview-negative", {"--set", "Key576=1"}},
        {"preview-greyscale", {"--set", "ColorMode=1"}},
        {"preview-envelope", {"--set", "PaperSize=8"}},
        {"preview-mirror", {"--set", "Key575=1", "--set", "ColorMode=0"}},
        {"preview-red-watermark",
            with({"--set", "ColorMode=0", "--set", "WatermarkShade=255", "--set", "WatermarkGreen=0", "--set",
                     "WatermarkBlue=0"},
                true)},
        {"preview-side-binding-landscape",
            {"--set", "Orientation=90", "--set", "Duplex=1", "--set", "PrintOnBackSide=1"}},
        {"preview-staple", {"--set", "Staple=1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Preview p = preview(c.args);
        // Stops here if the run failed, as there would be no picture to compare.
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_TRUE(kv::test::looksLikeReference(p.picture, c.name, 0.01));
    }
}

// Toner save halves every distance from white: the grey text lines become
// (192, 192, 192) and black (128, 128, 128). The negative turns the white
// page black, and with toner save as well (128, 128, 128).
TEST_F(KvsheetPreviewTest, TonerSaveAndTheNegativeImageTurnTheColours)
{
    const std::map<uint32_t, int> plain = coloursInSheet(preview({}));
    EXPECT_GT(plain.count(kTextLine) ? plain.at(kTextLine) : 0, 100);
    EXPECT_GT(plain.count(kBlack) ? plain.at(kBlack) : 0, 0) << "the chart's frame";
    const std::map<uint32_t, int> saved = coloursInSheet(preview({"--set", "TonerSave=1"}));
    EXPECT_GT(saved.count(kSavedTextLine) ? saved.at(kSavedTextLine) : 0, 100);
    // No black is left because the chart's frame has turned into 0x808080. That is the value of
    // kTextLine, so the next check finds the frame and not the text lines.
    EXPECT_EQ(saved.count(kBlack), 0u);
    EXPECT_GT(saved.count(kTextLine) ? saved.at(kTextLine) : 0, 0) << "the chart's frame";

    // The second case fixes the order of the two effects: the negative turns white into black, and
    // toner save then lifts black to 0x808080. The other way round, white would stay white under
    // toner save and end as black.
    const struct {
        std::vector<std::string> args;
        uint32_t page;
    } negatives[] = {
        {{"--set", "Key576=1"}, kBlack},
        {{"--set", "Key576=1", "--set", "TonerSave=1"}, kTextLine},
    };
    for (const auto& n : negatives) {
        const std::map<uint32_t, int> colours = coloursInSheet(preview(n.args));
        // Finds the colour that covers the largest part of the sheet, which is the page itself.
        uint32_t most = 0;
        int count = 0;
        for (const auto& [colour, pixels] : colours)
            if (pixels > count) {
                most = colour;
                count = pixels;
            }
        EXPECT_EQ(most, n.page) << std::hex << most;
        // Only the chart's frame, black turned white, and a hairline stay white.
        EXPECT_LT(colours.count(kWhite) ? colours.at(kWhite) : 0, count / 20);
    }
}

TEST_F(KvsheetPreviewTest, GreyscaleDrawsThePictureGreyAndColourDrawsItBlue)
{
    const std::map<uint32_t, int> grey = coloursInSheet(preview({"--set", "ColorMode=1"}));
    EXPECT_GT(grey.count(kPictureGrey) ? grey.at(kPictureGrey) : 0, 20);
    EXPECT_EQ(grey.count(kBlue), 0u);
    // The bars of the chart must turn grey as well as the picture. Each of these values has three
    // equal parts.
    for (uint32_t bar : {0x757575u, 0xF3F3F3u, 0xCCCCCCu})
        EXPECT_GT(grey.count(bar), 0u) << std::hex << bar;
    const std::map<uint32_t, int> colour = coloursInSheet(preview({"--set", "ColorMode=0"}));
    EXPECT_GT(colour.count(kBlue) ? colour.at(kBlue) : 0, 20);
    for (uint32_t bar : {0xFF0000u, 0xFFFF00u, 0x00FF00u})
        EXPECT_GT(colour.count(bar), 0u) << std::hex << bar;
}

// The mirror image puts the picture of the first page on the right; the
// watermark of shade 255 in red is drawn in (255, 232, 232).
TEST_F(KvsheetPreviewTest, TheMirrorImageTurnsThePageOverAndAPaleRedWatermarkShows)
{
    // Both previews are set to colour, since the picture is drawn in blue only then and is found
    // by that colour.
    const Preview plain = preview({"--set", "ColorMode=0"});
    const Preview mirrored = preview({"--set", "ColorMode=0", "--set", "Key575=1"});
    // The middle is taken from the plain preview and used for both, as mirroring turns the
    // contents over and leaves the sheet where it is.
    const double middle = (plain.sheet.left + plain.sheet.right) / 2.0;
    EXPECT_LT(meanColumn(plain, kBlue), middle);
    EXPECT_GT(meanColumn(mirrored, kBlue), middle);

    const std::map<uint32_t, int> red =
        coloursInSheet(preview({"--watermark", "DRAFT", "--set", "WatermarkValue390=150", "--set", "WatermarkShade=255",
            "--set", "WatermarkGreen=0", "--set", "WatermarkBlue=0"}));
    EXPECT_GT(red.count(0xFFE8E8) ? red.at(0xFFE8E8) : 0, 20);
}

// Page numbers: blue only with more than one page per sheet, 1 to 4 in the
// reference; the envelope shows no picture.
TEST_F(KvsheetPreviewTest, PageNumbersShowOnlyWithSeveralPagesAndEnvelopesHaveNoPicture)
{
    // By default the picture is not drawn in blue, so any blue in the next preview comes from the
    // page numbers.
    const std::map<uint32_t, int> one = coloursInSheet(preview({}));
    EXPECT_EQ(one.count(kBlue), 0u);
    const std::map<uint32_t, int> four = coloursInSheet(preview({"--set", "PagesPerSheet=4"}));
    EXPECT_GT(four.count(kBlue) ? four.at(kBlue) : 0, 40);
    const std::map<uint32_t, int> envelope = coloursInSheet(preview({"--set", "PaperSize=8"}));
    EXPECT_EQ(envelope.count(kPictureGrey), 0u);
    // The text lines are still there, so the missing picture is not just the result of an empty
    // sheet.
    EXPECT_GT(envelope.count(kTextLine) ? envelope.at(kTextLine) : 0, 10);
}

TEST_F(KvsheetPreviewTest, ErrorsAreOneLineAndWriteNoPicture)
{
    const fs::path bad = m_root.path() / "bad.devmode";
    const std::string png = (m_root.path() / "x.png").string();
    kv::test::writeFileBytes(bad, "short");
    // The status tells two kinds of error apart: 2 for a command line that is wrong in itself,
    // such as an unknown key or a value out of range, and 1 for a printer or file that cannot be
    // used.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"preview"}, 2, "usage"},
        {{"preview", "Quill One"}, 2, "usage"},  // no --png
        {{"preview", "Nobody", "--png", png}, 1, "no printer Nobody"},
        {{"preview", "Quill One", "--set", "NoSuchKey=1", "--png", png}, 2, "not a KEY=VALUE change"},
        {{"preview", "Quill One", "--set", "Orientation=99999", "--png", png}, 2, "not a KEY=VALUE change"},
        {{"preview", "Quill One", "--size", "0", "10", "--png", png}, 2, "a size is two numbers"},
        {{"preview", "Quill One", "--devmode", bad.string(), "--png", png}, 1, "not a DEVMODE"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(runKvsheet(c.args, out, err), c.status) << c.message;
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
        // All cases that name an output file share this path, so a picture written by any of them
        // would be noticed.
        EXPECT_FALSE(fs::exists(png));
    }
}

// A tiny item, or a paper the printer has no medium for, shows only the
// button face, and no sheet to click.
TEST_F(KvsheetPreviewTest, ATinyItemOrAnUnknownPaperShowsOnlyTheBackground)
{
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"--size", "15", "40"}},
        {{"--set", "PaperSize=77"}},
    };
    for (const auto& c : cases) {
        const Preview p = preview(c.args);
        // Nothing to show is not an error: the command succeeds and still writes a picture.
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_NE(p.out.find("sheet 0,0,0,0"), std::string::npos) << p.out;
        const kv::dc::Image image = kv::dc::imageOf(p.picture);
        // This is the button face, though it has the same value as kSavedTextLine. The assertion
        // stops at the first wrong pixel, so a failure is not reported once for each pixel.
        for (uint32_t pixel : image.pixels)
            ASSERT_EQ(pixel, 0xC0C0C0u);
    }
}

}  // namespace
