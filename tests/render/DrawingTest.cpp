// Paths, clips, brushes, pens and block transfers of the DDI device: what
// each call sends, taken at the job context's send.
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyBezierToGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/driver/MakeWatermarkPattern.h"
#include "engine/foundation/GCountedPtrVector.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GHatchPattern.h"
#include "engine/raster/GPaletteTable.h"
#include "engine/raster/GRasterPaint.h"
#include "engine/raster/LZWBitmap.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "render/DdiEntries.h"
#include "render/GRealizedBrushNT.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kv::test {
namespace {

// A printer device that keeps every drawing command it is asked to send and
// answers the status it is given; it can be told whether its job clips to
// complex regions.
class RecordingDevice : public GPrinterDeviceNT {
public:
    using GPrinterDeviceNT::GPrinterDeviceNT;
    // The command is kept before either exception is thrown, so a send that throws still adds to
    // `sent`. If both throw switches are set, the std::runtime_error wins because it is tested
    // first.
    uint16_t sendDrawingCommand(GCommand* command) override
    {
        sent.emplace_back(command);
        if (throwOnSend) throw std::runtime_error("the device chain failed");
        if (badAllocOnSend) throw std::bad_alloc();
        // 0 lets the drawing call succeed. The tests answer 2 to make a send fail, which fillPath
        // turns into kDdiError and the job's error state.
        return status;
    }
    // Answers 0 for a clip the job can take and 1 for one it cannot. The override replaces the
    // printer's answer for DC_COMPLEX clips alone; a null or simpler clip, or an unset
    // `complexClips`, gets what the base class says.
    int isUnsupportedClip(const CLIPOBJ* clip) const override
    {
        // The clip is examined while the command is still being built, so an exception here stands
        // for memory that runs out before anything is sent.
        if (badAllocInClip) throw std::bad_alloc();
        const int printers = GPrinterDeviceNT::isUnsupportedClip(clip);
        if (!complexClips || clip == nullptr || clip->iDComplexity != DC_COMPLEX) return printers;
        return *complexClips ? 0 : 1;
    }
    // In a page, as the call order wants it for drawing.
    void openPage()
    {
        // Both settings are needed: with the page flag at 0 the drawing calls answer TRUE but send
        // nothing, and every count of `sent` would be 0.
        setJobState(eJob_InDocument);
        setInPage(1);
    }

    // Commands in the order they were sent. The handles keep them alive after the drawing call
    // returns, so a test can look into them; loops that draw several cases on one device clear the
    // list first, so that index 0 is the current case.
    std::vector<MHandle<GCommand>> sent;
    uint16_t status = 0;
    bool throwOnSend = false;
    bool badAllocOnSend = false;
    // Throws from the clip question, before the send, whereas `badAllocOnSend` throws once the
    // command has been handed over. The device must end up in a different job state in the two
    // cases.
    bool badAllocInClip = false;
    // Whether the job clips to complex regions; the printer's answer when unset.
    std::optional<bool> complexClips;
};

// Device pixels to the 28.4 fixed point of the DDI, 16 units to a pixel: fix(10, 20) is {160,
// 320}. Even 40000 pixels give only 640000, so the far coordinates used below still fit a LONG.
POINTFIX fix(LONG x, LONG y) { return {x * 16, y * 16}; }

// A path of figures, each a start point and runs of lines or Beziers.
struct Run {
    // A Bezier run needs its points in threes, two control points and an end point for each curve.
    // A line run may have any number of points.
    bool bezier;
    std::vector<POINTFIX> points;
};
struct Figure {
    // The start point is set by a move and is not repeated in the first run.
    POINTFIX start;
    std::vector<Run> runs;
    bool closed;
};
// The path comes from EngCreatePath, so it has to go back through EngDeletePath and not through
// delete.
struct PathDeleter {
    void operator()(PATHOBJ* path) const { EngDeletePath(path); }
};
using PathPtr = std::unique_ptr<PATHOBJ, PathDeleter>;
// Builds an engine path figure by figure: a move to the start, the runs in their order, then the
// closing. `extraFlags` are added to the finished path for properties the points cannot express,
// such as PO_ELLIPSE.
PathPtr makePath(const std::vector<Figure>& figures, FLONG extraFlags = 0)
{
    PathPtr path(EngCreatePath());
    for (const Figure& figure : figures) {
        PATHOBJ_bMoveTo(path.get(), figure.start);
        // The run is copied so that the path calls get a writable point array while the caller's
        // figures stay const.
        for (Run run : figure.runs) {
            const auto count = static_cast<ULONG>(run.points.size());
            if (run.bezier)
                PATHOBJ_bPolyBezierTo(path.get(), run.points.data(), count);
            else
                PATHOBJ_bPolyLineTo(path.get(), run.points.data(), count);
        }
        // Closing adds the edge back to the start point, which is why a rectangle is written with
        // three further corners and not four.
        if (figure.closed) PATHOBJ_bCloseFigure(path.get());
    }
    path->fl |= extraFlags;
    return path;
}

// A rectangle 100 wide and 50 high with the bounds (10, 20, 110, 70). The fourth edge, from (10,
// 70) up to (10, 20), comes from the closing.
const Figure kSquare {fix(10, 20), {{false, {fix(110, 20), fix(110, 70), fix(10, 70)}}}, true};

// Reads one attribute of a sent graphic's state, chosen by a pointer to the bundle's getter, and
// casts it to T. The result is null when the command is no graphic, its state is no bundle, or the
// attribute is absent or of another class, so a null alone does not tell which. The pointer is
// borrowed: use it while the command is still held.
template <class T>
T* stateMember(GCommand* command, GAttribute* (GGraphicBundle::*member)() const)
{
    auto* graphic = dynamic_cast<GGraphic*>(command);
    auto* bundle = graphic != nullptr ? dynamic_cast<GGraphicBundle*>(graphic->state()) : nullptr;
    return bundle != nullptr ? dynamic_cast<T*>((bundle->*member)()) : nullptr;
}

// The direct children in drawing order, as borrowed pointers that must not outlive the path. For
// the result of pathToGraphic these are the figures; for one figure they are its segments.
std::vector<const MPersistentObject*> childrenOf(const GPathGraphic& path)
{
    std::vector<const MPersistentObject*> children;
    const GCountedPtrVector& list = path.children().children();
    for (uint32_t i = 0; i < list.length(); ++i)
        children.push_back(list.at(i).get());
    return children;
}
size_t childCount(const GPathGraphic& path) { return childrenOf(path).size(); }

// Fixture for tests that call a device directly or through the Drv entries. The device records in
// `sent` what it would have passed down the chain, and `m_pdev` is how the entries find it from a
// surface.
class DrawingTest : public RenderTest {
protected:
    // Makes a device that is ready to draw: driver loaded, enabled at `dpi` both ways, in a page.
    // The steps are checked with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<RecordingDevice> recordingDevice(short dpi = 600)
    {
        auto device = std::make_unique<RecordingDevice>(
            m_printer, RWWString(kQuillmark), RWWString(kQuillmark), RWWString(u"FILE:"), newHdev());
        EXPECT_EQ(GDriverServer::instance()->loadDriver(device.get()), 1);
        // Both resolutions are set, as dash lengths are scaled from the device's resolution.
        EXPECT_TRUE(enable(*device, m_pdev, publicDevMode({{DM_PRINTQUALITY, dpi}, {DM_YRESOLUTION, dpi}})));
        device->openPage();
        return device;
    }
    // Kept in the fixture so that it outlives the device a test body holds. A further call of
    // recordingDevice enables its device on this same structure.
    GPdevNT m_pdev {};
};

// A path is reduced to a rectangle only when it is one figure of straight, axis-parallel edges
// without the ellipse flag. The failing cases each break one of these conditions; the direction of
// drawing is not one of them.
TEST_F(DrawingTest, OnlyALoneAxisRectangleBecomesARectangle)
{
    // The control points of the first edge both lie on its end corner, so the outline is the same
    // as that of kSquare. It must still stay a path, because the run's kind decides and not its
    // shape.
    const Figure bezierSquare {
        fix(10, 20), {{true, {fix(110, 20), fix(110, 20), fix(110, 20)}}, {false, {fix(110, 70), fix(10, 70)}}}, true};
    // Placed before kSquare in its case, so that a rectangle at the end of a path of two figures
    // is not taken for the whole path.
    const Figure second {fix(200, 200), {{false, {fix(300, 250)}}}, false};
    struct Case {
        const char* name;
        std::vector<Figure> figures;
        FLONG flags;
        bool rectangle;
        // Looked at only when the result is a path; the rectangle cases leave it 0.
        size_t figureCount;
    };
    const Case cases[] = {
        {"lone rectangle", {kSquare}, 0, true, 0},
        {"rectangle drawn the other way round",
            {{fix(10, 20), {{false, {fix(10, 70), fix(110, 70), fix(110, 20)}}}, true}}, 0, true, 0},
        {"Bezier run", {bezierSquare}, 0, false, 1},
        {"ellipse", {kSquare}, PO_ELLIPSE, false, 1},
        {"second figure", {second, kSquare}, 0, false, 2},
        {"not axis-parallel", {{fix(10, 20), {{false, {fix(110, 25), fix(110, 70), fix(10, 70)}}}, true}}, 0, false, 1},
    };
    auto device = recordingDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PathPtr path = makePath(c.figures, c.flags);
        // The caller owns the graphic that pathToGraphic returns.
        std::unique_ptr<GGraphic> graphic(device->pathToGraphic(path.get(), 0, nullptr));
        ASSERT_NE(graphic, nullptr);
        if (c.rectangle) {
            auto* rectangle = dynamic_cast<GRectangleGraphic*>(graphic.get());
            ASSERT_NE(rectangle, nullptr);
            // The same box for both directions of drawing, so the corners come out in order
            // whichever way the figure ran.
            EXPECT_EQ(rectangle->boundingBox(), GRect(10, 20, 110, 70));
        } else {
            auto* outer = dynamic_cast<GPathGraphic*>(graphic.get());
            ASSERT_NE(outer, nullptr);
            EXPECT_EQ(childCount(*outer), c.figureCount);
        }
    }
}

