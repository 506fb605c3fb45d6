// The band bitmap of the raster modes: its geometry, the band loop that
// sends each band to the device, clips narrowed to the band and put back,
// and scaling to the job's factors.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/gdi/EngineObjects.h"
#include "render/DdiEntries.h"
#include "render/GDeviceKeyNT.h"
#include "render/GBandClipEnumerator.h"
#include "render/GBandSurfaceNT.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/pxldump/PxlDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <vector>

namespace kv::test {
namespace {

using kv::gdi::AllocKind;
using kv::gdi::EngineControl;

// A printer device that keeps the block transfers it is asked for.
class BandProbeDevice final : public GPrinterDeviceNT {
public:
    using GPrinterDeviceNT::GPrinterDeviceNT;

    struct Transfer {
        RECTL page;
        RECTL clip;
        ULONG rop4;
        ULONG entries;  // of the translation table; 0 without one
        bool fromBand;
    };

    BOOL bitBlt(SURFOBJ*, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* target,
        POINTL* sourcePoint, POINTL*, BRUSHOBJ*, POINTL*, ULONG rop4) override
    {
        EXPECT_EQ(sourcePoint->x, 0);
        EXPECT_EQ(sourcePoint->y, 0);
        transfers.push_back({*target, clip != nullptr ? clip->rclBounds : RECTL {}, rop4,
            translation != nullptr ? translation->cEntries : 0, source == band});
        return TRUE;
    }

    SURFOBJ* band = nullptr;
    std::vector<Transfer> transfers;
};

bool operator==(const RECTL& a, const RECTL& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class BandSurfaceTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        m_device = std::make_unique<BandProbeDevice>(
            m_printer, RWWString(kQuillmark), RWWString(kQuillmark), RWWString(u"FILE:"), newHdev());
    }
    void TearDown() override
    {
        m_bands.reset();
        m_device.reset();
        EXPECT_EQ(EngineControl::liveSurfaces(), 0u);
        EXPECT_EQ(EngineControl::liveClips(), 0);
        RenderTest::TearDown();
    }

    GBandSurfaceNT& bands(SIZEL page, ULONG format, bool option = false)
    {
        m_bands = std::make_unique<GBandSurfaceNT>();
        m_bands->setUp(m_device.get(), m_device->hdev(), page, format, option);
        return *m_bands;
    }

