/*
 * Tests the driver's job context against a scripted device model that logs the class of each
 * command it receives and answers with chosen error codes. The tests edit two attribute trees, the
 * printer's configuration and the job settings, then call the context and compare its status, its
 * state and the logged commands. Language, flags and capabilities take effect when
 * readJobSettings() runs, so a test changes them first and reads the settings afterwards. The last
 * two tests put a document start that refers to the context through the n-up and booklet filters.
 * Trees and commands are handed over as raw pointers, while results the context creates for its
 * caller are held in smart pointers.
 */
#include "engine/driver/GJobContext.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPeripheralComposite.h"
#include "engine/device/GPrinter.h"
#include "engine/commands/GJobAbort.h"
#include "engine/driver/GBookletFilter.h"
#include "engine/driver/GNupFilter.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/GPdlGenerator.h"
#include "tests/engine/driver/JobContextTestSupport.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace kv::test;

// A generator that answers the class ID of the language it stands for.
class LanguageGenerator : public SilentGenerator {
public:
    explicit LanguageGenerator(RWClassID language) : m_language(language) { }
    LanguageGenerator* newSpecies() const override { return new LanguageGenerator(m_language); }
    LanguageGenerator* copy() const override { return new LanguageGenerator(*this); }
    // The ID is a value of the object, not of the class, so code that compares isA() sees
    // PostScript or GOcelune without the real generator being built.
    RWClassID isA() const override { return m_language; }

private:
    RWClassID m_language;
};

// A device model holding a printer (for the configuration and generator)
// that answers each command with error commands carrying the scripted
// codes, logs the class of every command and answers scripted scale factors.
class ScriptedModel : public GPeripheralComposite {
public:
    // Builds the chain model, printer, generator. Each part gets its key because the context finds
    // parts in such trees by key, not by position.
    explicit ScriptedModel(RWClassID language)
    {
        setKey(eAttr_DeviceModel);
        auto* printer = new GPrinter;
        printer->setKey(eAttr_Printer);
        auto* generator = new LanguageGenerator(language);
        generator->setKey(eAttr_GeneratorChain);
        printer->insert(generator);
        insert(printer);
    }
    // A new species speaks GOcelune whatever language this model has, and starts with empty
    // scripts and counters; copy() carries the scripted members along.
    ScriptedModel* newSpecies() const override { return new ScriptedModel(ClassID::GOcelune); }
    ScriptedModel* copy() const override { return new ScriptedModel(*this); }

    GCommand* process(GCommand* command) override
    {
        // Logged before any reply is chosen, so aborts and refused commands appear in the log too.
        classes.push_back(command->isA());
        // Handing back the command itself means no error. An abort is answered this way even when
        // codes are scripted, so the abort that follows an error does not raise errors of its own.
        if (command->isA() == ClassID::GJobAbort || codes.empty()) return command;
        auto* result = new GCommandComposite(0);
        // Each code becomes its own error command around the same original, in script order: {0,
        // 5} gives a composite with two entries, the first carrying 0.
        for (const uint16_t code : codes)
            result->insert(new GErrorCommand(code, command, 0));
        return result;
    }
    // Counts the call without passing it on to the printer, which lets a test check how often the
    // context resets the model.
    void reset() override { ++resets; }
    int32_t isReady() const override { return 1; }
    // Ignores its arguments, so the page scaling a test sees depends on `factors` alone.
    GScaleFactors scaleFactors(MPersistentObject*, GState*, int32_t, int32_t*) override { return factors; }

    // An empty list means success. The list {0} is different: it still produces an error command,
    // one whose code is 0.
    std::vector<uint16_t> codes;
    std::vector<RWClassID> classes;
    int resets = 0;
    GScaleFactors factors;
};

// Reads the number stored under a key, whether it is a plain value or a range. A null tree, an
// absent entry and an entry of another type all give -999, so tests can use -999 to check that an
// entry is gone and a missing group fails an expectation instead of crashing.
int16_t jobNumberIn(const MPersistentObject* tree, int32_t key)
{
    const MPersistentObject* entry = tree != nullptr ? tree->findByKey(key) : nullptr;
    if (const auto* value = dynamic_cast<const GValueAttribute*>(entry)) return value->value();
    if (const auto* range = dynamic_cast<const GRangeAttribute*>(entry)) return range->value();
    return -999;
}

class JobContextTest : public ::testing::Test {
protected:
    void SetUp() override { useModel(ClassID::GOcelune); }

    // Swaps in a new model, which begins with an empty log, no codes and no resets. Codes and
    // capabilities must therefore be set after this call. The settings are read again because
    // values such as isPostScript() depend on the model's generator.
    void useModel(RWClassID language)
    {
        m_model = new ScriptedModel(language);
        m_context.setDeviceModel(m_model);
        m_context.readJobSettings();
    }
    // Settings made from now on by `make`.
    void useSettings(std::function<GAttributeComposite*()> make)
    {
        // The maker has to be in place before the current tree is dropped, since the next
        // settings() call builds its tree through it.
        m_context.makeSettings = std::move(make);
        m_context.setSettings(nullptr);
    }
    GConfiguration* configuration() { return m_context.configuration(); }
    GAttributeComposite* settings() { return m_context.ensureSettings(); }
    MPersistentObject* group(int32_t key) { return settings()->findByKey(key); }
    // Adds an entry to the capabilities group, creating the group on first use. An empty bit list
    // still inserts an entry, which is not the same as having none. Earlier entries of the key are
    // not removed here, so set each key once per model.
    void setCapability(int32_t key, std::vector<uint32_t> bits)
    {
        MPersistentObject* capabilities = configuration()->findByKey(eAttr_Capabilities);
        if (capabilities == nullptr) {
            capabilities = new MPersistentComposite(eAttr_Capabilities);
            configuration()->insert(capabilities);
        }
        auto* entry = new GCapabilities(key, 16);
        for (const uint32_t bit : bits)
            entry->set(bit);
        capabilities->insert(entry);
    }
    // A pool of one letter-sized form (code 2) for portrait and landscape
    // at 600 dpi, with quarter-inch margins.
    void addPool()
    {
        // At 600 dpi, 8.5 by 11 inches is 5100 by 6600 dots. A margin of 150 dots on both sides
        // leaves 5100 - 300 = 4800 by 6600 - 300 = 6300 to print on.
        auto* pool = new GMediaPool(eAttr_MediaPool);
        pool->insert(new GMedia("Letter", GPoint(5100, 6600), GPoint(4800, 6300), GPoint(150, 150), 0, 2, 600, 600,
            eAttr_Media, 7, "L", ""));
        // The landscape form has its axes exchanged and a rotation of 90 but the same code 2, so
        // the code alone does not tell the two apart.
        pool->insert(new GMedia("Letter", GPoint(6600, 5100), GPoint(6300, 4800), GPoint(150, 150), 90, 2, 600, 600,
            eAttr_Media, 7, "L", ""));
        configuration()->insert(pool);
        // The settings state the orientation and resolution to go with the pool, because
        // mediaForCode() is given nothing but a code.
        settings()->insert(new GValueAttribute(0, eAttr_Orientation));
        auto* resolution = new GAttributeComposite(eAttr_Resolution);
        resolution->insert(new GValueAttribute(600, eAttr_XResolution));
        resolution->insert(new GValueAttribute(600, eAttr_YResolution));
        settings()->insert(resolution);
    }

