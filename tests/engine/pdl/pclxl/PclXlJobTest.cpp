// Whole PCL XL jobs through a printer: the session, the pages with their
// media, the graphic state operators and a failing channel, byte for byte.
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/device/GMedia.h"
#include "engine/fonts/GDownloadedFontList.h"
#include "engine/foundation/GCodeRemapTable.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GTransformAttribute.h"
#include "tests/engine/pdl/NupJobSupport.h"
#include "tests/engine/pdl/pclxl/PclXlJobSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// The pairs are written key first, but GValueAttribute takes the value first, so the loop turns
// them round: {eAttr_Orientation, 90} becomes GValueAttribute(90, eAttr_Orientation). Both halves
// are integers, so a pair written the wrong way round may well compile and end up filed under the
// wrong key.
GState* valuesState(std::initializer_list<std::pair<int32_t, int16_t>> entries)
{
    auto* state = new GState;
    for (const auto& [key, value] : entries)
        state->insert(new GValueAttribute(value, key));
    return state;
}

// Media code 1 is named "LETTER" by the printer; other codes have no name.
GConfiguration* configurationWithSizeNames()
{
    auto* configuration = new GConfiguration;
    auto* names = new MAssociationList(eAttr_MediaSize);
    names->addAssociation(
        new MPersistentAssociation(new GValueAttribute(1, 0), new GSelectionString("LETTER", 1, 0), 0));
    configuration->insert(names);
    return configuration;
}

// At 600 units to the inch the 5100 by 6600 sheet is 5100 / 600 = 8.5 by 6600 / 600 = 11 inches,
// the numbers the custom size cases expect. A null type leaves the media type out of BeginPage.
GMedia* media(int16_t code, const char* type = nullptr)
{
    return new GMedia("m", GPoint(5100, 6600), GPoint(4900, 6400), GPoint(100, 100), 0, code, 600, 600, eAttr_PageMedia,
        0, nullptr, type);
}

// Hooks return -1 while there is no failure to report; a failing channel's own status comes back
// instead, such as the 9 used further down. Neither document nor page is given a state, so this
// case also fixes the defaults: 600 by 600 resolution, orientation 0 and one copy.
TEST(PclXlJobTest, ASessionOfOnePageIsFramedByTheSessionOperators)
{
    PclXlPrinter printer;
    ASSERT_NE(printer.generator, nullptr);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);

    EXPECT_EQ(printer.body(), XLGolden().session().plainPage().endPage().endSession().bytes);
    EXPECT_EQ(printer.listing(),
        "StreamHeader \") KV-PCL XL;2;0;Comment Copyright (c) Quarrow Systems 2000. Version 4.2.1.8\"\n"
        "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)\n"
        "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)\n"
        "BeginPage Orientation=ubyte(0)\n"
        "SetClipMode ClipMode=ubyte(0)\n"
        "EndPage PageCopies=uint16(1)\n"
        "CloseDataSource\n"
        "EndSession\n");
}

