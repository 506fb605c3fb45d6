/*
 * Drives a test driver through a DeviceContext and checks what comes out at two ends: the entry
 * names the driver logs and the PPM bytes that reach the spooler. A typical test loads the driver,
 * enables a device of a given size, then goes through startDoc, startPage, draw, sendPage and
 * endDoc, an order the context itself enforces. The band height is set before the driver is
 * loaded, while faults and unusual answers are armed through EngineControl, SpoolerFaults or the
 * driver's exported test functions. Pixels are read back with pageRgb from the job that jobId
 * names.
 */
#include "tests/platform/gdi/GdiTestSupport.h"
#include "tests/support/Sanitizer.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kv::test {
namespace {

using namespace kv::gdi;

// Wraps one polygon, in device pixels, as the call's single figure. The colour is 0xRRGGBB:
// 0xFF0000 comes back from the spooled page with 0xFF in its red byte.
DrawCall fill(std::vector<POINTL> polygon, ULONG colour)
{
    DrawCall call;
    call.kind = DrawCall::Kind::eFill;
    call.figures.push_back(std::move(polygon));
    call.colour = colour;
    return call;
}

DrawCall text(std::u16string s, POINTL origin, bool givePositions = true)
{
    DrawCall call;
    call.kind = DrawCall::Kind::eText;
    call.text = std::move(s);
    call.origin = origin;
    call.fontSize = 14;
    call.givePositions = givePositions;
    return call;
}

// A page's RGB pixels from a spooled PPM page.
std::vector<uint8_t> pageRgb(const std::vector<uint8_t>& job, size_t page, LONG width, LONG height)
{
    // The header has to match the driver's byte for byte, as its length locates the pixels. For 40
    // x 30 it is 13 bytes, so a page takes 13 + 3600 = 3613 bytes and the pixels of page 1 start
    // at 3626. Pages before the wanted one must have the same size.
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    size_t pageBytes = header.size() + size_t(width) * size_t(height) * 3;
    // A job too short to hold the page gives an empty vector, so callers check for that before
    // they index into the result.
    if (job.size() < (page + 1) * pageBytes) return {};
    auto begin = job.begin() + ptrdiff_t(page * pageBytes + header.size());
    return {begin, begin + ptrdiff_t(size_t(width) * size_t(height) * 3)};
}

class DriverHostTest : public GdiTest { };

TEST_F(DriverHostTest, TheEngineCallsTheDriverInItsFixedOrder)
{
    // The trace is declared outside both scopes because the context writes to it through a pointer
    // until it is disabled, and the test reads it after context and driver are gone.
    std::vector<std::string> trace;
    {
        auto driver = loadDriver();
        ASSERT_TRUE(driver);
        EXPECT_EQ(driver->driverVersion(), DDI_DRIVER_VERSION_NT5);
        {
            DeviceContext dc(*driver, kTestPrinter, &trace);
            ASSERT_TRUE(dc.enable(devmode(32, 16))) << dc.error();
            EXPECT_EQ(dc.gdiInfo().ulHorzRes, 32u);
            ASSERT_TRUE(dc.startDoc(u"Order"));
            ASSERT_TRUE(dc.startPage());
            ASSERT_TRUE(dc.draw(fill({{0, 0}, {8, 0}, {8, 8}}, 0xFF0000))) << dc.error();
            ASSERT_TRUE(dc.draw(text(u"A", {2, 14})));
            ASSERT_TRUE(dc.sendPage());
            ASSERT_TRUE(dc.endDoc());
            dc.disable();
            // DrvDestroyFont comes after DrvEndDoc: the font that DrvTextOut met lives on past the
            // document and is given up when the device is disabled, before its surface and PDEV
            // go.
            std::vector<std::string> expected {"DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvStartDoc",
                "DrvStartPage", "DrvFillPath", "DrvTextOut", "DrvSendPage", "DrvEndDoc", "DrvDestroyFont",
                "DrvDisableSurface", "DrvDisablePDEV"};
            EXPECT_EQ(driverLog(*driver), expected);
        }
        // Counted while the driver is still loaded but after the context is gone, so a block still
        // alive here would be one the driver kept.
        EXPECT_EQ(EngineControl::liveMemoryBlocks(), 0) << "the driver freed its PDEV";
    }
    EXPECT_EQ(trace.front(), "DrvEnablePDEV(devmode) -> 1");
    EXPECT_EQ(trace.back(), "DrvDisablePDEV() -> 0");
}

TEST_F(DriverHostTest, EngineVersionSurfaceHooksAndBandingMarkAreVisible)
{
    // A version the driver does not accept makes DrvEnableDriver refuse, which must reach the
    // caller as a null library and a message. The proper version is put back at once, or the load
    // below would fail for this reason and not for the short record.
    EngineControl::setEngineVersion(0x1FFFF);
    std::string error;
    EXPECT_FALSE(DriverLibrary::load("kvgditestdriver", error));
    EXPECT_EQ(error, "kvgditestdriver refused DrvEnableDriver");
    EngineControl::setEngineVersion(ENGINE_VERSION_NT5);
    EngineControl::setEnableRecordSize(sizeof(DRVENABLEDATA) - 1);
    EXPECT_FALSE(DriverLibrary::load("kvgditestdriver", error)) << "a record one byte short";
    // The full record size is restored before loadDriver, which needs DrvEnableDriver to succeed.
    EngineControl::setEnableRecordSize(sizeof(DRVENABLEDATA));

    // Bands of 10 rows on a page of 32 make the driver mark its surface as a banding one, which
    // the check on bandingSurface relies on.
    setBandRows(10);
    auto driver = loadDriver();
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(16, 32)));
    EXPECT_EQ(dc.surface()->iType, STYPE_DEVICE);
    // The whole mask is compared, so a hook the driver gains or drops fails the test as well as a
    // missing one.
    EXPECT_EQ(EngineControl::surfaceHooks(dc.surface()),
        HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_PAINT | HOOK_STROKEPATH | HOOK_FILLPATH |
            HOOK_STROKEANDFILLPATH | HOOK_COPYBITS);
    EXPECT_TRUE(EngineControl::bandingSurface(dc.surface()));
    EXPECT_EQ(dc.surface()->dhpdev, devicePdev(dc.surface()->hdev)) << "the surface names the driver's PDEV";
}