    // The jobs of the PostScript layout tests: the language, the
    // application flags, and whether the printer language lays out the pages.
    struct PostScriptLayoutCase {
        RWClassID language;
        uint32_t flags;
        int32_t postScriptLayout;
    };
    // The first case meets both conditions, the PostScript language and flag 0x20000. Each of the
    // others drops one of them, which shows that neither is enough alone.
    static constexpr PostScriptLayoutCase kPostScriptLayoutCases[] = {
        {ClassID::GPostScript, 0x20000, 1},
        {ClassID::GPostScript, 0, 0},
        {ClassID::GOcelune, 0x20000, 0},
    };
    // Reads the settings of the case's job with the setting added; the
    // PostScript layout is on as the case says.
    void readPostScriptLayoutJob(const PostScriptLayoutCase& c, MPersistentObject* setting)
    {
        // The model comes first, as useModel() reads the settings itself. Flags and the added
        // setting only count at the second read below, so they must be in place before it.
        useModel(c.language);
        m_context.setApplicationFlags(c.flags);
        settings()->insert(setting);
        m_context.readJobSettings();
        // Checked here so that a filter test with a wrong job setup fails at the setup and not
        // later in the filter.
        EXPECT_EQ(m_context.postScriptOption(), c.postScriptLayout);
    }

    // The class of the clip the held bundle carries, 0 for none.
    RWClassID bundleClip()
    {
        // The raw pointer stays usable because the context keeps its own hold on the bundle.
        const auto* bundle = dynamic_cast<GGraphicBundle*>(m_context.countedHandle(GJobContext::kBundleHandle).get());
        return bundle != nullptr && bundle->clip() != nullptr ? bundle->clip()->isA() : 0;
    }

    TestJobContext m_context;
    ScriptedModel* m_model = nullptr;  // the context's
};

// The status is the first non-zero code in the reply, so {0, 5} gives 5 and {7, 5} gives 7.
// However many error commands come back, one abort is sent and the job state becomes 3.
TEST_F(JobContextTest, ProcessCommandAbortsTheJobOnAnyErrorCommand)
{
    const struct {
        const char* name;
        std::vector<uint16_t> codes;
        uint16_t status;
        int aborts;
        uint32_t jobState;
    } cases[] = {
        {"no error", {}, 0, 0, 0},
        {"codes 0 and 5", {0, 5}, 5, 1, 3},
        {"the first non-zero code", {7, 5}, 7, 1, 3},
        // Every device answered 0: the abort still reaches the caller.
        {"only code 0", {0}, GJobContext::kJobFailed, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case empties the log; otherwise the aborts of earlier cases would
        // be counted again.
        useModel(ClassID::GOcelune);
        m_model->codes = c.codes;
        EXPECT_EQ(m_context.processCommand(new GNoCommand(0)), c.status);
        int aborts = 0;
        // After a failing case the log holds the GNoCommand followed by the GJobAbort, which the
        // model records although it answers it without error.
        for (const RWClassID id : m_model->classes)
            aborts += id == ClassID::GJobAbort ? 1 : 0;
        EXPECT_EQ(aborts, c.aborts);
        EXPECT_EQ(m_context.jobState(), c.jobState);
        // The job state belongs to the context and not to the model, so it is cleared by hand
        // before the next case.
        m_context.setJobState(0);
    }
}

// Both refusals happen before anything reaches the device: one because no start is pending, the
// other because the settings have none of the job groups. Either one puts the job into the failed
// state.
TEST_F(JobContextTest, DocumentStartNeedsAPendingStartAndTheJobGroups)
{
    EXPECT_EQ(m_context.sendPendingDocumentStart(), GJobContext::kNoDocumentPending);
    EXPECT_EQ(m_context.jobState(), GJobContext::kJobFailed);
    EXPECT_TRUE(m_model->classes.empty());

    m_context.setJobState(0);
    // A bare tree without job, document or page group, unlike what NewJobSettings() builds.
    useSettings([] { return new GAttributeComposite(0); });
    m_context.setDocumentPending(u"Doc", u"out");
    EXPECT_EQ(m_context.sendPendingDocumentStart(), GJobContext::kJobSetupMissing);
    EXPECT_EQ(m_context.jobState(), GJobContext::kJobFailed);
    // The failed attempt uses up the pending start, so a caller must set the document again before
    // retrying.
    EXPECT_EQ(m_context.isDocumentStartPending(), 0);
    EXPECT_TRUE(m_model->classes.empty());
}

TEST_F(JobContextTest, DocumentStartResetsADeviceModelUsedByTheLastJob)
{
    for (int job = 0; job < 2; ++job) {
        // Each job needs its own pending start; sending without one fails with kNoDocumentPending.
        m_context.setDocumentPending(u"Doc", u"out");
        EXPECT_EQ(m_context.sendPendingDocumentStart(), 0);
        EXPECT_EQ(m_context.isInDocument(), 1);
        EXPECT_EQ(m_context.deviceModelInUse(), 1);
    }
    // One reset for two jobs: the first finds an unused model and leaves it marked in use, and the
    // second resets it before its document start.
    EXPECT_EQ(m_model->resets, 1);
    EXPECT_EQ(m_model->classes, (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GDocumentStart}));
}