// The resolution is a state of its own, filed under eAttr_Resolution inside the settings, not two
// loose values beside the others. X and Y differ, 300 and 1200, so an exchange of the two would
// show in BeginSession. The vendor extension 7 adds one operator right after the session is
// opened, and a document without pages still gets its closing operators.
TEST(PclXlJobTest, DocumentSettingsShapeTheSession)
{
    auto* resolution = new GState(eAttr_Resolution);
    resolution->insert(new GValueAttribute(300, eAttr_XResolution));
    resolution->insert(new GValueAttribute(1200, eAttr_YResolution));
    GState* settings = valuesState({{eAttr_VendorExtension, 7}});
    settings->insert(resolution);

    PclXlPrinter printer;
    EXPECT_EQ(printer.startDocument(settings), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    const XLGolden expected =
        XLGolden().session(300, 1200).u32(0x6B760002).attr(0x91).ub(7).attr(0x93).op(0x46).endSession();
    EXPECT_EQ(printer.body(), expected.bytes);
    EXPECT_EQ(printer.generator->xResolution(), 300);
}

// Degrees become orientation codes: 90 gives 1, 180 gives 2, 270 gives 3, and 45, being no quarter
// turn, falls back to 0. A medium whose code has a name sends that name and no size. Without a
// name the size goes out in inches, and width and height change places when the page lies on its
// side.
TEST(PclXlJobTest, PagesCarryTheirMediaOrientationAndCopies)
{
    const struct {
        const char* name;
        std::function<GState*()> page;
        XLGolden beginPage;  // the attributes before BeginPage
        uint16_t copies;
    } cases[] = {
        {"named size, landscape",
            [] {
                GState* page = valuesState({{eAttr_Orientation, 90}});
                page->insert(media(1));
                return page;
            },
            XLGolden().ub(1).attr(0x28).text("LETTER").attr(0x25), 1},
        {"custom size in landscape swaps width and height",
            [] {
                GState* page = valuesState({{eAttr_Orientation, 270}});
                page->insert(media(0x4100));
                return page;
            },
            XLGolden().ub(3).attr(0x28).r32xy(11.0f, 8.5f).attr(0x2F).ub(0).attr(0x30), 1},
        {"media type, upside down, two copies",
            [] {
                // At 180 degrees the sides keep their order, 8.5 by 11. The two copies do not show
                // in BeginPage: they come out in EndPage, which is why a case holds them apart
                // from its attributes.
                GState* page = valuesState({{eAttr_Orientation, 180}, {eAttr_PageCopies, 2}});
                page->insert(media(0x4100, "Bond"));
                return page;
            },
            XLGolden().ub(2).attr(0x28).text("Bond").attr(0x27).r32xy(8.5f, 11.0f).attr(0x2F).ub(0).attr(0x30), 2},
        {"unknown orientation",
            [] {
                return valuesState({{eAttr_Orientation, 45}});
            },
            XLGolden().ub(0).attr(0x28), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new printer for each case, since a generator remembers what it sent on earlier pages,
        // such as the media source, and leaves it out when it has not changed.
        PclXlPrinter printer(configurationWithSizeNames());
        EXPECT_EQ(printer.startDocument(), -1);
        EXPECT_EQ(printer.startPage(c.page()), -1);
        EXPECT_EQ(printer.endPage(), -1);
        EXPECT_EQ(printer.endDocument(), -1);
        XLGolden expected = XLGolden().session();
        // The case's attributes are spliced in between the session opening and BeginPage (0x43),
        // because attributes stand before their operator in the stream.
        expected.bytes.insert(expected.bytes.end(), c.beginPage.bytes.begin(), c.beginPage.bytes.end());
        expected.op(0x43).clipMode0().endPage(c.copies).endSession();
        EXPECT_EQ(printer.body(), expected.bytes) << printer.listing();
    }
}

// The paper source goes out only when it changes; the tray list maps it to
// the printer's code.
TEST(PclXlJobTest, TheSameMediaSourceIsWrittenOnce)
{
    // Source 7 maps to code 4. Page one therefore sends 4; page two has the same source and is a
    // plain page; page three asks for 3, which has no entry in the list, and sends 0. The last
    // page also shows that a changed source is written again.
    auto* configuration = new GConfiguration;
    auto* trays = new MAssociationList(eAttr_TraySourceCode);
    trays->addAssociation(new MPersistentAssociation(new GValueAttribute(7, 0), new GValueAttribute(4, 0), 0));
    configuration->insert(trays);
    PclXlPrinter printer(configuration);
    EXPECT_EQ(printer.startDocument(), -1);
    for (int16_t source : {7, 7, 3}) {
        EXPECT_EQ(printer.startPage(valuesState({{eAttr_PaperSource, source}})), -1);
        EXPECT_EQ(printer.endPage(), -1);
    }
    EXPECT_EQ(printer.endDocument(), -1);
    const XLGolden expected = XLGolden()
                                  .session()
                                  .ub(0)
                                  .attr(0x28)
                                  .ub(4)
                                  .attr(0x26)
                                  .op(0x43)
                                  .clipMode0()
                                  .endPage()
                                  .plainPage()
                                  .endPage()
                                  .ub(0)
                                  .attr(0x28)
                                  .ub(0)
                                  .attr(0x26)
                                  .op(0x43)
                                  .clipMode0()
                                  .endPage()
                                  .endSession();
    EXPECT_EQ(printer.body(), expected.bytes) << printer.listing();
}

// A rectangle drawn with the given bundle on one page.
std::vector<uint8_t> drawnWith(GGraphicBundle* bundle, GState* documentSettings = nullptr)
{
    return drawnOnPage(
        [&](PclXlPrinter& printer) {
            EXPECT_EQ(printer.send(new GRectangleGraphic(GRect(1, 2, 3, 4), bundle, 0)), -1);
        },
        documentSettings);
}

// Stops before the paint operator 0x86, because the transparent raster operation test has to put
// mode changes between the path and its painting. It extends g in place and returns it, so g must
// be a named object, not a temporary.
XLGolden& rectangle(XLGolden& g) { return g.op(0x85).s16box(1, 2, 3, 4).attr(0x42).op(0xA1); }

TEST(PclXlJobTest, GraphicStateGoesOutBeforeTheFigure)
{
    // Red in gray mode is 30 * 255 / 100 = 76, cut down from 76.5. Cap styles are renumbered, 0 to
    // 1, 1 to 2 and 2 to 0, and the unknown style 3 sends nothing. The raster operation goes out
    // as its low byte, 0x00CC as 0xCC, and an opaque one brings no mode operators along.
    const struct {
        const char* name;
        std::function<void(GGraphicBundle&)> fill;
        std::function<GState*()> document;
        XLGolden state;
    } cases[] = {
        {"red pen in gray mode",
            [](GGraphicBundle& b) { b.setPen(new GPen(3, new GColorPaint(new GRGBColor(255, 0, 0, 0)), 0)); },
            [] { return nullptr; },
            XLGolden()
                .ub(0)
                .attr(0x4E)
                .op(0x70)
                .u16(3)
                .attr(0x4B)
                .op(0x7A)
                .ub(1)
                .attr(0x03)
                .op(0x6A)
                .ub(76)
                .attr(0x09)
                .op(0x79)},
        {"blue brush in colour mode",
            [](GGraphicBundle& b) { b.setBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 255, 0)), 0)); },
            [] {
                // Setting eAttr_GrayscaleOutput to 0 turns colour on. The brush then selects
                // colour space 2 instead of 1 and carries the three bytes 0, 0, 255 behind an
                // array count of 3, where gray output sends a single level.
                return valuesState({{eAttr_GrayscaleOutput, 0}});
            },
            XLGolden().ub(2).attr(0x03).op(0x6A).raw({0xC8, 0xC1, 3, 0, 0, 0, 255}).attr(0x0B).op(0x63)},
        {"no brush", [](GGraphicBundle& b) { b.setBrush(new GNoBrush(0)); }, [] { return nullptr; },
            XLGolden().ub(0).attr(0x04).op(0x63)},
        {"cap style 0", [](GGraphicBundle& b) { b.setCap(new GCap(0, 0)); }, [] { return nullptr; },
            XLGolden().ub(1).attr(0x47).op(0x71)},
        {"cap style 1", [](GGraphicBundle& b) { b.setCap(new GCap(1, 0)); }, [] { return nullptr; },
            XLGolden().ub(2).attr(0x47).op(0x71)},
        {"cap style 2", [](GGraphicBundle& b) { b.setCap(new GCap(2, 0)); }, [] { return nullptr; },
            XLGolden().ub(0).attr(0x47).op(0x71)},
        {"cap style 3", [](GGraphicBundle& b) { b.setCap(new GCap(3, 0)); }, [] { return nullptr; }, XLGolden()},
        {"opaque raster operation", [](GGraphicBundle& b) { b.setRasterOperation(new GRasterOperation(0x00CC, 0, 0)); },
            [] { return nullptr; }, XLGolden().ub(0xCC).attr(0x2C).op(0x7B)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* bundle = new GGraphicBundle;
        c.fill(*bundle);
        // A copy, because the cases are const and rectangle() appends to what it is given. For cap
        // style 3 it starts empty, so the drawing must be the figure alone.
        XLGolden expected = c.state;
        rectangle(expected).op(0x86);
        EXPECT_EQ(drawnWith(bundle, c.document()), expected.bytes);
    }
}

