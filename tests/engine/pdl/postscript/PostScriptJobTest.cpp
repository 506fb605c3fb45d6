// Whole PostScript jobs through a printer: the job settings and where they
// land, pages and their media, application PostScript, the header
// download, the output channel's polls and failures, and the stored form.
#include "engine/commands/GDownloadHeaderCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GMedia.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MPersistentAssociation.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/pdl/postscript/PSChannelSink.h"
#include "engine/pdl/postscript/PSLIB.h"
#include "engine/raster/GDitherMatrix.h"
#include "platform/rw/RWPersistence.h"
#include "tests/engine/pdl/GhostscriptRender.h"
#include "tests/engine/pdl/postscript/PostScriptJobSupport.h"
#include "tests/support/TextCounts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A named namespace: the tests of this directory share one unity source.
namespace postscript_job_test {

using namespace kv::test;

// Sizes are in dots at 600 per inch, so 5100 by 6600 is a Letter sheet. The printable area is 200
// dots smaller each way and starts at (100, 100), which leaves a margin of 100 dots on every side.
GMedia* media(GPoint paper, const char* type = nullptr, int16_t code = 1)
{
    return new GMedia("m", paper, GPoint(paper.x() - 200, paper.y() - 200), GPoint(100, 100), 0, code, 600, 600,
        eAttr_PageMedia, 0, nullptr, type);
}

// Without a medium the page state holds just the given values, so the page keeps the paper already
// in force.
GState* pageWith(GMedia* pageMedia, std::initializer_list<std::pair<int32_t, int16_t>> entries = {})
{
    auto* page = new GState;
    for (const auto& [key, value] : entries)
        page->insert(new GValueAttribute(value, key));
    if (pageMedia != nullptr) page->insert(pageMedia);
    return page;
}

// Tray codes by paper source: 1 is manual feed, 2 tray 3, 7 the printer's
// choice.
GConfiguration* configurationWithTrays()
{
    // A new configuration is made for each call, since every case that needs one builds its own
    // printer. Source 5 is deliberately left out of the list, for the case of an unmapped source.
    auto* configuration = new GConfiguration;
    auto* trays = new MAssociationList(eAttr_TraySourceCode);
    trays->addAssociation(new MPersistentAssociation(new GValueAttribute(1, 0), new GValueAttribute(0xFD, 0), 0));
    trays->addAssociation(new MPersistentAssociation(new GValueAttribute(2, 0), new GValueAttribute(3, 0), 0));
    trays->addAssociation(new MPersistentAssociation(new GValueAttribute(7, 0), new GValueAttribute(0xFE, 0), 0));
    configuration->insert(trays);
    return configuration;
}

// The default job from start to end: the header waits for the first page, the settings appear as
// one page-device dictionary, and the totals come in the trailer. The page has no figures, so what
// is left of it after its device-dot matrix is removed must be empty.
TEST(PostScriptJobTest, AJobOfOnePageIsStructuredAndRuns)
{
    PostScriptPrinter printer;
    // The later lines use the generator directly, so the test has to stop here if the printer did
    // not make one.
    ASSERT_NE(printer.generator, nullptr);
    EXPECT_EQ(printer.startDocument(psSettings(), u"Quarterly"), -1);
    // Nothing is written before the first page.
    EXPECT_TRUE(printer.channel.data.empty());
    // The header is still owed at this point, and starting the page is what sends it.
    EXPECT_TRUE(printer.generator->headerPending());
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.generator->coordinateMode(), GPostScript::eCoordinate_Device);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    EXPECT_EQ(text.substr(0, 16), "%!PS-Adobe-3.0\r\n");
    EXPECT_NE(text.find("%%Title: Quarterly\r\n"), std::string::npos);
    // The dictionary is set inside a stopped context with a mark below it. If a device rejects an
    // entry, the error is caught, cleartomark discards what was left on the stack, and the job
    // goes on. The size 612 by 792 is Letter in points, used when no medium is given.
    EXPECT_NE(text.find("[{\r\n<</DeferredMediaSelection true\r\n/HWResolution [600 600]\r\n"
                        "/PreRenderingEnhance false\r\n/PageSize [612 792] /ImagingBBox null\r\n/NumCopies 1\r\n"
                        "/Collate false\r\n/Duplex false\r\n/PostRenderingEnhance true\r\n/EconoMode false\r\n"
                        ">> setpagedevice\r\n} stopped cleartomark\r\n"),
        std::string::npos);
    EXPECT_EQ(pageBody(text), "");
    const std::string end = "%%Pages: 1\r\n(%%[LastPage]%%) =\r\n%%EOF\r\n";
    // The comparison is made at the very end of the text, so anything written after the
    // end-of-file comment would fail it.
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_TRUE(RendersCleanly(printer.job()));
}