TEST_F(DriverHostTest, OutOfOrderCallsAreRefusedBeforeTheDriverSeesThem)
{
    auto driver = loadDriver();
    DeviceContext dc(*driver, kTestPrinter);
    // The calls below walk through the context's states: a document needs an enabled device, a
    // page needs a document, drawing and sending need a page, and an enabled device cannot be
    // enabled again.
    EXPECT_FALSE(dc.startDoc(u"early"));
    ASSERT_TRUE(dc.enable(devmode(16, 16)));
    EXPECT_FALSE(dc.startPage());
    EXPECT_FALSE(dc.draw(fill({{0, 0}, {4, 0}, {4, 4}}, 0)));
    EXPECT_FALSE(dc.enable(devmode(16, 16)));
    ASSERT_TRUE(dc.startDoc(u"doc"));
    EXPECT_FALSE(dc.sendPage());
    // The first endDoc closes the document and leaves the second nothing to end. The expectation
    // holds as long as the two do not both succeed.
    EXPECT_FALSE(dc.endDoc() && dc.endDoc());
    // The refused startPage must have been stopped in the context, so its entry may not show in
    // the driver's log.
    for (const auto& line : driverLog(*driver))
        EXPECT_NE(line, "DrvStartPage");
}

TEST_F(DriverHostTest, BandedPagesReplayTheirDrawingPerBandAndMatchAnUnbandedPage)
{
    // Prints the same one-page document with the given band height, 0 meaning no bands, and
    // returns the spooled bytes. The job number is fetched before disable, and the log after it so
    // that it holds the closing entries too.
    auto draw = [&](DWORD bandRows, std::vector<std::string>* log) {
        setBandRows(bandRows);
        auto driver = loadDriver();
        DeviceContext dc(*driver, kTestPrinter);
        EXPECT_TRUE(dc.enable(devmode(40, 30)));
        EXPECT_TRUE(dc.startDoc(u"bands"));
        EXPECT_TRUE(dc.startPage());
        Clip unused;
        DrawCall clipped = fill({{2, 2}, {38, 2}, {38, 28}, {2, 28}}, 0x00FF00);
        // The clip is complex and its rectangles cross band edges: with bands of 8 rows the first
        // covers rows 0 to 11, in bands 0 and 1, and the second rows 8 to 29, in bands 1 to 3. A
        // clip wrongly cut at a band edge would show up as a difference from the unbanded page.
        clipped.clip = {{0, 0, 15, 12}, {20, 8, 40, 30}};
        EXPECT_TRUE(dc.draw(clipped));
        EXPECT_TRUE(dc.draw(text(u"Kv", {4, 24})));
        EXPECT_TRUE(dc.sendPage());
        EXPECT_TRUE(dc.endDoc());
        DWORD job = dc.jobId();
        dc.disable();
        if (log) *log = driverLog(*driver);
        return spooled(job);
    };
    std::vector<std::string> log;
    auto banded = draw(8, &log);
    auto whole = draw(0, nullptr);
    ASSERT_FALSE(banded.empty());
    EXPECT_EQ(banded, whole);
    int bands = 0, fills = 0;
    for (const auto& line : log) {
        // Searching backwards from position 0 can match just at the start, so this tests for a
        // prefix and accepts whatever the driver logs after the name.
        bands += line.rfind("DrvNextBand", 0) == 0;
        fills += line == "DrvFillPath";
        EXPECT_NE(line, "DrvSendPage") << "a banded page ends with its last band";
    }
    // 30 rows in bands of 8 are 8 + 8 + 8 + 6, so four bands, the last one short. The single fill
    // is played again for each of them, which gives four DrvFillPath calls.
    EXPECT_EQ(bands, 4);
    EXPECT_EQ(fills, 4);
    auto rgb = pageRgb(banded, 0, 40, 30);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(rgb[(size_t(5) * 40 + 5) * 3 + 1], 0xFF) << "inside the first clip rectangle";
    // Column 17 lies between the right edge 15 and the left edge 20. Red is the channel to look
    // at: the green fill would have left 0 there, while white paper has 0xFF.
    EXPECT_EQ(rgb[(size_t(5) * 40 + 17) * 3], 0xFF) << "between the clip rectangles the page stays white";
}

