// PostScript jobs rendered by Ghostscript: every figure, clip and paint,
// images in every encoding, patterns, and the job settings that change the
// page (negative, mirrored, landscape), with their pixels checked where
// they show the fault.
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GChordGraphic.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPieGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GRoundedRectangleGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/device/GMedia.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/engine/pdl/NupJobSupport.h"
#include "tests/engine/pdl/postscript/PostScriptJobSupport.h"
#include "tests/engine/pdl/PdlTestBitmaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace postscript_render_test {

using namespace kv::test;

// Builds PostScript jobs from drawing commands, has Ghostscript render them and probes the
// resulting pixels. Most tests wrap a draw callback with onePageJob; those about state carried
// from page to page drive the printer or an n-up feed themselves, in the order document start,
// page start, commands, page end, document end. The finished job goes to RendersCleanly, to
// renderedPages at a low resolution, or to both. Probe positions are mostly given in dots of the
// job and scaled down by grayAtDots. Dark means below 60 and light above 200, so a level in
// between fails either check.
struct Points {
    explicit Points(std::vector<GPoint> p) : points(std::move(p)) { }
    // The list is made from the address and count of the vector held here, so callers keep the
    // Points object, often a static, beyond the send.
    GPointList list() { return GPointList(points.data(), static_cast<uint32_t>(points.size())); }
    std::vector<GPoint> points;
};

// Makes a new paint and colour on each call, so no two pens or brushes share one.
GColorPaint* colour(uint8_t r, uint8_t g, uint8_t b) { return new GColorPaint(new GRGBColor(r, g, b, 0)); }

// The level goes into all three components, from 0 for black to 255 for white. The optional
// outline is black whatever the level.
GGraphicBundle* filled(uint8_t level, int16_t penWidth = 0)
{
    auto* bundle = new GGraphicBundle;
    bundle->setBrush(new GBrush(colour(level, level, level), 0));
    if (penWidth != 0)
        bundle->setPen(new GPen(penWidth, colour(0, 0, 0), 0));
    else
        bundle->setPen(new GNoPen(0));
    // Without a width the bundle says explicitly that there is no pen. Leaving the pen unset would
    // not be the same: the figure would then take the pen from elsewhere.
    return bundle;
}

GGraphicBundle* stroked(int16_t width)
{
    auto* bundle = new GGraphicBundle;
    bundle->setPen(new GPen(width, colour(0, 0, 0), 0));
    // The explicit empty brush keeps closed figures such as ellipses to their outline.
    bundle->setBrush(new GNoBrush(0));
    return bundle;
}

GPaletteTable* blackAndWhite()
{
    // Owns the colours while the vector refers to them by plain pointer, so it has to outlive the
    // making of the palette. Entry 0 is black and entry 1 white, hence a set bit in a bitmap with
    // this palette is white.
    std::vector<std::unique_ptr<GRGBColor>> held;
    GColorVector vector;
    held.push_back(std::make_unique<GRGBColor>(0, 0, 0, 255));
    held.push_back(std::make_unique<GRGBColor>(255, 255, 255, 255));
    for (const auto& c : held)
        vector.append(c.get());
    return new GPaletteTable(vector);
}

// A checkerboard of single dots.
GBitmap checkerboard() { return bitmapOf(1, 8, 8, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}, blackAndWhite()); }

// Adds to the settings passed in and returns the same object, so that it can be wrapped around
// psSettings in a call.
GState* withResolution(GState* settings, int16_t dpi)
{
    auto* resolution = new GState(eAttr_Resolution);
    resolution->insert(new GValueAttribute(dpi, eAttr_XResolution));
    resolution->insert(new GValueAttribute(dpi, eAttr_YResolution));
    settings->insert(resolution);
    return settings;
}

GState* letterPage()
{
    auto* page = new GState;
    // Letter is 8.5 by 11 inches, at 600 dpi 5100 by 6600 dots. The area of 4900 by 6400 at 100,
    // 100 leaves a margin of 100 dots on each side.
    page->insert(new GMedia("Letter", GPoint(5100, 6600), GPoint(4900, 6400), GPoint(100, 100), 0, 1, 600, 600,
        eAttr_PageMedia, 0, nullptr, nullptr));
    return page;
}