// A transparent raster operation with a colour brush: the paint itself is
// made opaque and the transparent modes come back after it.
TEST(PclXlJobTest, ATransparentRopIsLiftedAroundThePaint)
{
    // The expected order is modes 1 and operation 0xF0 (the low byte of 0xA0F0), the path, modes
    // 0, the paint 0x86, modes 1. The path is already defined when the modes drop to 0. Without
    // the last two operators, later figures under the same operation would be painted opaque.
    auto* bundle = new GGraphicBundle;
    bundle->setRasterOperation(new GRasterOperation(0xA0F0, 1, 0));
    XLGolden expected = XLGolden().ub(1).attr(0x2D).op(0x78).ub(1).attr(0x2D).op(0x7C).ub(0xF0).attr(0x2C).op(0x7B);
    rectangle(expected)
        .ub(0)
        .attr(0x2D)
        .op(0x78)
        .ub(0)
        .attr(0x2D)
        .op(0x7C)
        .op(0x86)
        .ub(1)
        .attr(0x2D)
        .op(0x78)
        .ub(1)
        .attr(0x2D)
        .op(0x7C);
    EXPECT_EQ(drawnWith(bundle), expected.bytes);
}

// A further page on an n-up sheet draws from the state BeginPage gives a
// page: the fill mode and pen the page before it set are set back before the
// page's own transform, and are not sent again after it.
TEST(PclXlJobTest, AnNupCellStartsFromThePageStartState)
{
    PclXlPrinter printer;
    NupFeed feed(printer);
    ASSERT_EQ(feed.startDocument(new GState, 2), -1);
    ASSERT_EQ(feed.send(new GPageStart(0)), -1);
    auto* bundle = new GGraphicBundle;
    // Fill mode 0 goes out as 1 in attribute 0x46, while the page start value there is 0, so the
    // two numberings run opposite ways. With the pen of width 40 this leaves two settings away
    // from their start values before the second cell begins.
    bundle->setFillMode(new GFillMode(0, 0));
    bundle->setPen(new GPen(40, new GColorPaint(new GRGBColor(255, 0, 0, 0)), 0));
    ASSERT_EQ(feed.send(new GRectangleGraphic(GRect(1, 2, 3, 4), bundle, 0)), -1);
    ASSERT_EQ(feed.send(new GPageEnd(0)), -1);
    ASSERT_EQ(feed.send(new GPageStart(0)), -1);
    // An empty bundle asks for nothing itself, so a fill mode or pen written before this rectangle
    // comes from the cell start or is a leftover of the first page.
    ASSERT_EQ(feed.send(new GRectangleGraphic(GRect(1, 2, 3, 4), new GGraphicBundle, 0)), -1);
    ASSERT_EQ(feed.send(new GPageEnd(0)), -1);
    ASSERT_EQ(feed.send(new GDocumentEnd(0)), -1);

    // One unbroken run: the clip, the state, then 0x74, which opens the cell's transform.
    // std::search wants the bytes side by side, so an operator slipped in between, or a reset in
    // another order, makes the search fail.
    const XLGolden cellStart = XLGolden()
                                   .op(0x69)  // SetClipToPage
                                   .clipMode0()
                                   .ub(0)  // eNonZeroWinding
                                   .attr(0x46)
                                   .op(0x6E)
                                   .ub(252)
                                   .attr(0x2C)
                                   .op(0x7B)
                                   .ub(0)  // eOpaque patterns and sources
                                   .attr(0x2D)
                                   .op(0x78)
                                   .ub(0)
                                   .attr(0x2D)
                                   .op(0x7C)
                                   .ub(0)  // a solid line
                                   .attr(0x4E)
                                   .op(0x70)
                                   .u16(1)
                                   .attr(0x4B)
                                   .op(0x7A)
                                   .ub(0)  // butt caps
                                   .attr(0x47)
                                   .op(0x71)
                                   .ub(0)  // miter joins
                                   .attr(0x48)
                                   .op(0x72)
                                   .u16(10)
                                   .attr(0x49)
                                   .op(0x73)
                                   .ub(1)  // eGray
                                   .attr(0x03)
                                   .op(0x6A)
                                   .ub(0)  // black pen and brush
                                   .attr(0x09)
                                   .op(0x79)
                                   .ub(0)
                                   .attr(0x09)
                                   .op(0x63)
                                   .op(0x74);  // then the cell's transform
    const std::vector<uint8_t> body = printer.body();
    const auto found = std::search(body.begin(), body.end(), cellStart.bytes.begin(), cellStart.bytes.end());
    ASSERT_NE(found, body.end()) << printer.listing();
    // The second page, up to its drawing (the frames follow at the sheet's
    // end).
    XLGolden drawing;
    rectangle(drawing).op(0x86);
    // Starts at the second cell's reset and not at the front of the body, because the first page
    // drew the very same rectangle.
    const auto drawn = std::search(found, body.end(), drawing.bytes.begin(), drawing.bytes.end());
    ASSERT_NE(drawn, body.end()) << printer.listing();
    const auto contains = [&](const XLGolden& part) {
        // std::search returns its own end argument when nothing matches, which here is drawn, not
        // body.end(). The reset itself writes these attributes with 0 and width 1, so the checks
        // below look for the first page's 1 and 40.
        return std::search(found, drawn, part.bytes.begin(), part.bytes.end()) != drawn;
    };
    EXPECT_FALSE(contains(XLGolden().ub(1).attr(0x46).op(0x6E))) << "the first page's eEvenOdd\n" << printer.listing();
    EXPECT_FALSE(contains(XLGolden().u16(40).attr(0x4B).op(0x7A))) << "the first page's pen\n" << printer.listing();
}