// A picture drawn again is the picture, and a copy with one pixel changed
// is drawn as changed, at each depth and with a palette of its own: the
// engine may keep the rows it made of a source, never the wrong ones.
TEST_F(DriverHostTest, APictureDrawnAgainOrChangedIsDrawnAsItIs)
{
    for (ULONG format : {ULONG(BMF_24BPP), ULONG(BMF_8BPP), ULONG(BMF_1BPP)}) {
        SCOPED_TRACE(format);
        auto driver = loadDriver();
        DeviceContext dc(*driver, kTestPrinter);
        ASSERT_TRUE(dc.enable(devmode(40, 30)));
        ASSERT_TRUE(dc.startDoc(u"pictures"));
        ASSERT_TRUE(dc.startPage());
        DrawCall picture;
        picture.kind = DrawCall::Kind::eBitBlt;
        picture.sourceFormat = format;
        picture.sourceSize = {4, 4};
        picture.sourcePixels.assign(16, 0x000000);
        // Palette entries have red in the low byte, so 0x0000FF is the red that the page later
        // shows as 0xFF0000.
        if (format == BMF_8BPP) picture.sourcePalette = {0x000000, 0x0000FF, 0xFFFFFF};
        // Source and target are both 4 x 4, so nothing is scaled and source pixels land one to
        // one. The second and third draws are the ones that can reuse rows kept from the first.
        for (LONG x : {2L, 12L, 22L}) {
            picture.rect = {x, 2, x + 4, 6};
            EXPECT_TRUE(dc.draw(picture));
        }
        // Size, format and palette stay as they were, so the contents of one pixel are all that
        // tells this source from the last. Rows reused without comparing the pixels would leave
        // (32, 2) black.
        picture.sourcePixels[0] = format == BMF_8BPP ? 0x0000FF : 0xFFFFFF;
        picture.rect = {32, 2, 36, 6};
        EXPECT_TRUE(dc.draw(picture));
        ASSERT_TRUE(dc.sendPage());
        ASSERT_TRUE(dc.endDoc());
        const DWORD job = dc.jobId();
        dc.disable();
        const auto rgb = pageRgb(spooled(job), 0, 40, 30);
        ASSERT_FALSE(rgb.empty());
        // Packs a page pixel as 0xRRGGBB, whatever order the source format used.
        const auto at = [&](LONG x, LONG y) {
            const size_t i = (size_t(y) * 40 + size_t(x)) * 3;
            return uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
        };
        for (LONG x : {2L, 12L, 22L}) {
            EXPECT_EQ(at(x, 2), 0x000000u) << x;
            // Together with the check above this looks at opposite corners, the first and the last
            // pixel of the copy.
            EXPECT_EQ(at(x + 3, 5), 0x000000u) << x;
        }
        EXPECT_EQ(at(32, 2), format == BMF_8BPP ? 0xFF0000u : 0xFFFFFFu) << "the changed pixel, red in the palette";
        EXPECT_EQ(at(33, 2), 0x000000u);
    }
}

// While timing is on, the time inside each entry is added up by its name,
// one call for each time the engine called it; on again starts afresh.
TEST_F(DriverHostTest, EntryTimesAddUpEachEntrysCallsWhileOn)
{
    setBandRows(8);
    auto driver = loadDriver();
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(40, 30)));
    EXPECT_TRUE(dc.entryTimes().empty()) << "off unless asked for";
    // Timing starts after enable and stops before endDoc, which is why DrvEnablePDEV and DrvEndDoc
    // are expected with no calls although the engine made both.
    dc.timeEntries(true);
    ASSERT_TRUE(dc.startDoc(u"timed"));
    ASSERT_TRUE(dc.startPage());
    ASSERT_TRUE(dc.draw(fill({{2, 2}, {38, 2}, {38, 28}, {2, 28}}, 0x00FF00)));
    ASSERT_TRUE(dc.sendPage());
    dc.timeEntries(false);
    ASSERT_TRUE(dc.endDoc());
    // Switching timing off keeps the totals, so they can still be read here.
    const auto& times = dc.entryTimes();
    const struct {
        // The counts follow from the bands: 30 rows in bands of 8 give four DrvNextBand calls and
        // four replays of the one fill, against a single DrvStartBanding.
        std::string_view entry;
        uint64_t calls;
    } expected[] = {{"DrvStartDoc", 1}, {"DrvStartPage", 1}, {"DrvStartBanding", 1}, {"DrvNextBand", 4},
        {"DrvFillPath", 4}, {"DrvEnablePDEV", 0}, {"DrvEndDoc", 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(std::string(e.entry));
        const auto at = times.find(e.entry);
        // An entry that was not called while timing was on may be missing from the map, which
        // counts as 0 calls.
        EXPECT_EQ(at != times.end() ? at->second.calls : 0u, e.calls);
    }
    dc.timeEntries(true);
    EXPECT_TRUE(dc.entryTimes().empty());
}