// The settings differ from the defaults, so each one found in the text must have come from the
// document's state.
TEST(PostScriptJobTest, DocumentSettingsReachTheWriter)
{
    // The resolution is a state of its own holding the two values, which psSettings cannot build
    // because it makes single values only. It is therefore inserted separately.
    auto* resolution = new GState(eAttr_Resolution);
    resolution->insert(new GValueAttribute(1200, eAttr_XResolution));
    resolution->insert(new GValueAttribute(1200, eAttr_YResolution));
    GState* settings = psSettings({{eAttr_ColorMode, 0}, {eAttr_PostScriptDataProtocol, 0}, {eAttr_Duplex, 1},
        {eAttr_JobCopies, 3}, {eAttr_TonerSave, 1}, {eAttr_BitsPerPixel, 2}, {eAttr_PostScriptMirror, 1},
        {eAttr_PostScriptCtrlDBefore, 1}});
    settings->insert(resolution);
    PostScriptPrinter printer;
    EXPECT_EQ(printer.startDocument(settings), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), -1);
    // The Ctrl-D after the job is requested by the state given at the document's end, and the one
    // before it by the state given at its start.
    EXPECT_EQ(printer.endDocument(psSettings({{eAttr_PostScriptCtrlDAfter, 1}})), -1);
    const std::string text = printer.text();
    EXPECT_EQ(text.substr(0, 5), std::string("\x04\x01M%!", 5));
    EXPECT_EQ(text.back(), '\x04');
    EXPECT_NE(text.find("<</ProcessColorModel /DeviceCMYK>> setpagedevice\r\n"), std::string::npos);
    EXPECT_NE(text.find("/HWResolution [1200 1200]\r\n/PreRenderingEnhance true\r\n"), std::string::npos);
    EXPECT_NE(text.find("/NumCopies 3\r\n/Collate true\r\n/Duplex true /Tumble true\r\n"), std::string::npos);
    EXPECT_NE(text.find("/EconoMode true\r\n"), std::string::npos);
    // The sense is reversed between the two: colour mode 0 in the settings makes this flag 1.
    EXPECT_EQ(printer.generator->colorOutput(), 1);
    EXPECT_EQ(printer.generator->xResolution(), 1200);
    // Three copies of the page.
    EXPECT_TRUE(RendersCleanly(printer.job(), 10, 3));
}