// A page of every figure kind, paths, clips, dashes and scan lines.
void drawEveryFigure(PostScriptPrinter& p)
{
    // The point lists are static: they are built on the first call and serve the later call for
    // the other colour mode too.
    static Points line({{300, 300}, {4800, 300}, {4800, 600}});
    // The five edges cross each other, so the middle is enclosed twice and the fill rule decides
    // whether it is painted.
    static Points star({{2500, 1200}, {3100, 2900}, {1600, 1800}, {3400, 1800}, {1900, 2900}});
    // One starting point and three more for each of two Bézier segments, seven in all.
    static Points curve(
        {{600, 3200}, {900, 2900}, {1300, 3500}, {1600, 3200}, {1900, 2900}, {2300, 3500}, {2600, 3200}});
    // Shared by the arc, the chord and the pie. They lie above the boxes of the last two, so they
    // can only give directions there, not points on the outline.
    static Points ends({{4400, 3600}, {3800, 3300}});
    static Points corner({{200, 120}});
    static Points runs({{0, 6000}, {400, 800}, {900, 1500}});
    EXPECT_EQ(p.send(new GPolyLineGraphic(line.list(), stroked(8), 0)), -1);
    // A fill level together with a pen width makes one figure go through both filling and
    // stroking.
    EXPECT_EQ(p.send(new GPolygonGraphic(star.list(), filled(128, 3), 0)), -1);
    EXPECT_EQ(p.send(new GPolyBezierGraphic(curve.list(), stroked(6), 0)), -1);
    EXPECT_EQ(p.send(new GArcGraphic(GRect(3600, 3000, 4600, 3800), ends.list(), 2, stroked(5), 0)), -1);
    EXPECT_EQ(p.send(new GChordGraphic(GRect(3600, 3900, 4600, 4700), ends.list(), 0, filled(60), 0)), -1);
    EXPECT_EQ(p.send(new GPieGraphic(GRect(3600, 4800, 4600, 5600), ends.list(), 2, filled(200, 2), 0)), -1);
    EXPECT_EQ(p.send(new GRoundedRectangleGraphic(GRect(400, 4000, 1400, 4600), corner.list(), filled(100, 4), 0)), -1);
    auto* dashed = new GGraphicBundle;
    // The dash array is passed as a pointer with its length beside it, so the 2 has to follow any
    // change to the number of elements.
    dashed->setPen(new GDashedPen(new int16_t[2] {60, 30}, 2, 6, colour(0, 0, 0), 0, 0));
    dashed->setBrush(new GNoBrush(0));
    EXPECT_EQ(p.send(new GEllipseGraphic(GRect(1600, 4000, 3000, 4800), 2, dashed, 0)), -1);
    auto* path = new GPathGraphic(filled(30), 0);
    // The parts have no bundle of their own; the one on the path paints them together. The second
    // rectangle lies wholly inside the first, which makes the result depend on the fill rule.
    path->insert(new GRectangleGraphic(GRect(400, 5000, 1400, 5600), nullptr, 0));
    path->insert(new GRectangleGraphic(GRect(600, 5200, 1200, 5400), nullptr, 0));
    EXPECT_EQ(p.send(path), -1);
    auto* clipped = filled(0);
    // Two separate rectangles with a gap from 2000 to 2200, both crossed by the ellipse, so that a
    // clip of more than one rectangle is rendered.
    clipped->setClip(new GClipToRectangle(
        std::vector<GRect> {GRect(1600, 5000, 2000, 5600), GRect(2200, 5000, 2600, 5600)}, 0, 1, 0));
    EXPECT_EQ(p.send(new GEllipseGraphic(GRect(1500, 4900, 2700, 5700), 2, clipped, 0)), -1);
    auto* unclipped = filled(0);
    // The ellipse before this set a narrow clip, and the scan lines ask for the whole page in its
    // place.
    unclipped->setClip(new GClipToPage(0));
    // Scan lines stand between a start and an end command. The bundle goes with the start; the
    // other two carry none.
    EXPECT_EQ(p.send(new GStartScanLine(unclipped, 0)), -1);
    EXPECT_EQ(p.send(new GScanLineGraphic(runs.list(), nullptr, 0)), -1);
    EXPECT_EQ(p.send(new GEndScanLine(nullptr, 0)), -1);
}