TEST_F(DriverHostTest, AnExceptionInAnEntryIsItsFailureAndTheDeviceGoesOn)
{
    auto driver = loadDriver();
    std::vector<std::string> trace;
    DeviceContext dc(*driver, kTestPrinter, &trace);
    ASSERT_TRUE(dc.enable(devmode(16, 16)));
    ASSERT_TRUE(dc.startDoc(u"throws"));
    ASSERT_TRUE(dc.startPage());
    // Arms the driver to throw from the named entry, here the one that the fill below reaches.
    call<void (*)(const char*)>(*driver, "TestDriverThrowIn")("DrvFillPath");
    // The driver also tries to delete the engine's path and clip: the engine keeps them.
    EXPECT_FALSE(dc.draw(fill({{0, 0}, {4, 0}, {4, 4}}, 0)));
    // The exception is caught at the entry and its text put in the trace, while draw reports a
    // plain failure. The page stays open, so sendPage and endDoc must still work.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "DrvFillPath threw: thrown in DrvFillPath"), trace.end());
    EXPECT_TRUE(dc.sendPage());
    EXPECT_TRUE(dc.endDoc());
}

TEST_F(DriverHostTest, FaultsInTheDriversAllocationsAndWritesReachTheCaller)
{
    auto driver = loadDriver();
    {
        // The number picks which allocation of that kind fails, so 1 strikes the first memory
        // block asked for, inside DrvEnablePDEV.
        EngineControl::failAllocation(AllocKind::eMemory, 1);
        DeviceContext dc(*driver, kTestPrinter);
        EXPECT_FALSE(dc.enable(devmode(16, 16)));
        EXPECT_EQ(dc.error(), "DrvEnablePDEV failed");
    }
    {
        EngineControl::failAllocation(AllocKind::eBitmap, 2);  // the driver's page bitmap
        DeviceContext dc(*driver, kTestPrinter);
        EXPECT_FALSE(dc.enable(devmode(16, 16)));
        // The context is still in scope here, so the failed enable itself must have released the
        // PDEV and not left it to the destructor.
        EXPECT_EQ(EngineControl::liveMemoryBlocks(), 0) << "a refused surface still frees the PDEV";
    }
    // The same loaded driver must enable normally now: neither of the failures above may leave a
    // mark on it.
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(16, 16)));
    ASSERT_TRUE(dc.startDoc(u"short"));
    ASSERT_TRUE(dc.startPage());
    kv::platform::SpoolerFaults shortWrites;
    // A 16 x 16 page is 13 header bytes and 768 pixel bytes, far more than a chunk of 100, so the
    // spooler takes less than it is given.
    shortWrites.writeChunk = 100;
    kv::platform::SpoolerFaults::set(shortWrites);
    // An EXPECT and not an ASSERT, so that a failure still goes on to clear the fault below. The
    // fault is set through a static call and does not end with this context.
    EXPECT_FALSE(dc.sendPage()) << "the driver sees the short write";
    kv::platform::SpoolerFaults::clear();
    EXPECT_TRUE(dc.endDoc());
}