// The count of 4 goes to the job when the printer makes copies and either the job is collated or
// the printer collates by itself. Otherwise it goes to the page. One of the two counts stays at 1,
// so their product is the requested 4; setting both would print 16.
TEST_F(JobContextTest, CopiesGoToTheWholeJobOnlyWhenThePrinterCollates)
{
    const struct {
        const char* name;
        int16_t collate;
        int16_t printerCopies;    // 310
        int16_t printerCollates;  // 451
        int16_t jobCopies;
        int16_t pageCopies;
    } cases[] = {
        {"collated on a printer that makes copies", 1, 1, 0, 4, 1},
        {"a printer that collates by itself", 0, 1, 1, 4, 1},
        {"not collated", 0, 1, 0, 1, 4},
        {"collation on a printer without copies", 1, 0, 0, 1, 4},
        {"a collating printer without copies", 1, 0, 1, 1, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GAttributeComposite> tree(NewJobSettings(4, c.collate, c.printerCopies));
        // Inserted separately because NewJobSettings() takes the copy count, collation and printer
        // copies but not this option.
        tree->findByKey(eAttr_PrinterOptions)->insert(new GValueAttribute(c.printerCollates, eAttr_WholeJobCopies));
        MPersistentObject* g362 = tree->findByKey(eAttr_DocumentSettings);
        MPersistentObject* g363 = tree->findByKey(eAttr_PageSettings);
        m_context.distributeCopies(
            tree->findByKey(eAttr_JobSettings), g362, g363, tree->findByKey(eAttr_PrinterOptions));
        // The document group keeps the requested total next to the share given to the job.
        EXPECT_EQ(jobNumberIn(g362, eAttr_Copies), 4);
        EXPECT_EQ(jobNumberIn(g362, eAttr_JobCopies), c.jobCopies);
        EXPECT_EQ(jobNumberIn(g363, eAttr_PageCopies), c.pageCopies);
        // Distributing again replaces the entries instead of adding more.
        m_context.distributeCopies(
            tree->findByKey(eAttr_JobSettings), g362, g363, tree->findByKey(eAttr_PrinterOptions));
        // The two entries are the requested count and the job's share; a second run that appended
        // would leave more.
        EXPECT_EQ(g362->entries(), 2u);
    }
}

// Counts are clamped to the configured range of 1 to 99, so -3 becomes 1 and 250 becomes 99. Zero
// is the exception and passes unchanged although it lies below the minimum. The return value is
// the count before the call.
TEST_F(JobContextTest, SetCopiesGrantsACountWithinTheRange)
{
    configuration()->insert(new GRangeAttribute(1, 99, 1, 1, eAttr_CopiesRange));
    // Five uncollated copies: without collation the count belongs to the page, which is why the
    // page group follows each granted count below.
    useSettings([] { return NewJobSettings(5, 0, 1); });
    const struct {
        int16_t requested;
        int16_t granted;
    } cases[] = {{-3, 1}, {250, 99}, {0, 0}, {7, 7}};
    int16_t previous = 5;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        // Starts at a value no case grants, so an output left untouched shows up as a failure.
        int16_t granted = -1;
        EXPECT_EQ(m_context.setCopies(&c.requested, &granted), previous);
        EXPECT_EQ(granted, c.granted);
        EXPECT_EQ(jobNumberIn(group(eAttr_JobSettings), eAttr_Copies), c.granted);
        EXPECT_EQ(jobNumberIn(group(eAttr_PageSettings), eAttr_PageCopies), c.granted);
        previous = c.granted;
    }
}

TEST_F(JobContextTest, ReapplyDocumentSettingsTakesTheGroupsOfTheDocument)
{
    // An entry the document's tree does not have. It must be gone afterwards, which tells
    // replacing the group from merging into it.
    group(eAttr_DocumentSettings)->insert(new GValueAttribute(5, eAttr_Orientation));
    const std::unique_ptr<GAttributeComposite> document(NewJobSettings(6));
    // The context borrows the document's tree; the unique_ptr goes on owning it.
    m_context.document = document.get();
    GJobContext::reapplyDocumentSettings(&m_context);
    EXPECT_EQ(jobNumberIn(group(eAttr_JobSettings), eAttr_Copies), 6);
    EXPECT_EQ(jobNumberIn(group(eAttr_DocumentSettings), eAttr_Orientation), -999);
    // The copies are also shared out for the new settings: six uncollated copies mean one job copy
    // and six page copies.
    EXPECT_EQ(jobNumberIn(group(eAttr_DocumentSettings), eAttr_JobCopies), 1);
    EXPECT_EQ(jobNumberIn(group(eAttr_PageSettings), eAttr_PageCopies), 6);
}