TEST(PostScriptRenderTest, EveryFigureRendersAndLeavesTheStackEmpty)
{
    // Settings are made afresh for colour, 0, and grey, 1, since each job takes its own object.
    for (const int16_t colorMode : {0, 1}) {
        SCOPED_TRACE(colorMode);
        EXPECT_TRUE(RendersCleanly(onePageJob(drawEveryFigure, psSettings({{eAttr_ColorMode, colorMode}}))));
    }
}

TEST(PostScriptRenderTest, FilledShapesAndClipsShowWhereTheyShould)
{
    const std::vector<uint8_t> job = onePageJob(
        [](PostScriptPrinter& p) {
            EXPECT_EQ(p.send(new GRectangleGraphic(GRect(600, 600, 1800, 1800), filled(0), 0)), -1);
            auto* clipped = filled(0);
            // The clip is a strip from 3000 to 3600 through the middle of an ellipse that reaches
            // from 2400 to 4200.
            clipped->setClip(new GClipToRectangle(GRect(3000, 600, 3600, 1800), 0, 1, 0));
            EXPECT_EQ(p.send(new GEllipseGraphic(GRect(2400, 600, 4200, 1800), 2, clipped, 0)), -1);
        },
        psSettings(), letterPage());
    // At 60 dpi ten dots of the job fall on one pixel, so the probe at 1200, 1200 reads pixel 120,
    // 120.
    const std::vector<PageRaster> pages = renderedPages(job, 60);
    ASSERT_EQ(pages.size(), 1u);
    const PageRaster& page = pages.front();
    EXPECT_LT(page.grayAtDots(1200, 1200, 60), 60) << "the centre of the filled rectangle";
    EXPECT_GT(page.grayAtDots(20, 20, 60), 200) << "the page corner";
    EXPECT_LT(page.grayAtDots(3300, 1200, 60), 60) << "inside the clip";
    // This dot and the one at 3900 are 300 dots inside the ellipse's ends at mid-height. Both
    // would be black if the clip were lost.
    EXPECT_GT(page.grayAtDots(2700, 1200, 60), 200) << "the ellipse outside the clip";
    EXPECT_GT(page.grayAtDots(3900, 1200, 60), 200) << "the ellipse outside the clip";
}

// Each page is drawn between a gsave and a grestore, so the line width and
// the clip of one page are gone on the next: a second page that draws with
// the first page's wide pen and clip sends them again and looks the same.
TEST(PostScriptRenderTest, APageDrawingWithTheLastPagesPenAndClipLooksTheSame)
{
    PostScriptPrinter printer;
    Points line({{600, 1200}, {4200, 1200}});
    ASSERT_EQ(printer.startDocument(), -1);
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(printer.startPage(letterPage()), -1);
        // A pen of 400 dots covers 1000 to 1400 around the line at 1200. The probe at 1350 is
        // therefore dark only if the width has been sent again on the second page.
        auto* bundle = stroked(400);
        // The line runs on to 4200 while the clip ends at 2400; the probe at 3300 shows ink as
        // soon as the clip is missing.
        bundle->setClip(new GClipToRectangle(GRect(600, 600, 2400, 1800), 0, 1, 0));
        EXPECT_EQ(printer.send(new GPolyLineGraphic(line.list(), bundle, 0)), -1);
        ASSERT_EQ(printer.endPage(), -1);
    }
    ASSERT_EQ(printer.endDocument(), -1);
    const std::vector<PageRaster> pages = renderedPages(printer.job(), 60);
    // Asserted, since the loop below would pass without a single probe if no page came back.
    ASSERT_EQ(pages.size(), 2u);
    for (size_t n = 0; n < pages.size(); ++n) {
        SCOPED_TRACE(n + 1);
        EXPECT_LT(pages[n].grayAtDots(1500, 1200, 60), 60) << "the line's middle inside the clip";
        EXPECT_LT(pages[n].grayAtDots(1500, 1350, 60), 60) << "the wide line's edge inside the clip";
        EXPECT_GT(pages[n].grayAtDots(3300, 1200, 60), 200) << "the line outside the clip";
    }
}