TEST_F(DriverHostTest, ResetMidDocumentMovesTheJobToTheNewDevice)
{
    auto driver = loadDriver();
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(16, 16)));
    ASSERT_TRUE(dc.startDoc(u"reset"));
    ASSERT_TRUE(dc.startPage());
    ASSERT_TRUE(dc.sendPage());
    // startPage succeeds and opens the second page, then reset is refused because of it. The page
    // remains open, which is why a sendPage follows before the reset that is meant to work.
    EXPECT_FALSE(dc.startPage() && dc.reset(devmode(24, 16))) << "no reset inside a page";
    ASSERT_TRUE(dc.sendPage());
    ASSERT_TRUE(dc.reset(devmode(24, 16))) << dc.error();
    EXPECT_EQ(dc.gdiInfo().ulHorzRes, 24u);
    ASSERT_TRUE(dc.startPage());
    ASSERT_TRUE(dc.sendPage());
    ASSERT_TRUE(dc.endDoc());
    DWORD job = dc.jobId();
    dc.disable();
    auto log = driverLog(*driver);
    auto reset = std::find(log.begin(), log.end(), "DrvResetPDEV");
    // Two entries must precede DrvResetPDEV, or the slice below would begin before the log does.
    ASSERT_GE(reset - log.begin(), 2);
    std::vector<std::string> resetPart(reset - 2, reset + 4);
    // The new PDEV is made and completed first, so that both exist when DrvResetPDEV hands over
    // from old to new. Then the old surface and PDEV go, and last the new PDEV gets a surface.
    EXPECT_EQ(resetPart,
        (std::vector<std::string> {"DrvEnablePDEV", "DrvCompletePDEV", "DrvResetPDEV", "DrvDisableSurface",
            "DrvDisablePDEV", "DrvEnableSurface"}));
    auto bytes = spooled(job);
    std::string text(bytes.begin(), bytes.end());
    // Both page sizes turn up under one job number, so the reset continued the job and did not
    // start another.
    EXPECT_EQ(text.find("P6\n16 16\n"), 0u);
    EXPECT_NE(text.find("P6\n24 16\n"), std::string::npos);
}

TEST_F(DriverHostTest, EscapesPassTheirBytesBothWays)
{
    auto driver = loadDriver();
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(16, 16)));
    // The buffer is one byte longer than the input. The escape returns the 3 bytes it copied, and
    // the fourth keeps its 0.
    std::vector<uint8_t> out(4);
    EXPECT_EQ(dc.escape(0x1000, {1, 2, 3}, &out), 3u);
    EXPECT_EQ(out, (std::vector<uint8_t> {1, 2, 3, 0}));
    EXPECT_EQ(dc.escape(77, {}, nullptr), 0u);
    EXPECT_EQ(GetLastError(), 87u);
}

TEST_F(DriverHostTest, DrawEscapesAndFontManagementReachTheDriver)
{
    auto driver = loadDriver();
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(16, 16)));
    EXPECT_EQ(dc.drawEscape(19025, {9, 9}), 1u);
    // The buffer starts zeroed and is much longer than the name, so the name read below as a C
    // string ends properly.
    std::vector<uint8_t> name(64);
    EXPECT_EQ(dc.fontManagement("DejaVuSans.ttf", 20, 513, {}, &name), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(name.data()), "DejaVu Sans");
    // Disabling comes before the log is read, as that is when the fonts a device has met are
    // destroyed.
    dc.disable();
    auto log = driverLog(*driver);
    EXPECT_NE(std::find(log.begin(), log.end(), "DrvDrawEscape 19025 2 clip"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "DrvDestroyFont"), log.end()) << "the font met is destroyed";
}

TEST_F(DriverHostTest, AHatchBrushIsRealisedThroughTheDriverAndDrawnByTheEngine)
{
    auto driver = loadDriver();
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(16, 16)));
    ASSERT_TRUE(dc.startDoc(u"hatch"));
    ASSERT_TRUE(dc.startPage());
    // The fill covers the whole page, so the sample in each row shows the brush and not bare
    // paper.
    DrawCall hatched = fill({{0, 0}, {16, 0}, {16, 16}, {0, 16}}, 0x000000);
    hatched.hatch = HS_HORIZONTAL;
    ASSERT_TRUE(dc.draw(hatched));
    ASSERT_TRUE(dc.sendPage());
    ASSERT_TRUE(dc.endDoc());
    auto log = driverLog(*driver);
    EXPECT_NE(std::find(log.begin(), log.end(), "realised hatch 0"), log.end());
    auto rgb = pageRgb(spooled(dc.jobId()), 0, 16, 16);
    ASSERT_FALSE(rgb.empty());
    // The pattern repeats after 8 rows with its line in the first, so rows 0 and 8 are black at
    // column 5 and the others white.
    for (LONG y = 0; y < 16; ++y)
        EXPECT_EQ(rgb[size_t(y) * 16 * 3 + 5 * 3], y % 8 == 0 ? 0x00 : 0xFF) << y;
}