// The margins convert to dots as value * 600 / 10000, so 1250 gives 75 and 2500 gives 150. At 0
// and 180 degrees the across margin applies to x; at 90 and 270 the two trade places. The
// printable size loses each margin twice, for example 5100 - 2 * 75 = 4950.
TEST_F(JobContextTest, EdgeToEdgeMarginsFollowTheRotation)
{
    configuration()->insert(new GValueAttribute(1250, eAttr_EdgeToEdgeMarginAcross));
    configuration()->insert(new GValueAttribute(2500, eAttr_EdgeToEdgeMarginDown));
    const struct {
        int32_t rotation;
        GPoint origin;
        GPoint printable;
    } cases[] = {
        {0, GPoint(75, 150), GPoint(5100 - 150, 6600 - 300)},
        {180, GPoint(75, 150), GPoint(5100 - 150, 6600 - 300)},
        {90, GPoint(150, 75), GPoint(5100 - 300, 6600 - 150)},
        {270, GPoint(150, 75), GPoint(5100 - 300, 6600 - 150)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        auto* media = new GMedia("Letter", GPoint(5100, 6600), GPoint(4800, 6300), GPoint(150, 150), c.rotation, 2, 600,
            600, eAttr_PageMedia, 7, "L", "Plain");
        // The call takes the address of the pointer and may leave another object there, so
        // ownership is taken up only afterwards, from the updated pointer.
        m_context.applyEdgeToEdge(&media);
        const std::unique_ptr<GMedia> edged(media);
        EXPECT_EQ(edged->printableOrigin(), c.origin);
        EXPECT_EQ(edged->printableSize(), c.printable);
        EXPECT_EQ(edged->paperSize(), GPoint(5100, 6600));
        // The medium went in under eAttr_PageMedia and comes out under eAttr_Media. Paper size,
        // code, rotation and names are carried over.
        EXPECT_EQ(edged->key(), eAttr_Media);
        EXPECT_EQ(edged->mediaCode(), 2);
        EXPECT_EQ(edged->rotation(), c.rotation);
        EXPECT_STREQ(edged->thirdName().data(), "Plain");
    }
}

TEST_F(JobContextTest, MediaForCodeComesFromThePoolOrTheCustomSizes)
{
    addPool();
    // The caller owns the medium that mediaForCode() returns; a code without a form gives null.
    std::unique_ptr<GMedia> letter(m_context.mediaForCode(2));
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->printableOrigin(), GPoint(150, 150));
    EXPECT_EQ(m_context.mediaForCode(3), nullptr);

    // Edge to edge applies to forms of the pool.
    configuration()->insert(new GValueAttribute(1000, eAttr_EdgeToEdgeMarginAcross));
    configuration()->insert(new GValueAttribute(1000, eAttr_EdgeToEdgeMarginDown));
    // The margins in the configuration do nothing until this setting asks for edge to edge. Then
    // 1000 * 600 / 10000 = 60 dots replace the form's own 150.
    settings()->insert(new GValueAttribute(1, eAttr_EdgeToEdge));
    letter.reset(m_context.mediaForCode(2));
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->printableOrigin(), GPoint(60, 60));

    // A custom code names a size of the settings; edge to edge does not apply.
    auto* geometry = new GAttributeComposite(eAttr_PageGeometry);
    // These four values of 2500 supply the margins of custom sizes: 2500 * 600 / 10000 = 150 dots.
    for (const int32_t key :
        {eAttr_PageGeometry332, eAttr_PageGeometry333, eAttr_PageGeometry334, eAttr_PageGeometry335})
        geometry->insert(new GValueAttribute(2500, key));
    configuration()->insert(geometry);
    auto* sizes = new GAttributeComposite(eAttr_CustomPaperSizes);
    // 400 by 600 hundredths of an inch become 400 * 600 / 100 = 2400 by 3600 dots.
    sizes->insert(new GCustomMediaSize(16390, "Card", GCustomMediaSize::eUnit_HundredthInch, 400, 600, 0));
    settings()->insert(sizes);
    // The code has to match an entry exactly; its neighbour 16391 finds nothing.
    EXPECT_EQ(m_context.mediaForCode(16391), nullptr);
    std::unique_ptr<GMedia> card(m_context.mediaForCode(16390));
    ASSERT_NE(card, nullptr);
    // The medium reports the general custom code 0x4000 and not the 16390 it was looked up by.
    EXPECT_EQ(card->mediaCode(), 0x4000);
    EXPECT_EQ(card->paperSize(), GPoint(2400, 3600));
    // Edge to edge is still switched on here. An origin of 150 and not 60 shows that custom sizes
    // pass it by.
    EXPECT_EQ(card->printableOrigin(), GPoint(150, 150));
}

TEST_F(JobContextTest, SelectMediaTurnsTheMedium)
{
    addPool();
    // 450 degrees is already a quarter turn.
    GMedia turned(
        "Letter", GPoint(6600, 5100), GPoint(6300, 4800), GPoint(150, 150), 450, 2, 600, 600, 259, 7, "L", "");
    const GMedia before = turned;
    m_context.selectMedia(turned, 90);
    // 450 - 360 = 90, so a request for 90 changes nothing; even the rotation stays 450 and is not
    // brought down to 90.
    EXPECT_TRUE(turned.isEquivalent(&before));

    // A form of the pool comes from the pool, keeping its key.
    GMedia letter("Letter", GPoint(5100, 6600), GPoint(4800, 6300), GPoint(150, 150), 0, 2, 600, 600, 259, 7, "L", "");
    m_context.selectMedia(letter, 90);
    // The replacement is the landscape form of code 2. The pool stores it under eAttr_Media, so
    // the key 259 has to be put back for the medium to stay findable where it was.
    EXPECT_EQ(letter.rotation(), 90);
    EXPECT_EQ(letter.paperSize(), GPoint(6600, 5100));
    EXPECT_EQ(letter.key(), 259);

    // Anything else has its axes exchanged.
    GMedia card(
        "Card", GPoint(2400, 3600), GPoint(2100, 3200), GPoint(100, 200), 0, 0x4000, 600, 300, 259, 3, "C", "Heavy");
    m_context.selectMedia(card, 270);
    // The rotation takes the requested angle, while sizes, origin and resolutions each swap x and
    // y. The resolutions differ (600 and 300) so that a missed swap would be noticed.
    EXPECT_EQ(card.rotation(), 270);
    EXPECT_EQ(card.paperSize(), GPoint(3600, 2400));
    EXPECT_EQ(card.printableSize(), GPoint(3200, 2100));
    EXPECT_EQ(card.printableOrigin(), GPoint(200, 100));
    EXPECT_EQ(card.xResolution(), 300);
    EXPECT_EQ(card.yResolution(), 600);
    EXPECT_EQ(card.mediaCode(), 0x4000);
    EXPECT_EQ(card.key(), 259);
    EXPECT_STREQ(card.thirdName().data(), "Heavy");
}

TEST_F(JobContextTest, PagesTakeTheirSourceMediaTypeAndOrigin)
{
    addPool();
    MPersistentObject* job = group(eAttr_JobSettings);
    job->insert(new GValueAttribute(4, eAttr_AlternatePaperSource));
    job->insert(new GValueAttribute(1, eAttr_PaperSource));
    job->insert(new GStringAttribute("Plain", eAttr_MediaTypeName));
    job->insert(new GStringAttribute("Bond", eAttr_AlternateMediaTypeName));
    // Code 2 is the form that addPool() put into the pool, so both document and pages can find
    // their medium.
    group(eAttr_DocumentSettings)->insert(new GValueAttribute(2, eAttr_PaperSize));

    // Later pages take the alternate source and type only when the job puts
    // them on their own paper.
    const struct {
        int16_t separate;
        int32_t uniform;
        int16_t secondSource;
        const char* secondType;
    } cases[] = {{1, 0, 4, "Bond"}, {1, 1, 1, "Plain"}, {0, 0, 1, "Plain"}};
    // The alternate source 4 and type Bond need separate pages on and uniform pages off; either
    // setting alone sends the second page back to source 1 and Plain.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "separate " << c.separate << ", uniform " << c.uniform);
        // removeByKey() hands the entry back to the caller, hence the delete. When there was none
        // yet, deleting null does nothing.
        delete job->removeByKey(eAttr_SeparateAlternatePages);
        job->insert(new GValueAttribute(c.separate, eAttr_SeparateAlternatePages));
        m_context.setUniformPages(c.uniform);
        std::unique_ptr<GDocumentStart> start(m_context.newDocumentStart(u"Doc", u"out"));
        ASSERT_NE(start, nullptr);
        const MPersistentObject* document = start->state();
        const auto* documentMedia = dynamic_cast<const GMedia*>(document->findByKey(eAttr_PageMedia));
        ASSERT_NE(documentMedia, nullptr);
        EXPECT_STREQ(documentMedia->thirdName().data(), "Plain");
        // The document start carries no transform. The origin comes with each page start, since
        // pages may differ in medium.
        EXPECT_EQ(document->findByClassID(ClassID::GTransformAttribute), nullptr);

        std::unique_ptr<GPageStart> first(m_context.newPageStart());
        // The order of the two calls matters: the context counts pages, and the first page keeps
        // the main source in each case.
        std::unique_ptr<GPageStart> second(m_context.newPageStart());
        EXPECT_EQ(jobNumberIn(first->state(), eAttr_PaperSource), 1);
        EXPECT_EQ(jobNumberIn(second->state(), eAttr_PaperSource), c.secondSource);
        const auto* media = dynamic_cast<const GMedia*>(second->state()->findByKey(eAttr_PageMedia));
        ASSERT_NE(media, nullptr);
        EXPECT_STREQ(media->thirdName().data(), c.secondType);
        // Once the medium is resolved the state carries the medium itself, and the paper size code
        // is left out.
        EXPECT_EQ(second->state()->findByKey(eAttr_PaperSize), nullptr);
        const auto* transform =
            dynamic_cast<const GTransformAttribute*>(second->state()->findByClassID(ClassID::GTransformAttribute));
        ASSERT_NE(transform, nullptr);
        // The page's origin is the printable origin of its form, the 150 dot margin.
        EXPECT_EQ(transform->origin(), GPoint(150, 150));
    }
}