    std::unique_ptr<BandProbeDevice> m_device;
    std::unique_ptr<GBandSurfaceNT> m_bands;
};

TEST_F(BandSurfaceTest, ABandHoldsAThirdOfThePageInWholeSixteensOfRows)
{
    const struct {
        const char* name;
        SIZEL page;
        ULONG format;
        bool option;
        LONG height;
        LONG count;
        bool banded;
    } cases[] = {
        {"1000 rows of 24 bits", {100, 1000}, BMF_24BPP, false, 320, 4, true},
        {"the band option", {100, 1000}, BMF_24BPP, true, 1000, 1, false},
        {"Letter at 300 dpi, 1 bit", {2550, 3300}, BMF_1BPP, false, 1088, 4, true},
        {"8 bits, rows of padded width", {33, 500}, BMF_8BPP, false, 160, 4, true},
        {"48 rows", {100, 48}, BMF_24BPP, false, 16, 3, true},
        {"40 rows: bands of 16, not of none", {100, 40}, BMF_24BPP, false, 16, 3, true},
        {"2 rows", {100, 2}, BMF_1BPP, false, 2, 1, false},
        {"no rows", {100, 0}, BMF_24BPP, false, 0, 0, false},
        {"no width", {0, 300}, BMF_24BPP, false, 96, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GBandSurfaceNT& surface = bands(c.page, c.format, c.option);
        EXPECT_EQ(surface.bandHeight(), c.height);
        EXPECT_EQ(surface.bandCount(), c.count);
        EXPECT_EQ(surface.isBanded(), c.banded);
    }
}

TEST_F(BandSurfaceTest, TheBitmapIsABandWideAndTenRowsTallerErasedToWhite)
{
    for (const ULONG format : {BMF_1BPP, BMF_8BPP, BMF_24BPP}) {
        SCOPED_TRACE(format);
        GBandSurfaceNT& surface = bands({64, 1000}, format);
        ASSERT_TRUE(surface.createBitmap());
        const SURFOBJ* bitmap = surface.bitmap();
        EXPECT_EQ(bitmap->sizlBitmap.cx, 64);
        EXPECT_EQ(bitmap->sizlBitmap.cy, surface.bandHeight() + 10);
        EXPECT_EQ(bitmap->iBitmapFormat, format);
        EXPECT_GT(bitmap->lDelta, 0) << "top-down";
        if (format != BMF_8BPP) {
            const std::vector<uint32_t> pixels = kv::gdi::surfaceRgb(bitmap);
            EXPECT_EQ(std::set<uint32_t>(pixels.begin(), pixels.end()), std::set<uint32_t> {0xFFFFFF});
        }
    }
}

// A bitmap the engine refuses is asked for once more in user memory; with
// none at all nothing is drawn or sent, and the loop still ends.
TEST_F(BandSurfaceTest, WithoutABitmapTheLoopStillEnds)
{
    GBandSurfaceNT& surface = bands({100, 1000}, BMF_24BPP);
    EngineControl::failAllocation(AllocKind::eBitmap, 1);
    const uint32_t before = EngineControl::allocations(AllocKind::eBitmap);
    EXPECT_TRUE(surface.createBitmap());
    EXPECT_EQ(EngineControl::allocations(AllocKind::eBitmap), before + 2);

    GBandSurfaceNT& none = bands({0, 1000}, BMF_24BPP);
    EXPECT_EQ(none.startPage({1.0f, 1.0f}), GBandSurfaceNT::eStatus_BandReady);
    EXPECT_EQ(none.prepareDraw(), nullptr);
    POINTL origin {};
    EXPECT_EQ(none.nextBand(origin, {1.0f, 1.0f}), GBandSurfaceNT::eStatus_FirstBand);
    uint32_t status = 0;
    for (LONG band = 0; band < none.bandCount(); ++band)
        status = none.nextBand(origin, {1.0f, 1.0f});
    EXPECT_EQ(status, GBandSurfaceNT::eStatus_LastBandSent);
    EXPECT_EQ(origin.x, -1);
    EXPECT_EQ(origin.y, -1);
    EXPECT_TRUE(m_device->transfers.empty());
}

// Each band goes to the device as one transfer of the band bitmap with
// source AND destination, onto its rows of the page; after the last band
// come origin (-1, -1) and the page end.
TEST_F(BandSurfaceTest, TheLoopSendsEachBandOntoItsRowsOfThePage)
{
    GBandSurfaceNT& surface = bands({100, 1000}, BMF_24BPP);
    EXPECT_EQ(surface.startPage({1.0f, 1.0f}), GBandSurfaceNT::eStatus_BandReady);
    ASSERT_NE(surface.bitmap(), nullptr);
    m_device->band = surface.bitmap();
    const struct {
        uint32_t status;
        POINTL origin;
    } steps[] = {
        {GBandSurfaceNT::eStatus_FirstBand, {0, 0}},
        {GBandSurfaceNT::eStatus_BandReady, {0, 320}},
        {GBandSurfaceNT::eStatus_BandReady, {0, 640}},
        {GBandSurfaceNT::eStatus_BandReady, {0, 960}},
        {GBandSurfaceNT::eStatus_LastBandSent, {-1, -1}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.origin.y);
        POINTL origin {7, 7};
        EXPECT_EQ(surface.nextBand(origin, {1.0f, 1.0f}), step.status);
        EXPECT_EQ(origin.x, step.origin.x);
        EXPECT_EQ(origin.y, step.origin.y);
    }
    const RECTL pages[] = {{0, 0, 100, 320}, {0, 320, 100, 640}, {0, 640, 100, 960}, {0, 960, 100, 1000}};
    ASSERT_EQ(m_device->transfers.size(), 4u);
    for (size_t band = 0; band < 4; ++band) {
        SCOPED_TRACE(band);
        const auto& sent = m_device->transfers[band];
        EXPECT_TRUE(sent.page == pages[band]);
        EXPECT_TRUE(sent.clip == pages[band]);
        EXPECT_EQ(sent.rop4, 0x8888u);
        EXPECT_EQ(sent.entries, 0u) << "24-bit bands go untranslated";
        EXPECT_TRUE(sent.fromBand);
    }
    EXPECT_TRUE(surface.bandRect() == (RECTL {0, 0, 100, 320})) << "the band rectangle is back";
}

// An unbanded page has its one band prepared at the page start and sent at
// the page end; 1-bit bands go through a black-and-white table.
TEST_F(BandSurfaceTest, AnUnbandedPageSendsItsOneBandAtThePageEnd)
{
    GBandSurfaceNT& surface = bands({100, 1000}, BMF_1BPP, true);
    EXPECT_EQ(surface.startPage({1.0f, 1.0f}), GBandSurfaceNT::eStatus_BandReady);
    EXPECT_TRUE(m_device->transfers.empty());
    EXPECT_EQ(surface.finishPage({1.0f, 1.0f}), GBandSurfaceNT::eStatus_LastBandSent);
    ASSERT_EQ(m_device->transfers.size(), 1u);
    EXPECT_TRUE(m_device->transfers[0].page == (RECTL {0, 0, 100, 1000}));
    EXPECT_EQ(m_device->transfers[0].entries, 2u);
    EXPECT_EQ(surface.finishPage({1.0f, 1.0f}), GBandSurfaceNT::eStatus_BandReady) << "nothing pending";
    EXPECT_EQ(m_device->transfers.size(), 1u);
}

// A clip above or below the band is skipped; one across the band's edge is
// clamped to the band for the call and put back whole by endDraw; a missing
// or trivial clip becomes the band's own.
TEST_F(BandSurfaceTest, ClipsAreNarrowedToTheBandAndPutBack)
{
    GBandSurfaceNT& surface = bands({100, 1000}, BMF_24BPP);
    ASSERT_TRUE(surface.createBitmap());
    const struct {
        const char* name;
        BYTE complexity;
        RECTL bounds;
        bool drawn;
        RECTL during;
    } cases[] = {
        {"above the band", DC_RECT, {10, -50, 90, -1}, false, {10, -50, 90, -1}},
        {"below the band", DC_RECT, {10, 320, 90, 400}, false, {10, 320, 90, 400}},
        {"across the bottom edge", DC_RECT, {10, 300, 90, 400}, true, {10, 300, 90, 320}},
        {"across every edge", DC_COMPLEX, {-20, -5, 300, 900}, true, {0, 0, 100, 320}},
        {"within the band", DC_RECT, {10, 20, 30, 40}, true, {10, 20, 30, 40}},
        {"left of the band", DC_RECT, {-40, 10, -10, 20}, false, {-40, 10, -10, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLIPOBJ original {77, c.bounds, c.complexity, FC_RECT, 0, 0};
        CLIPOBJ given = original;
        CLIPOBJ* clip = &given;
        ASSERT_EQ(surface.prepareDraw(), surface.bitmap());
        EXPECT_EQ(surface.clipToBand(clip), c.drawn);
        EXPECT_EQ(clip, &given);
        EXPECT_TRUE(given.rclBounds == c.during);
        surface.endDraw();
        EXPECT_EQ(std::memcmp(&given, &original, sizeof(CLIPOBJ)), 0) << "put back whole";
    }
    for (const BYTE trivial : {BYTE(0xFF), DC_TRIVIAL}) {
        CLIPOBJ whole {1, {0, 0, 0, 0}, DC_TRIVIAL, FC_RECT, 0, 0};
        CLIPOBJ* clip = trivial == DC_TRIVIAL ? &whole : nullptr;
        (void)surface.prepareDraw();
        EXPECT_TRUE(surface.clipToBand(clip));
        ASSERT_NE(clip, nullptr);
        EXPECT_NE(clip, &whole);
        EXPECT_TRUE(clip->rclBounds == (RECTL {0, 0, 100, 320}));
        surface.endDraw();
        EXPECT_EQ(EngineControl::liveClips(), 0) << "the band clip goes with the call";
    }
}

// The job's factors scale the page, the bands and rectangles (truncated);
// the band origins are page rows, divided back by the y factor. While the
// engine draws what is already scaled the factors are 1, and a query stops
// scaling for good.
TEST_F(BandSurfaceTest, ScaleFactorsSizeThePageAndTheBands)
{
    GBandSurfaceNT& surface = bands({100, 1000}, BMF_24BPP);
    const GScaleFactors half {0.5f, 0.5f};
    EXPECT_EQ(surface.startPage(half), GBandSurfaceNT::eStatus_BandReady);
    EXPECT_EQ(surface.scaledPageSize().cx, 50);
    EXPECT_EQ(surface.scaledPageSize().cy, 500);
    EXPECT_EQ(surface.bandHeight(), 160);
    EXPECT_EQ(surface.bandCount(), 4);
    ASSERT_NE(surface.bitmap(), nullptr);
    EXPECT_EQ(surface.bitmap()->sizlBitmap.cx, 50);
    POINTL origin {};
    EXPECT_EQ(surface.nextBand(origin, half), GBandSurfaceNT::eStatus_FirstBand);
    EXPECT_EQ(surface.nextBand(origin, half), GBandSurfaceNT::eStatus_BandReady);
    EXPECT_EQ(origin.y, 320) << "band 2 starts at page row 160 / 0.5";

    RECTL rect {3, 5, 11, 101};
    EXPECT_TRUE(surface.scaleRect(rect));
    EXPECT_TRUE(rect == (RECTL {1, 2, 5, 50}));
    surface.pushUnitScale();
    surface.pushUnitScale();
    EXPECT_FALSE(surface.isScaled());
    surface.popScale();
    EXPECT_FALSE(surface.isScaled()) << "still nested";
    surface.popScale();
    EXPECT_TRUE(surface.isScaled());

    SIZEL band {}, page {};
    EXPECT_EQ(surface.queryBand(band, page), GBandSurfaceNT::eStatus_BandReady);
    EXPECT_EQ(band.cx, 50);
    EXPECT_EQ(band.cy, 160);
    EXPECT_EQ(page.cy, 500);
    rect = {3, 5, 11, 101};
    EXPECT_FALSE(surface.scaleRect(rect));
    EXPECT_TRUE(rect == (RECTL {3, 5, 11, 101}));
}

// The records of an engine path: flags and points in 28.4 fixed point.
std::vector<std::pair<FLONG, std::vector<POINTFIX>>> recordsOf(PATHOBJ* path)
{
    std::vector<std::pair<FLONG, std::vector<POINTFIX>>> records;
    PATHOBJ_vEnumStart(path);
    for (bool more = true; more;) {
        PATHDATA run {};
        more = PATHOBJ_bEnum(path, &run) != FALSE;
        if (run.count > 0) records.push_back({run.flags, {run.pptfx, run.pptfx + run.count}});
    }
    return records;
}

// A scaled path is a copy with every point scaled in fixed point (half
// pixels kept), its figures begun, closed and curved as the caller's; the
// caller's path is left as it was. At unit scale, when no copy can be made
// and after a query the path stays the caller's.
TEST_F(BandSurfaceTest, AScaledPathIsACopyOfEveryFigureWithItsPointsScaled)
{
    GBandSurfaceNT& surface = bands({100, 1000}, BMF_24BPP);
    (void)surface.startPage({0.5f, 0.5f});
    PATHOBJ* caller = EngCreatePath();
    const auto fix = [](LONG x, LONG y) { return POINTFIX {x << 4, y << 4}; };
    POINTFIX lines[] = {fix(31, 20), fix(31, 41)};
    POINTFIX curve[] = {fix(50, 40), fix(60, 50), fix(60, 60)};
    ASSERT_TRUE(PATHOBJ_bMoveTo(caller, fix(10, 20)));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(caller, lines, 2));
    ASSERT_TRUE(PATHOBJ_bCloseFigure(caller));
    ASSERT_TRUE(PATHOBJ_bMoveTo(caller, fix(40, 40)));
    ASSERT_TRUE(PATHOBJ_bPolyBezierTo(caller, curve, 3));
    const auto before = recordsOf(caller);

    (void)surface.prepareDraw();
    PATHOBJ* path = caller;
    ASSERT_TRUE(surface.scalePath(path));
    EXPECT_NE(path, caller);
    const auto scaled = recordsOf(path);
    const std::vector<std::pair<FLONG, std::vector<POINTFIX>>> expected = {
        {PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE, {{80, 160}, {248, 160}, {248, 328}}},
        {PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_BEZIERS, {{320, 320}, {400, 320}, {480, 400}, {480, 480}}},
    };
    ASSERT_EQ(scaled.size(), expected.size());
    for (size_t i = 0; i < scaled.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scaled[i].first, expected[i].first);
        ASSERT_EQ(scaled[i].second.size(), expected[i].second.size());
        for (size_t k = 0; k < scaled[i].second.size(); ++k) {
            EXPECT_EQ(scaled[i].second[k].x, expected[i].second[k].x) << k;
            EXPECT_EQ(scaled[i].second[k].y, expected[i].second[k].y) << k;
        }
    }
    const auto after = recordsOf(caller);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].second.size(), before[i].second.size());
    EXPECT_EQ(after[0].second[1].x, lines[0].x) << "the caller's path is unscaled";
    surface.endDraw();

