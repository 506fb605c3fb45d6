/*
 * Runs print jobs through a printer that holds the PCL 5e generator and compares the bytes
 * reaching its memory channel with the commands expected. A job needs its configuration tables
 * filled before the printer is made, then document start, page start, drawing, page end and
 * document end in that order. The printer's calls answer -1 when there is nothing to report, while
 * the generator's pen visits answer 0. Tests that compare the whole text pin the order of commands
 * and the absence of extra ones; tests that search for one command leave the rest of the job free
 * to change.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "platform/rw/RWPersistence.h"
#include "tests/engine/pdl/NupJobSupport.h"
#include "tests/engine/pdl/pcl5e/Pcl5eJobSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// A configuration whose capability set has the given bits.
GConfiguration* configurationWithCapabilities(std::initializer_list<uint32_t> bits)
{
    auto* configuration = new GConfiguration;
    auto* capabilities = new MPersistentComposite(eAttr_Capabilities);
    // The vector gives the bits as a pointer and a count. For an empty list the count is 0 and the
    // pointer may be null.
    const std::vector<uint32_t> list(bits);
    capabilities->insert(new GCapabilities(eAttr_CapabilityFlags, 16, list.data(), static_cast<uint16_t>(list.size())));
    configuration->insert(capabilities);
    return configuration;
}

// Paper codes 1 and 2 have size commands; code 3's command is one the
// formatter refuses.
MAssociationList* paperSizes()
{
    // The key is the paper code and the value the command text, in which #1B stands for the escape
    // byte: code 1 comes out as ESC&l2A. Codes and command numbers differ on purpose here, so a
    // code written out directly would not pass for a mapped one.
    auto* sizes = new MAssociationList(eAttr_MediaSize);
    sizes->addAssociation(
        new MPersistentAssociation(new GValueAttribute(1, 0), new GSelectionString("#1B&l2A", 0, 0), 0));
    sizes->addAssociation(
        new MPersistentAssociation(new GValueAttribute(2, 0), new GSelectionString("#1B&l3A", 0, 0), 0));
    sizes->addAssociation(
        new MPersistentAssociation(new GValueAttribute(3, 0), new GSelectionString("#1B&l%f1 0/%A0A", 0, 0), 0));
    return sizes;
}

// The default sheet is 5100 x 6600 dots, 8.5 x 11 inches at the 600 dpi passed below. The
// printable area is 200 dots smaller each way, which fits the offset of 100 dots on each side. A
// caller that turns the page by 90 or 270 degrees must swap both sizes itself; the rotation
// argument does not do it.
GMedia* medium(int16_t code, GPoint paper = GPoint(5100, 6600), GPoint printable = GPoint(4900, 6400),
    int32_t rotation = 0, const char* type = nullptr)
{
    return new GMedia(
        "m", paper, printable, GPoint(100, 100), rotation, code, 600, 600, eAttr_PageMedia, 0, nullptr, type);
}

// The medium travels in the same state as the plain values, so a page start gets both from one
// object. Tests build a new state and medium for each page instead of sending one twice.
GState* pageWith(GMedia* media, std::initializer_list<std::pair<int32_t, int16_t>> values = {})
{
    GState* page = valuesState(values);
    page->insert(media);
    return page;
}

// Capability bit 1 adds ESC*l1R between the reset and the resolution commands. No page is started,
// so the comparison also shows that ending the document adds nothing.
TEST(Pcl5eJobTest, JobStartsWithResetResolutionAndPixelPlacement)
{
    // The reset is written as two literals because E is a hexadecimal digit: joined to \x1b it
    // would be read as part of the escape.
    const struct {
        const char* name;
        std::initializer_list<uint32_t> capabilities;
        std::string expected;
    } cases[] = {
        {"without pixel placement", {}, kPclJobStart},
        {"with pixel placement", {1},
            "\x1b"
            "E\x1b*l1R\x1b&u600D\x1b*t600R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pcl5ePrinter printer(configurationWithCapabilities(c.capabilities));
        EXPECT_EQ(printer.startDocument(), -1);
        EXPECT_EQ(printer.endDocument(), -1);
        EXPECT_EQ(printer.text(), c.expected);
    }
}

// The two resolutions differ so that the test can tell which one is sent. Both resolution commands
// carry the vertical 1200, the quality 2 becomes ESC*o2M and the value 5 becomes ESC&b5F.
TEST(Pcl5eJobTest, DocumentSettingsGiveResolutionQualityAndKey900)
{
    // The resolutions sit in a state of their own, nested in the document settings under
    // eAttr_Resolution, not beside the other values.
    auto* resolution = new GState(eAttr_Resolution);
    resolution->insert(new GValueAttribute(300, eAttr_XResolution));
    resolution->insert(new GValueAttribute(1200, eAttr_YResolution));
    GState* settings = valuesState({{eAttr_PclPrintQuality, 2}, {eAttr_VendorExtension, 5}});
    settings->insert(resolution);
    Pcl5ePrinter printer;
    EXPECT_EQ(printer.startDocument(settings), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    EXPECT_EQ(printer.text(),
        "\x1b"
        "E\x1b&u1200D\x1b*t1200R\x1b*o2M\x1b&b5F");
    // The horizontal value appears nowhere in the text, so the generator itself is asked whether
    // it was kept.
    EXPECT_EQ(printer.generator->xResolution(), 300);
}

// The size command goes out when the paper code changes; a page without a
// copy count prints one copy, and each page ends with a form feed.
TEST(Pcl5eJobTest, PaperSizeIsWrittenOncePerMediumChange)
{
    // The pages use codes 1, 1 and 2. The first writes ESC&l2A, the second no size command, the
    // third ESC&l3A. Only the second asks for several copies, and its ESC&l3X must not carry over
    // to the third.
    auto* configuration = new GConfiguration;
    configuration->insert(paperSizes());
    Pcl5ePrinter printer(configuration);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(pageWith(medium(1))), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.startPage(pageWith(medium(1))), -1);
    // The copy count comes with the page end, not the page start, because its command is written
    // after the drawing, just before the form feed.
    EXPECT_EQ(printer.endPage(valuesState({{eAttr_PageCopies, 3}})), -1);
    EXPECT_EQ(printer.startPage(pageWith(medium(2))), -1);
    EXPECT_EQ(printer.endPage(valuesState({{eAttr_PageCopies, 1}})), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    const std::string page = kPclPlainPage;
    EXPECT_EQ(printer.text(),
        kPclJobStart + "\x1b&l2A" + page + kPclPageEnd + page + "\x1b&l3X\x0c" + "\x1b&l3A" + page + kPclPageEnd);
}

// A code without a command, or with one the formatter refuses, gets the
// unknown-size command; a code without one is a custom page as well.
TEST(Pcl5eJobTest, MissingOrRefusedSizeCommandsFallBack)
{
    auto* configuration = new GConfiguration;
    configuration->insert(paperSizes());
    Pcl5ePrinter printer(configuration);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(pageWith(medium(3))), -1);
    EXPECT_EQ(printer.endPage(), -1);
    // The text so far is kept for two reasons: it must hold no custom page command, and its length
    // tells the second search where to begin. Without that start the first page's ESC&l101A could
    // be taken for the second's.
    const std::string refused = printer.text();
    EXPECT_NE(refused.find("\x1b&l101A\x1b&l0O\x1b&l0E"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("\x1b&f"), std::string::npos);
    EXPECT_EQ(printer.startPage(pageWith(medium(9))), -1);
    EXPECT_EQ(printer.endPage(), -1);
    // A dot at 600 dpi is 1.2 units of 1/720 inch. The first number is the printable height, 6400
    // x 1.2 = 7680, the second the full paper width, 5100 x 1.2 = 6120. With no largest sheet in a
    // pool the offset is only -60.
    EXPECT_NE(printer.text().find("\x1b&l101A\x1b&f7680f6120G\x1b&l-60u0Z\x1b&l0O\x1b&l0E", refused.size()),
        std::string::npos)
        << printer.text();
}

// The custom page against the printer's largest custom sheet (5100 x 8400
// dots, turned for 90 and 270 degrees), for a 4000 x 5000 dot page.
TEST(Pcl5eJobTest, CustomPageInTheFourOrientations)
{
    // The size is 4800 x 1.2 = 5760 by 4000 x 1.2 = 4800 in each case. The offsets come from the
    // room left on the largest sheet: half of it across, (5100 - 4000) / 2 x 1.2 = 660, and the
    // whole of it along, (8400 - 5000) x 1.2 = 4080. At 0 and 180 degrees the 660 is reduced by 60
    // to 600.
    const struct {
        int16_t degrees;
        bool duplexBack;
        std::string expected;
    } cases[] = {
        {0, false, "\x1b&f5760f4800G\x1b&l600u0Z"},
        {90, false, "\x1b&f5760f4800G\x1b&l-660u0Z"},
        {180, false, "\x1b&f5760f4800G\x1b&l-600u-4080Z"},
        {270, false, "\x1b&f5760f4800G\x1b&l660u-4080Z"},
        {0, true, "\x1b&f5760f4800G\x1b&l-600u4080Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        auto* configuration = new GConfiguration;
        configuration->insert(paperSizes());
        auto* pool = new GMediaPool(eAttr_MediaPool);
        // The largest sheet is entered once per rotation with its sides swapped for 90 and 270, in
        // the same way as the page below, so that sheet and page are measured in the same
        // direction.
        for (const int32_t rotation : {0, 90, 180, 270}) {
            const bool turned = rotation == 90 || rotation == 270;
            pool->insert(new GMedia("largest", turned ? GPoint(8400, 5100) : GPoint(5100, 8400),
                turned ? GPoint(8200, 4900) : GPoint(4900, 8200), GPoint(100, 100), rotation,
                GMedia::kLargestCustomSize, 600, 600, 0, 0, nullptr, nullptr));
        }
        configuration->insert(pool);
        Pcl5ePrinter printer(configuration);
        EXPECT_EQ(printer.startDocument(valuesState({{eAttr_Duplex, c.duplexBack ? 1 : 0}})), -1);
        const bool turned = c.degrees == 90 || c.degrees == 270;
        // Code 0x4100 has no entry in the paper table, which is what makes this a custom page. The
        // lambda builds a new state and medium at each call because the duplex case needs two
        // pages.
        const auto page = [&] {
            return pageWith(medium(0x4100, turned ? GPoint(5000, 4000) : GPoint(4000, 5000),
                                turned ? GPoint(4800, 3800) : GPoint(3800, 4800), c.degrees),
                {{eAttr_Orientation, c.degrees}});
        };
        // With duplex on, the first page is a front, so another page has to go before the one
        // under test to make that one a back.
        if (c.duplexBack) {
            EXPECT_EQ(printer.startPage(page()), -1);
            EXPECT_EQ(printer.endPage(), -1);
        }
        // The search starts here so that commands of the front page cannot satisfy it.
        const size_t before = printer.text().size();
        EXPECT_EQ(printer.startPage(page()), -1);
        EXPECT_EQ(printer.endPage(), -1);
        EXPECT_NE(printer.text().find(c.expected, before), std::string::npos) << printer.text().substr(before);
    }
}

// Without a table the name is sent as counted data: 7 bytes, the letter d and the six of Glossy.
// With a table the name is looked up and its number 4 is sent instead.
TEST(Pcl5eJobTest, MediaNameGoesOutOnceAsTypeOrAsName)
{
    const struct {
        const char* name;
        bool table;
        std::string expected;
    } cases[] = {
        {"no table: the name itself", false, "\x1b&n7WdGlossy"},
        {"a table: its type number", true, "\x1b&l4M"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* configuration = new GConfiguration;
        configuration->insert(paperSizes());
        if (c.table) {
            auto* types = new MAssociationList(eAttr_MediaTypeTable);
            // The number is the key and the name the value, so this table is searched from value
            // to key, the opposite of the paper size table.
            types->addAssociation(
                new MPersistentAssociation(new GValueAttribute(4, 0), new GStringAttribute("Glossy", 0), 0));
            configuration->insert(types);
        }
        Pcl5ePrinter printer(configuration);
        EXPECT_EQ(printer.startDocument(), -1);
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(printer.startPage(pageWith(medium(1, GPoint(5100, 6600), GPoint(4900, 6400), 0, "Glossy"))), -1);
            EXPECT_EQ(printer.endPage(), -1);
        }
        const std::string text = printer.text();
        const size_t at = text.find(c.expected);
        // Requiring the exact position shows that the media command comes straight after the job's
        // opening, ahead of the size command. The search after it shows that the second page, with
        // the same name, sends nothing.
        EXPECT_EQ(at, kPclJobStart.size()) << text;
        EXPECT_EQ(text.find(c.expected, at + 1), std::string::npos);
    }
}

// Source 2 is found in the table as 0x104, that is 260, and goes out as 4, without the 0x100.
// Source 5 has no entry and goes out as 7, not as 5. The repeated 2 writes nothing.
TEST(Pcl5eJobTest, PaperSourceIsMappedAndWrittenWhenItChanges)
{
    auto* configuration = new GConfiguration;
    auto* trays = new MAssociationList(eAttr_TraySourceCode);
    trays->addAssociation(new MPersistentAssociation(new GValueAttribute(2, 0), new GValueAttribute(0x104, 0), 0));
    configuration->insert(trays);
    Pcl5ePrinter printer(configuration);
    EXPECT_EQ(printer.startDocument(), -1);
    for (const int16_t source : {2, 2, 5}) {
        EXPECT_EQ(printer.startPage(valuesState({{eAttr_PaperSource, source}})), -1);
        EXPECT_EQ(printer.endPage(), -1);
    }
    EXPECT_EQ(printer.text(),
        kPclJobStart + "\x1b&l4H" + kPclPlainPage + kPclPageEnd + kPclPlainPage + kPclPageEnd + "\x1b&l7H" +
            kPclPlainPage + kPclPageEnd);
}

// A job whose first page names no medium takes the pool's first one at the
// job's resolution: the vector set-up's picture frame has its printable size.
TEST(Pcl5eJobTest, FirstPageWithoutMediumTakesThePoolsFirst)
{
    // The 300 dpi medium stands first in the pool, so taking the first entry without looking at
    // its resolution would pick the wrong one. The 600 dpi sheet gives a frame of 4900 x 1.2 =
    // 5880 by 6400 x 1.2 = 7680.
    auto* configuration = new GConfiguration;
    configuration->insert(paperSizes());
    auto* pool = new GMediaPool(eAttr_MediaPool);
    pool->insert(new GMedia(
        "low", GPoint(2550, 3300), GPoint(2450, 3200), GPoint(50, 50), 0, 1, 300, 300, 0, 0, nullptr, nullptr));
    pool->insert(new GMedia(
        "letter", GPoint(5100, 6600), GPoint(4900, 6400), GPoint(100, 100), 0, 1, 600, 600, 0, 0, nullptr, nullptr));
    configuration->insert(pool);
    Pcl5ePrinter printer(configuration);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    ASSERT_NE(printer.generator->pageMedia(), nullptr);
    // The picture frame is written on entering the vector language. Nothing is drawn on this page,
    // so the test enters it directly; otherwise there would be no frame to look for.
    printer.generator->enterVectorMode(0);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_NE(printer.text().find("\x1b*pR\x1b*c5880x7680Y\x1b*p0x100Y\x1b*cT\x1b%B"), std::string::npos)
        << printer.text();
}

// The first two pens are separate objects of equal width, so writing one PW shows that widths are
// compared, not pointers. A width of 0 still gives a real line of 0.084 mm.
TEST(Pcl5eJobTest, PenWidthGoesOutOnceAsMillimetres)
{
    const std::string drawn = drawnOnPage([](Pcl5ePrinter& p) {
        GPen thin(0, nullptr, 0);
        GPen same(0, nullptr, 0);
        GPen wider(23, nullptr, 0);
        EXPECT_EQ(p.generator->visitPen(&thin), 0);
        EXPECT_EQ(p.generator->visitPen(&same), 0);
        EXPECT_EQ(p.generator->visitPen(&wider), 0);
    });
    EXPECT_EQ(drawn, kVectorSetUp + "PW0.084PW1.001" + kBackToPcl);
}

// The dash lengths 10 and 20 are defined as line type 1 and then selected. The plain pen has the
// same width of 5, so only the bare LT, which returns to solid lines, is sent, with no second PW.
TEST(Pcl5eJobTest, DashedPenWritesItsLineTypeAndAPlainPenEndsIt)
{
    const std::string drawn = drawnOnPage([](Pcl5ePrinter& p) {
        GDashedPen dashed(new int16_t[2] {10, 20}, 2, 5, nullptr, 0, 0);
        GPen plain(5, nullptr, 0);
        EXPECT_EQ(p.generator->visitDashedPen(&dashed), 0);
        EXPECT_EQ(p.generator->visitPen(&plain), 0);
    });
    EXPECT_EQ(drawn, kVectorSetUp + "PW0.250UL1,10,20LT1,1.25,1LT" + kBackToPcl);
}

// The refresh bit records that the printer's transparency differs from the
// generator's; asking twice for the same value writes once.
TEST(Pcl5eJobTest, PatternTransparencyIsWrittenOnlyWhenThePrinterDiffers)
{
    // In PCL the value is inverted: 0 sends ESC*v1O and 1 sends ESC*v0O, while the vector language
    // gets TR0 and TR1 as given. The repeated 0 writes nothing, and going back to 1 clears the
    // refresh bit.
    const std::string drawn = drawnOnPage([](Pcl5ePrinter& p) {
        p.generator->setPatternTransparency(0);
        p.generator->setPatternTransparency(0);
        EXPECT_EQ(p.generator->pendingPclRefresh() & GPcl5e::kRefreshPatternTransparency,
            GPcl5e::kRefreshPatternTransparency);
        p.generator->setPatternTransparency(1);
        EXPECT_EQ(p.generator->pendingPclRefresh(), 0u);
        p.generator->setSourceTransparency(0);
        p.generator->enterVectorMode(0);
        p.generator->setPatternTransparency(0);
        p.generator->setPatternTransparency(1);
        // The source transparency was changed in PCL and has no vector command here, so asking for
        // its refresh leaves the vector language, sends ESC*v0N and enters again. The second entry
        // is a bare ESC%B, without the frame and set-up of the first.
        p.generator->enterVectorMode(GPcl5e::kRefreshSourceTransparency);
    });
    EXPECT_EQ(drawn, "\x1b*v1O\x1b*v0O\x1b*v1N" + kVectorSetUp + "TR0TR1" + kBackToPcl + "\x1b*v0N\x1b%B" + kBackToPcl);
}

// Each page starts the vector language afresh (pen width 0, pen 1) and
// defines its palettes again, so a page that draws with the pen and brush
// of the page before still sends their width and colours.
TEST(Pcl5eJobTest, APageDrawingWithTheLastPagesPenAndBrushSendsThemAgain)
{
    Pcl5ePrinter printer;
    EXPECT_EQ(printer.startDocument(valuesState({{eAttr_ColorMode, 0}})), -1);
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(printer.startPage(), -1);
        auto* bundle = new GGraphicBundle;
        // Both pages get new objects with equal values. Anything remembered from the first page
        // would make the second one look unchanged and drop its width or colours.
        bundle->setPen(new GPen(23, new GColorPaint(new GRGBColor(0, 0, 192, 255)), 0));
        bundle->setBrush(new GBrush(new GColorPaint(new GRGBColor(192, 0, 0, 255)), 0));
        EXPECT_EQ(printer.send(new GRectangleGraphic(GRect(300, 300, 1300, 1300), bundle, 0)), -1);
        EXPECT_EQ(printer.endPage(), -1);
    }
    EXPECT_EQ(printer.endDocument(), -1);
    const std::string job = printer.text();
    const size_t firstEnd = job.find(kPclPageEnd);
    ASSERT_NE(firstEnd, std::string::npos) << job;
    // The first page end splits the job: the first part also holds the job's opening, the second
    // runs from there to the end. Each is searched alone, so a command sent on one page cannot
    // count for the other.
    const std::string pages[] = {job.substr(0, firstEnd), job.substr(firstEnd + kPclPageEnd.size())};
    const struct {
        const char* state;
        const char* command;
    } needed[] = {
        {"pen width", "PW1.001"},
        {"pen colour", "PC1,0,0,192"},
        {"brush colour", "PC2,192,0,0"},
    };
    for (const auto& page : pages)
        for (const auto& each : needed)
            EXPECT_NE(page.find(each.command), std::string::npos) << each.state << " missing on page\n" << page;
}

// A write that fails ends the job's output: the hook that flushed reports
// it once, and nothing more reaches the channel.
TEST(Pcl5eJobTest, FailingChannelAtThePageEndsFlush)
{
    // The channel is set to fail from its first write with status 77. Document start and page
    // start still answer -1 because their bytes are only buffered; the page end flushes them and
    // meets the failure.
    Pcl5ePrinter printer(nullptr, 1, 77);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), 77);
    EXPECT_FALSE(printer.generator->outputEnabled());
    // After the failure -1 no longer means that anything was printed: the calls are accepted and
    // their output dropped. The write count stays at 1, the failed attempt itself.
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    EXPECT_EQ(printer.channel.writes, 1);
    EXPECT_TRUE(printer.channel.data.empty());
}

// The two pass-through commands differ only in the class they are meant for. The one for another
// generator is accepted with -1 but dropped, so @PJ appears once.
TEST(Pcl5eJobTest, PassThroughAndTheManualDuplexMarkGoStraightOut)
{
    Pcl5ePrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    const uint8_t bytes[] = {'@', 'P', 'J'};
    EXPECT_EQ(printer.send(new GPassThroughCommand(bytes, 3, ClassID::GOcelune, 0)), -1);
    EXPECT_EQ(printer.send(new GPassThroughCommand(bytes, 3, ClassID::GPcl5e, 0)), -1);
    EXPECT_EQ(printer.send(new GManualDuplexFirstHalf(0)), -1);
    // The text is read with the document still open and no page sent, so these bytes did not wait
    // for a flush at a page end. The manual duplex mark is 200 zero bytes.
    EXPECT_EQ(printer.text(), kPclJobStart + "@PJ" + std::string(200, '\0'));
    EXPECT_EQ(printer.channel.writes, 3);
}

// The stored fields follow the generator part: version 1, patternId,
// pending error, output-enabled flag, resolutions, renderMode and
// colourMode.
TEST(Pcl5eJobTest, StoredGeneratorComesBackWholeOrNotAtAll)
{
    const GPcl5e generator("PCL", nullptr, nullptr, 0, 64, 6, 2);
    std::string bytes;
    ASSERT_TRUE(recursiveSaveToFileBytes(generator, bytes));
    // The explicit length of 24 is needed because the literal contains zero bytes; without it the
    // string would end after the first byte.
    const std::string fields("\x01\0\0\0\x01\0\0\0\x01\0\0\0\0\0\0\0\x02\0\0\0\x02\0\0\0", 24);
    ASSERT_GE(bytes.size(), fields.size());
    // Only the tail is compared, because the stored generator part in front of these fields has a
    // layout of its own.
    EXPECT_EQ(bytes.substr(bytes.size() - fields.size()), fields);
    const RWKindFilter generators = [](const RWCollectable& object) {
        return dynamic_cast<const GPcl5e*>(&object) != nullptr;
    };
    std::unique_ptr<RWCollectable> back(recursiveRestoreFromFileBytes(bytes, generators));
    auto* restored = dynamic_cast<GPcl5e*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->outputEnabled());
    EXPECT_EQ(restored->renderMode(), 2);
    // Saving the restored object and comparing the bytes also covers stored fields that the checks
    // above do not read.
    std::string again;
    ASSERT_TRUE(recursiveSaveToFileBytes(*restored, again));
    EXPECT_EQ(again, bytes);
    // Each shorter length, from 0 up to one byte less than the whole, must give null. A cut in the
    // last field counts as much as one in the first: no half-filled generator may come back.
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::unique_ptr<RWCollectable> cut(recursiveRestoreFromFileBytes(bytes.substr(0, length), generators));
        EXPECT_EQ(cut, nullptr) << length;
    }
}

}  // namespace

// A further page on an n-up sheet draws from the state a page starts with:
// the even-odd rule and the pen the cell before it set are not taken as the
// printer's, so its polygon fills by the page's rule and its pen goes out
// again.
TEST(Pcl5eJobTest, AnNupCellDrawsFromThePageStartState)
{
    Pcl5ePrinter printer;
    NupFeed feed(printer);
    ASSERT_EQ(feed.startDocument(new GState, 2), -1);
    // The fourth point repeats the first, which closes the triangle.
    GPoint points[] = {GPoint(300, 300), GPoint(1300, 300), GPoint(1300, 1300), GPoint(300, 300)};
    for (int cell = 0; cell < 2; ++cell) {
        ASSERT_EQ(feed.send(new GPageStart(0)), -1);
        auto* bundle = new GGraphicBundle;
        // Only the first cell asks for fill mode 1 and so writes FP1. The second names no mode and
        // must send FP0; if the first cell's mode were believed still set, its polygon would be
        // filled by the wrong rule.
        if (cell == 0) bundle->setFillMode(new GFillMode(1, 0));
        bundle->setPen(new GPen(23, new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
        bundle->setBrush(new GBrush(nullptr, 0));
        ASSERT_EQ(feed.send(new GPolygonGraphic(GPointList(points, 4), bundle, 0)), -1);
        ASSERT_EQ(feed.send(new GPageEnd(0)), -1);
    }
    ASSERT_EQ(feed.send(new GDocumentEnd(0)), -1);
    const std::string job = printer.text();
    const size_t first = job.find("FP1");
    ASSERT_NE(first, std::string::npos) << job;
    // The 3 skips the FP1 just found, so finding another one later would mean that the second cell
    // had kept the mode.
    const std::string second = job.substr(first + 3);
    EXPECT_NE(second.find("FP0"), std::string::npos) << second;
    EXPECT_EQ(second.find("FP1"), std::string::npos) << second;
    EXPECT_NE(second.find("PW"), std::string::npos) << second;
}

// Each page turns the printer's logical page to its own orientation before
// its margins and picture frame are set in it: a landscape page turned either
// way is not printed on a portrait page.
TEST(Pcl5eJobTest, EachPageSetsItsOrientation)
{
    Pcl5ePrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    // The number sent is the angle divided by 90, so 270 gives 3. It is repeated to show that an
    // orientation equal to the last page's is still sent, unlike an unchanged paper size or
    // source.
    for (const int degrees : {0, 90, 270, 270, 180}) {
        EXPECT_EQ(printer.startPage(valuesState({{eAttr_Orientation, degrees}})), -1);
        EXPECT_EQ(printer.endPage(), -1);
    }
    EXPECT_EQ(printer.endDocument(), -1);
    const std::string job = printer.text();
    std::vector<std::string> sent;
    // A command starting with ESC&l runs up to its first capital letter, which says what it sets.
    // Those ending in O are orientations and their digits are kept, so ESC&l3O adds 3; others such
    // as ESC&l0E and ESC&l1X are passed over.
    for (size_t at = job.find("\x1b&l"); at != std::string::npos; at = job.find("\x1b&l", at + 1))
        if (const size_t end = job.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ", at + 3);
            end != std::string::npos && job[end] == 'O')
            sent.push_back(job.substr(at + 3, end - at - 3));
    EXPECT_EQ(sent, (std::vector<std::string> {"0", "1", "3", "3", "2"})) << job;
}