// On a black-and-white device that claims dithering, a brush colour the
// palette lacks is asked of DrvDitherColor, and its answer decides: a
// solid fill of the nearest entry, the driver's own 8 x 8 cell (stripes two
// dots wide) or the engine's halftone. A colour the palette holds, or a
// device that claims no dithering, is not asked.
TEST_F(DriverHostTest, BrushColoursAPaletteLacksAreDitheredAsTheDriverAnswers)
{
    // Marks the case in which the driver is given no dither answer at all and so keeps from
    // claiming dithering.
    constexpr ULONG kNotClaimed = 0xFFFFFFFF;
    // With the engine's halftone the black dots follow from the grey: 0x80 is about half light, so
    // 128 of 256 dots are black, and 0x40 about a quarter light, so 192 are. Solid 0x808080 goes
    // to white, the nearer entry, and leaves none. Black is in the palette, so it fills all 256
    // without a question even where the driver would answer.
    const struct {
        ULONG answer;
        ULONG colour;
        bool asked;
        int blackDots;                   // of the 16 x 16 page
        // Says which pair of columns is black, as x / 2 % 2: with 0, columns 0 and 1 are black, 2
        // and 3 white, and so on across the page.
        std::optional<int> blackColumn;  // in every 4 columns, when striped
    } cases[] = {
        {kNotClaimed, 0x808080, false, 0, std::nullopt},
        {DCR_HALFTONE, 0x000000, false, 256, std::nullopt},
        {DCR_SOLID, 0x808080, true, 0, std::nullopt},
        {DCR_DRIVER, 0x808080, true, 128, 0},
        {DCR_HALFTONE, 0x808080, true, 128, std::nullopt},
        {DCR_HALFTONE, 0x404040, true, 192, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::to_string(each.answer) + " " + std::to_string(each.colour));
        auto driver = loadDriver();
        // The answer is set before the device is enabled, since whether a device claims dithering
        // is part of what enabling reports.
        if (each.answer != kNotClaimed) call<void (*)(ULONG)>(*driver, "TestDriverDitherAnswer")(each.answer);
        DeviceContext dc(*driver, kTestPrinter);
        ASSERT_TRUE(dc.enable(devmode(16, 16, 1)));
        ASSERT_TRUE(dc.startDoc(u"dither"));
        ASSERT_TRUE(dc.startPage());
        ASSERT_TRUE(dc.draw(fill({{0, 0}, {16, 0}, {16, 16}, {0, 16}}, each.colour)));
        ASSERT_TRUE(dc.sendPage());
        ASSERT_TRUE(dc.endDoc());
        const auto log = driverLog(*driver);
        char asked[64];
        // Builds the exact line the driver logs, colour in six hex digits, so that a question
        // about another colour does not count.
        std::snprintf(asked, sizeof asked, "DrvDitherColor mode=%u rgb=%06X", DM_MONOCHROME, each.colour);
        EXPECT_EQ(std::find(log.begin(), log.end(), asked) != log.end(), each.asked);
        const auto rgb = pageRgb(spooled(dc.jobId()), 0, 16, 16);
        ASSERT_EQ(rgb.size(), 16u * 16 * 3);
        int black = 0;
        for (LONG y = 0; y < 16; ++y)
            for (LONG x = 0; x < 16; ++x) {
                // The spooled page has three bytes a pixel even from a black-and-white device, and
                // one of them is enough to tell black from white.
                const bool dot = rgb[size_t(y * 16 + x) * 3] == 0;
                black += dot ? 1 : 0;
                if (each.blackColumn) {
                    EXPECT_EQ(dot, (x / 2 % 2) == *each.blackColumn) << x << "," << y;
                }
            }
        EXPECT_EQ(black, each.blackDots);
        dc.disable();
    }
}

TEST_F(DriverHostTest, TwoDevicesPrintOnTwoThreads)
{
    auto driver = loadDriver();
    // Sized before the threads start, and each thread writes just its own element, so the vector
    // needs no lock. It is read after both joins.
    std::vector<DWORD> jobs(2);
    // The driver is shared but the context belongs to the thread. Results are not asserted in
    // here: a failed step shows up as missing or wrong pixels in the checks after the joins.
    auto print = [&](int index) {
        DeviceContext dc(*driver, kTestPrinter);
        if (!dc.enable(devmode(32, 32))) return;
        dc.startDoc(u"thread");
        for (int page = 0; page < 5; ++page) {
            dc.startPage();
            dc.draw(fill({{0, 0}, {31, 0}, {31, 31}}, index ? 0x0000FF : 0xFF0000));
            dc.sendPage();
        }
        dc.endDoc();
        jobs[size_t(index)] = dc.jobId();
    };
    std::thread a(print, 0), b(print, 1);
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
        auto bytes = spooled(jobs[size_t(i)]);
        // The fifth page is read, which is there only if the four before it were spooled whole in
        // the same job.
        auto rgb = pageRgb(bytes, 4, 32, 32);
        ASSERT_FALSE(rgb.empty());
        // Pixel (20, 1) lies well inside the triangle. Job 0 is red and job 1 blue, so a mix-up
        // between the threads would swap the two channels.
        EXPECT_EQ(rgb[(size_t(1) * 32 + 20) * 3 + (i ? 2 : 0)], 0xFF);
        EXPECT_EQ(rgb[(size_t(1) * 32 + 20) * 3 + (i ? 0 : 2)], 0x00);
    }
}