// A choice picks a line from the configuration's list for its setup slot, and the first slot's
// line comes before the second's. Choice 0 writes nothing at all, while a choice missing from the
// list still writes an empty line, as choice 3 shows.
TEST(PostScriptJobTest, EachSetupLineChoiceSendsItsLineAndChoiceZeroSendsNone)
{
    const struct {
        const char* name;
        int16_t first, second;
        // Each text runs on to the colour model entry that follows, so an extra or missing line
        // between the two would be noticed.
        std::string setup;  // the lines after the setup's start
    } cases[] = {
        {"none", 0, 0, "%%BeginSetup\r\n<</ProcessColorModel"},
        {"first only", 2, 0, "%%BeginSetup\r\n(two) pop\r\n<</ProcessColorModel"},
        {"both", 1, 1, "%%BeginSetup\r\n(one) pop\r\n(second) pop\r\n<</ProcessColorModel"},
        {"a choice without a line", 3, 0, "%%BeginSetup\r\n\r\n<</ProcessColorModel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* configuration = new GConfiguration;
        // Builds the list for one slot, with the choice as the key and the PostScript line as the
        // value. The lines push a string and pop it again, so they can be recognised in the job
        // without changing anything.
        const auto lines = [](int32_t key, std::vector<std::pair<int16_t, const char*>> entries) {
            auto* list = new MAssociationList(key);
            for (const auto& [choice, line] : entries)
                list->addAssociation(
                    new MPersistentAssociation(new GValueAttribute(choice, 0), new GStringAttribute(line, 0), 0));
            return list;
        };
        configuration->insert(lines(eAttr_PostScriptSetup1Lines, {{1, "(one) pop"}, {2, "(two) pop"}}));
        // The second slot knows only choice 1, and its text differs from that of the first slot,
        // so lines taken from the wrong list would show.
        configuration->insert(lines(eAttr_PostScriptSetup2Lines, {{1, "(second) pop"}}));
        PostScriptPrinter printer(configuration);
        EXPECT_EQ(
            printer.startDocument(psSettings({{eAttr_PostScriptSetup1, c.first}, {eAttr_PostScriptSetup2, c.second}})),
            -1);
        EXPECT_EQ(printer.startPage(), -1);
        EXPECT_EQ(printer.endPage(), -1);
        EXPECT_EQ(printer.endDocument(), -1);
        // On failure the start of the job is printed, which is where the setup section stands.
        EXPECT_NE(printer.text().find(c.setup), std::string::npos) << printer.text().substr(0, 4000);
    }
}

// The matrix is chosen when the document starts, before any page, by the resolution in force at
// that time. With no resolution in the settings that is 600.
TEST(PostScriptJobTest, WithoutAResolutionTheJobIs600DpiWithItsDitherMatrix)
{
    auto* configuration = new GConfiguration;
    auto* matrices = new MPersistentComposite(eAttr_DitherMatrices);
    const uint8_t thresholds[] = {16, 80, 144, 208};
    // Both matrices have the same thresholds and differ only in resolution. The 300 one comes
    // first, so simply taking the first entry would fail the test.
    matrices->insert(new GDitherMatrix(2, 2, thresholds, 300, 0));
    matrices->insert(new GDitherMatrix(2, 2, thresholds, 600, 0));
    configuration->insert(matrices);
    PostScriptPrinter printer(configuration);
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.generator->xResolution(), 600);
    // The next line reads the matrix, so a missing one has to end the test here.
    ASSERT_NE(printer.generator->halftoneMatrix(), nullptr);
    EXPECT_EQ(printer.generator->halftoneMatrix()->xResolution(), 600);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_NE(printer.text().find("/HWResolution [600 600]\r\n"), std::string::npos);
}

