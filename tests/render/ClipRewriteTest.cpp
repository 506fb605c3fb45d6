// Drawing calls under a complex clip that the job cannot clip to: the
// outline a pattern transfer is filled through, the run ends of a clipped
// line, and whole jobs through gdisim whose PCL XL commands show what each
// rewritten call became.
#include "platform/gdi/EngineObjects.h"
#include "render/GClipRewriteNT.h"
#include "tests/render/GdisimFixture.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"
#include "tools/gdisim/GdisimCommand.h"
#include "tools/kvmodel/KvmodelCommand.h"
#include "tools/pxldump/PxlDecoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kv::test {
namespace {

struct OutlineDeleter {
    void operator()(PATHOBJ* path) const { EngDeletePath(path); }
};
using OutlinePtr = std::unique_ptr<PATHOBJ, OutlineDeleter>;

using OutlinePoints = std::vector<std::pair<LONG, LONG>>;

// The points of a path of one closed figure, in whole pixels; empty for
// anything else.
OutlinePoints outlinePoints(PATHOBJ* path)
{
    PATHOBJ_vEnumStart(path);
    PATHDATA run {};
    if (PATHOBJ_bEnum(path, &run) != FALSE || (run.flags & PD_CLOSEFIGURE) == 0) return {};
    OutlinePoints points;
    for (ULONG i = 0; i < run.count; ++i)
        points.emplace_back(run.pptfx[i].x >> 4, run.pptfx[i].y >> 4);
    return points;
}

// A clip region that is a stack of touching rows traces one outline, cut to
// the target; any other region gives none.
TEST(ClipOutlineTest, AStackOfTouchingRowsTracesOneOutlineCutToTheTarget)
{
    // A staircase going left: 100..300 over 100..200 on top of 100..200.
    const std::vector<RECTL> staircase {{100, 100, 300, 200}, {100, 200, 200, 300}};
    // A step each way: wider below on both sides.
    const std::vector<RECTL> pyramid {{200, 0, 300, 10}, {100, 10, 400, 20}};
    const RECTL page {0, 0, 5000, 5000};
    struct Case {
        const char* name;
        std::vector<RECTL> region;
        RECTL target;
        OutlinePoints outline;  // empty: no outline
    };
    std::vector<RECTL> manySteps;
    for (LONG row = 0; row < 300; ++row)
        manySteps.push_back({1000 - row, row, 1001, row + 1});
    const Case cases[] = {
        {"staircase", staircase, page, {{100, 300}, {100, 100}, {300, 100}, {300, 200}, {200, 200}, {200, 300}}},
        {"pyramid", pyramid, page,
            {{100, 20}, {100, 10}, {200, 10}, {200, 0}, {300, 0}, {300, 10}, {400, 10}, {400, 20}}},
        {"cut to the target", staircase, {150, 150, 250, 250},
            {{150, 250}, {150, 150}, {250, 150}, {250, 200}, {200, 200}, {200, 250}}},
        {"only the upper row in the target", staircase, {0, 0, 5000, 180},
            {{100, 180}, {100, 100}, {300, 100}, {300, 180}}},
        {"side by side", {{100, 100, 200, 200}, {300, 100, 400, 200}}, page, {}},
        {"a gap between the rows", {{100, 100, 300, 200}, {100, 250, 300, 300}}, page, {}},
        {"rows that do not overlap", {{100, 100, 200, 200}, {200, 200, 300, 300}}, page, {}},
        {"nothing in the target", staircase, {1000, 1000, 2000, 2000}, {}},
        {"more steps than the outline holds", manySteps, page, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kv::gdi::Clip clip;
        kv::gdi::setClipRegion(clip, c.region);
        const OutlinePtr outline(GClipRewriteNT::bitBltThroughPath(&clip, c.target));
        if (c.outline.empty()) {
            EXPECT_EQ(outline, nullptr);
            continue;
        }
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outlinePoints(outline.get()), c.outline);
    }
    // 250 steps still fit.
    manySteps.resize(250);
    kv::gdi::Clip clip;
    kv::gdi::setClipRegion(clip, manySteps);
    const OutlinePtr outline(GClipRewriteNT::bitBltThroughPath(&clip, page));
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outlinePoints(outline.get()).size(), 2u + 2u * 249u + 2u);
}