// Figures keep their segments in order: a line run that begins a figure is a
// poly-line with its start point, a Bezier run after it continues it.
TEST_F(DrawingTest, FiguresKeepTheirRunsAndTheirClosing)
{
    auto device = recordingDevice();
    // Starts at (0, 0), runs straight to (50, 0) and then along one curve to (50, 30). It stays
    // open, while the second figure is closed, so a closing state shared between figures would
    // show.
    const Figure open {fix(0, 0), {{false, {fix(50, 0)}}, {true, {fix(60, 10), fix(60, 20), fix(50, 30)}}}, false};
    PathPtr path = makePath({open, kSquare});
    std::unique_ptr<GGraphic> graphic(device->pathToGraphic(path.get(), 0, nullptr));
    auto* outer = dynamic_cast<GPathGraphic*>(graphic.get());
    ASSERT_NE(outer, nullptr);
    std::vector<const GPathGraphic*> figures;
    // A child of another class is stored as null, which the assertions below report.
    for (const MPersistentObject* child : childrenOf(*outer))
        figures.push_back(dynamic_cast<const GPathGraphic*>(child));
    // The square is kept as a figure here: beside a second figure it is not reduced to a
    // rectangle.
    ASSERT_EQ(figures.size(), 2u);
    ASSERT_NE(figures[0], nullptr);
    ASSERT_NE(figures[1], nullptr);
    EXPECT_EQ(figures[0]->isClosed(), 0);
    EXPECT_EQ(figures[1]->isClosed(), 1);
    const std::vector<const MPersistentObject*> segments = childrenOf(*figures[0]);
    ASSERT_EQ(segments.size(), 2u);
    const auto* line = dynamic_cast<const GPolyLineGraphic*>(segments[0]);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->startPoint(), GPoint(0, 0));
    // The start point is held apart from the list, so a run of one line has one point and not two.
    ASSERT_EQ(line->pointCount(), 1u);
    EXPECT_EQ(line->point(0), GPoint(50, 0));
    EXPECT_NE(dynamic_cast<const GPolyBezierToGraphic*>(segments[1]), nullptr);
}

// FP_ALTERNATEMODE is asked first and wins when both flags are set, giving mode 0. FP_WINDINGMODE
// alone gives 1, and without either flag the bundle has no fill mode at all.
TEST_F(DrawingTest, FillOptionsGiveTheFillModeAlternateFirst)
{
    struct Case {
        FLONG options;
        int32_t mode;  // -1: none
    };
    const Case cases[] = {{0, -1}, {FP_ALTERNATEMODE, 0}, {FP_WINDINGMODE, 1}, {FP_ALTERNATEMODE | FP_WINDINGMODE, 0}};
    auto device = recordingDevice();
    BRUSHOBJ brush {0x00FF00, nullptr, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Without this, index 0 would still be the first case's command.
        device->sent.clear();
        PathPtr path = makePath({kSquare});
        // 0x0D0D is the copy mix (13, R2_COPYPEN) for foreground and background alike, used by the
        // fills and strokes in these tests.
        ASSERT_EQ(device->fillPath(nullptr, path.get(), nullptr, &brush, nullptr, 0x0D0D, c.options), TRUE);
        ASSERT_EQ(device->sent.size(), 1u);
        const auto* mode = stateMember<GFillMode>(device->sent[0].get(), &GGraphicBundle::fillMode);
        if (c.mode < 0) {
            EXPECT_EQ(mode, nullptr);
        } else {
            ASSERT_NE(mode, nullptr);
            EXPECT_EQ(mode->mode(), c.mode);
        }
    }
}

// Chooses between the three clip attributes: the page for a trivial clip, a list of rectangles, or
// a path. Up to 100 rectangles are listed; with 101, or when the clip is in path mode, a path is
// used, provided the job clips to complex regions. If it does not, all 101 are listed.
TEST_F(DrawingTest, ClipsBecomeTheClipAttributeTheirComplexityAsks)
{
    // Squares 10 wide with gaps of 10: the third runs from 40 to 50. As none touch, they cannot be
    // joined, and the count asked for is the count in the region.
    const auto rectangles = [](int count) {
        std::vector<RECTL> rects;
        for (int i = 0; i < count; ++i)
            rects.push_back({i * 20, 0, i * 20 + 10, 10});
        return rects;
    };
    struct Case {
        const char* name;
        int rectangles;
        BYTE mode;
        bool complexCapable;
        int kind;  // 0 page, 1 rectangles, 2 path
        // The number of rectangles expected in the list, compared for kind 1 only.
        uint32_t listed;
    };
    // The cases of 100 and 101 sit on the two sides of the limit. The path mode case has just
    // three rectangles, so its path can only come from the mode.
    const Case cases[] = {
        {"trivial", 0, TC_RECTANGLES, true, 0, 0},
        {"one rectangle", 1, TC_RECTANGLES, true, 1, 1},
        {"100 rectangles", 100, TC_RECTANGLES, true, 1, 100},
        {"101 rectangles", 101, TC_RECTANGLES, true, 2, 0},
        {"path mode", 3, TC_PATHOBJ, true, 2, 0},
        {"101 rectangles, no complex clips", 101, TC_RECTANGLES, false, 1, 101},
    };
    auto device = recordingDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the printer's own answer, so the outcome does not depend on what the installed
        // model can clip to.
        device->complexClips = c.complexCapable;
        kv::gdi::Clip clip;
        kv::gdi::setClipRegion(clip, rectangles(c.rectangles));
        // The region without rectangles is marked trivial by hand, since an empty complex region
        // means the opposite: nothing is let through.
        if (c.rectangles == 0) clip.iDComplexity = DC_TRIVIAL;
        clip.iMode = c.mode;
        std::unique_ptr<GClip> result(device->clipFor(&clip));
        ASSERT_NE(result, nullptr);
        // All three classes answer to the one clip key, so callers can store the result without
        // knowing which of them it is.
        EXPECT_EQ(result->key(), eAttr_Clip);
        switch (c.kind) {
        case 0:
            EXPECT_NE(dynamic_cast<GClipToPage*>(result.get()), nullptr);
            break;
        case 1: {
            auto* list = dynamic_cast<GClipToRectangle*>(result.get());
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->rectangleCount(), c.listed);
            break;
        }
        default: {
            auto* path = dynamic_cast<GClipToPath*>(result.get());
            ASSERT_NE(path, nullptr);
            EXPECT_NE(path->path(), nullptr);
        }
        }
    }
}