TEST_F(DriverHostTest, AStringObjectsGlyphsAreGoneWhenItsEntryReturns)
{
    auto driver = loadDriver();
    // Makes the driver hold on to glyph pointers from DrvTextOut and read them again when the page
    // is sent, after the string object's time is over.
    call<void (*)(BOOL)>(*driver, "TestDriverKeepGlyphs")(TRUE);
    DeviceContext dc(*driver, kTestPrinter);
    ASSERT_TRUE(dc.enable(devmode(32, 16)));
    ASSERT_TRUE(dc.startDoc(u"poison"));
    ASSERT_TRUE(dc.startPage());
    ASSERT_TRUE(dc.draw(text(u"x", {1, 12})));
#ifdef KV_TEST_ASAN
    // The driver reads the glyphs it kept at the page end: AddressSanitizer stops it.
    EXPECT_DEATH(dc.sendPage(), "use-after-poison");
    // EXPECT_DEATH runs its statement in a child process, so in this one the page was not sent and
    // the document still has to be ended.
    dc.endDoc(true);
#else
    ASSERT_TRUE(dc.sendPage());
    auto log = driverLog(*driver);
    // Without AddressSanitizer the engine's overwriting of the glyph memory is what shows: the
    // driver reads the fill pattern in place of a glyph handle.
    EXPECT_NE(std::find(log.begin(), log.end(), "kept glyph 0xDDDDDDDD"), log.end());
#endif
}

// Where the driver's path entry answers FALSE the engine draws the call
// another way through the driver: a fill as rectangles of its brush through
// DrvBitBlt, a wide line as its outline through DrvFillPath (and on down), a
// line and fill as the fill and then the line. The page matches the one the
// driver drew itself, within the outline's edge pixels for a widened line,
// and nothing reaches past the complex clip. A cosmetic line has no
// fallback, and a fallback the driver refuses too fails the call.
class PathFallbackTest : public DriverHostTest {
protected:
    static constexpr LONG kWidth = 40, kHeight = 30;
    // Restates the clip rectangles that the test below gives its drawings, with right and bottom
    // edges left out. The two have to be changed together.
    static bool inClip(LONG x, LONG y) { return (x < 20) || (x >= 24 && y >= 10 && y < 20); }

    struct Printed {
        bool drawn = false;
        std::vector<std::string> entries;  // between the page's start and end, repeats taken as one
        std::vector<uint8_t> rgb;
    };
    // Prints one drawing on a page of its own, with the entries in refused, separated by line
    // breaks, answering FALSE. An empty string refuses none and gives the reference page.
    Printed print(const DrawCall& drawing, const char* refused)
    {
        Printed out;
        auto driver = loadDriver();
        call<void (*)(const char*)>(*driver, "TestDriverRefuse")(refused);
        DeviceContext dc(*driver, kTestPrinter);
        EXPECT_TRUE(dc.enable(devmode(kWidth, kHeight)));
        EXPECT_TRUE(dc.startDoc(u"fallback"));
        EXPECT_TRUE(dc.startPage());
        // The result is kept and not asserted, as some cases expect a failure. The page is sent
        // either way, so there are pixels to look at.
        out.drawn = dc.draw(drawing);
        EXPECT_TRUE(dc.sendPage());
        EXPECT_TRUE(dc.endDoc());
        bool inPage = false;
        for (const auto& line : driverLog(*driver)) {
            // The order of these three steps keeps both markers out of the list: the end is
            // noticed before the line is stored, the start after it. A log of DrvStartPage,
            // DrvFillPath, DrvBitBlt, DrvBitBlt, DrvSendPage gives DrvFillPath, DrvBitBlt.
            if (line == "DrvSendPage") inPage = false;
            if (inPage && (out.entries.empty() || out.entries.back() != line)) out.entries.push_back(line);
            if (line == "DrvStartPage") inPage = true;
        }
        out.rgb = pageRgb(spooled(dc.jobId()), 0, kWidth, kHeight);
        return out;
    }
};