// The ink share of the middle of the inked box of `page` (a fifth of its
// width and height); -1 for a page without ink.
double middleInk(const PageRaster& page)
{
    // The box starts inside out, so the first inked pixel sets all four sides. Without ink x1
    // stays at -1, which the test after the loop recognises.
    int x0 = page.width, y0 = page.height, x1 = -1, y1 = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.gray(x, y) < 128) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < x0) return -1.0;
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    int ink = 0, all = 0;
    // For a box 100 pixels wide this runs from 40 up to, but not including, 60. Measuring relative
    // to the box makes the share comparable between a full page and a smaller cell.
    for (int y = y0 + 2 * h / 5; y < y0 + 3 * h / 5; ++y)
        for (int x = x0 + 2 * w / 5; x < x0 + 3 * w / 5; ++x) {
            ++all;
            ink += page.gray(x, y) < 128 ? 1 : 0;
        }
    // A very small box can have no middle in whole pixels: with a width of 3 both limits come to
    // 1. That is reported like a page without ink instead of dividing by zero.
    return all != 0 ? static_cast<double>(ink) / all : -1.0;
}

// A page draws from the state its page setup gives it, whatever the page
// before it set, both on a sheet of its own and as a further n-up cell: a
// pentagram filled without a fill mode of its own is filled even-odd, its
// middle empty, after a page that asked for non-zero winding and a wide pen.
TEST(PostScriptRenderTest, APageOrCellDrawsFromItsPageSetupsState)
{
    static Points star({{2500, 1200}, {3100, 2900}, {1600, 1800}, {3400, 1800}, {1900, 2900}});
    // The null command draws nothing but carries a bundle, so this page changes the fill rule and
    // the pen without leaving ink.
    const auto winding = [] {
        auto* bundle = new GGraphicBundle;
        bundle->setFillMode(new GFillMode(1, 0));
        bundle->setPen(new GPen(120, colour(0, 0, 0), 0));
        return new GNullCommand(bundle, 0);
    };
    // Sets the brush alone. The fill rule and pen are left to the page's state, and that is where
    // something left over from the page before would show.
    const auto pentagram = [] {
        auto* bundle = new GGraphicBundle;
        bundle->setBrush(new GBrush(colour(0, 0, 0), 0));
        return new GPolygonGraphic(star.list(), bundle, 0);
    };
    // The pentagram alone in a job gives the reference for the two comparisons below.
    const std::vector<PageRaster> alone =
        renderedPages(onePageJob([&](PostScriptPrinter& p) { EXPECT_EQ(p.send(pentagram()), -1); }), 60);
    ASSERT_EQ(alone.size(), 1u);
    const double expected = middleInk(alone.front());
    // Excludes the -1 for an empty page, which would otherwise satisfy the upper limit that
    // follows.
    ASSERT_GE(expected, 0.0);
    ASSERT_LT(expected, 0.1) << "even-odd leaves the middle empty";

    PostScriptPrinter plain;
    ASSERT_EQ(plain.startDocument(), -1);
    // The two lambdas return different pointer types; std::function brings them to the common
    // GCommand pointer so that they fit in one list.
    for (const auto& draw : {std::function<GCommand*()>(winding), std::function<GCommand*()>(pentagram)}) {
        ASSERT_EQ(plain.startPage(), -1);
        ASSERT_EQ(plain.send(draw()), -1);
        ASSERT_EQ(plain.endPage(), -1);
    }
    ASSERT_EQ(plain.endDocument(), -1);
    const std::vector<PageRaster> pages = renderedPages(plain.job(), 60);
    ASSERT_EQ(pages.size(), 2u);
    // A middle filled by non-zero winding would be close to 1, and a missing pentagram would give
    // -1; both are far outside the tolerance.
    EXPECT_NEAR(middleInk(pages[1]), expected, 0.05) << "the second page";

    PostScriptPrinter sheet;
    NupFeed feed(sheet);
    // Two pages to a sheet, so both draws below end up on the one sheet that is expected.
    ASSERT_EQ(feed.startDocument(psSettings(), 2), -1);
    for (const auto& draw : {std::function<GCommand*()>(winding), std::function<GCommand*()>(pentagram)}) {
        // The feed takes page and document ends as commands, unlike the printer above with its own
        // calls for them.
        ASSERT_EQ(feed.send(new GPageStart(0)), -1);
        ASSERT_EQ(feed.send(draw()), -1);
        ASSERT_EQ(feed.send(new GPageEnd(0)), -1);
    }
    ASSERT_EQ(feed.send(new GDocumentEnd(0)), -1);
    const std::vector<PageRaster> sheets = renderedPages(sheet.job(), 60);
    ASSERT_EQ(sheets.size(), 1u);
    // The whole sheet can be measured because the first cell has no ink: the inked box is that of
    // the pentagram in the second cell.
    EXPECT_NEAR(middleInk(sheets[0]), expected, 0.05) << "the second cell";
}