    path = caller;
    surface.pushUnitScale();
    EXPECT_FALSE(surface.scalePath(path));
    surface.popScale();
    EngineControl::failAllocation(AllocKind::ePath, 1);
    EXPECT_FALSE(surface.scalePath(path)) << "no copy can be made";
    EXPECT_EQ(path, caller);
    SIZEL band {}, page {};
    (void)surface.queryBand(band, page);
    EXPECT_FALSE(surface.scalePath(path));
    EXPECT_EQ(path, caller);
    EngDeletePath(caller);
}

// Factors of zero or below, or not finite, are taken as 1 rather than
// dividing a band's row by them.
TEST_F(BandSurfaceTest, UnusableFactorsAreTakenAsOne)
{
    for (const float bad : {0.0f, -2.0f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(bad);
        GBandSurfaceNT& surface = bands({100, 1000}, BMF_24BPP);
        (void)surface.startPage({bad, bad});
        EXPECT_EQ(surface.scaledPageSize().cy, 1000);
        POINTL origin {};
        (void)surface.nextBand(origin, {bad, bad});
        (void)surface.nextBand(origin, {bad, bad});
        EXPECT_EQ(origin.y, 320);
    }
}

// The pieces a call draws with: a simple clip (a region wholly in the band
// among them) once, narrowed to the band; any other as its rectangles (scaled in a scaled band), kept to the band,
// with touching neighbours of the same top drawn as one.
TEST_F(BandSurfaceTest, AComplexClipIsDrawnPieceByPieceWithinTheBand)
{
    const struct {
        const char* name;
        std::vector<RECTL> region;
        GScaleFactors scale;
        std::vector<RECTL> pieces;
    } cases[] = {
        {"one rectangle across the band's foot", {{10, 300, 40, 400}}, {1.0f, 1.0f}, {{10, 300, 40, 320}}},
        {"within the band: drawn once with its own region", {{0, 10, 20, 30}, {30, 10, 50, 30}}, {1.0f, 1.0f},
            {{0, 10, 50, 30}}},
        {"two rows of touching rectangles", {{0, 10, 20, 30}, {20, 10, 50, 30}, {5, 40, 15, 60}, {0, 400, 9, 500}},
            {1.0f, 1.0f}, {{0, 10, 50, 30}, {5, 40, 15, 60}}},
        {"apart on one row", {{0, 10, 20, 30}, {30, 10, 50, 30}, {0, 400, 9, 500}}, {1.0f, 1.0f},
            {{0, 10, 20, 30}, {30, 10, 50, 30}}},
        {"partly below the band", {{0, 100, 20, 200}, {0, 300, 20, 500}}, {1.0f, 1.0f},
            {{0, 100, 20, 200}, {0, 300, 20, 320}}},
        {"wholly below the band", {{0, 400, 20, 500}, {0, 600, 20, 700}}, {1.0f, 1.0f}, {}},
        // the engine keeps a region in rows: [10, 20), [20, 30) and [30, 50)
        {"scaled by half", {{10, 10, 30, 30}, {40, 20, 60, 50}}, {0.5f, 0.5f},
            {{5, 5, 15, 10}, {5, 10, 15, 15}, {20, 10, 30, 15}, {20, 15, 30, 25}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GBandSurfaceNT& surface = bands({100, 1000}, BMF_24BPP);
        (void)surface.startPage(c.scale);
        ASSERT_NE(surface.prepareDraw(), nullptr);
        kv::gdi::Clip clip;
        kv::gdi::setClipRegion(clip, c.region);
        const CLIPOBJ original = clip;
        std::vector<RECTL> pieces;
        {
            GBandClipEnumerator enumerator(surface, &clip);
            while (CLIPOBJ* piece = enumerator.next())
                pieces.push_back(piece->rclBounds);
        }
        surface.endDraw();
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_TRUE(pieces[i] == c.pieces[i]) << i << ": " << pieces[i].left << "," << pieces[i].top << ","
                                                  << pieces[i].right << "," << pieces[i].bottom;
        EXPECT_EQ(std::memcmp(&clip, &original, sizeof(CLIPOBJ)), 0) << "the caller's clip is as it was";
        EXPECT_EQ(EngineControl::liveClips(), 1) << "only the caller's";
    }
}

// A whole raster page through the entries: a device in render mode 3.
class BandJobTest : public RenderTest {
protected:
    void TearDown() override
    {
        if (m_surface != nullptr) EngUnlockSurface(m_surface);
        if (m_device != nullptr) {
            (void)m_device->endDoc(0);
            m_device->disableSurface();
            (void)m_device->disablePDEV();
            AbortPrinter(m_printer);
            EXPECT_EQ(GDriverServer::instance()->unregisterContext(m_handle), 0);
            GDriverServer::instance()->dropCached();
        }
        RenderTest::TearDown();
    }

    // A device registered with the driver server, as the enable entry makes
    // it (its commands reach the printer), enabled in the render mode, its
    // surface locked, in a document and a page.
    void startRasterPage(int16_t mode, GScaleFactors scale = {}, bool monochrome = false)
    {
        m_device = dynamic_cast<GDeviceNT*>(GDriverServer::instance()->registerContext(
            new GDeviceKeyNT(m_printer, RWWString(kQuillmark), newHdev()), &m_handle));
        ASSERT_NE(m_device, nullptr);
        ASSERT_TRUE(enable(*m_device, m_pdev, publicDevMode()));
        // The job's settings name the mode; read again as the PDEV read them,
        // the device left as the PDEV left it.
        auto* job = dynamic_cast<GAttributeComposite*>(m_device->settings()->findByKey(eAttr_JobSettings));
        ASSERT_NE(job, nullptr);
        if (auto* value = dynamic_cast<GValueAttribute*>(job->findByKey(eAttr_RenderMode)))
            value->setValue(mode);
        else
            job->insert(new GValueAttribute(mode, eAttr_RenderMode));
        if (!monochrome) {
        } else if (auto* value = dynamic_cast<GValueAttribute*>(job->findByKey(eAttr_RenderOption585))) {
            value->setValue(1);
        } else {
            job->insert(new GValueAttribute(int16_t {1}, eAttr_RenderOption585));
        }
        m_device->readJobSettings();
        m_device->setJobState(GDeviceNT::eJob_Idle);
        ASSERT_EQ(m_device->renderMode(), mode);
        const HSURF surface = m_device->enableSurface();
        ASSERT_NE(surface, nullptr);
        m_surface = EngLockSurface(surface);
        ASSERT_NE(m_surface, nullptr);
        // The entries find the device through the PDEV the surface names, as
        // the engine names it for a PDEV it enabled itself.
        m_surface->dhpdev = &m_pdev;
        m_device->scaleFactors() = scale;
        startDocumentAndPage();
    }
    // A spooler job, then the device's document and page, as the graphics
    // engine starts them.
    void startDocumentAndPage()
    {
        char16_t datatype[] = u"RAW";
        DOC_INFO_1W info {m_document, nullptr, datatype};
        const DWORD jobId = StartDocPrinterW(m_printer, 1, reinterpret_cast<LPBYTE>(&info));
        ASSERT_NE(jobId, 0u);
        ASSERT_EQ(m_device->startDoc(m_document, jobId), TRUE);
        ASSERT_EQ(m_device->startPage(m_surface), TRUE) << "last error " << GetLastError();
    }
    // The listing of the printer's last spooled job, checked by pxldump;
    // empty when it fails the check.
    std::string lastJobListing()
    {
        const std::vector<kv::platform::SpooledJob> jobs = kv::platform::SpoolerControl::jobs(kQuillmark);
        if (jobs.empty()) return {};
        const std::vector<uint8_t>& bytes = jobs.back().bytes;
        std::string listing;
        pxldump::DecodeError error;
        pxldump::DecodeOptions options;
        options.check = true;
        if (pxldump::decode(bytes.data(), bytes.size(), options, listing, error)) return listing;
        ADD_FAILURE() << error.offset << ": " << error.message << "\n" << listing;
        return {};
    }

    // Walks the page's remaining bands to its end.
    void finishBands(POINTL& origin)
    {
        for (LONG band = 0; origin.x != -1 && band <= m_device->bandSurface().bandCount(); ++band)
            ASSERT_EQ(DrvNextBand(m_surface, &origin), TRUE);
        EXPECT_EQ(origin.x, -1);
    }

    GDeviceNT* m_device = nullptr;
    uint32_t m_handle = 0;
    GPdevNT m_pdev {};
    SURFOBJ* m_surface = nullptr;
    char16_t m_document[6] = u"Bands";
};

// The page bands (its surface marked for banding); DrvStartBanding and
// DrvNextBand walk the bands top to bottom, the drawing between them goes to
// the engine on the band bitmap (a stretch always halftoned), and after the
// last band the origin is (-1, -1) and the page has ended. A copy from the
// device into the engine's own bitmap reads white.
TEST_F(BandJobTest, ARasterPageIsDrawnBandByBandIntoTheBandBitmap)
{
    startRasterPage(3);
    EXPECT_TRUE(EngineControl::bandingSurface(m_surface));
    const GBandSurfaceNT& bands = m_device->bandSurface();
    ASSERT_TRUE(bands.isBanded());
    ASSERT_GT(bands.bandCount(), 1);

    HBITMAP sourceHandle = EngCreateBitmap({8, 8}, 24, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* source = EngLockSurface(reinterpret_cast<HSURF>(sourceHandle));
    ASSERT_NE(source, nullptr);
    POINTL origin {7, 7};
    ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
    std::vector<LONG> tops;
    while (origin.x != -1 && tops.size() <= size_t(bands.bandCount())) {
        tops.push_back(origin.y);
        BRUSHOBJ grey {0x808080, nullptr, 0};
        CLIPOBJ box {0, {10, 10, 60, 40}, DC_RECT, FC_RECT, 0, 0};
        EXPECT_EQ(DrvPaint(m_surface, &box, &grey, nullptr, 0x0D0D), TRUE);
        RECTL target {100, 100, 132, 132};
        RECTL from {0, 0, 8, 8};
        EXPECT_EQ(DrvStretchBlt(m_surface, source, nullptr, nullptr, nullptr, nullptr, nullptr, &target, &from, nullptr,
                      COLORONCOLOR),
            TRUE);
        ASSERT_EQ(DrvNextBand(m_surface, &origin), TRUE);
    }
    std::vector<LONG> expected;
    for (LONG band = 0; band < bands.bandCount(); ++band)
        expected.push_back(band * bands.bandHeight());
    EXPECT_EQ(tops, expected);
    EXPECT_EQ(origin.y, -1);
    EXPECT_EQ(m_device->isInPage(), 0) << "the last band ends the page";
    EXPECT_EQ(m_device->isBanding(), 0);

    size_t paints = 0, stretches = 0;
    for (const std::string& call : EngineControl::drawingCalls()) {
        if (call.starts_with("EngPaint")) ++paints;
        if (call.starts_with("EngStretchBlt")) {
            ++stretches;
            EXPECT_TRUE(call.starts_with("EngStretchBlt mode=4 ")) << call;
        }
    }
    EXPECT_EQ(paints, tops.size());
    EXPECT_EQ(stretches, tops.size());

    HBITMAP copyHandle = EngCreateBitmap({8, 8}, 24, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* copy = EngLockSurface(reinterpret_cast<HSURF>(copyHandle));
    RECTL whole {0, 0, 8, 8};
    POINTL at {0, 0};
    EXPECT_EQ(DrvCopyBits(copy, m_surface, nullptr, nullptr, &whole, &at), TRUE);
    const std::vector<uint32_t> pixels = kv::gdi::surfaceRgb(copy);
    EXPECT_EQ(std::set<uint32_t>(pixels.begin(), pixels.end()), std::set<uint32_t> {0xFFFFFF});
    for (SURFOBJ* made : {copy, source}) {
        const HSURF handle = made->hsurf;
        EngUnlockSurface(made);
        EngDeleteSurface(handle);
    }
}

// A job cancelled between the bands of a page, by the application
// (DrvEndDoc with the abort flag) or by the spooler (EngCheckAbort answering
// TRUE at DrvNextBand): the band loop ends there and the band drawn is
// dropped, the page is ended with the bands sent before it and the job is
// aborted. Each job passes the stream check, and the device takes the next
// document.
TEST_F(BandJobTest, AJobCancelledBetweenBandsEndsThePageWithTheBandsSent)
{
    const struct {
        const char* name;
        bool bySpooler;
    } cases[] = {{"DrvEndDoc with the abort flag", false}, {"EngCheckAbort at DrvNextBand", true}};
    startRasterPage(3);
    const GBandSurfaceNT& bands = m_device->bandSurface();
    ASSERT_GT(bands.bandCount(), 2);
    // Every band holds some of the box.
    auto paintBand = [&] {
        BRUSHOBJ grey {0x808080, nullptr, 0};
        CLIPOBJ box {0, {10, 10, 60, bands.bandHeight() * bands.bandCount()}, DC_RECT, FC_RECT, 0, 0};
        EXPECT_EQ(DrvPaint(m_surface, &box, &grey, nullptr, 0x0D0D), TRUE);
    };
    const auto count = [](const std::string& listing, const std::string& part) {
        size_t n = 0;
        for (size_t at = listing.find(part); at != std::string::npos; at = listing.find(part, at + 1))
            ++n;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) startDocumentAndPage();
        POINTL origin {};
        ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
        paintBand();
        if (c.bySpooler) EngineControl::setAbortAfter(1);
        ASSERT_EQ(DrvNextBand(m_surface, &origin), TRUE);
        EXPECT_EQ(origin.y, bands.bandHeight());
        paintBand();
        if (c.bySpooler) {
            EngSetLastError(0);
            EXPECT_EQ(DrvNextBand(m_surface, &origin), FALSE);
            EXPECT_EQ(EngGetLastError(), 1223u) << "cancelled";
            EXPECT_EQ(origin.x, -1);
            EXPECT_EQ(origin.y, -1);
            EXPECT_EQ(m_device->isInPage(), 0) << "the page has ended";
        }
        EXPECT_EQ(DrvEndDoc(m_surface, ED_ABORTDOC), TRUE);
        EXPECT_EQ(m_device->isBanding(), 0);
        EXPECT_EQ(m_device->isInPage(), 0);
        EXPECT_EQ(m_device->jobState(), uint32_t(GDeviceNT::eJob_Idle));
        EXPECT_EQ(bands.bandIndex(), 0);
        EngineControl::setAbort(false);

        const std::string listing = lastJobListing();
        AbortPrinter(m_printer);
        EXPECT_EQ(count(listing, "BeginImage "), 1u) << "only the first band was sent\n" << listing;
        EXPECT_EQ(count(listing, "EndPage "), 1u) << listing;
        EXPECT_NE(listing.find("EndPage PageCopies=uint16(1)\nCloseDataSource\nEndSession\n"), std::string::npos)
            << listing;
    }

    // The next document's page runs its whole band loop.
    startDocumentAndPage();
    POINTL origin {};
    ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
    for (LONG band = 0; band < bands.bandCount(); ++band) {
        paintBand();
        ASSERT_EQ(DrvNextBand(m_surface, &origin), TRUE);
    }
    EXPECT_EQ(origin.y, -1);
    EXPECT_EQ(m_device->isInPage(), 0);
    EXPECT_EQ(DrvEndDoc(m_surface, 0), TRUE);
    const std::string listing = lastJobListing();
    // Every band lies on the printable area and is sent.
    EXPECT_EQ(count(listing, "BeginImage "), size_t(bands.bandCount())) << listing;
    EXPECT_EQ(count(listing, "EndSession"), 1u) << listing;
}

// A job cancelled before its page's first band draws no band: DrvStartBanding
// answers FALSE with the cancel's error and the end origin, the page is
// ended with nothing of it sent, and the next page bands as usual.
TEST_F(BandJobTest, AJobCancelledBeforeTheFirstBandSendsNoBand)
{
    startRasterPage(3);
    const GBandSurfaceNT& bands = m_device->bandSurface();
    EngineControl::setAbort(true);
    POINTL origin {5, 5};
    EngSetLastError(0);
    EXPECT_EQ(DrvStartBanding(m_surface, &origin), FALSE);
    EXPECT_EQ(EngGetLastError(), 1223u) << "cancelled";
    EXPECT_EQ(origin.x, -1);
    EXPECT_EQ(origin.y, -1);
    EXPECT_EQ(m_device->isBanding(), 0);
    EXPECT_EQ(m_device->isInPage(), 0) << "the page has ended";
    EXPECT_EQ(bands.bandIndex(), 0);
    EXPECT_EQ(DrvEndDoc(m_surface, ED_ABORTDOC), TRUE);
    EngineControl::setAbort(false);
    const std::string listing = lastJobListing();
    AbortPrinter(m_printer);
    EXPECT_EQ(listing.find("BeginImage "), std::string::npos) << "no band was sent\n" << listing;
    EXPECT_NE(listing.find("EndPage "), std::string::npos) << listing;

    startDocumentAndPage();
    ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(m_device->isBanding(), 1);
}

// The pixels of a band's rows that are not white: the box around them, how
// many there are and how many have the colour asked about.
struct Ink {
    RECTL box {};
    size_t count = 0;
    size_t matching = 0;
};

Ink inkOf(const SURFOBJ* bitmap, LONG rows, uint32_t colour = 0)
{
    const std::vector<uint32_t> pixels = kv::gdi::surfaceRgb(bitmap);
    const LONG width = bitmap->sizlBitmap.cx;
    Ink ink {{width, rows, 0, 0}, 0, 0};
    for (LONG y = 0; y < rows; ++y)
        for (LONG x = 0; x < width; ++x) {
            const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
            if (pixel == 0xFFFFFF) continue;
            ++ink.count;
            if (pixel == colour) ++ink.matching;
            ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y), std::max(ink.box.right, x + 1),
                std::max(ink.box.bottom, y + 1)};
        }
    return ink;
}

std::string text(const RECTL& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
        std::to_string(r.bottom);
}

// A closed engine path through the points (whole pixels).
PATHOBJ* polygon(std::vector<POINTL> points)
{
    PATHOBJ* path = EngCreatePath();
    std::vector<POINTFIX> fixed;
    for (const POINTL& p : points)
        fixed.push_back({p.x << 4, p.y << 4});
    EXPECT_TRUE(PATHOBJ_bMoveTo(path, fixed[0]));
    EXPECT_TRUE(PATHOBJ_bPolyLineTo(path, &fixed[1], ULONG(fixed.size() - 1)));
    EXPECT_TRUE(PATHOBJ_bCloseFigure(path));
    return path;
}

// Into a band at half the size every drawing lands at its scaled place,
// through its scaled clip (a trivial one is the whole band): paths (as
// scaled copies), solid paints (as the clip's scaled outline), pattern
// paints, block transfers and stretches.
TEST_F(BandJobTest, AScaledBandTakesEachDrawingAtItsScaledPlace)
{
    startRasterPage(3, {0.5f, 0.5f});
    GBandSurfaceNT& bands = m_device->bandSurface();
    ASSERT_TRUE(bands.isScaled());
    POINTL origin {};
    ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
    ASSERT_EQ(origin.y, 0);
    const SURFOBJ* band = bands.bitmap();
    ASSERT_NE(band, nullptr);

    BRUSHOBJ black {0, nullptr, 0};
    RECTL box {20, 40, 100, 80};
    CLIPOBJ rightPart {0, {60, 0, 200, 200}, DC_RECT, FC_RECT, TC_RECTANGLES, 0};
    kv::gdi::Clip steps;
    kv::gdi::setClipRegion(steps, {{20, 40, 40, 60}, {60, 60, 100, 80}});
    PATHOBJ* square = polygon({{20, 40}, {100, 40}, {100, 80}, {20, 80}});
    PATHOBJ* line = EngCreatePath();
    POINTFIX end {100 << 4, 60 << 4};
    ASSERT_TRUE(PATHOBJ_bMoveTo(line, {20 << 4, 60 << 4}));
    ASSERT_TRUE(PATHOBJ_bPolyLineTo(line, &end, 1));
    LINEATTRS cosmetic {};
    cosmetic.elWidth.l = 1;
    HBITMAP sourceHandle = EngCreateBitmap({8, 8}, 24, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* source = EngLockSurface(reinterpret_cast<HSURF>(sourceHandle));
    ASSERT_NE(source, nullptr);
    std::memset(source->pvBits, 0, source->cjBits);
    RECTL whole {0, 0, 8, 8};
    kv::gdi::Brush pattern;
    pattern.iSolidColor = 0xFFFFFFFF;
    pattern.pattern = static_cast<kv::gdi::Surface*>(source);
    CLIPOBJ trivial {0, {0, 0, 0, 0}, DC_TRIVIAL, FC_RECT, TC_RECTANGLES, 0};

    const struct {
        const char* name;
        std::function<BOOL()> draw;
        RECTL ink;
        size_t count;
    } cases[] = {
        {"a filled path",
            [&] { return DrvFillPath(m_surface, square, nullptr, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE); },
            {10, 20, 50, 40}, 800},
        {"a filled path through a rectangle clip",
            [&] { return DrvFillPath(m_surface, square, &rightPart, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE); },
            {30, 20, 50, 40}, 400},
        {"a filled path through a region",
            [&] { return DrvFillPath(m_surface, square, &steps, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE); },
            {10, 20, 50, 40}, 300},
        {"a stroked line",
            [&] { return DrvStrokePath(m_surface, line, nullptr, nullptr, &black, nullptr, &cosmetic, 0x0D0D); },
            {10, 30, 50, 31}, 40},
        {"a filled and stroked path through a rectangle clip",
            [&] {
                return DrvStrokeAndFillPath(m_surface, square, &rightPart, nullptr, &black, &cosmetic, &black, nullptr,
                    0x0D0D, FP_ALTERNATEMODE);
            },
            {30, 20, 51, 41}, 21 * 21},
        {"a solid paint",
            [&] {
                CLIPOBJ clip {0, box, DC_RECT, FC_RECT, TC_RECTANGLES, 0};
                return DrvPaint(m_surface, &clip, &black, nullptr, 0x0D0D);
            },
            {10, 20, 50, 40}, 800},
        {"a solid paint through a region", [&] { return DrvPaint(m_surface, &steps, &black, nullptr, 0x0D0D); },
            {10, 20, 50, 40}, 300},
        {"a pattern paint through a region", [&] { return DrvPaint(m_surface, &steps, &pattern, nullptr, 0x0D0D); },
            {10, 20, 50, 40}, 300},
        {"a pattern copy through a trivial clip",
            [&] {
                return DrvBitBlt(
                    m_surface, nullptr, nullptr, &trivial, nullptr, &box, nullptr, nullptr, &black, nullptr, 0xF0F0);
            },
            {10, 20, 50, 40}, 800},
        {"a pattern copy",
            [&] {
                return DrvBitBlt(
                    m_surface, nullptr, nullptr, nullptr, nullptr, &box, nullptr, nullptr, &black, nullptr, 0xF0F0);
            },
            {10, 20, 50, 40}, 800},
        {"a stretch through a region",
            [&] {
                return DrvStretchBlt(
                    m_surface, source, nullptr, &steps, nullptr, nullptr, nullptr, &box, &whole, nullptr, COLORONCOLOR);
            },
            {10, 20, 50, 40}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bands.erase();
        const CLIPOBJ stepsBefore = steps;
        EXPECT_EQ(c.draw(), TRUE);
        const Ink ink = inkOf(band, bands.bandHeight());
        EXPECT_EQ(text(ink.box), text(c.ink));
        EXPECT_EQ(ink.count, c.count);
        EXPECT_EQ(ink.matching, ink.count) << "black throughout";
        EXPECT_EQ(std::memcmp(&steps, &stepsBefore, sizeof(CLIPOBJ)), 0) << "the caller's clip is as it was";
        EXPECT_EQ(EngineControl::liveClips(), 1) << "only the region";
        EXPECT_TRUE(bands.isScaled()) << "the job's factors are back";
    }
    EngDeletePath(square);
    EngDeletePath(line);
    EngUnlockSurface(source);
    EngDeleteSurface(reinterpret_cast<HSURF>(sourceHandle));
    finishBands(origin);
}

// Text into a scaled band is drawn at 1:1 on a bitmap of its own and lands
// at half its place, its underline scaled across the run; the run's
// positions and box are as they were, and a run the engine hands out a
// glyph at a time draws the same pixels.
TEST_F(BandJobTest, TextOnAScaledBandLandsAtItsScaledPlaceWithItsUnderline)
{
    std::string problem;
    const std::unique_ptr<kv::gdi::Font> font = kv::gdi::openFont("DejaVuSans.ttf", 40, 600, &problem);
    ASSERT_TRUE(font) << problem;
    startRasterPage(3, {0.5f, 0.5f});
    GBandSurfaceNT& bands = m_device->bandSurface();
    POINTL origin {};
    ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
    const SURFOBJ* band = bands.bitmap();
    ASSERT_NE(band, nullptr);
    BRUSHOBJ black {0, nullptr, 0};

    // The run's ink with its underline at 1:1, as the engine draws them
    // straight onto a bitmap.
    const std::unique_ptr<kv::gdi::String> given = kv::gdi::makeString(*font, u"Kwg", {40, 120}, true, 8, 0);
    const RECTL box = given->rclBkGround;
    RECTL underline[2] = {{box.left, box.bottom - 7, box.right, box.bottom - 3}, {0, 0, 0, 0}};
    HBITMAP plainHandle = EngCreateBitmap({400, 300}, 1200, BMF_24BPP, BMF_TOPDOWN, nullptr);
    SURFOBJ* plain = EngLockSurface(reinterpret_cast<HSURF>(plainHandle));
    ASSERT_NE(plain, nullptr);
    std::memset(plain->pvBits, 0xFF, plain->cjBits);
    ASSERT_EQ(
        EngTextOut(plain, given.get(), font.get(), nullptr, underline, nullptr, &black, nullptr, nullptr, 0x0D), TRUE);
    const RECTL unscaled = inkOf(plain, 300).box;
    EngUnlockSurface(plain);
    EngDeleteSurface(reinterpret_cast<HSURF>(plainHandle));

    const std::unique_ptr<kv::gdi::String> batched = kv::gdi::makeString(*font, u"Kwg", {40, 120}, false, 1, 0);
    std::vector<uint32_t> first;
    for (kv::gdi::String* run : {given.get(), batched.get()}) {
        SCOPED_TRACE(run->pgp != nullptr ? "positions given" : "a glyph at a time");
        bands.erase();
        const std::vector<GLYPHPOS> positions = run->glyphs;
        EXPECT_EQ(
            DrvTextOut(m_surface, run, font.get(), nullptr, underline, nullptr, &black, nullptr, nullptr, 0x0D), TRUE);
        // Shrunk glyph edges are halftoned: grey beside black.
        const Ink ink = inkOf(band, bands.bandHeight());
        EXPECT_GT(ink.matching, 0u);
        EXPECT_LE(std::abs(ink.box.left - unscaled.left / 2), 1) << text(ink.box) << " of " << text(unscaled);
        EXPECT_LE(std::abs(ink.box.top - unscaled.top / 2), 1) << text(ink.box) << " of " << text(unscaled);
        EXPECT_LE(std::abs(ink.box.right - (unscaled.right + 1) / 2), 1) << text(ink.box) << " of " << text(unscaled);
        EXPECT_LE(std::abs(ink.box.bottom - (unscaled.bottom + 1) / 2), 1) << text(ink.box) << " of " << text(unscaled);
        // One row across the run, within the underline's, is black throughout.
        const std::vector<uint32_t> pixels = kv::gdi::surfaceRgb(band);
        bool across = false;
        for (LONG y = (box.bottom - 7) / 2; y <= (box.bottom - 3) / 2 && !across; ++y) {
            across = true;
            for (LONG x = box.left / 2 + 1; x < box.right / 2 - 1; ++x)
                across = across && pixels[size_t(y) * size_t(band->sizlBitmap.cx) + size_t(x)] == 0;
        }
        EXPECT_TRUE(across) << "the underline";
        EXPECT_EQ(text(run->rclBkGround), text(box));
        ASSERT_EQ(run->glyphs.size(), positions.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(run->glyphs[i].ptl.x, positions[i].ptl.x);
            EXPECT_EQ(run->glyphs[i].ptl.y, positions[i].ptl.y);
        }
        if (first.empty())
            first = pixels;
        else
            EXPECT_TRUE(pixels == first) << "the same pixels either way";
    }
    EXPECT_EQ(EngineControl::liveClips(), 0);
    finishBands(origin);
    DrvDestroyFont(font.get());
}

// In render mode 2 the glyphs reach the printer as text on the first band;
// a later band draws only the run's opaque box into the band, at its scaled
// place on a scaled band.
TEST_F(BandJobTest, InModeTwoALaterBandDrawsOnlyTheOpaqueBox)
{
    std::string problem;
    const std::unique_ptr<kv::gdi::Font> font = kv::gdi::openFont("DejaVuSans.ttf", 40, 600, &problem);
    ASSERT_TRUE(font) << problem;
    const struct {
        GScaleFactors scale;
        RECTL ink;
        size_t count;
    } cases[] = {
        {{1.0f, 1.0f}, {10, 5, 90, 45}, 3200},
        {{0.5f, 0.5f}, {5, 2, 45, 22}, 800},
    };
    BRUSHOBJ black {0, nullptr, 0};
    BRUSHOBJ grey {0x808080, nullptr, 0};
    RECTL opaque {10, 5, 90, 45};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale.x());
        if (m_device == nullptr) {
            startRasterPage(2, c.scale);
        } else {
            m_device->scaleFactors() = c.scale;
            ASSERT_EQ(m_device->startPage(m_surface), TRUE);
        }
        GBandSurfaceNT& bands = m_device->bandSurface();
        ASSERT_GT(bands.bandCount(), 1);
        POINTL origin {};
        ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
        ASSERT_EQ(DrvNextBand(m_surface, &origin), TRUE);
        ASSERT_FALSE(bands.isFirstBand());
        const std::unique_ptr<kv::gdi::String> run = kv::gdi::makeString(*font, u"Kwg", {20, 40}, true, 8, 0);
        EXPECT_EQ(DrvTextOut(m_surface, run.get(), font.get(), nullptr, nullptr, &opaque, &black, &grey, nullptr, 0x0D),
            TRUE);
        const Ink ink = inkOf(bands.bitmap(), bands.bandHeight(), 0x808080);
        EXPECT_EQ(text(ink.box), text(c.ink));
        EXPECT_EQ(ink.count, c.count);
        EXPECT_EQ(ink.matching, ink.count) << "the box alone, no glyph";
        finishBands(origin);
    }
    DrvDestroyFont(font.get());
}

// Into a scaled band a path that cannot be copied, or text whose bitmap
// cannot be made, draws nothing and answers FALSE; the band goes on taking
// drawing.
TEST_F(BandJobTest, WhatCannotBeScaledIntoTheBandDrawsNothingAndAnswersFalse)
{
    std::string problem;
    const std::unique_ptr<kv::gdi::Font> font = kv::gdi::openFont("DejaVuSans.ttf", 40, 600, &problem);
    ASSERT_TRUE(font) << problem;
    startRasterPage(3, {0.5f, 0.5f});
    GBandSurfaceNT& bands = m_device->bandSurface();
    POINTL origin {};
    ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
    BRUSHOBJ black {0, nullptr, 0};
    PATHOBJ* square = polygon({{20, 40}, {100, 40}, {100, 80}, {20, 80}});
    const std::unique_ptr<kv::gdi::String> run = kv::gdi::makeString(*font, u"Kwg", {40, 120}, true, 8, 0);
    const struct {
        const char* name;
        AllocKind kind;
        std::function<BOOL()> draw;
    } cases[] = {
        {"a path", AllocKind::ePath,
            [&] { return DrvFillPath(m_surface, square, nullptr, &black, nullptr, 0x0D0D, FP_ALTERNATEMODE); }},
        {"text", AllocKind::eBitmap,
            [&] {
                return DrvTextOut(
                    m_surface, run.get(), font.get(), nullptr, nullptr, nullptr, &black, nullptr, nullptr, 0x0D);
            }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bands.erase();
        EngineControl::failAllocation(c.kind, 1);
        EXPECT_EQ(c.draw(), FALSE);
        EXPECT_EQ(inkOf(bands.bitmap(), bands.bandHeight()).count, 0u);
        EXPECT_EQ(EngineControl::liveClips(), 0);
        EXPECT_TRUE(bands.isScaled());
        EXPECT_EQ(c.draw(), TRUE) << "drawn once the engine has room";
        EXPECT_GT(inkOf(bands.bitmap(), bands.bandHeight()).count, 0u);
    }
    EngDeletePath(square);
    finishBands(origin);
    DrvDestroyFont(font.get());
}

// With the job's monochrome switch on, text in the band is black (grey at a
// shrunk glyph's edges), drawn straight or through its own bitmap; the
// caller's brush keeps its colour.
TEST_F(BandJobTest, TheMonochromeSwitchDrawsBandTextWithoutColour)
{
    std::string problem;
    const std::unique_ptr<kv::gdi::Font> font = kv::gdi::openFont("DejaVuSans.ttf", 40, 600, &problem);
    ASSERT_TRUE(font) << problem;
    const GScaleFactors scales[] = {{1.0f, 1.0f}, {0.5f, 0.5f}};
    for (const GScaleFactors& scale : scales) {
        SCOPED_TRACE(scale.x());
        if (m_device == nullptr) {
            startRasterPage(3, scale, true);
        } else {
            m_device->scaleFactors() = scale;
            ASSERT_EQ(m_device->startPage(m_surface), TRUE);
        }
        ASSERT_EQ(m_device->monochromeSwitch(), 1);
        GBandSurfaceNT& bands = m_device->bandSurface();
        POINTL origin {};
        ASSERT_EQ(DrvStartBanding(m_surface, &origin), TRUE);
        BRUSHOBJ blue {0xC00000, nullptr, 0};
        const std::unique_ptr<kv::gdi::String> run = kv::gdi::makeString(*font, u"Kwg", {40, 120}, true, 8, 0);
        EXPECT_EQ(
            DrvTextOut(m_surface, run.get(), font.get(), nullptr, nullptr, nullptr, &blue, nullptr, nullptr, 0x0D),
            TRUE);
        EXPECT_EQ(blue.iSolidColor, 0xC00000u);
        const std::vector<uint32_t> pixels = kv::gdi::surfaceRgb(bands.bitmap());
        size_t ink = 0, black = 0;
        for (const uint32_t pixel : pixels) {
            if (pixel == 0xFFFFFF) continue;
            ++ink;
            if (pixel == 0) ++black;
            EXPECT_TRUE((pixel >> 16) == (pixel & 0xFF) && ((pixel >> 8) & 0xFF) == (pixel & 0xFF))
                << std::hex << pixel;
        }
        EXPECT_GT(black, 0u);
        if (scale.x() == 1.0f) {
            EXPECT_EQ(black, ink) << "drawn straight: black throughout";
        }
        finishBands(origin);
    }
    DrvDestroyFont(font.get());
}

}  // namespace
}  // namespace kv::test