// The cases look at the second page, because the first brings the header and the document's setup
// with it. A page writes only what differs from the settings in force: the Bond page is Letter
// like the one before, so its dictionary has the media type but no size.
TEST(PostScriptJobTest, PagesCarryTheirMediaTraysAndOrientation)
{
    const struct {
        const char* name;
        std::function<GState*()> page;
        // Sizes become points by 72 over 600, rounded to the nearest: 4960 dots are 595.2 and give
        // 595, 7016 dots are 841.92 and give 842. An orientation of 90 swaps the two sides. An
        // empty text means that no dictionary is written at all, as for the printer's choice and
        // for an unmapped source.
        std::string dictionary;  // the page's page-device items
        long copies = 0;         // pages rendered when the job asks for copies
    } cases[] = {
        {"A4 in points", [] { return pageWith(media(GPoint(4960, 7016))); },
            "/PageSize [595 842] /ImagingBBox null\r\n"},
        {"landscape",
            [] {
                return pageWith(media(GPoint(5100, 6600)), {{eAttr_Orientation, 90}});
            },
            "/PageSize [792 612] /ImagingBBox null\r\n"},
        {"manual feed",
            [] {
                return pageWith(nullptr, {{eAttr_PaperSource, 1}});
            },
            "/ManualFeed true\r\n/MediaPosition 3\r\n"},
        {"a tray",
            [] {
                return pageWith(nullptr, {{eAttr_PaperSource, 2}});
            },
            "/ManualFeed false\r\n/MediaPosition 3\r\n"},
        {"the printer's choice",
            [] {
                return pageWith(nullptr, {{eAttr_PaperSource, 7}});
            },
            ""},
        {"an unmapped source",
            [] {
                return pageWith(nullptr, {{eAttr_PaperSource, 5}});
            },
            ""},
        {"a media type", [] { return pageWith(media(GPoint(5100, 6600), "Bond")); }, "/MediaType (Bond)\r\n"},
        {"page copies",
            [] {
                return pageWith(nullptr, {{eAttr_PageCopies, 2}});
            },
            "/NumCopies 2\r\n/Collate false\r\n", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PostScriptPrinter printer(configurationWithTrays());
        EXPECT_EQ(printer.startDocument(), -1);
        EXPECT_EQ(printer.startPage(), -1);
        EXPECT_EQ(printer.endPage(), -1);
        // Marks where page two begins. This relies on endPage having passed all of page one to the
        // channel; anything held back would land in front of the second page's comment and fail
        // the comparison below.
        const size_t firstPageEnd = printer.channel.data.size();
        EXPECT_EQ(printer.startPage(c.page()), -1);
        EXPECT_EQ(printer.endPage(), -1);
        EXPECT_EQ(printer.endDocument(), -1);
        const std::string second = printer.text().substr(firstPageEnd);
        // The expected text reaches from the page comment to gsave without a break, so an item
        // that was not asked for fails the case just as a missing one does.
        const std::string setup = "%%Page: 2 2\r\n%%BeginPageSetup\r\n" +
            (c.dictionary.empty() ? std::string()
                                  : "[{\r\n<<" + c.dictionary + ">> setpagedevice\r\n} stopped cleartomark\r\n") +
            "gsave\r\n";
        EXPECT_EQ(second.substr(0, setup.size()), setup);
        // In the copies case three pages are rendered: one from the plain first page and two from
        // the second.
        EXPECT_TRUE(RendersCleanly(printer.job(), 10, c.copies));
    }
}

// The type last written is remembered across pages. Every page here has a medium object of its
// own, so it is the name that must be compared and not the object.
TEST(PostScriptJobTest, TheSameMediaTypeIsWrittenOnce)
{
    PostScriptPrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(printer.startPage(pageWith(media(GPoint(5100, 6600), "Bond"))), -1);
        EXPECT_EQ(printer.endPage(), -1);
    }
    EXPECT_EQ(printer.endDocument(), -1);
    EXPECT_EQ(occurrences(printer.text(), "/MediaType (Bond)"), 1u);
}