TEST_F(JobContextTest, DocumentStateCarriesTheJobSettingsAndAWatermarkChoice)
{
    useModel(ClassID::GPostScript);
    MPersistentObject* job = group(eAttr_JobSettings);
    // Each key gets the value 1, which the loop below must find again in the document state. Keep
    // both key lists the same when adding a setting.
    for (const int32_t key : {eAttr_AlternateTextTable, eAttr_RasterEncoding, eAttr_PostScriptOption570,
             eAttr_PostScriptOption571, eAttr_DefaultScreen, eAttr_ScreenFrequency, eAttr_ScreenAngle, eAttr_SetupLine1,
             eAttr_SetupLine2, eAttr_DitherMode, eAttr_DitherKind})
        job->insert(new GValueAttribute(1, key));
    // This value is held by the context, not by the settings, and reaches the state under
    // eAttr_PassThroughMode.
    m_context.setJobValue(42);
    std::unique_ptr<GState> state(m_context.newDocumentState());
    ASSERT_NE(state, nullptr);
    for (const int32_t key : {eAttr_AlternateTextTable, eAttr_RasterEncoding, eAttr_PostScriptOption570,
             eAttr_PostScriptOption571, eAttr_DefaultScreen, eAttr_ScreenFrequency, eAttr_ScreenAngle, eAttr_SetupLine1,
             eAttr_SetupLine2, eAttr_DitherMode, eAttr_DitherKind}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(jobNumberIn(state.get(), key), 1);
    }
    EXPECT_EQ(jobNumberIn(state.get(), eAttr_PassThroughMode), 42);
    // The job chose no watermark, yet the state still has a choice group; its value 2 means off.
    EXPECT_EQ(jobNumberIn(state->findByKey(eAttr_WatermarkChoice), eAttr_WatermarkPages), 2);
    EXPECT_EQ(jobNumberIn(state.get(), eAttr_JobCopies), 1);

    // Fit to size without a medium for its paper is switched off.
    group(eAttr_DocumentSettings)->insert(new GValueAttribute(1, eAttr_FitToSize));
    // No pool was added, so no medium exists for code 9. The state then carries an explicit 0 for
    // fit to size and drops the paper size that went with it.
    group(eAttr_DocumentSettings)->insert(new GValueAttribute(9, eAttr_FitToSizePaperSize));
    state.reset(m_context.newDocumentState());
    EXPECT_EQ(jobNumberIn(state.get(), eAttr_FitToSize), 0);
    EXPECT_EQ(state->findByKey(eAttr_FitToSizePaperSize), nullptr);
}