// A complex region that holds no rectangle lets nothing through; it used to
// give no clip, and the drawing covered the page.
TEST_F(DrawingTest, AnEmptyComplexRegionClipsEverythingAway)
{
    auto device = recordingDevice();
    kv::gdi::Clip clip;
    // Filled in by hand, without setClipRegion, so that the clip is complex and yet lists nothing.
    clip.iDComplexity = DC_COMPLEX;
    clip.iMode = TC_RECTANGLES;
    std::unique_ptr<GClip> result(device->clipFor(&clip));
    auto* list = dynamic_cast<GClipToRectangle*>(result.get());
    ASSERT_NE(list, nullptr);
    // The empty region becomes one rectangle without area. There is still a clip attribute for the
    // drawing to obey, and its list is not empty.
    ASSERT_EQ(list->rectangleCount(), 1u);
    GRect box;
    list->rectangleAt(0, box);
    EXPECT_EQ(box, GRect(0, 0, 0, 0));
}

// Coordinates past the 16-bit range are clamped, never wrapped.
TEST_F(DrawingTest, FarCoordinatesAreClampedInPathsAndClips)
{
    auto device = recordingDevice();
    kv::gdi::Clip clip;
    // Three edges lie outside 16 bits: -70000 becomes -32768, and 70000 and 40000 become 32767,
    // while 5 is kept. Cutting 70000 to 16 bits would give 4464 instead, an edge well inside the
    // page.
    kv::gdi::setClipRegion(clip, {{-70000, 5, 70000, 40000}});
    std::unique_ptr<GClip> result(device->clipFor(&clip));
    auto* list = dynamic_cast<GClipToRectangle*>(result.get());
    ASSERT_NE(list, nullptr);
    GRect box;
    list->rectangleAt(0, box);
    EXPECT_EQ(box, GRect(-32768, 5, 32767, 32767));

    // The path goes through its own conversion from 28.4 units, so it is checked apart from the
    // clip. 40000 pixels fit the engine's format and are limited only on the way to the driver's
    // points; the figure is still recognised as a rectangle.
    PathPtr path = makePath({{fix(-40000, 0), {{false, {fix(40000, 0), fix(40000, 10), fix(-40000, 10)}}}, true}});
    std::unique_ptr<GGraphic> graphic(device->pathToGraphic(path.get(), 0, nullptr));
    auto* rectangle = dynamic_cast<GRectangleGraphic*>(graphic.get());
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->boundingBox(), GRect(-32768, 0, 32767, 10));
}

// In a paint call the clip is the shape to be filled. It is turned into geometry, here a path for
// the two rectangles, and the command itself is clipped to the page only.
TEST_F(DrawingTest, PaintFillsTheClipsOutlineWithoutAClip)
{
    auto device = recordingDevice();
    kv::gdi::Clip clip;
    kv::gdi::setClipRegion(clip, {{0, 0, 50, 50}, {60, 0, 90, 40}});
    BRUSHOBJ brush {0x0000FF, nullptr, 0};
    ASSERT_EQ(device->paint(nullptr, &clip, &brush, nullptr, 0x0D0D), TRUE);
    ASSERT_EQ(device->sent.size(), 1u);
    EXPECT_NE(dynamic_cast<GPathGraphic*>(device->sent[0].get()), nullptr);
    // No clip object: the whole page.
    EXPECT_NE(stateMember<GClipToPage>(device->sent[0].get(), &GGraphicBundle::clip), nullptr);
    EXPECT_NE(stateMember<GBrush>(device->sent[0].get(), &GGraphicBundle::brush), nullptr);
}

// Two states in which a fill answers TRUE without a send. Outside a page the drawing is dropped;
// inside a path bracket it is added to the current path for later use.
TEST_F(DrawingTest, DrawingOutsideAPageOrInsideAPathBracketSendsNothing)
{
    auto device = recordingDevice();
    BRUSHOBJ brush {0, nullptr, 0};
    PathPtr path = makePath({kSquare});
    device->setInPage(0);
    EXPECT_EQ(device->fillPath(nullptr, path.get(), nullptr, &brush, nullptr, 0x0D0D, 0), TRUE);
    device->openPage();
    // The page is open again by now, so only the bracket can hold back the next fill.
    device->beginPath();
    EXPECT_EQ(device->fillPath(nullptr, path.get(), nullptr, &brush, nullptr, 0x0D0D, 0), TRUE);
    EXPECT_TRUE(device->sent.empty());
    ASSERT_NE(device->currentPath(), nullptr);
    EXPECT_EQ(childCount(*device->currentPath()), 1u) << "the path is collected";
}

TEST_F(DrawingTest, AFailingSendEndsFillPathWithTheErrorValueAndTheErrorState)
{
    auto device = recordingDevice();
    device->status = 2;
    BRUSHOBJ brush {0, nullptr, 0};
    PathPtr path = makePath({kSquare});
    // Cleared first, so that the 112 read below must come from this call.
    EngSetLastError(0);
    // A direct call on the device gives its own error value. Turning that into FALSE is the task
    // of the Drv entries.
    EXPECT_EQ(device->fillPath(nullptr, path.get(), nullptr, &brush, nullptr, 0x0D0D, 0), GDeviceNT::kDdiError);
    EXPECT_EQ(device->jobState(), uint32_t(GDeviceNT::eJob_Error));
    EXPECT_EQ(EngGetLastError(), 112u);
}

// The path entries as the graphics engine calls them: an error value is
// FALSE, an exception inside ends the drawing call with TRUE, and drawing
// between pages answers TRUE and sends nothing.
TEST_F(DrawingTest, ThePathEntriesAnswerAsTheEngineExpects)
{
    auto device = recordingDevice();
    SURFOBJ surface {};
    // The entries get no device pointer. They reach the recording device through the surface's
    // dhpdev, so `m_pdev` must already have been enabled.
    surface.iType = STYPE_DEVICE;
    surface.dhpdev = &m_pdev;
    BRUSHOBJ brush {0, nullptr, 0};
    LINEATTRS line {};
    // With no flags set the line is cosmetic, so its width is read from the integer member of the
    // union.
    line.elWidth.l = 1;
    PathPtr path = makePath({kSquare});

    EXPECT_EQ(DrvStrokePath(&surface, path.get(), nullptr, nullptr, &brush, nullptr, &line, 0x0D0D), TRUE);
    EXPECT_EQ(device->sent.size(), 1u);

    device->throwOnSend = true;
    // An exception other than std::bad_alloc is swallowed and answered with TRUE, so the return
    // value alone does not prove that the command went out.
    EXPECT_EQ(DrvStrokePath(&surface, path.get(), nullptr, nullptr, &brush, nullptr, &line, 0x0D0D), TRUE);
    device->throwOnSend = false;

    device->setInPage(0);
    // The send that threw had already recorded its command, so the list must be emptied before it
    // can show that the next call sends nothing.
    device->sent.clear();
    EXPECT_EQ(DrvFillPath(&surface, path.get(), nullptr, &brush, nullptr, 0x0D0D, 0), TRUE);
    EXPECT_TRUE(device->sent.empty());

    device->openPage();
    device->status = 2;
    // The device's error value for status 2 arrives here as FALSE.
    EXPECT_EQ(DrvFillPath(&surface, path.get(), nullptr, &brush, nullptr, 0x0D0D, 0), FALSE);
    EXPECT_EQ(device->jobState(), uint32_t(GDeviceNT::eJob_Error));
}