TEST_F(PathFallbackTest, ARefusedPathEntryIsDrawnAnotherWayThroughTheDriver)
{
    const std::vector<RECTL> clip {{0, 0, 20, 30}, {24, 10, 40, 20}};
    DrawCall triangle = fill({{4, 2}, {36, 6}, {10, 27}}, 0xFF0000);
    triangle.clip = clip;
    DrawCall wide;
    wide.kind = DrawCall::Kind::eStroke;
    wide.closed = false;
    wide.figures = {{{34, 16}, {8, 4}, {16, 16}, {4, 27}}};
    wide.width = 5;
    wide.colour = 0x0000FF;
    wide.clip = clip;
    DrawCall round = wide;
    round.join = JOIN_ROUND;
    round.cap = ENDCAP_ROUND;
    DrawCall dashed = wide;
    dashed.style = {6, 3, 2};
    dashed.cap = ENDCAP_SQUARE;
    // A copy of the triangle, clip included, in which colour now means the line and fillColour the
    // inside.
    DrawCall both = triangle;
    both.kind = DrawCall::Kind::eStrokeAndFill;
    both.width = 3;
    both.colour = 0x0000FF;
    both.fillColour = 0x00FF00;
    DrawCall cosmetic = wide;
    // Width 0 makes the line cosmetic, so it has no outline that could be filled in its place.
    cosmetic.width = 0;

    struct Case {
        const char* name;
        const DrawCall& call;
        const char* refused;
        bool drawn;
        std::vector<std::string> entries;
        size_t differing;  // pixels the page may differ by from the driver's own drawing
    };
    // The longest list shows the steps nest: the combined entry refuses, the fill goes down from
    // DrvFillPath to DrvBitBlt, then the line from DrvStrokePath through its outline in
    // DrvFillPath to DrvBitBlt. Names repeat there because only neighbouring repeats are merged.
    const Case cases[] {
        {"a triangle", triangle, "DrvFillPath", true, {"DrvFillPath", "DrvBitBlt"}, 0},
        {"a wide line", wide, "DrvStrokePath", true, {"DrvStrokePath", "DrvFillPath"}, 10},
        {"a wide line whose outline is refused", wide, "DrvStrokePath\nDrvFillPath", true,
            {"DrvStrokePath", "DrvFillPath", "DrvBitBlt"}, 10},
        {"round joins and caps", round, "DrvStrokePath", true, {"DrvStrokePath", "DrvFillPath"}, 6},
        {"a dashed line with square caps", dashed, "DrvStrokePath", true, {"DrvStrokePath", "DrvFillPath"}, 10},
        {"a line and fill", both, "DrvStrokeAndFillPath", true,
            {"DrvStrokeAndFillPath", "DrvFillPath", "DrvStrokePath"}, 0},
        {"a line and fill, every path entry refused", both, "DrvStrokeAndFillPath\nDrvFillPath\nDrvStrokePath", true,
            {"DrvStrokeAndFillPath", "DrvFillPath", "DrvBitBlt", "DrvStrokePath", "DrvFillPath", "DrvBitBlt"}, 4},
        {"a cosmetic line", cosmetic, "DrvStrokePath", false, {"DrvStrokePath"}, 0},
        {"a triangle whose rectangles are refused", triangle, "DrvFillPath\nDrvBitBlt", false,
            {"DrvFillPath", "DrvBitBlt"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Printed own = print(c.call, "");
        const Printed fallen = print(c.call, c.refused);
        ASSERT_TRUE(own.drawn);
        EXPECT_EQ(fallen.drawn, c.drawn);
        EXPECT_EQ(fallen.entries, c.entries);
        ASSERT_EQ(own.rgb.size(), size_t(kWidth * kHeight * 3));
        ASSERT_EQ(fallen.rgb.size(), own.rgb.size());
        // A call that failed has no page worth comparing, so just its result and its entries are
        // checked.
        if (!c.drawn) continue;
        size_t differing = 0, painted = 0;
        for (LONG y = 0; y < kHeight; ++y)
            for (LONG x = 0; x < kWidth; ++x) {
                const size_t at = (size_t(y) * kWidth + size_t(x)) * 3;
                const bool white = fallen.rgb[at] == 0xFF && fallen.rgb[at + 1] == 0xFF && fallen.rgb[at + 2] == 0xFF;
                painted += !white;
                if (!inClip(x, y)) {
                    EXPECT_TRUE(white) << x << "," << y << " lies outside the clip";
                }
                // A pixel counts once, however many of its three channels differ.
                differing += !std::equal(&own.rgb[at], &own.rgb[at] + 3, &fallen.rgb[at]);
            }
        // Guards against two blank pages, which would match perfectly and stay within the clip.
        EXPECT_GT(painted, 60u);
        EXPECT_LE(differing, c.differing);
    }
}

// A refused styled wide line of more dashes than any page could show is not
// cut into them: the call fails at once.
TEST_F(PathFallbackTest, ALineOfMoreDashesThanAPageCouldShowFails)
{
    DrawCall dashed;
    dashed.kind = DrawCall::Kind::eStroke;
    dashed.closed = false;
    // The line is 67,108,864 pixels long on a page 40 wide, with dashes and gaps of length 1, so
    // cutting it up would make millions of figures.
    dashed.figures = {{{0, 10}, {1 << 26, 10}}};
    dashed.width = 3;
    dashed.style = {1, 1};
    const Printed fallen = print(dashed, "DrvStrokePath");
    EXPECT_FALSE(fallen.drawn);
    // DrvStrokePath alone in the list shows that no part of an outline was sent to the driver
    // before the call gave up.
    EXPECT_EQ(fallen.entries, std::vector<std::string> {"DrvStrokePath"});
}

}  // namespace
}  // namespace kv::test