// An entry is found when the placement is not 2, the kind is 0 and the name matches a definition.
// In the other cases selectedNamedEntry() gives null, while watermarkEntry() still returns a group
// that says off.
TEST_F(JobContextTest, WatermarkIsTheNamedEntryTheJobSelects)
{
    const struct {
        const char* name;
        int16_t placement;  // 382
        int16_t kind;       // 381
        const char* selected;
        bool found;
    } cases[] = {
        {"a named watermark", 1, 0, "Draft", true},
        {"watermarks off", 2, 0, "Draft", false},
        {"another kind", 1, 1, "Draft", false},
        {"no name", 1, 0, "", false},
        {"a name not in the list", 1, 0, "Secret", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the tree of the previous case; otherwise its choice and definitions would still be
        // there beside the new ones.
        m_context.setSettings(nullptr);
        auto* choice = new GAttributeComposite(eAttr_WatermarkChoice);
        choice->insert(new GValueAttribute(c.placement, eAttr_WatermarkPages));
        choice->insert(new GValueAttribute(c.kind, eAttr_WatermarkKind));
        choice->insert(new GStringAttribute(c.selected, eAttr_WatermarkName));
        group(eAttr_JobSettings)->insert(choice);
        auto* named = new GAttributeComposite(eAttr_StoredDefinitions);
        auto* list = new GAttributeComposite(eAttr_WatermarkList);
        for (const char* text : {"Copy", "Draft"}) {
            // The definitions share key 0, so the name inside is what tells them apart.
            auto* entry = new GAttributeComposite(0);
            entry->insert(new GStringAttribute(text, eAttr_WatermarkDefinitionName));
            list->insert(entry);
        }
        named->insert(list);
        settings()->insert(named);

        std::unique_ptr<GAttributeComposite> selected(m_context.selectedNamedEntry());
        std::unique_ptr<GAttributeComposite> entry(m_context.watermarkEntry());
        EXPECT_EQ(entry->key(), eAttr_WatermarkChoice);
        if (c.found) {
            ASSERT_NE(selected, nullptr);
            // A found watermark joins two sources: the definition's own entries and the placement
            // and kind from the job's choice.
            EXPECT_STREQ(
                dynamic_cast<GStringAttribute*>(entry->findByKey(eAttr_WatermarkDefinitionName))->value().data(),
                "Draft");
            EXPECT_EQ(jobNumberIn(entry.get(), eAttr_WatermarkPages), c.placement);
            EXPECT_EQ(jobNumberIn(entry.get(), eAttr_WatermarkKind), c.kind);
        } else {
            EXPECT_EQ(selected, nullptr);
            // The only entry is the placement 2, so nothing of the job's unusable choice gets
            // through.
            EXPECT_EQ(entry->entries(), 1u);
            EXPECT_EQ(jobNumberIn(entry.get(), eAttr_WatermarkPages), 2);
        }
    }
}

// The context remembers the last join and cap and returns null when a request repeats them. The
// first request yields an attribute, since nothing equal was sent before.
TEST_F(JobContextTest, LineAttributesAreSentOnlyWhenTheyChange)
{
    GAttribute* round = m_context.lineJoinAttribute(1, 10.0f);
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(dynamic_cast<GJoint*>(round)->style(), 1);
    EXPECT_EQ(m_context.lineJoinAttribute(1, 10.0f), nullptr);
    GAttribute* miter = m_context.lineJoinAttribute(0, 4.0f);
    ASSERT_NE(miter, nullptr);
    EXPECT_EQ(miter->isA(), ClassID::GMiterJoint);
    EXPECT_EQ(m_context.lineJoinAttribute(0, 4.0f), nullptr);
    // For a miter the limit counts as part of the value, so moving from 4.0 to 4.5 is a change
    // although the style stays 0.
    EXPECT_NE(m_context.lineJoinAttribute(0, 4.5f), nullptr);
    // The comparison is with the latest join, not with all earlier ones: the round join of the
    // beginning has to be sent again.
    EXPECT_NE(m_context.lineJoinAttribute(1, 10.0f), nullptr);

    GAttribute* cap = m_context.lineCapAttribute(2);
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(dynamic_cast<GCap*>(cap)->style(), 2);
    EXPECT_EQ(m_context.lineCapAttribute(2), nullptr);
    EXPECT_NE(m_context.lineCapAttribute(0), nullptr);
}

TEST_F(JobContextTest, NestedPathsCollectIntoTheOutermostPath)
{
    // Ending a path that was not begun is harmless: it returns 0 and makes no path call.
    EXPECT_EQ(m_context.endPath(0), 0);
    EXPECT_EQ(m_context.currentPath(), nullptr);
    EXPECT_TRUE(m_context.pathCalls.empty());

    m_context.beginPath();
    GPathGraphic* outer = m_context.currentPath();
    m_context.beginPath();
    EXPECT_EQ(m_context.pathDepth(), 2u);
    EXPECT_EQ(m_context.endPath(1), 1);  // request 1 closes the figure
    // Ending the inner path adds it to the outer one as a child and makes the outer one current
    // again.
    ASSERT_EQ(m_context.currentPath(), outer);
    ASSERT_EQ(outer->entries(), 1u);
    // The qualified name picks the iterator of GGraphicComposite itself, whatever GPathGraphic may
    // override, so it walks the child graphics.
    std::unique_ptr<MIterator> children(outer->GGraphicComposite::newIterator());
    // The iterator starts before the first child; it must be advanced once before key() is valid.
    ASSERT_TRUE(++*children);
    EXPECT_EQ(dynamic_cast<GPathGraphic*>(children->key())->isClosed(), 1);
    EXPECT_EQ(m_context.endPath(7), 0);
    // One call in all, with the request 7 of the outermost end; the nested end above caused none.
    EXPECT_EQ(m_context.pathCalls, (std::vector<std::string> {"outermost 7"}));
    EXPECT_EQ(m_context.currentPath(), outer);  // kept for clipping
}

// Clip mode 2 keeps the fill mode as its rule: fill mode 1 gives rule 0 and 2 gives rule 1. Clip
// mode 3 makes a region instead, with rule 0 for either fill mode.
TEST_F(JobContextTest, ClipToPathModes)
{
    const struct {
        uint16_t fillMode;
        uint16_t clipMode;
        int32_t region;
        int32_t rule;
    } cases[] = {{1, 2, 0, 0}, {2, 2, 0, 1}, {1, 3, 1, 0}, {2, 3, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fillMode * 10 + c.clipMode);
        m_context.beginPath();
        (void)m_context.endPath(0);
        // Set beforehand so that the 0 expected below proves that a new clip marks itself as not
        // yet sent.
        m_context.setClipSent(1);
        EXPECT_EQ(m_context.clipToPath(c.fillMode, c.clipMode), 1);
        ASSERT_NE(m_context.currentClip(), nullptr);
        EXPECT_EQ(m_context.currentClip()->clipRegion(), c.region);
        EXPECT_EQ(m_context.currentClip()->clipRule(), c.rule);
        EXPECT_EQ(m_context.currentClip()->key(), eAttr_Clip);
        // Clipping uses the path up, so a second clip needs a new beginPath() and endPath().
        EXPECT_EQ(m_context.currentPath(), nullptr);
        EXPECT_EQ(m_context.clipSent(), 0);
        EXPECT_EQ(bundleClip(), ClassID::GClipToPath);
    }
    // Without a path the clip is the page.
    EXPECT_EQ(m_context.clipToPath(1, 2), 1);
    // The clip left by the last case is dropped. The context holds null for the page, while the
    // bundle names it explicitly as GClipToPage.
    EXPECT_EQ(m_context.currentClip(), nullptr);
    EXPECT_EQ(bundleClip(), ClassID::GClipToPage);
    // An unknown clip mode is refused with 0.
    EXPECT_EQ(m_context.clipToPath(1, 4), 0);
}

TEST_F(JobContextTest, RestoreStateBringsBackLineValuesAndClip)
{
    // Values to be saved. They are chosen to differ from those set after the save, so the restore
    // has something to bring back.
    m_context.drawingValues().lineCap = 2;
    m_context.drawingValues().lineJoin = 0;
    m_context.drawingValues().miterLimit = 3.0f;
    m_context.beginPath();
    (void)m_context.endPath(0);
    EXPECT_EQ(m_context.clipToPath(1, 2), 1);
    EXPECT_EQ(m_context.clipToPath(0, 0), 1);  // save
    m_context.drawingValues().lineCap = 0;
    m_context.drawingValues().lineJoin = 1;
    EXPECT_EQ(m_context.clipToPath(1, 2), 1);  // no path: the page
    EXPECT_EQ(m_context.currentClip(), nullptr);

    EXPECT_EQ(m_context.clipToPath(0, 1), 1);  // restore
    EXPECT_EQ(m_context.drawingValues().lineCap, 2);
    EXPECT_EQ(m_context.drawingValues().lineJoin, 0);
    ASSERT_NE(m_context.currentClip(), nullptr);
    // Restoring does more than reset the context's values: it also puts cap, join and clip into
    // the held bundle, so the device can be told of them.
    auto* bundle = dynamic_cast<GGraphicBundle*>(m_context.countedHandle(GJobContext::kBundleHandle).get());
    ASSERT_NE(bundle, nullptr);
    ASSERT_NE(bundle->cap(), nullptr);
    EXPECT_EQ(dynamic_cast<GCap*>(bundle->cap())->style(), 2);
    ASSERT_NE(bundle->join(), nullptr);
    // Join 0 is a miter, which is why the saved limit of 3.0 comes back inside a GMiterJoint.
    EXPECT_FLOAT_EQ(dynamic_cast<GMiterJoint*>(bundle->join())->miterLimit(), 3.0f);
    ASSERT_NE(bundle->clip(), nullptr);
    EXPECT_EQ(bundle->clip()->isA(), ClassID::GClipToPath);

    // An empty stack leaves the page as the clip.
    m_context.restoreState();
    // The one saved state was used up by the restore above, so this call finds the stack empty.
    EXPECT_EQ(m_context.currentClip(), nullptr);
    // Fetched again, because restoring may have put another bundle in place and the old pointer
    // must not be relied on.
    bundle = dynamic_cast<GGraphicBundle*>(m_context.countedHandle(GJobContext::kBundleHandle).get());
    ASSERT_NE(bundle->clip(), nullptr);
    EXPECT_EQ(bundle->clip()->isA(), ClassID::GClipToPage);
    EXPECT_EQ(bundle->cap(), nullptr);
}

TEST_F(JobContextTest, FreshBundleIsReusedOnlyWhenNobodyElseHoldsIt)
{
    GGraphicBundle* first = m_context.freshBundle();
    first->setCap(new GCap(1, 0));
    // The context is the sole holder here, so it empties the same object and returns it; the cap
    // inserted above is gone.
    EXPECT_EQ(m_context.freshBundle(), first);
    EXPECT_EQ(first->entries(), 0u);
    // A second holder stands for a bundle already handed on. Emptying it now would change what
    // that holder sees, so the context must make a new one.
    const MHandle<GGraphicBundle> sent(first);
    GGraphicBundle* second = m_context.freshBundle();
    EXPECT_NE(second, first);
    // Only `sent` still refers to the first bundle; the context gave up its reference when it
    // changed over.
    EXPECT_EQ(sent->references(), 1u);
}

// The setting comes before the plain flags: 2 stays 2 despite 0x200000. Without it 0x400000 gives
// mode 2, and 0x200000 gives 3 even beside 0x400000. The forcing flags 0x4000000 and 0x8000000
// overrule both with mode 3, but only when capability bit 1 or bit 2 respectively is missing. With
// nothing to decide, the mode is 1.
TEST_F(JobContextTest, RenderModeFromSettingsFlagsAndCapabilities)
{
    const struct {
        const char* name;
        int16_t setting;  // -1: absent
        uint32_t flags;
        std::vector<uint32_t> capability136;
        int16_t mode;
    } cases[] = {
        {"setting 2", 2, 0x200000, {}, 2},
        {"no setting, flag for mode 2", -1, 0x400000, {1, 2}, 2},
        {"flag for mode 3", -1, 0x200000 | 0x400000, {}, 3},
        {"forced without capability bit 1", -1, 0x400000 | 0x4000000, {2}, 3},
        {"not forced with capability bit 1", -1, 0x4000000, {1}, 1},
        {"second force without bit 2", 1, 0x8000000, {1}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useModel(ClassID::GOcelune);
        // Must follow useModel(), since the capabilities go into the configuration of the new
        // model.
        setCapability(eAttr_CapabilityFlags, c.capability136);
        m_context.setSettings(nullptr);
        if (c.setting >= 0) group(eAttr_JobSettings)->insert(new GValueAttribute(c.setting, eAttr_RenderMode));
        m_context.setApplicationFlags(c.flags);
        // The mode is worked out here, after setting, flags and capabilities are all in place.
        m_context.readJobSettings();
        EXPECT_EQ(m_context.renderMode(), c.mode);
    }
}

TEST_F(JobContextTest, PostScriptOptionsAreCheckedAgainstTheirRange)
{
    useModel(ClassID::GPostScript);
    group(eAttr_JobSettings)->insert(new GValueAttribute(7, eAttr_PostScriptOption570));
    group(eAttr_JobSettings)->insert(new GValueAttribute(9, eAttr_PostScriptOption571));
    group(eAttr_JobSettings)->insert(new GValueAttribute(1, eAttr_AlternateTextTable));
    m_context.readJobSettings();
    EXPECT_EQ(m_context.isPostScript(), 1);
    EXPECT_EQ(m_context.generatorClassID(), ClassID::GPostScript);
    // Values out of range fall back to a default of each option's own: 7 becomes 2 for the first,
    // 9 becomes 0 for the second.
    EXPECT_EQ(m_context.postScriptOptionA(), 2);
    EXPECT_EQ(m_context.postScriptOptionB(), 0);
    EXPECT_EQ(m_context.alternateTextTable(), 0);
}

TEST_F(JobContextTest, ScaledPageOnlyForFactorsOtherThanOneAndZero)
{
    // The entry alone, without bits, is enough to turn page scaling on once the settings are read
    // again.
    setCapability(eAttr_LayoutCapabilities, {});
    m_context.readJobSettings();
    ASSERT_EQ(m_context.pageScaling(), 1);
    const struct {
        GScaleFactors factors;
        int32_t scaled;
    } cases[] = {{{1.0f, 1.0f}, 0}, {{0.0f, -0.0f}, 0}, {{0.5f, 0.5f}, 1}, {{1.0f, 0.5f}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factors.x());
        // newPageStart() asks the model for its factors, so they are scripted before the page is
        // made.
        m_model->factors = c.factors;
        std::unique_ptr<GPageStart> page(m_context.newPageStart());
        EXPECT_EQ(m_context.isScaledPage(), c.scaled);
        EXPECT_EQ(m_context.scaleFactors(), c.factors);
    }
    // A page whose factors are known sends nothing to flush.
    m_model->classes.clear();
    EXPECT_EQ(m_context.flushPageStart(), 0);
    EXPECT_TRUE(m_model->classes.empty());
}

TEST_F(JobContextTest, PassThroughGoesAfterThePendingPageStartExceptDirectPostScript)
{
    const uint8_t bytes[] = {1, 2, 3};
    m_context.setPageStartPending();
    EXPECT_EQ(m_context.passThrough(bytes, 3, ClassID::GOcelune, 1, 1, 0), 0);
    // The held-back page start goes out first, so the raw bytes land on a page that has begun.
    EXPECT_EQ(m_model->classes, (std::vector<RWClassID> {ClassID::GPageStart, ClassID::GPassThroughCommand}));

    useModel(ClassID::GPostScript);
    m_context.readJobSettings();
    // The first part used up its page start, so a new one is made pending for the PostScript case.
    m_context.setPageStartPending();
    EXPECT_EQ(m_context.passThrough(bytes, 3, ClassID::GPostScript, 0, 1, 0), 0);
    EXPECT_EQ(m_model->classes, (std::vector<RWClassID> {ClassID::GPassThroughCommand}));
    // PostScript data for a PostScript printer goes out alone and leaves the page start waiting
    // for a later command.
    EXPECT_EQ(m_context.isPageStartPending(), 1);
}

// A non-zero device status is returned as it is, before the command or the page start is sent. The
// page start stays pending, so it is not lost when the device recovers.
TEST_F(JobContextTest, DeviceStatusRefusesDrawingCommands)
{
    m_context.status = 12;
    m_context.setPageStartPending();
    EXPECT_EQ(m_context.sendDrawingCommand(new GNoCommand(0)), 12);
    EXPECT_TRUE(m_model->classes.empty());
    EXPECT_EQ(m_context.isPageStartPending(), 1);
}

TEST_F(JobContextTest, InvalidateStartsAFreshJob)
{
    m_context.setDocumentPending(u"Doc", u"out");
    m_context.setAborted(1);
    m_context.beginPath();
    // Takes the font database away, so the check after invalidate() sees one that was made anew.
    m_context.dropJobResources();
    EXPECT_EQ(m_context.fontDatabase(), nullptr);
    m_context.invalidate(nullptr);
    EXPECT_EQ(m_context.isDocumentStartPending(), 0);
    EXPECT_EQ(m_context.isInDocument(), 0);
    EXPECT_EQ(m_context.isAborted(), 0);
    EXPECT_EQ(m_context.documentName().length(), 0u);
    EXPECT_EQ(m_context.currentPath(), nullptr);
    ASSERT_NE(m_context.fontDatabase(), nullptr);
    EXPECT_EQ(m_context.fontDatabase()->owner(), &m_context);
    // Font code reaches the database through this hook, so the hook must follow the new database
    // too.
    EXPECT_EQ(GFontContextHooks::databaseOf(&m_context), m_context.fontDatabase());
}

// A PostScript job whose application lays out pages itself (application
// flag 0x20000) with several pages a sheet gets the layout from the printer
// language: the n-up filter of its chain prints one page per sheet.
TEST_F(JobContextTest, TheNupFilterStandsAsideWhenThePostScriptLayoutIsOn)
{
    // Makes a new group at each call, because one goes into the job settings and another into the
    // document start, and each tree owns its entries.
    const auto nupGroup = [] {
        auto* group = new GAttributeComposite(eAttr_NupSettings);
        group->insert(new GValueAttribute(4, eAttr_PagesPerSheet));
        return group;
    };
    for (const auto& c : kPostScriptLayoutCases) {
        SCOPED_TRACE(testing::Message() << c.language << " flags " << c.flags);
        readPostScriptLayoutJob(c, nupGroup());

        const MHandle<GCommand> start(new GDocumentStart(u"Doc", u"out", &m_context, 0));
        auto* state = static_cast<GState*>(start->state());
        // The medium and orientation give the filter a page to lay out, so in the two cases
        // without PostScript layout it can really work with four pages a sheet.
        state->insert(new GMedia("Letter", GPoint(5100, 6600), GPoint(4860, 6360), GPoint(120, 120), 0, 1, 600, 600,
            eAttr_PageMedia, 0, "", ""));
        state->insert(new GValueAttribute(0, eAttr_Orientation));
        state->insert(nupGroup());
        GNupFilter filter("Nup", nullptr, nullptr, 0, nullptr);
        filter.reset();
        (void)MHandle<GCommand>(filter.process(start.get()));
        EXPECT_EQ(filter.isEnabled(), c.postScriptLayout == 0);
        // The document start still asks for 4 pages; a filter standing aside reports 1 and offers
        // no capabilities.
        EXPECT_EQ(filter.pagesPerSheet(), c.postScriptLayout == 0 ? 4 : 1);
        EXPECT_EQ(filter.capabilities(), c.postScriptLayout == 0 ? 42 : 0);
    }
}

// Such a job gets its booklet from the printer too: the booklet filter
// stands aside even when the document start asks for a booklet, and the
// document start passes as it came instead of being spooled.
TEST_F(JobContextTest, TheBookletFilterStandsAsideWhenThePostScriptLayoutIsOn)
{
    // Lives for the whole test, because the cases in which the filter works spool their document
    // into files.
    const kv::test::TempStateRoot root;
    for (const auto& c : kPostScriptLayoutCases) {
        SCOPED_TRACE(testing::Message() << c.language << " flags " << c.flags);
        readPostScriptLayoutJob(c, new GValueAttribute(1, eAttr_Booklet));

        const MHandle<GCommand> start(new GDocumentStart(u"Doc", u"out", &m_context, 0));
        start->state()->insert(new GValueAttribute(1, eAttr_Booklet));
        GBookletFilter filter(0);
        filter.reset();
        const MHandle<GCommand> passed(filter.process(start.get()));
        EXPECT_EQ(filter.isEnabled(), c.postScriptLayout == 0);
        // While spooling, the filter keeps the start and answers with GNoCommand; standing aside,
        // it returns the start itself.
        EXPECT_EQ(passed->isA(), c.postScriptLayout == 0 ? ClassID::GNoCommand : ClassID::GDocumentStart);
        EXPECT_EQ(filter.capabilities(), c.postScriptLayout == 0 ? 62 : 0);
        // The filter gets an abort before the spool folder is dropped, so that it ends its job
        // first and the next case starts without one.
        const MHandle<GCommand> abort(new GJobAbort(0));
        (void)MHandle<GCommand>(filter.process(abort.get()));
        m_context.dropSpoolFolder();
    }
}

}  // namespace