// Memory that runs out (std::bad_alloc) ends a drawing entry with FALSE and
// last error 14. While the command is built, nothing was sent and the device
// draws on; while it is sent, the command may be cut short, so the device
// goes into its error state.
TEST_F(DrawingTest, MemoryThatRunsOutFailsTheDrawingCall)
{
    auto device = recordingDevice();
    SURFOBJ surface {};
    surface.iType = STYPE_DEVICE;
    surface.dhpdev = &m_pdev;
    BRUSHOBJ brush {0, nullptr, 0};
    PathPtr path = makePath({kSquare});
    kv::gdi::Clip clip;
    kv::gdi::setClipRegion(clip, {{0, 0, 50, 50}, {60, 0, 90, 40}});

    device->badAllocInClip = true;
    EngSetLastError(0);
    EXPECT_EQ(DrvFillPath(&surface, path.get(), &clip, &brush, nullptr, 0x0D0D, 0), FALSE);
    EXPECT_EQ(EngGetLastError(), 14u);
    EXPECT_TRUE(device->sent.empty());
    // Nothing had gone out when the memory ran out, so the job keeps its normal state, and the
    // same fill succeeds below.
    EXPECT_EQ(device->jobState(), uint32_t(GDeviceNT::eJob_InDocument));
    device->badAllocInClip = false;
    EXPECT_EQ(DrvFillPath(&surface, path.get(), &clip, &brush, nullptr, 0x0D0D, 0), TRUE);
    EXPECT_EQ(device->sent.size(), 1u) << "the device draws on";

    // This time the exception comes from inside the send, when part of the command may already
    // have been written.
    device->badAllocOnSend = true;
    EngSetLastError(0);
    RECTL target {0, 0, 10, 10};
    // 0xF0F0 copies the pattern and uses no source, so the source surface may be null.
    EXPECT_EQ(
        DrvBitBlt(&surface, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, &brush, nullptr, 0xF0F0),
        FALSE);
    EXPECT_EQ(EngGetLastError(), 14u);
    // After a send that was cut short, the output can no longer be relied on, unlike after the
    // failure during building.
    EXPECT_EQ(device->jobState(), uint32_t(GDeviceNT::eJob_Error));
}

// --- Brushes and pens.

TEST_F(DrawingTest, HatchBrushesRealiseAsTheirStyleAndPaintCrossesExchanged)
{
    // GDI numbers HS_CROSS 4 and HS_DIAGCROSS 5, while the engine's styles 4 and 5 are the other
    // way round. The first two cases keep their number.
    struct Case {
        ULONG hatch;
        int32_t style;
    };
    const Case cases[] = {{HS_HORIZONTAL, 0}, {HS_BDIAGONAL, 3}, {HS_CROSS, 5}, {HS_DIAGCROSS, 4}};
    auto device = recordingDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hatch);
        kv::gdi::Brush brush;
        // This colour value marks a brush as not solid, so its paint has to come from the realised
        // record in pvRbrush.
        brush.iSolidColor = 0xFFFFFFFF;
        ULONG colours[] = {0xFF0000, 0xFFFFFF};
        XLATEOBJ translation {0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
        // No pattern surface is given; the hatch index alone says what to realise, and the
        // translation supplies the two colours.
        ASSERT_EQ(device->realizeBrush(&brush, nullptr, nullptr, &translation, c.hatch), TRUE);
        const auto record = GRealizedBrushNT::read(brush.pvRbrush);
        ASSERT_TRUE(record);
        // The record keeps GDI's number. The exchange of the two crosses happens later, when
        // paintForBrush picks the pattern.
        EXPECT_EQ(record->kind, c.hatch);
        const MHandle<GPaint> paint(device->paintForBrush(&brush));
        auto* raster = dynamic_cast<GRasterPaint*>(paint.get());
        ASSERT_NE(raster, nullptr);
        EXPECT_EQ(raster->hatched(), 1);
        // The hatch's rows are those of the engine's style.
        const std::unique_ptr<uint8_t[]> rows(GHatchPattern::patternBytes(c.style));
        EXPECT_EQ(std::vector<uint8_t>(raster->bitmap()->data(), raster->bitmap()->data() + 8),
            std::vector<uint8_t>(rows.get(), rows.get() + 8));
    }
}

// The record byte for byte: tags at both ends, the kinds, the colours and
// the pattern's bytes.
TEST_F(DrawingTest, TheRealisedBrushRecordIsLaidOutByteForByte)
{
    auto device = recordingDevice();
    // Two rows of two pixels at one bit each, every row padded to four bytes. 0x80 sets the left
    // pixel of the first row and 0x40 the right pixel of the second.
    uint8_t bits[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    SURFOBJ pattern {};
    pattern.sizlBitmap = {2, 2};
    pattern.cjBits = sizeof bits;
    pattern.pvBits = bits;
    pattern.iBitmapFormat = BMF_1BPP;
    pattern.fjBitmap = BMF_TOPDOWN;
    // The record stores each colour with its low byte first, so 0x112233 appears below as 33 22 11
    // 00.
    ULONG colours[] = {0x112233, 0x445566};
    XLATEOBJ translation {0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
    kv::gdi::Brush brush;
    brush.iSolidColor = 0xFFFFFFFF;
    // HS_DDI_MAX is the first number past the hatch styles and says that the brush is given by its
    // pattern surface. It is stored as the record's kind, the 6 below.
    ASSERT_EQ(device->realizeBrush(&brush, &pattern, nullptr, &translation, HS_DDI_MAX), TRUE);
    // The size counts everything, both tags included: 4 + 4 + 8 + 8 + 8 for the head and header, 8
    // for the colours, 8 for the pattern and 4 for the tail make 52.
    const std::vector<uint8_t> expected = {
        0x4D, 0x48, 0x46, 0x44,                    // head tag
        52, 0, 0, 0,                               // size
        2, 0, 6, 0, 1, 0, 0, 0,                    // colours, kind, bits per pixel
        2, 0, 0, 0, 2, 0, 0, 0,                    // height, width
        8, 0, 0, 0, 0, 0, 0, 0,                    // bytes copied, top-down
        0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0,  // colours
        0x80, 0, 0, 0, 0x40, 0, 0, 0,              // pattern
        0x4D, 0x48, 0x46, 0x44,                    // tail tag
    };
    const auto* bytes = static_cast<const uint8_t*>(brush.pvRbrush);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected.size()), expected);

    // A damaged tail tag leaves the brush without a paint.
    const_cast<uint8_t*>(bytes)[expected.size() - 1] = 0;
    // The record is checked again each time it is used, so damage after the brush was realised
    // gives no paint instead of a wrong one.
    EXPECT_EQ(MHandle<GPaint>(device->paintForBrush(&brush)).get(), nullptr);
}