// A page transform met between pages is kept and sent once inside the
// next page, before its first drawing.
TEST(PclXlJobTest, APageTransformWaitsForThePage)
{
    PclXlPrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    auto* page = new GState;
    // The values are all away from neutral, so each of the three operators has something to show;
    // they go out as offset, rotation, scale. The rotation is not a page orientation: BeginPage
    // keeps its 0, as plainPage() expects.
    page->insert(new GTransformAttribute(90, GPoint(10, 20), GScaleFactors(0.5f, 2.0f)));
    EXPECT_EQ(printer.startPage(page), -1);
    EXPECT_EQ(printer.send(new GRectangleGraphic(GRect(1, 2, 3, 4), new GGraphicBundle, 0)), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    XLGolden expected = XLGolden().session().plainPage();
    expected.op(0x74)
        .s16xy(10, 20)
        .attr(0x2A)
        .op(0x75)
        .s16(90)
        .attr(0x29)
        .op(0x76)
        .r32xy(0.5f, 2.0f)
        .attr(0x2B)
        .op(0x77);
    rectangle(expected).op(0x86).endPage().endSession();
    EXPECT_EQ(printer.body(), expected.bytes) << printer.listing();
}

// The channel fails on its second buffer: that hook reports the failure,
// later hooks report nothing, and the channel gets nothing more.
TEST(PclXlJobTest, AFailingChannelIsReportedOnceAndGetsNothingMore)
{
    // Output is collected and written at the end of a page, so the second endPage makes the
    // failing write and the status 9 comes out there, not at the startPage before it.
    PclXlPrinter printer(nullptr, 2, 9);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), -1);  // first buffer: header, session, page
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), 9);
    EXPECT_FALSE(printer.generator->outputEnabled());
    // From here on -1 means that there is no new failure to report, not that something was
    // written.
    EXPECT_EQ(printer.startPage(), -1);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(printer.send(new GPassThroughCommand(bytes, 3, ClassID::GOcelune, 0)), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    // The count includes the failed write: one for each of the first two pages. The body holds
    // what the channel took, the first page without a session end.
    EXPECT_EQ(printer.channel.writes, 2);
    EXPECT_EQ(printer.body(), XLGolden().session().plainPage().endPage().bytes);
}