TEST(PostScriptRenderTest, PatternFillsArePatterned)
{
    const std::vector<uint8_t> job = onePageJob(
        [](PostScriptPrinter& p) {
            auto* bundle = new GGraphicBundle;
            bundle->setBrush(new GBrush(new GRasterPaint(checkerboard(), 1, 0), 0));
            // Keeps an outline from adding dark pixels that do not come from the pattern.
            bundle->setPen(new GNoPen(0));
            EXPECT_EQ(p.send(new GRectangleGraphic(GRect(600, 600, 1800, 1800), bundle, 0)), -1);
            // The pattern as a pen.
            auto* pen = new GGraphicBundle;
            // A pen of 200 dots makes the line a band from 2300 to 2500, wide enough to show the
            // cell.
            pen->setPen(new GPen(200, new GRasterPaint(checkerboard(), 1, 0), 0));
            pen->setBrush(new GNoBrush(0));
            static Points line({{600, 2400}, {3000, 2400}});
            EXPECT_EQ(p.send(new GPolyLineGraphic(line.list(), pen, 0)), -1);
        },
        psSettings(), letterPage());
    // The cell is 32 dots of 8 squares; at 150 dpi a square is a pixel.
    const std::vector<PageRaster> pages = renderedPages(job, 150);
    ASSERT_EQ(pages.size(), 1u);
    const PageRaster& page = pages.front();
    int dark = 0;
    int light = 0;
    // At four dots to a pixel these 60 pixels are dots 800 to 1040 at height 1000, well inside the
    // rectangle. An even checkerboard gives about 30 dark and 30 light; asking for more than 20 of
    // each leaves room for rounding, while a solid fill fails one of the two.
    for (int x = 200; x < 260; ++x) {
        const int level = page.gray(x, 250);
        dark += level < 80 ? 1 : 0;
        light += level > 175 ? 1 : 0;
    }
    EXPECT_GT(dark, 20);
    EXPECT_GT(light, 20);
    EXPECT_GT(page.grayAtDots(2000, 1200, 150), 200) << "beside the shape";
    int penDark = 0;
    // Row 600 is dot 2400, the centre of the line.
    for (int x = 200; x < 260; ++x)
        penDark += page.gray(x, 600) < 80 ? 1 : 0;
    EXPECT_GT(penDark, 20) << "the pattern pen";
}