// A run end's offset along a clipped line in 28.4 fixed point, with a
// 64-bit product: whole pixels along the major axis, a share of them along
// the minor one, signed either way.
TEST(ClipOutlineTest, ARunEndLiesItsPixelIndexAlongTheLine)
{
    struct Case {
        FIX delta;
        LONG index;
        FIX major;
        FIX offset;
    };
    const Case cases[] = {
        {160, 5, 160, 80}, {-160, 5, 160, -80}, {80, 3, 160, 24}, {-80, 3, 160, -24},
        {0x7FFFFFF0, 0x7FFFFFF, 0x7FFFFFF0, 0x7FFFFFF0}, {160, 5, 0, 0},
        {0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFF0, 0x7FFFFFF0},  // past the line's end: held there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta << " " << c.index << " " << c.major);
        EXPECT_EQ(GClipRewriteNT::clipLineOffset(c.delta, c.index, c.major), c.offset);
    }
}

constexpr const char* kModelLines = "ClipCapabilities = bits 1\nVectorCapabilities = bits 9\n";

class GdisimClipTest : public GdisimFixture {
protected:
    void SetUp() override
    {
        GdisimFixture::SetUp();
        // The PCL XL printer as the driver data file describes it, and again
        // without its clip capabilities.
        std::ifstream in(KV_RENDER_MODELS_SOURCE "/quillmark-q30-q80.kvmodel");
        std::string model((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string lines = kModelLines;
        ASSERT_NE(model.find(lines), std::string::npos);
        model.erase(model.find(lines), lines.size());
        const auto source = m_root.path() / "noclip.kvmodel";
        m_noClipModel = (m_root.path() / "noclip.kvm").string();
        std::ofstream(source) << model;
        std::ostringstream out, err;
        ASSERT_EQ(runKvmodel({source.string(), m_noClipModel}, out, err), 0) << err.str();
    }

    // Replays a one-page job of the lines on the printer that cannot clip
    // to complex regions (or on the stock one); the exit status. The page's
    // listing lands in m_page.
    int replay(const std::string& lines, bool clipsComplexRegions = false)
    {
        const auto script = m_root.path() / "clip.gdi";
        const std::string printer = clipsComplexRegions ? "\"KV Quillmark Q30/Q80\" model=quillmark-q30-q80"
                                                        : "\"No Complex Clips\" model=" + m_noClipModel;
        std::ofstream(script) << "printer " << printer << "\nenable dmPaperSize=1\nstartdoc \"Clips\"\nstartpage\n"
                              << lines << "sendpage\nenddoc\ndisable\n";
        m_out.str("");
        m_err.str("");
        const auto output = m_root.path() / "job.out";
        std::filesystem::remove(output);
        const int status = kv::gdi::runGdisim(
            {"--driver", "KVRNDR", "--trace", "--output", output.string(), script.string()}, m_out, m_err);
        const std::string bytes = std::filesystem::exists(output) ? fileBytes(output) : std::string();
        std::string text;
        pxldump::DecodeError error;
        pxldump::DecodeOptions options;
        options.check = true;
        EXPECT_TRUE(pxldump::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options, text, error))
            << error.offset << ": " << error.message << "\n"
            << text;
        // The page after its opening state: from the first command that
        // draws or clips.
        const size_t begin = text.find("\nBeginPage ");
        const size_t end = text.find("\nEndPage ");
        m_page = begin != std::string::npos && end != std::string::npos ? text.substr(begin, end - begin + 1) : text;
        return status;
    }
    // The page draws something, and only rectangles: a refused path the
    // engine sent again as the rectangles of its pixels.
    bool onlyRectangles() const
    {
        return timesIn("RectanglePath") > 0 && timesIn("LineRelPath") == 0 && timesIn("BezierRelPath") == 0;
    }
    size_t timesIn(const std::string& part) const
    {
        size_t count = 0;
        for (size_t at = m_page.find(part); at != std::string::npos; at = m_page.find(part, at + part.size()))
            ++count;
        return count;
    }

    TempStateRoot m_root;
    std::string m_noClipModel;
    std::ostringstream m_out, m_err;
    std::string m_page;
};

// Two rectangles side by side at rows 100 to 200: a region of two pieces.
constexpr const char* kSideBySide = "clip 100 100 200 200 300 100 400 200\n";
// A staircase: 100..300 over rows 100..200 on top of 100..200 over 200..300.
constexpr const char* kStaircase = "clip 100 100 300 200 100 200 200 300\n";

// A cosmetic line through the region sends only the runs inside it, as
// separate segments and without a clip; a line wholly outside it sends
// nothing and succeeds; a wide line is refused, and the engine sends its
// outline as rectangles instead.
TEST_F(GdisimClipTest, ACosmeticLineSendsOnlyItsVisibleRuns)
{
    ASSERT_EQ(replay(std::string(kSideBySide) + "stroke colour=0 50,150 450,150 => TRUE\n"), 0) << m_err.str();
    EXPECT_EQ(timesIn("\nNewPath"), 1u) << m_page;
    EXPECT_NE(m_page.find("\nSetCursor Point=sint16_xy(100,150)\nLineRelPath NumberOfPoints=uint16(1)"
                          " PointType=ubyte(3) data(4)\nSetCursor Point=sint16_xy(300,150)\nLineRelPath"
                          " NumberOfPoints=uint16(1) PointType=ubyte(3) data(4)\nPaintPath"),
        std::string::npos)
        << m_page;
    EXPECT_EQ(timesIn("SetClipRectangle"), 0u) << m_page;
    EXPECT_EQ(timesIn("SetClipReplace"), 0u) << m_page;

    ASSERT_EQ(replay(std::string(kSideBySide) + "stroke colour=0 50,500 450,500 => TRUE\n"), 0) << m_err.str();
    EXPECT_EQ(timesIn("\nNewPath"), 0u) << m_page;

    ASSERT_EQ(replay(std::string(kSideBySide) + "stroke colour=0 width=8 50,150 450,150 => TRUE\n"), 0) << m_err.str();
    // The outline of a straight line with flat ends is a rectangle: the fill
    // of the region's outline clipped to it.
    EXPECT_NE(m_out.str().find("trace: DrvStrokePath(1 figures) -> 0\ntrace: DrvFillPath(1 figures) -> 1\n"),
        std::string::npos)
        << m_out.str();
    EXPECT_NE(m_page.find("\nSetClipRectangle BoundingBox=sint16_box(50,146,450,154) ClipRegion=ubyte(0)\n"),
        std::string::npos)
        << m_page;
}

// A rectangle fill becomes a fill of the clip's outline, clipped to the
// rectangle; any other figure is refused, and the engine sends it as
// rectangles instead.
TEST_F(GdisimClipTest, ARectangleFillBecomesTheClipsOutlineAndATriangleIsRefused)
{
    ASSERT_EQ(replay(std::string(kStaircase) + "fill colour=0x0000FF 280,280 120,280 120,120 280,120 => TRUE\n"), 0)
        << m_err.str();
    EXPECT_NE(m_page.find("\nSetClipRectangle BoundingBox=sint16_box(120,120,280,280) ClipRegion=ubyte(0)\n"),
        std::string::npos)
        << m_page;
    // The region's two rectangles, each a closed figure of one path.
    EXPECT_NE(m_page.find("\nNewPath\nSetCursor Point=sint16_xy(100,100)\nLineRelPath NumberOfPoints=uint16(3)"),
        std::string::npos)
        << m_page;
    EXPECT_NE(m_page.find("CloseSubPath\nSetCursor Point=sint16_xy(100,200)\nLineRelPath NumberOfPoints=uint16(3)"),
        std::string::npos)
        << m_page;
    EXPECT_EQ(timesIn("\nPaintPath"), 1u) << m_page;

    for (const char* refused : {
             "fill colour=0x0000FF 100,100 300,100 200,300 => TRUE\n",          // a triangle
             "fill colour=0x0000FF 100,100 300,100 300,300 150,300 => TRUE\n",  // four corners, no rectangle
             "fill colour=0x0000FF 100,100 200,100 200,200 100,200 | 0,0 9,0 9,9 0,9 => TRUE\n",  // two figures
             "fill bezier colour=0x0000FF 100,100 300,100 300,100 300,300 => TRUE\n",             // a curve
         }) {
        SCOPED_TRACE(refused);
        ASSERT_EQ(replay(std::string(kStaircase) + refused), 0) << m_err.str();
        EXPECT_NE(m_out.str().find("Path(" +
                      std::to_string(std::string(refused).find('|') == std::string::npos ? 1 : 2) + " figures) -> 0\n"),
            std::string::npos)
            << m_out.str();
        EXPECT_TRUE(onlyRectangles()) << m_page;
    }

    // A rectangle stroked as well: the fill of the clip's outline, then the
    // line's visible runs.
    ASSERT_EQ(replay(std::string(kStaircase) +
                  "strokefill colour=0 fillcolour=0x0000FF 100,100 300,100 300,300 100,300 => TRUE\n"),
        0)
        << m_err.str();
    EXPECT_NE(m_out.str().find("trace: DrvStrokeAndFillPath(1 figures) -> 0\ntrace: DrvFillPath(1 figures) -> "
                               "1\ntrace: DrvStrokePath(1 figures) -> 1\n"),
        std::string::npos)
        << m_out.str();
    EXPECT_EQ(timesIn("\nPaintPath"), 2u) << m_page;
}

// A pattern transfer through a staircase is one outline filled with the
// pattern's raster operation and nonzero winding, without a clip; through
// two rectangles side by side, or with a source, it reaches the device as
// a transfer through its clip rectangles.
TEST_F(GdisimClipTest, APatternTransferThroughAStaircaseBecomesOneOutline)
{
    struct Case {
        const char* rop;
        const char* sent;
    };
    for (const Case& c : {Case {"0xF0F0", "SetROP ROP3=ubyte(240)"}, Case {"0x5A5A", "SetROP ROP3=ubyte(90)"}}) {
        SCOPED_TRACE(c.rop);
        ASSERT_EQ(replay(std::string(kStaircase) + "rect 0 0 1000 1000 colour=0x00FF00 rop=" + c.rop + " => TRUE\n"), 0)
            << m_err.str();
        EXPECT_NE(m_page.find(c.sent), std::string::npos) << m_page;
        EXPECT_NE(m_page.find("\nSetFillMode FillMode=ubyte(0)\n"), std::string::npos) << m_page;
        EXPECT_NE(m_page.find("\nNewPath\nSetCursor Point=sint16_xy(100,300)\nLineRelPath NumberOfPoints=uint16(5)"
                              " PointType=ubyte(3) data(20)\nCloseSubPath\nPaintPath\n"),
            std::string::npos)
            << m_page;
        EXPECT_EQ(timesIn("\nNewPath"), 1u) << m_page;
        EXPECT_EQ(timesIn("SetClipRectangle"), 0u) << m_page;
    }

    // The target rectangle cuts the outline.
    ASSERT_EQ(replay(std::string(kStaircase) + "rect 150 150 250 250 colour=0x00FF00 => TRUE\n"), 0) << m_err.str();
    EXPECT_NE(m_page.find("\nNewPath\nSetCursor Point=sint16_xy(150,250)\nLineRelPath NumberOfPoints=uint16(5)"),
        std::string::npos)
        << m_page;

    // Through two rectangles side by side the transfer is the device's
    // rectangle through the region.
    ASSERT_EQ(replay(std::string(kSideBySide) + "rect 0 0 1000 1000 colour=0x00FF00 => TRUE\n"), 0) << m_err.str();
    EXPECT_NE(m_page.find("\nNewPath\nRectanglePath BoundingBox=sint16_box(100,100,200,200)\nRectanglePath"
                          " BoundingBox=sint16_box(300,100,400,200)\nSetClipReplace ClipRegion=ubyte(0)\n"),
        std::string::npos)
        << m_page;
    EXPECT_NE(
        m_page.find("\nNewPath\nRectanglePath BoundingBox=sint16_box(0,0,1000,1000)\nPaintPath\n"), std::string::npos)
        << m_page;
}

// A clip region given as a path: the pattern transfer fills the region's
// outline clipped to the target rectangle.
TEST_F(GdisimClipTest, APatternTransferThroughAPathClipFillsTheOutlineWithinTheTarget)
{
    ASSERT_EQ(replay("clip path 100 100 300 200 100 200 200 300\nrect 150 150 250 250 colour=0x00FF00 => TRUE\n"), 0)
        << m_err.str();
    EXPECT_NE(m_page.find("\nSetClipRectangle BoundingBox=sint16_box(150,150,250,250) ClipRegion=ubyte(0)\n"),
        std::string::npos)
        << m_page;
    EXPECT_NE(m_page.find("SetROP ROP3=ubyte(240)"), std::string::npos) << m_page;
    EXPECT_NE(m_page.find("\nSetFillMode FillMode=ubyte(0)\n"), std::string::npos) << m_page;
    EXPECT_EQ(timesIn("CloseSubPath"), 2u) << m_page;
}

// Without the engine objects a rewrite needs, a line or a fill is refused
// (the engine then sends a fill as rectangles, and a cosmetic line has no
// other way) and a pattern transfer reaches the device through the clip's
// rectangles.
TEST_F(GdisimClipTest, WithoutItsEngineObjectsARewriteIsRefusedOrLeftToTheDevice)
{
    struct Case {
        const char* name;
        std::string lines;
        enum {
            eNothing,
            eRectangles,
            eTransferred
        } sent;  // eTransferred: the device's rectangle through the region
    };
    const std::string staircase = kStaircase;
    const Case cases[] = {
        {"no path for the runs",
            std::string(kSideBySide) + "failalloc path 1\nstroke colour=0 50,150 450,150 => FALSE\n", Case::eNothing},
        {"no outline for the fill",
            staircase + "failalloc path 1\nfill colour=0x0000FF 120,120 280,120 280,280 120,280 => TRUE\n",
            Case::eRectangles},
        {"no rectangle clip for the fill",
            staircase + "failalloc clip 1\nfill colour=0x0000FF 120,120 280,120 280,280 120,280 => TRUE\n",
            Case::eRectangles},
        {"no path for the staircase", staircase + "failalloc path 1\nrect 0 0 1000 1000 colour=0x00FF00 => TRUE\n",
            Case::eTransferred},
        {"no rectangle clip for a path clip",
            "clip path 100 100 300 200 100 200 200 300\nfailalloc clip 1\nrect 0 0 1000 1000 colour=0x00FF00 => TRUE\n",
            Case::eTransferred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(replay(c.lines), 0) << m_err.str();
        if (c.sent != Case::eTransferred) {
            EXPECT_NE(m_out.str().find("(1 figures) -> 0\n"), std::string::npos) << m_out.str();
            if (c.sent == Case::eNothing) {
                EXPECT_EQ(timesIn("\nNewPath"), 0u) << m_page;
            } else {
                EXPECT_TRUE(onlyRectangles()) << m_page;
            }
            continue;
        }
        EXPECT_NE(m_page.find("\nNewPath\nRectanglePath BoundingBox=sint16_box(100,100,300,200)\nRectanglePath"
                              " BoundingBox=sint16_box(100,200,200,300)\nSetClipReplace ClipRegion=ubyte(0)\n"),
            std::string::npos)
            << m_page;
        EXPECT_NE(m_page.find("\nNewPath\nRectanglePath BoundingBox=sint16_box(0,0,1000,1000)\nPaintPath\n"),
            std::string::npos)
            << m_page;
    }
}

// Trivial and rectangle clips, and complex ones on a printer that clips to
// them itself, reach the device as they came: the same page either way.
TEST_F(GdisimClipTest, OtherClipsReachTheDeviceAsTheyCame)
{
    const std::string calls = "stroke colour=0 50,150 450,150 => TRUE\n"
                              "stroke colour=0 width=8 50,150 450,150 => TRUE\n"
                              "fill colour=0x0000FF 100,100 300,100 200,300 => TRUE\n"
                              "rect 0 0 1000 1000 colour=0x00FF00 => TRUE\n"
                              "strokefill colour=0 fillcolour=0x0000FF 500,500 700,500 700,700 500,700 => TRUE\n";
    struct Case {
        const char* name;
        std::string clip;
        bool clipsComplexRegions;
        const char* sent;  // the clip the calls send; none for the page's own
    };
    const Case cases[] = {
        {"trivial", "", false, nullptr},
        {"rectangle", "clip 100 100 300 200\n", false, "SetClipRectangle BoundingBox=sint16_box(100,100,300,200)"},
        {"complex, on a printer that clips", kStaircase, true,
            "\nNewPath\nRectanglePath BoundingBox=sint16_box(100,100,300,200)\nRectanglePath"
            " BoundingBox=sint16_box(100,200,200,300)\nSetClipReplace ClipRegion=ubyte(0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(replay(c.clip + calls, c.clipsComplexRegions), 0) << m_err.str();
        if (c.sent != nullptr)
            EXPECT_NE(m_page.find(c.sent), std::string::npos) << m_page;
        else
            EXPECT_EQ(timesIn("SetClipRectangle"), 0u) << m_page;
        // The line whole, the triangle filled, the rectangle a rectangle.
        EXPECT_NE(m_page.find("\nSetCursor Point=sint16_xy(50,150)\n"), std::string::npos) << m_page;
        EXPECT_NE(m_page.find("\nSetCursor Point=sint16_xy(100,100)\nLineRelPath NumberOfPoints=uint16(2)"),
            std::string::npos)
            << m_page;
        EXPECT_NE(m_page.find("\nNewPath\nRectanglePath BoundingBox=sint16_box(0,0,1000,1000)\nPaintPath\n"),
            std::string::npos)
            << m_page;
        EXPECT_NE(m_page.find("\nNewPath\nRectanglePath BoundingBox=sint16_box(500,500,700,700)\nPaintPath\n"),
            std::string::npos)
            << m_page;
    }
}

}  // namespace
}  // namespace kv::test