// A failed pass-through write used to leave the output open: the next
// buffer went to the broken channel and failed the job a second time.
TEST(PclXlJobTest, AFailedPassThroughWriteEndsTheOutput)
{
    // The first write is the buffer the pass-through flushes, the second its
    // own bytes.
    PclXlPrinter printer(nullptr, 2, 9);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    const uint8_t bytes[] = {1, 2, 3};
    // Starting the document and the page has not reached the channel yet, so this one command
    // makes both writes and returns the status of the second.
    EXPECT_EQ(printer.send(new GPassThroughCommand(bytes, 3, ClassID::GOcelune, 0)), 9);
    EXPECT_FALSE(printer.generator->outputEnabled());
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    EXPECT_EQ(printer.channel.writes, 2);
}

// What is buffered has to go out before the raw bytes, or they would land ahead of the session and
// page openings. The second command carries the same bytes for ClassID::GPcl5e and leaves no
// trace, yet returns -1: it is skipped, not refused.
TEST(PclXlJobTest, PassThroughBytesGoStraightToTheChannelAfterTheBuffer)
{
    PclXlPrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    const uint8_t bytes[] = {0xAA, 0xBB};
    EXPECT_EQ(printer.send(new GPassThroughCommand(bytes, 2, ClassID::GOcelune, 0)), -1);
    EXPECT_EQ(printer.send(new GPassThroughCommand(bytes, 2, ClassID::GPcl5e, 0)), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    EXPECT_EQ(printer.body(), XLGolden().session().plainPage().raw({0xAA, 0xBB}).endPage().endSession().bytes);
}

// A generator kept for the next job used to carry its fonts and character
// codes into it: the new job's codes went on from the last job's.
TEST(PclXlJobTest, EveryDocumentStartsWithEmptyFontBookkeeping)
{
    // One printer for both documents, so the second gets the generator the first one used. The
    // characters differ on purpose of the check: repeating one could find its old code again and
    // hide a table that was kept.
    PclXlPrinter printer;
    for (const uint16_t character : {0x4E2D, 0x6587}) {
        SCOPED_TRACE(character);
        EXPECT_EQ(printer.startDocument(), -1);
        ASSERT_NE(printer.generator->codeRemap(), nullptr);
        EXPECT_EQ(printer.generator->codeRemap()->remap(character), GCodeRemapTable::kFirstCode);
        ASSERT_NE(printer.generator->downloadedFonts(), nullptr);
        EXPECT_EQ(printer.generator->downloadedFonts()->totalSize(), 0);
        EXPECT_EQ(printer.endDocument(), -1);
    }
}

// An abort inside a page still ends the session; a second abort, with no
// document open, writes nothing more.
TEST(PclXlJobTest, AJobAbortClosesTheSessionOnce)
{
    PclXlPrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.send(new GJobAbort(0)), -1);
    EXPECT_FALSE(printer.generator->isDocumentOpen());
    EXPECT_EQ(printer.send(new GJobAbort(0)), -1);
    // No EndPage is expected: the abort goes straight from the open page to the end of the
    // session. Two aborts leave one ending, because the first has already marked the document as
    // not open.
    EXPECT_EQ(printer.body(), XLGolden().session().plainPage().endSession().bytes);
}

// The mark between the halves of a manual duplex job: a Comment of 120 "H"
// characters, flushed at once.
TEST(PclXlJobTest, TheManualDuplexMarkIsAHundredAndTwentyCharacterComment)
{
    PclXlPrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.send(new GManualDuplexFirstHalf(0)), -1);
    XLGolden expected = XLGolden().session().raw({0xC8, 0xC0, 0x78});
    expected.bytes.insert(expected.bytes.end(), 120, 0x48);
    expected.raw({0xF8, 0x81, 0x47});
    // The document has not been ended, so the comment can be in the body only because the command
    // flushed the buffer.
    EXPECT_EQ(printer.body(), expected.bytes);
}

}  // namespace