// An image at 1200 dpi in colour whose rows are wider than one block.
TEST(PostScriptRenderTest, AWideColourImageRendersInEveryEncoding)
{
    constexpr int16_t width = 6000;
    constexpr int16_t height = 4;
    // Three bytes per pixel without gaps: 6000 by 4 pixels make 72000 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 255;  // red
        pixels[i + 1] = 0;
        pixels[i + 2] = 0;
    }
    const GBitmap image = bitmapOf(24, width, height, pixels);
    // The settings differ only in how the data is encoded; the image and the expected pixels are
    // the same for each row.
    const struct {
        const char* name;
        std::initializer_list<std::pair<int32_t, int16_t>> settings;
    } cases[] = {
        {"hexadecimal", {{eAttr_ColorMode, 0}, {eAttr_PostScriptAscii85, 0}, {eAttr_PostScriptDataProtocol, 1}}},
        {"ASCII85 run-length", {{eAttr_ColorMode, 0}, {eAttr_PostScriptAscii85, 1}, {eAttr_PostScriptDataProtocol, 1}}},
        {"tagged binary run-length", {{eAttr_ColorMode, 0}, {eAttr_PostScriptDataProtocol, 0}}},
        {"tagged binary", {{eAttr_ColorMode, 0}, {eAttr_PostScriptDataProtocol, 0}, {eAttr_PostScriptAscii85, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> job = onePageJob(
            [&](PostScriptPrinter& p) {
                // The width stays one dot per pixel, while the 4 rows are stretched to 1200 dots,
                // an inch high, so that the coarse rendering below has something to hit.
                EXPECT_EQ(p.send(new GRasterGraphic(image, nullptr, GRect(0, 0, width, height),
                              GRect(200, 200, 200 + width, 200 + 1200), GBitmap())),
                    -1);
            },
            withResolution(psSettings(c.settings), 1200));
        ASSERT_FALSE(job.empty());
        EXPECT_TRUE(RendersCleanly(job));
        // One pixel at 20 dpi covers 60 dots of this 1200 dpi job.
        const std::vector<PageRaster> pages = renderedPages(job, 20);
        ASSERT_EQ(pages.size(), 1u);
        // Pixel 40, 10 corresponds to dot 2400, 600, inside the image. The factor 3 is for the
        // red, green and blue bytes of each pixel.
        const size_t at = (static_cast<size_t>(10) * pages[0].width + 40) * 3;
        EXPECT_GT(pages[0].rgb[at], 200);
        // White paper also has a high red value. The low green is what tells the image from an
        // empty page.
        EXPECT_LT(pages[0].rgb[at + 1], 60);
    }
}

TEST(PostScriptRenderTest, GreyImagesAndMasksRender)
{
    // Spread over 800 by 400 dots, so each of the eight pixels becomes a square of 200 dots.
    const GBitmap gray = bitmapOf(8, 4, 2, {0, 80, 160, 255, 255, 160, 80, 0});
    // A one-pixel frame of set bits around an empty middle: 0xFF for the top and bottom rows, 0x81
    // for the two sides.
    const GBitmap mask = bitmapOf(1, 8, 8, {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF}, blackAndWhite());
    // Nothing is probed here; the test asks only that all four paints get through Ghostscript
    // without trouble.
    EXPECT_TRUE(RendersCleanly(onePageJob([&](PostScriptPrinter& p) {
        EXPECT_EQ(
            p.send(new GRasterGraphic(gray, nullptr, GRect(0, 0, 4, 2), GRect(100, 100, 900, 500), GBitmap())), -1);
        // Raster operation 0xB8 paints the 1-bit block as a mask in the
        // brush's paint.
        auto* bundle = filled(90);
        bundle->setRasterOperation(new GRasterOperation(0x00B8, 1, 0));
        EXPECT_EQ(
            p.send(new GRasterGraphic(mask, bundle, GRect(0, 0, 8, 8), GRect(1000, 100, 1800, 900), GBitmap())), -1);
        auto* none = new GGraphicBundle;
        // The same mask with an explicit empty brush, so there is no paint for the operation to
        // use.
        none->setBrush(new GNoBrush(0));
        none->setRasterOperation(new GRasterOperation(0x00E2, 1, 0));
        EXPECT_EQ(
            p.send(new GRasterGraphic(mask, none, GRect(0, 0, 8, 8), GRect(2000, 100, 2800, 900), GBitmap())), -1);
        // A transparent pattern.
        auto* transparent = new GGraphicBundle;
        transparent->setBrush(new GBrush(new GRasterPaint(checkerboard(), 1, 1), 0));
        // The high byte 0xA0 is the form that the raster tests expect to be written with "1 Z".
        transparent->setRasterOperation(new GRasterOperation(0xA0CC, 1, 0));
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(100, 1000, 900, 1800), transparent, 0)), -1);
    })));
}