// Both names contain a division by zero. If either escaped from its comment or string, the
// interpreter would run it and raise an error, which the rendering at the end would show.
TEST(PostScriptJobTest, NamesFromOutsidePrintAsText)
{
    // A document name that would end its comment, and a media type that
    // would end its string.
    PostScriptPrinter printer;
    EXPECT_EQ(printer.startDocument(psSettings(), u"Name\r\n/x 1 0 div def\r\n%%EOF"), -1);
    EXPECT_EQ(printer.startPage(pageWith(media(GPoint(5100, 6600), "Paper) 1 0 div ("))), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    const std::string text = printer.text();
    // The carriage return and the line feed each become a space, hence the two spaces. The rest of
    // the name is kept, and inside the title line it has no effect.
    EXPECT_NE(text.find("%%Title: Name  /x 1 0 div def  %%EOF\r\n"), std::string::npos);
    // Parentheses delimit PostScript strings, so each one gets a backslash and the string ends
    // where it should.
    EXPECT_NE(text.find("/MediaType (Paper\\) 1 0 div \\()\r\n"), std::string::npos);
    EXPECT_TRUE(RendersCleanly(printer.job()));
}

// With blocks of 30000 bytes the first three writes each poll, at totals of 30000, 60000 and
// 90000. After that a poll waits until 100000 more bytes have gone out since the last one: writes
// four to six reach 180000, only 90000 further, and the seventh reaches 210000 and polls.
TEST(PostScriptJobTest, TheChannelIsPolledEveryWriteThenEvery100000Bytes)
{
    // The sink is used without a printer or generator, so the counts depend on these writes alone.
    PdlTestChannel channel;
    PSChannelSink sink;
    sink.setChannel(&channel);
    const std::vector<uint8_t> block(30000, 'x');
    std::vector<int> polls;
    for (int write = 0; write < 7; ++write) {
        sink.write(block.data(), static_cast<uint32_t>(block.size()));
        // The channel's count is cumulative, so a repeated number in the list stands for a write
        // that did not poll.
        polls.push_back(channel.polls);
    }
    EXPECT_EQ(polls, (std::vector<int> {1, 2, 3, 3, 3, 3, 4}));
    // The remembered position includes the block just written, and the next interval is measured
    // from there.
    EXPECT_EQ(sink.lastPollCount(), 210000u);
}

// After the failure, later calls succeed without doing anything, so the caller sees the error once
// and can still finish its sequence of pages.
TEST(PostScriptJobTest, AFailedWriteIsReportedOnceAndEndsTheOutput)
{
    // The channel fails from its first write on, with status 7, and that is the value the caller
    // must get back.
    PostScriptPrinter printer(nullptr, 1, 7);
    EXPECT_EQ(printer.startDocument(), -1);
    // The header fills the buffer: its first write fails, and the page start
    // reports it.
    EXPECT_EQ(printer.startPage(), 7);
    EXPECT_FALSE(printer.generator->outputEnabled());
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    // One attempt in total: once the output is off, the channel is not tried again.
    EXPECT_EQ(printer.channel.writes, 1);
    EXPECT_TRUE(printer.channel.data.empty());
}

// In this mode the application supplies the whole program, so the job adds no header, page setup
// or trailer around it. The page still gets a medium with a type, to show that even this is left
// out.
TEST(PostScriptJobTest, ApplicationPostScriptInPassThroughModeGoesStraightOut)
{
    const std::string application = "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (x) show\n";
    // The application ends its page itself, since the generator adds nothing to do it.
    const std::string page = "showpage\n";
    PostScriptPrinter printer;
    EXPECT_EQ(
        printer.startDocument(psSettings({{eAttr_ApplicationPostScript, 1}, {eAttr_PostScriptDataProtocol, 0}})), -1);
    EXPECT_EQ(printer.startPage(pageWith(media(GPoint(5100, 6600), "Bond"))), -1);
    // The application's own coordinates are points, so the generator counts itself as being in
    // points from the start of the page.
    EXPECT_EQ(printer.generator->coordinateMode(), GPostScript::eCoordinate_Points);
    // One value is placed in the graphic state so that the last check can see it being emptied.
    // Application code may change any graphic setting, so what was remembered as sent no longer
    // holds.
    GState* graphic = printer.generator->stateComposite(eAttr_GraphicState);
    graphic->insert(new GValueAttribute(1, eAttr_EpsPrinting));
    for (const std::string* data : {&application, &page}) {
        // The length is 16 bits wide, so one command carries at most 65535 bytes and longer data
        // would need several. The commands are written in the order they are sent, with nothing
        // between them.
        EXPECT_EQ(printer.send(new GPassThroughCommand(
                      reinterpret_cast<const uint8_t*>(data->data()), static_cast<uint16_t>(data->size()), 768, 0)),
            -1);
    }
    // Another generator's data is not this one's.
    EXPECT_EQ(printer.send(new GPassThroughCommand(reinterpret_cast<const uint8_t*>("@"), 1, 767, 0)), -1);
    // Only data marked 768 is written. The numbers tried here lie on both sides of it, and neither
    // @ may turn up in the text.
    EXPECT_EQ(printer.send(new GPassThroughCommand(reinterpret_cast<const uint8_t*>("@"), 1, 788, 0)), -1);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    EXPECT_EQ(printer.text(), application + page);
    // The graphic state is sent again after the application's PostScript.
    EXPECT_EQ(graphic->children().length(), 0u);
}

// Application data inside an ordinary job moves the generator to points, and the next figure moves
// it back to device dots. Without the way back, a figure measured in dots at 600 per inch would
// come out more than eight times too large.
TEST(PostScriptJobTest, ApplicationPostScriptInAJobRunsInPoints)
{
    // The gsave and grestore pair keeps the application's changes to itself, and the path is
    // stroked before the state is restored.
    const std::string application = "gsave 72 72 moveto 100 0 rlineto stroke grestore\n";
    PostScriptPrinter printer;
    EXPECT_EQ(printer.startDocument(psSettings({{eAttr_PostScriptDataProtocol, 0}})), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.send(new GPassThroughCommand(reinterpret_cast<const uint8_t*>(application.data()),
                  static_cast<uint16_t>(application.size()), 768, 0)),
        -1);
    EXPECT_EQ(printer.generator->coordinateMode(), GPostScript::eCoordinate_Points);
    auto* bundle = new GGraphicBundle;
    // The brush gives the figure something to send after the application's data, so the attributes
    // pass through the return to device dots as well.
    bundle->setBrush(new GBrush(new GColorPaint(new GRGBColor(0, 0, 0, 0)), 0));
    EXPECT_EQ(printer.send(new GRectangleGraphic(GRect(100, 100, 200, 200), bundle, 0)), -1);
    EXPECT_EQ(printer.generator->coordinateMode(), GPostScript::eCoordinate_Device);
    EXPECT_EQ(printer.endPage(), -1);
    EXPECT_EQ(printer.endDocument(), -1);
    // The body also holds the changes of coordinates and the rectangle, so the application's text
    // is searched for inside it.
    EXPECT_NE(pageBody(printer.text()).find(application), std::string::npos);
    EXPECT_TRUE(RendersCleanly(printer.job()));
}

// The job brings its main procset once with its header. Index 19 sends it again, so it is found
// twice, and index 3 does not.
TEST(PostScriptJobTest, HeaderDownloadWritesTheMainProcset)
{
    const struct {
        int32_t index;
        size_t procsets;  // the main procset's resources in the job
    } cases[] = {{19, 2}, {3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        PostScriptPrinter printer;
        EXPECT_EQ(printer.startDocument(), -1);
        EXPECT_EQ(printer.startPage(), -1);
        EXPECT_EQ(printer.send(new GDownloadHeaderCommand(c.index, 0)), -1);
        EXPECT_EQ(printer.endPage(), -1);
        EXPECT_EQ(printer.endDocument(), -1);
        EXPECT_EQ(occurrences(printer.text(), "%%BeginResource: procset KV_Standard_Proc"), c.procsets);
        // The resource list in the header still names the procset once, since a repeated download
        // adds no entry there.
        EXPECT_EQ(occurrences(printer.text(), "%%+ procset KV_Standard_Proc"), 1u);
        // Defining the procset a second time in the middle of a page must leave the job able to
        // run.
        EXPECT_TRUE(RendersCleanly(printer.job()));
    }
    RWCString name;
    // A generator without a printer or document is enough here, as the name depends on the index
    // alone.
    const GPostScript generator;
    EXPECT_TRUE(generator.headerName(5, name));
    EXPECT_EQ(std::string(name.data()), "KV_Standard_Proc");
}

// The abort replaces both the page end and the document end, so neither is called. What was
// written up to then still reaches the channel, but the job gets no trailer.
TEST(PostScriptJobTest, AnAbortedJobHasNoTrailer)
{
    PostScriptPrinter printer;
    EXPECT_EQ(printer.startDocument(), -1);
    EXPECT_EQ(printer.startPage(), -1);
    EXPECT_EQ(printer.send(new GJobAbort(0)), -1);
    EXPECT_FALSE(printer.generator->isDocumentOpen());
    EXPECT_EQ(printer.text().find("%%Trailer"), std::string::npos);
    EXPECT_NE(printer.text().find("%%Page: 1 1"), std::string::npos);
}

// Tells the restore function which kinds of object it may return: a GPostScript or a class derived
// from it.
const RWKindFilter kPostScriptGenerators = [](const RWCollectable& object) {
    return dynamic_cast<const GPostScript*>(&object) != nullptr;
};

// The generator is saved after its output has failed and before anyone has asked for the error. A
// restored one must therefore keep the output off and still have the error to report.
TEST(PostScriptJobTest, StoredFormKeepsTheOutputLatchAndResolution)
{
    // The channel fails from its first write with status 9, a value that can be recognised after
    // the restore.
    PdlTestChannel channel(1, 9);
    GPostScript generator("POSTSCRIPT", nullptr, nullptr, 0, 64, 6, 2);
    GDocumentStart start(u"Job", u"", nullptr, psSettings(), 0);
    start.setOutputChannel(&channel);
    // Called directly, the visitor answers 0, where the same step through a printer gives -1. The
    // write that follows may stay in the buffer, so the flush is what makes the channel fail.
    ASSERT_EQ(generator.visitDocumentStart(&start), 0);
    (void)generator.writer().write("x");
    (void)generator.writer().flush();

    std::string bytes;
    ASSERT_TRUE(recursiveSaveToFileBytes(generator, bytes));
    // The restore gives back the general base type, so the cast below is needed before the
    // generator's own state can be read.
    std::unique_ptr<RWCollectable> back(recursiveRestoreFromFileBytes(bytes, kPostScriptGenerators));
    auto* restored = dynamic_cast<GPostScript*>(back.get());
    ASSERT_NE(restored, nullptr);
    EXPECT_FALSE(restored->outputEnabled());
    EXPECT_EQ(restored->xResolution(), 600);
    EXPECT_NE(restored->downloadedFonts(), nullptr);
    EXPECT_NE(restored->codeRemap(), nullptr);
    std::string again;
    // The second save has to come before the error is taken, because taking it changes the
    // generator. Equal bytes show that nothing stored was lost or altered on the way through.
    ASSERT_TRUE(recursiveSaveToFileBytes(*restored, again));
    EXPECT_EQ(again, bytes);
    // Taking the error also clears it, so the second call finds none.
    EXPECT_EQ(restored->takePendingError(), 9);
    EXPECT_EQ(restored->takePendingError(), 0);

    // Every truncation fails cleanly.
    for (size_t length = 0; length < bytes.size(); ++length) {
        // Lengths run from zero to one byte short of the whole, since the full data does restore.
        // The result is owned at once, so even an unexpected object is released.
        std::unique_ptr<RWCollectable> cut(
            recursiveRestoreFromFileBytes(bytes.substr(0, length), kPostScriptGenerators));
        EXPECT_EQ(cut, nullptr) << length;
    }
}

}  // namespace postscript_job_test