// A large colour pattern keeps its byte count whole and paints from its own
// copy.
TEST_F(DrawingTest, ALargeColourPatternPaintsFromItsWholeCopy)
{
    auto device = recordingDevice();
    // 196608 bytes, exactly three times 65536: a byte count cut to 16 bits would be 0.
    std::vector<uint8_t> bits(256 * 256 * 3);
    for (size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<uint8_t>(i * 7);
    SURFOBJ pattern {};
    pattern.sizlBitmap = {256, 256};
    pattern.cjBits = static_cast<ULONG>(bits.size());
    pattern.pvBits = bits.data();
    pattern.iBitmapFormat = BMF_24BPP;
    kv::gdi::Brush brush;
    brush.iSolidColor = 0xFFFFFFFF;
    // The pixels are direct 24-bit colours, so no translation table is passed.
    ASSERT_EQ(device->realizeBrush(&brush, &pattern, nullptr, nullptr, HS_DDI_MAX), TRUE);
    const MHandle<GPaint> paint(device->paintForBrush(&brush));
    auto* raster = dynamic_cast<GRasterPaint*>(paint.get());
    ASSERT_NE(raster, nullptr);
    GBitmap* bitmap = raster->bitmap();
    EXPECT_EQ(bitmap->dataSize(), bits.size());
    // BMF_TOPDOWN was not set on the surface, and the bitmap must carry that row order along.
    EXPECT_EQ(bitmap->isBottomUp(), 1);
    EXPECT_EQ(std::vector<uint8_t>(bitmap->data(), bitmap->data() + bits.size()), bits);
}

// Turns line attributes into a pen's width, dash list and offset. Cosmetic dashes are counted in
// style units, which grow with the resolution; geometric dashes are already lengths in device
// units.
TEST_F(DrawingTest, LineAttributesGiveTheirPens)
{
    // Cosmetic styles are read through the integer member of the union and geometric ones through
    // the float member. The wrong member would give meaningless lengths.
    FLOAT_LONG dotted[] = {{.l = 1}, {.l = 1}};
    FLOAT_LONG dashDot[] = {{.l = 3}, {.l = 1}, {.l = 1}, {.l = 1}};
    // Dashes lose their fraction and are limited to 16 bits: 6.4 gives 6, and 40000 gives 32767.
    FLOAT_LONG geometric[] = {{.e = 6.4f}, {.e = 40000.0f}};
    struct Case {
        const char* name;
        short dpi;
        LINEATTRS line;
        int16_t width;
        std::vector<int16_t> dashes;  // empty: a solid pen
        int16_t offset;
    };
    // A geometric width of 0.4 is raised to 1, so the line does not vanish. The dotted line's
    // entries of 1 become 12 each, the style unit at 600 dpi, and the alternate line gets a single
    // dash of 1 that is not scaled.
    const Case cases[] = {
        {"cosmetic solid", 600, {0, 0, 0, {.l = 0}, 0, 0, nullptr, {}}, 1, {}, 0},
        {"geometric 0.4", 600, {LA_GEOMETRIC, 0, 0, {.e = 0.4f}, 0, 0, nullptr, {}}, 1, {}, 0},
        {"geometric 5", 600, {LA_GEOMETRIC, 0, 0, {.e = 5.0f}, 0, 0, nullptr, {}}, 5, {}, 0},
        {"dotted at 600", 600, {LA_STYLED, 0, 0, {.l = 1}, 0, 2, dotted, {}}, 1, {12, 12}, 0},
        {"alternate", 600, {LA_ALTERNATE, 0, 0, {.l = 0}, 0, 0, nullptr, {}}, 1, {1}, 0},
        {"geometric dashes", 600, {LA_GEOMETRIC, 0, 0, {.e = 3.0f}, 0, 2, geometric, {}}, 3, {6, 32767}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The resolution is fixed when the device is enabled, so each case needs a device of its
        // own.
        auto device = recordingDevice(c.dpi);
        BRUSHOBJ brush {0x000000, nullptr, 0};
        LINEATTRS line = c.line;
        const std::unique_ptr<GPen> pen(device->newPen(&brush, nullptr, 0x0D0D, &line, nullptr));
        ASSERT_NE(pen, nullptr);
        EXPECT_EQ(pen->width(), c.width);
        auto* dashed = dynamic_cast<GDashedPen*>(pen.get());
        if (c.dashes.empty()) {
            EXPECT_EQ(dashed, nullptr);
            // A solid pen has no dash list or offset to compare.
            continue;
        }
        ASSERT_NE(dashed, nullptr);
        EXPECT_EQ(std::vector<int16_t>(dashed->dashes(), dashed->dashes() + dashed->dashCount()), c.dashes);
        EXPECT_EQ(dashed->dashOffset(), c.offset);
    }
    auto device = recordingDevice();
    // At 150 dpi the style unit is 3; the gap comes first and is the offset.
    LINEATTRS startGap {LA_STYLED | LA_STARTGAP, 0, 0, {.l = 1}, 0, 4, dashDot, {}};
    std::vector<int16_t> dashes;
    EXPECT_EQ(GDeviceNT::styleUnit(150, 150), 3);
    // The style 3, 1, 1, 1 times the unit 3 is gap 9, dash 3, gap 3, dash 3. As a pen's list
    // begins with a dash, it is answered as 3, 9, 3, 3, and the returned offset of 3 skips that
    // first dash, so the line opens with the gap of 9.
    EXPECT_EQ(GDeviceNT::dashesFor(startGap, GDeviceNT::styleUnit(150, 150), dashes), 3);
    EXPECT_EQ(dashes, (std::vector<int16_t> {3, 9, 3, 3}));
    // Without a brush the result is a pen object that draws nothing, not a null pointer.
    const std::unique_ptr<GPen> none(device->newPen(nullptr, nullptr, 0x0D0D, nullptr, nullptr));
    EXPECT_NE(dynamic_cast<GNoPen*>(none.get()), nullptr);
}

// Caps keep GDI's numbers, while joins are renumbered: miter becomes 0, round 1 and bevel 2. The
// last case has values that neither list knows: join 7 gives style 3, and cap 9 is treated as a
// butt cap.
TEST_F(DrawingTest, JoinsAndCapsFollowTheLineAttributes)
{
    auto device = recordingDevice();
    struct Case {
        ULONG join;
        int32_t style;
        ULONG cap;
        int32_t capStyle;
    };
    const Case cases[] = {{JOIN_ROUND, 1, ENDCAP_ROUND, 0}, {JOIN_BEVEL, 2, ENDCAP_SQUARE, 1},
        {JOIN_MITER, 0, ENDCAP_BUTT, 2}, {7, 3, 9, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        LINEATTRS line {};
        line.iJoin = c.join;
        line.iEndCap = c.cap;
        line.eMiterLimit = 4.5f;
        const std::unique_ptr<GJoint> joint(device->newJoint(&line));
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(joint->style(), c.style);
        // Only a miter joint carries the limit, so the other styles are not asked for it.
        if (auto* miter = dynamic_cast<GMiterJoint*>(joint.get())) {
            EXPECT_EQ(miter->miterLimit(), 4.5f);
        }
        const std::unique_ptr<GCap> cap(device->newCap(&line));
        ASSERT_NE(cap, nullptr);
        EXPECT_EQ(cap->style(), c.capStyle);
    }
    // Without line attributes there is no joint at all, unlike newPen, which answers with an empty
    // pen.
    EXPECT_EQ(std::unique_ptr<GJoint>(device->newJoint(nullptr)), nullptr);
}

TEST_F(DrawingTest, TheMonochromeRuleBlackensTextButNotFills)
{
    auto device = recordingDevice();
    // Takes over the paint and gives its colour as 0xRRGGBB, or -1 when it is not a solid RGB
    // paint. No real colour is negative, so a pattern cannot pass for black.
    const auto colourOf = [](GPaint* paint) {
        // The handle is made first, so the paint is released on every way out while the casts
        // below still see it alive.
        const MHandle<GPaint> held(paint);
        auto* solid = dynamic_cast<GColorPaint*>(paint);
        auto* rgb = solid != nullptr ? dynamic_cast<GRGBColor*>(solid->color()) : nullptr;
        return rgb != nullptr ? (rgb->red() << 16 | rgb->green() << 8 | rgb->blue()) : -1;
    };
    BRUSHOBJ red {0xFF0000, nullptr, 0};
    BRUSHOBJ white {0xFFFFFF, nullptr, 0};
    ASSERT_EQ(device->monochromeSwitch(), 0);
    EXPECT_EQ(colourOf(device->textPaintForBrush(&red)), 0xFF0000);
    EXPECT_EQ(colourOf(device->textPaintForBrush(&white)), 0xFFFFFF);
    EXPECT_EQ(colourOf(device->paintForBrush(&red)), 0xFF0000);

    // The job's monochrome switch: text that is not white is sent black,
    // fills keep their colours.
    auto* job = dynamic_cast<GAttributeComposite*>(device->settings()->findByKey(eAttr_JobSettings));
    ASSERT_NE(job, nullptr);
    // An existing value is changed in place and a new one is inserted only if the key is missing,
    // so the settings do not get two values for one key.
    if (auto* value = dynamic_cast<GValueAttribute*>(job->findByKey(eAttr_RenderOption585)))
        value->setValue(1);
    else
        job->insert(new GValueAttribute(1, eAttr_RenderOption585));
    // The device has its own copy of the switch, so a change in the settings tree has to be read
    // in again.
    device->readJobSettings();
    ASSERT_EQ(device->monochromeSwitch(), 1);
    EXPECT_EQ(colourOf(device->textPaintForBrush(&red)), 0x000000);
    EXPECT_EQ(colourOf(device->textPaintForBrush(&white)), 0xFFFFFF);
    EXPECT_EQ(colourOf(device->paintForBrush(&red)), 0xFF0000);
}

// With the colour override on, fill and text brushes paint the 16 x 16
// pattern of the override colour (byte 0 red) as a built-in raster paint,
// solid and hatch brushes alike; pens keep their paint, a figure without a
// fill brush stays unfilled, and the bundle's raster operation is the
// override's.
TEST_F(DrawingTest, TheColourOverridePaintsFillsAndTextWithItsPattern)
{
    auto device = recordingDevice();
    device->setColourOverride(1, 0x0080FF);
    // The override colour has red in its lowest byte, so 0x0080FF is red FF, green 80, blue 00.
    // This is the reverse of the order in which the brush colours of these tests are read.
    const GBitmap expected = MakeWatermarkPattern(GRGBColor(0xFF, 0x80, 0x00, 255));
    const std::vector<uint8_t> expectedBytes(expected.data(), expected.data() + expected.dataSize());
    // Takes over the brush and compares the paint's bytes with the expected pattern. The hatch and
    // built-in marks are checked too, as a paint with the right pixels could still be sent as
    // another kind of pattern.
    const auto paintsTheOverride = [&](GBrush* brush) {
        const MHandle<GBrush> held(brush);
        auto* raster = brush != nullptr ? dynamic_cast<GRasterPaint*>(brush->paint()) : nullptr;
        if (raster == nullptr) return testing::AssertionFailure() << "no raster paint";
        const GBitmap* bitmap = raster->bitmap();
        if (std::vector<uint8_t>(bitmap->data(), bitmap->data() + bitmap->dataSize()) != expectedBytes)
            return testing::AssertionFailure() << "another pattern";
        if (raster->hatched() != 0 || raster->builtIn() != 1) return testing::AssertionFailure() << "values";
        return testing::AssertionSuccess();
    };
    BRUSHOBJ solid {0x00FF00, nullptr, 0};
    kv::gdi::Brush hatch;
    hatch.iSolidColor = 0xFFFFFFFF;
    ULONG colours[] = {0x0000FF, 0xFFFFFF};
    XLATEOBJ translation {0, XO_TABLE, PAL_INDEXED, PAL_RGB, 2, colours};
    // The hatch brush is fully realised, so it has a pattern of its own that the override must
    // replace.
    ASSERT_EQ(device->realizeBrush(&hatch, nullptr, nullptr, &translation, HS_CROSS), TRUE);
    EXPECT_TRUE(paintsTheOverride(device->newBrush(&solid, nullptr, 0x0D0D)));
    EXPECT_TRUE(paintsTheOverride(device->newBrush(&hatch, nullptr, 0x0D0D)));
    EXPECT_TRUE(paintsTheOverride(device->newTextBrush(&solid)));
    const MHandle<GBrush> none(device->newBrush(nullptr, nullptr, 0x0D0D));
    EXPECT_NE(dynamic_cast<GNoBrush*>(none.get()), nullptr) << "no brush stays none";

    // A stroke keeps its pen and gets no fill.
    LINEATTRS line {};
    line.elWidth.l = 1;
    PathPtr path = makePath({kSquare});
    ASSERT_EQ(device->strokePath(nullptr, path.get(), nullptr, nullptr, &solid, nullptr, &line, 0x0D0D), TRUE);
    ASSERT_EQ(device->sent.size(), 1u);
    auto* pen = stateMember<GPen>(device->sent[0].get(), &GGraphicBundle::pen);
    ASSERT_NE(pen, nullptr);
    // The pen still has its solid colour, which shows that the override is confined to fills and
    // text.
    EXPECT_NE(dynamic_cast<GColorPaint*>(pen->paint()), nullptr);
    EXPECT_NE(stateMember<GNoBrush>(device->sent[0].get(), &GGraphicBundle::brush), nullptr);
    auto* rop = stateMember<GRasterOperation>(device->sent[0].get(), &GGraphicBundle::rasterOperation);
    ASSERT_NE(rop, nullptr);
    // The low part is the ordinary operation for mix 13, the low byte of 0x0D0D; the override adds
    // 0xA000 above it.
    EXPECT_EQ(rop->code(), 0xA000 | GDeviceNT::rop3ForMix(13));

    // The first argument alone is the switch: the same colour is passed, and it must have no
    // effect.
    device->setColourOverride(0, 0x0080FF);
    const MHandle<GBrush> own(device->newBrush(&solid, nullptr, 0x0D0D));
    ASSERT_NE(own.get(), nullptr);
    EXPECT_NE(dynamic_cast<GColorPaint*>(own.get()->paint()), nullptr) << "off: the brush's own colour";
}

// --- Block transfers.

TEST_F(DrawingTest, ASourcelessBlockTransferIsARectangleOfTheBrush)
{
    auto device = recordingDevice();
    BRUSHOBJ brush {0x00FF00, nullptr, 0};
    // Given right to left and bottom to top. The sent rectangle has its edges in order, (10, 5,
    // 40, 30).
    RECTL target {40, 30, 10, 5};
    ASSERT_EQ(
        device->bitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, &brush, nullptr, 0x5A5A),
        TRUE);
    ASSERT_EQ(device->sent.size(), 1u);
    auto* rectangle = dynamic_cast<GRectangleGraphic*>(device->sent[0].get());
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->boundingBox(), GRect(10, 5, 40, 30));
    auto* brushAttribute = stateMember<GBrush>(rectangle, &GGraphicBundle::brush);
    ASSERT_NE(brushAttribute, nullptr);
    EXPECT_NE(dynamic_cast<GColorPaint*>(brushAttribute->paint()), nullptr);
    auto* rop = stateMember<GRasterOperation>(rectangle, &GGraphicBundle::rasterOperation);
    ASSERT_NE(rop, nullptr);
    // Both bytes of the operation are passed on unchanged. 0x5A combines pattern and destination
    // only, so no source is needed.
    EXPECT_EQ(rop->code(), 0x5A5A);
}

// A source surface of the engine's, 4 x 2 pixels of 24 bits.
struct SourceSurface {
    // Two rows of four pixels at three bytes each; 12 is a multiple of four, so the rows have no
    // padding. The surface points into this vector, so an object of this type must not be copied,
    // and the pointers must be set again when the bits are replaced.
    std::vector<uint8_t> bits = std::vector<uint8_t>(2 * 12, 0x80);
    SURFOBJ surface {};
    // `uniq` is the value by which the driver recognises a surface it has seen. `format` changes
    // only the label: the bits stay as they are, and a test that wants another depth puts in its
    // own.
    explicit SourceSurface(ULONG uniq = 7, ULONG format = BMF_24BPP)
    {
        surface.sizlBitmap = {4, 2};
        surface.cjBits = static_cast<ULONG>(bits.size());
        surface.pvBits = bits.data();
        surface.pvScan0 = bits.data();
        surface.lDelta = 12;
        surface.iUniq = uniq;
        surface.iBitmapFormat = format;
        surface.fjBitmap = BMF_TOPDOWN;
    }
};

TEST_F(DrawingTest, AStretchToAReversedRectangleFlipsBothWays)
{
    auto device = recordingDevice();
    SourceSurface source;
    // Left is greater than right and top greater than bottom, which asks for a flip in both
    // directions. The destination is sent in order, and the flips go into the bitmap.
    RECTL target {100, 100, 0, 0};
    RECTL from {0, 0, 4, 2};
    ASSERT_EQ(device->stretchBlt(
                  nullptr, &source.surface, nullptr, nullptr, nullptr, nullptr, nullptr, &target, &from, nullptr, 0),
        TRUE);
    ASSERT_EQ(device->sent.size(), 1u);
    auto* raster = dynamic_cast<GRasterGraphic*>(device->sent[0].get());
    ASSERT_NE(raster, nullptr);
    GRect destination;
    raster->destinationRect(destination);
    EXPECT_EQ(destination, GRect(0, 0, 100, 100));
    // A top-down source flipped vertically is read bottom-up.
    EXPECT_EQ(raster->bitmap().isBottomUp(), 1);
    auto* rop = stateMember<GRasterOperation>(raster, &GGraphicBundle::rasterOperation);
    ASSERT_NE(rop, nullptr);
    // Without a mask or brush the stretch is a plain source copy.
    EXPECT_EQ(rop->code(), 0xCCCC);
}

// A horizontal flip mirrors the pixels of each row, at every depth: the
// bitmap used to keep them in their order.
TEST_F(DrawingTest, AStretchToARectangleGivenRightToLeftMirrorsEachRow)
{
    struct Case {
        ULONG format;
        std::vector<uint8_t> row;     // four pixels, then the row's padding
        std::vector<uint8_t> mirror;  // the same row mirrored
    };
    // In the 1-bit row 0xA0 holds the pixels 1010, which mirror to 0101, or 0x50. At 4 bits 1, 2,
    // 3, 4 become 4, 3, 2, 1, which is 0x43 0x21. At 24 bits whole pixels change places while the
    // three bytes within each keep their order.
    const Case cases[] = {
        {BMF_1BPP, {0xA0, 0, 0, 0}, {0x50, 0, 0, 0}},
        {BMF_4BPP, {0x12, 0x34, 0, 0}, {0x43, 0x21, 0, 0}},
        {BMF_8BPP, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {BMF_24BPP, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The sources share the unique value 7, so a device kept from the case before could hold a
        // bitmap cached for it.
        auto device = recordingDevice();
        SourceSurface source(7, c.format);
        source.bits = c.row;
        source.bits.insert(source.bits.end(), c.row.begin(), c.row.end());
        // The assignment and insert above may have moved the vector's storage, so the pointers
        // from the constructor are no longer valid.
        source.surface.pvBits = source.surface.pvScan0 = source.bits.data();
        source.surface.cjBits = ULONG(source.bits.size());
        source.surface.lDelta = LONG(c.row.size());
        // Only left and right are exchanged, so the rows must stay top-down.
        RECTL target {100, 0, 0, 100};
        RECTL from {0, 0, 4, 2};
        ASSERT_EQ(device->stretchBlt(nullptr, &source.surface, nullptr, nullptr, nullptr, nullptr, nullptr, &target,
                      &from, nullptr, 0),
            TRUE);
        ASSERT_EQ(device->sent.size(), 1u);
        auto* raster = dynamic_cast<GRasterGraphic*>(device->sent[0].get());
        ASSERT_NE(raster, nullptr);
        const GBitmap bitmap = raster->bitmap();
        EXPECT_EQ(bitmap.isBottomUp(), 0);
        ASSERT_GE(bitmap.dataSize(), c.row.size());
        EXPECT_EQ(std::vector<uint8_t>(bitmap.data(), bitmap.data() + c.row.size()), c.mirror);
    }
}

// The cached bitmap is shared only with a transfer of the same flips: the
// same surface drawn with another flip used to reuse the first bitmap.
TEST_F(DrawingTest, TheCachedBitmapServesOnlyTheFlipsItWasMadeWith)
{
    auto device = recordingDevice();
    SourceSurface source;
    RECTL from {0, 0, 4, 2};
    // No flip, vertical, horizontal, and vertical again. Each transfer differs in its flips from
    // the one before, so none may take over its predecessor's bitmap.
    const RECTL targets[] = {{0, 0, 100, 100}, {0, 100, 100, 0}, {100, 0, 0, 100}, {0, 100, 100, 0}};
    for (RECTL target : targets)
        ASSERT_EQ(device->stretchBlt(nullptr, &source.surface, nullptr, nullptr, nullptr, nullptr, nullptr, &target,
                      &from, nullptr, 0),
            TRUE);
    ASSERT_EQ(device->sent.size(), 4u);
    std::vector<GRasterGraphic*> sent;
    for (const auto& command : device->sent)
        sent.push_back(dynamic_cast<GRasterGraphic*>(command.get()));
    for (auto* raster : sent)
        ASSERT_NE(raster, nullptr);
    EXPECT_EQ(sent[0]->bitmap().isBottomUp(), 0);
    EXPECT_EQ(sent[1]->bitmap().isBottomUp(), 1);
    // All four commands are still held in `sent`, so different body pointers do mean different
    // bodies and not a reused address.
    EXPECT_NE(sent[1]->bitmap().body(), sent[0]->bitmap().body());
    EXPECT_NE(sent[2]->bitmap().body(), sent[1]->bitmap().body());
    EXPECT_EQ(sent[2]->bitmap().isBottomUp(), 0);
    // A vertical flip that follows a horizontal one must again give the bottom-up order.
    EXPECT_EQ(sent[3]->bitmap().isBottomUp(), 1);
}

// Rebinding the cached device to a new key forgets the source bitmap of the
// last printer's job.
TEST_F(DrawingTest, RebindingForgetsTheCachedBitmap)
{
    auto device = recordingDevice();
    SourceSurface source;
    RECTL target {0, 0, 4, 2};
    POINTL origin {0, 0};
    // A plain copy is enough to fill the cache. The next assertion confirms it, as otherwise the
    // check after the rebinding would prove nothing.
    ASSERT_EQ(device->copyBits(nullptr, &source.surface, nullptr, nullptr, &target, &origin), TRUE);
    EXPECT_TRUE(device->holdsCachedBitmap());
    device->invalidate(nullptr);
    EXPECT_FALSE(device->holdsCachedBitmap());
}

TEST_F(DrawingTest, TwoTransfersFromOneSurfaceShareOneBitmapBody)
{
    auto device = recordingDevice();
    SourceSurface source;
    RECTL target {0, 0, 4, 2};
    POINTL origin {0, 0};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(device->copyBits(nullptr, &source.surface, nullptr, nullptr, &target, &origin), TRUE);
    ASSERT_EQ(device->sent.size(), 2u);
    auto* first = dynamic_cast<GRasterGraphic*>(device->sent[0].get());
    auto* second = dynamic_cast<GRasterGraphic*>(device->sent[1].get());
    ASSERT_TRUE(first != nullptr && second != nullptr);
    // The second copy finds the same surface with the same unique value, so the pixels are not
    // converted again.
    EXPECT_EQ(first->bitmap().body(), second->bitmap().body());
    // A surface whose bits changed has a new unique value: a new body.
    SourceSurface other(8);
    // This surface has the same size and the same bytes as the first, so the new body shows that
    // surfaces are told apart by identity and not by comparing pixels.
    ASSERT_EQ(device->copyBits(nullptr, &other.surface, nullptr, nullptr, &target, &origin), TRUE);
    auto* third = dynamic_cast<GRasterGraphic*>(device->sent[2].get());
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third->bitmap().body(), first->bitmap().body());
}

// Pages that will be stored (a booklet) take deep sources as 8-bit grey,
// LZW-coded behind their length, unless the job prints 24-bit colour.
TEST_F(DrawingTest, ADeepSourceOfAStoredPageBecomesLzwCodedGrey)
{
    auto device = recordingDevice();
    GAttributeComposite* tree = device->settings();
    ASSERT_NE(tree, nullptr);
    if (auto* booklet = dynamic_cast<GValueAttribute*>(tree->findByKey(eAttr_Booklet)))
        booklet->setValue(1);
    else
        tree->insert(new GValueAttribute(1, eAttr_Booklet));
    // A precondition: a job that prints 24-bit colour keeps its deep sources, and the rest of the
    // test would not apply.
    ASSERT_NE(device->colorKind(), 1) << "the Quillmark prints grey";
    SourceSurface source;
    RECTL target {0, 0, 4, 2};
    POINTL origin {0, 0};
    ASSERT_EQ(device->copyBits(nullptr, &source.surface, nullptr, nullptr, &target, &origin), TRUE);
    ASSERT_EQ(device->sent.size(), 1u);
    auto* raster = dynamic_cast<GRasterGraphic*>(device->sent[0].get());
    ASSERT_NE(raster, nullptr);
    const GBitmap bitmap = raster->bitmap();
    // The three bytes of a pixel have become one, an index into a palette of 256 entries.
    EXPECT_EQ(bitmap.bitsPerPixel(), 8);
    EXPECT_EQ(bitmap.compression(), int32_t(eCompression_LZW));
    ASSERT_NE(bitmap.palette(), nullptr);
    EXPECT_EQ(bitmap.palette()->entries(), 256u);
    // Two rows of four grey bytes, their length first.
    ASSERT_GE(bitmap.dataSize(), 104u);
    // The length before compression, low byte first: two rows of four pixels are 8 bytes.
    EXPECT_EQ(std::vector<uint8_t>(bitmap.data(), bitmap.data() + 4), (std::vector<uint8_t> {8, 0, 0, 0}));
    GBitmap expanded;
    ASSERT_TRUE(ExpandLZWBitmap(bitmap, expanded));
    // The source has 0x80 in all three channels, so its grey is 0x80 as well, however the channels
    // are weighted.
    EXPECT_EQ(std::vector<uint8_t>(expanded.data(), expanded.data() + 8), std::vector<uint8_t>(8, 0x80));
}

TEST_F(DrawingTest, SourcesOfFormatsTheDriverDoesNotTakeAreDropped)
{
    auto device = recordingDevice();
    // 99 is not a bitmap format of the DDI. The transfer is left out and answered with TRUE, so a
    // single unknown source does not fail the page.
    SourceSurface source(9, 99);
    RECTL target {0, 0, 4, 2};
    POINTL origin {0, 0};
    EXPECT_EQ(device->copyBits(nullptr, &source.surface, nullptr, nullptr, &target, &origin), TRUE);
    EXPECT_TRUE(device->sent.empty());
}

// The red of an entry depends on whether the two types agree: for 0x00112233 it is 0x11 when they
// are the same and 0x33 when one is RGB and the other BGR. An indexed target gives a palette
// without entries, yet not a null pointer.
TEST_F(DrawingTest, PalettesFollowTheTranslationsTypes)
{
    ULONG vector[] = {0x00112233};
    struct Case {
        USHORT to;
        USHORT from;
        int red;  // -1: no entry
    };
    const Case cases[] = {
        {PAL_RGB, PAL_RGB, 0x11},
        {PAL_RGB, PAL_BGR, 0x33},
        {PAL_BGR, PAL_RGB, 0x33},
        {PAL_BGR, PAL_BGR, 0x11},
        {PAL_INDEXED, PAL_RGB, -1},
    };
    for (const Case& c : cases) {
        // Puts both types into one number for the failure message: PAL_RGB from PAL_BGR shows as
        // 408.
        SCOPED_TRACE(c.to * 100 + c.from);
        // The structure takes the source type before the destination type, the reverse of the
        // order in the cases.
        XLATEOBJ translation {0, XO_TABLE, c.from, c.to, 1, vector};
        const std::unique_ptr<GPaletteTable> palette(GDeviceNT::paletteFor(&translation, BMF_8BPP));
        ASSERT_NE(palette, nullptr);
        if (c.red < 0) {
            EXPECT_EQ(palette->entries(), 0u);
            continue;
        }
        ASSERT_EQ(palette->entries(), 1u);
        GRGBColor colour;
        palette->at(0)->toRGB(colour);
        EXPECT_EQ(colour.red(), c.red);
        EXPECT_EQ(colour.alpha(), 255);
    }
}

// --- Drawing suppressed.

// Escape 38 switches drawing off and on from its first 16-bit value, in
// PostScript jobs only; while it is off, paths, paints, the transfers and
// text answer TRUE and send nothing.
TEST_F(DrawingTest, PostScriptIgnoreSuppressesDrawingInPostScriptJobsOnly)
{
    uint16_t on = 1;
    auto pclXl = recordingDevice();
    EngSetLastError(0);
    // On a printer that is not PostScript the escape is refused with 0 and last error 87, and the
    // state stays off.
    EXPECT_EQ(pclXl->escape(GDeviceNT::kPostScriptIgnore, sizeof on, &on, 0, nullptr), 0u);
    EXPECT_EQ(EngGetLastError(), 87u);
    EXPECT_EQ(pclXl->drawingSuppressed(), 0u);

    const std::u16string name = u"KV Quillmark PS";
    const auto problem = kv::gdi::installPrinter(name, "quillmark-q80-ps", KV_RENDER_MODELS_DIR);
    ASSERT_FALSE(problem) << *problem;
    // A second device on a printer of its own, with its own pdev below, as the fixture's printer
    // and `m_pdev` belong to the device above.
    auto device = std::make_unique<RecordingDevice>(
        openPrinter(name), RWWString(name), RWWString(name), RWWString(u"FILE:"), newHdev(name));
    ASSERT_EQ(GDriverServer::instance()->loadDriver(device.get()), 1);
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    device->openPage();
    ASSERT_EQ(device->isPostScript(), 1);

    // The switch is a 16-bit value, so an input of one byte is refused and must leave the state
    // unchanged.
    EXPECT_EQ(device->escape(GDeviceNT::kPostScriptIgnore, 1, &on, 0, nullptr), 0u) << "one byte is too short";
    EXPECT_EQ(device->drawingSuppressed(), 0u);
    EXPECT_EQ(device->escape(GDeviceNT::kPostScriptIgnore, sizeof on, &on, 0, nullptr), 1u);
    EXPECT_EQ(device->drawingSuppressed(), 1u);

    BRUSHOBJ brush {0x0000FF, nullptr, 0};
    LINEATTRS line {};
    line.elWidth.l = 1;
    PathPtr path = makePath({kSquare});
    kv::gdi::Clip clip;
    kv::gdi::setClipRegion(clip, {{0, 0, 50, 50}, {60, 0, 90, 40}});
    RECTL target {0, 0, 40, 20};
    RECTL from {0, 0, 4, 2};
    POINTL origin {0, 0};
    // A real source surface, so that the transfers have something to send and an empty list can
    // only come from the suppression.
    SourceSurface source;
    EXPECT_EQ(device->strokePath(nullptr, path.get(), nullptr, nullptr, &brush, nullptr, &line, 0x0D0D), TRUE);
    EXPECT_EQ(device->fillPath(nullptr, path.get(), nullptr, &brush, nullptr, 0x0D0D, 0), TRUE);
    EXPECT_EQ(device->paint(nullptr, &clip, &brush, nullptr, 0x0D0D), TRUE);
    EXPECT_EQ(
        device->bitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &target, nullptr, nullptr, &brush, nullptr, 0xF0F0),
        TRUE);
    EXPECT_EQ(device->stretchBlt(nullptr, &source.surface, nullptr, nullptr, nullptr, nullptr, nullptr, &target, &from,
                  nullptr, COLORONCOLOR),
        TRUE);
    EXPECT_EQ(device->copyBits(nullptr, &source.surface, nullptr, nullptr, &target, &origin), TRUE);
    // The text call gets no string, font or clip, so the suppression has to answer before any of
    // them is used.
    EXPECT_EQ(
        device->textOut(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &brush, nullptr, nullptr, 0x0D0D), TRUE);
    EXPECT_TRUE(device->sent.empty());

    const uint16_t off = 0;
    // The input parameter is not const, hence the cast. Switching off is answered with 1 like
    // switching on: the result tells that the escape was accepted, not what the state is.
    EXPECT_EQ(device->escape(GDeviceNT::kPostScriptIgnore, sizeof off, const_cast<uint16_t*>(&off), 0, nullptr), 1u);
    EXPECT_EQ(device->drawingSuppressed(), 0u);
    EXPECT_EQ(device->fillPath(nullptr, path.get(), nullptr, &brush, nullptr, 0x0D0D, 0), TRUE);
    // Just the new fill: what was drawn while suppressed is lost and is not sent afterwards.
    EXPECT_EQ(device->sent.size(), 1u);
}

}  // namespace
}  // namespace kv::test