// Raster operation 0x88 (source AND destination) on 8-bit images: the
// white pixels of the image leave the dark area under them dark, its dark
// pixels darken the page. A grey image, one with a grey palette and a colour
// one, each white in its left half and black in its right, drawn over a
// black box under the left half's left half.
TEST(PostScriptRenderTest, AnAndedImageKeepsTheDarkUnderItsWhitePixels)
{
    const auto palette = [] {
        std::vector<std::unique_ptr<GRGBColor>> held;
        GColorVector vector;
        // Entry n is grey level n, so a pixel value means the same with this palette as without
        // one: 255 is white and 0 black.
        for (int level = 0; level < 256; ++level)
            held.push_back(std::make_unique<GRGBColor>(level, level, level, 255));
        for (const auto& c : held)
            vector.append(c.get());
        return new GPaletteTable(vector);
    };
    const struct {
        const char* name;
        GBitmap image;
    } cases[] = {
        {"grey", bitmapOf(8, 2, 1, {255, 0})},
        {"grey palette", bitmapOf(8, 2, 1, {255, 0}, palette())},
        {"colour", bitmapOf(24, 2, 1, {255, 255, 255, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        // Each image is rendered in a colour and in a grey job, as the colour space written for it
        // can depend on the mode.
        for (const int16_t mode : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (mode == 0 ? " in colour" : " in grey"));
            const std::vector<uint8_t> job = onePageJob(
                [&](PostScriptPrinter& p) {
                    // Has to come before the image, since the operation combines the image with
                    // what is already on the page.
                    EXPECT_EQ(p.send(new GRectangleGraphic(GRect(600, 600, 1200, 1800), filled(0), 0)), -1);
                    auto* bundle = new GGraphicBundle;
                    bundle->setRasterOperation(new GRasterOperation(0x0088, 1, 0));
                    // Two pixels over 2400 dots make 1200 each: the white one covers 600 to 1800,
                    // the black one 1800 to 3000. The box beneath ends at 1200.
                    EXPECT_EQ(p.send(new GRasterGraphic(
                                  c.image, bundle, GRect(0, 0, 2, 1), GRect(600, 600, 3000, 1800), GBitmap())),
                        -1);
                },
                psSettings({{eAttr_ColorMode, mode}}), letterPage());
            const std::vector<PageRaster> pages = renderedPages(job, 60);
            ASSERT_EQ(pages.size(), 1u);
            const PageRaster& page = pages.front();
            // An image painted without the operation would turn this spot white. The next probe
            // makes sure that the white half does not darken bare paper either.
            EXPECT_LT(page.grayAtDots(900, 1200, 60), 60) << "the box under the image's white half";
            EXPECT_GT(page.grayAtDots(1500, 1200, 60), 200) << "the page under the image's white half";
            EXPECT_LT(page.grayAtDots(2400, 1200, 60), 60) << "the image's black half";
        }
    }
}

TEST(PostScriptRenderTest, NegativeMirroredAndTurnedPages)
{
    const auto draw = [](PostScriptPrinter& p) {
        // The square's centre is at 900, 900, the dot on which the expected positions are based.
        EXPECT_EQ(p.send(new GRectangleGraphic(GRect(300, 300, 1500, 1500), filled(0), 0)), -1);
    };
    const struct {
        const char* name;
        std::initializer_list<std::pair<int32_t, int16_t>> settings;
        int16_t orientation;
        // On a page of 5100 by 6600 dots, mirroring moves the centre from 900 to 5100 - 900 =
        // 4200, and turning it upside down also moves the height to 6600 - 900 = 5700. The
        // negative keeps the places and exchanges dark with light.
        std::array<int, 2> dark;  // dots on the rendered page
        std::array<int, 2> light;
    } cases[] = {
        {"plain", {}, 0, {900, 900}, {4200, 900}},
        {"mirrored", {{eAttr_PostScriptMirror, 1}}, 0, {4200, 900}, {900, 900}},
        // Negative: the paper is black and the black square white.
        {"negative", {{eAttr_PostScriptNegative, 1}}, 0, {4200, 900}, {900, 900}},
        {"landscape", {}, 90, {900, 900}, {900, 4500}},
        {"upside down", {}, 180, {4200, 5700}, {900, 900}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* page = new GState;
        // The page state holds nothing but the orientation, in degrees.
        page->insert(new GValueAttribute(c.orientation, eAttr_Orientation));
        const std::vector<uint8_t> job = onePageJob(draw, psSettings(c.settings), page);
        EXPECT_TRUE(RendersCleanly(job));
        // At 30 dpi a pixel covers 20 dots, and the square is still 60 pixels wide, far more than
        // a probe needs.
        const std::vector<PageRaster> pages = renderedPages(job, 30);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_LT(pages[0].grayAtDots(c.dark[0], c.dark[1], 30), 60);
        EXPECT_GT(pages[0].grayAtDots(c.light[0], c.light[1], 30), 200);
    }
}

TEST(PostScriptRenderTest, TheErrorHandlerPrintsAReportPage)
{
    // Dividing by zero raises undefinedresult in PostScript, the error name looked for in the
    // report.
    const std::string faulty = "1 0 div\n";
    const std::vector<uint8_t> job = onePageJob(
        [&](PostScriptPrinter& p) {
            EXPECT_EQ(p.send(new GRectangleGraphic(GRect(300, 300, 1500, 1500), filled(0), 0)), -1);
            // Passed through as raw bytes with a 16-bit length, after the rectangle, so the page
            // already has content when the error strikes.
            EXPECT_EQ(p.send(new GPassThroughCommand(reinterpret_cast<const uint8_t*>(faulty.data()),
                          static_cast<uint16_t>(faulty.size()), 768, 0)),
                -1);
        },
        psSettings({{eAttr_PostScriptErrorHandler, 1}}));
    const ScratchDirectory directory;
    const GhostscriptRun run = runGhostscript(job, directory.path(), 20);
    // A problem in running Ghostscript itself is ruled out first, so that the checks below speak
    // about the handler.
    ASSERT_TRUE(run.problem.empty()) << run.problem;
    // The current page, then the report, which takes pages of its own; the
    // report stands in for Ghostscript's own message.
    EXPECT_GE(run.pages.size(), 2u) << run.output;
    EXPECT_EQ(run.output.find("Error:"), std::string::npos) << run.output;
    // The report is looked for as text on the rendered pages, not in Ghostscript's messages.
    const std::string text = renderedText(job);
    EXPECT_NE(text.find("ERROR: undefinedresult"), std::string::npos) << text;
    EXPECT_NE(text.find("OFFENDING COMMAND: --div--"), std::string::npos) << text;
    // An operator that fails leaves its operands on the stack, so 1 and 0 are still there and the
    // report counts 2.
    EXPECT_NE(text.find("OPERATOR STACK :  2"), std::string::npos) << text;

    // Without the fault the handler changes nothing.
    EXPECT_TRUE(RendersCleanly(onePageJob(
        [](PostScriptPrinter& p) {
            EXPECT_EQ(p.send(new GRectangleGraphic(GRect(300, 300, 1500, 1500), filled(0), 0)), -1);
        },
        psSettings({{eAttr_PostScriptErrorHandler, 1}}))));
}

}  // namespace postscript_render_test
