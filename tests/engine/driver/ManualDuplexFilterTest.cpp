/*
 * Sends spooled documents through a GManualDuplexFilter and checks what a recorder behind it
 * receives. The pages go in first, the first-half marker releases one side of the sheets, and the
 * document end releases the other. install() fills the chain's context before print() sends the
 * document start, because the order of the halves and the feed tray depend on the printer settings
 * placed there. Page order is read from marks(), while feeds() gives the tray and turn of each
 * page start, blank pages included.
 */
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GPrinter.h"
#include "engine/device/GTray.h"
#include "engine/driver/GManualDuplexFilter.h"
#include "engine/driver/GReverseFilter.h"
#include "engine/foundation/GConfiguration.h"
#include "tests/engine/driver/SpoolFilterTestSupport.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using kv::test::SpoolChain;

// The kind picks both side and direction: 0 and 1 are the odd pages going up and down, 2 and 3 the
// even pages going up and down. The order numbers in the tests below are these kinds. No pages
// gives an empty half.
TEST(ManualDuplexHalvesTest, EachKindTakesItsPagesInItsDirection)
{
    using Pages = std::vector<uint32_t>;
    EXPECT_EQ(GManualDuplexFilter::halfPages(0, 6), (Pages {1, 3, 5}));
    EXPECT_EQ(GManualDuplexFilter::halfPages(1, 6), (Pages {5, 3, 1}));
    EXPECT_EQ(GManualDuplexFilter::halfPages(2, 6), (Pages {2, 4, 6}));
    EXPECT_EQ(GManualDuplexFilter::halfPages(3, 6), (Pages {6, 4, 2}));
    EXPECT_EQ(GManualDuplexFilter::halfPages(3, 0), (Pages {}));
}

// What the printer reports: no duplex unit unless asked, its back-side mode,
// an input device with trays 1 and 4 (4 holding `capacity` sheets) and an
// output device with bin 1 of `binMode`.
struct Printer {
    // The tables below fill this struct by position, so the order of the fields matters: {0, 3,
    // 100, 2} is no duplex unit, back-side mode 3, 100 sheets in tray 4 and bin mode 2.
    int16_t duplexUnit = 0;
    int16_t backSideMode = 1;
    int32_t capacity = 100;
    int32_t binMode = 1;
};

class ManualDuplexFilterTest : public ::testing::Test {
protected:
    void install(SpoolChain& chain, const Printer& printer)
    {
        auto* model = new GPeripheralComposite;
        model->setKey(eAttr_DeviceModel);
        auto* device = new GPrinter;
        device->setKey(eAttr_Printer);
        model->insert(device);
        chain.context.setDeviceModel(model);
        GConfiguration* configuration = chain.context.configuration();
        // A failed ASSERT returns from install() alone; the calling test would go on with a
        // printer that is only partly set up.
        ASSERT_NE(configuration, nullptr);
        configuration->insert(new GValueAttribute(printer.duplexUnit, eAttr_DuplexUnit));
        configuration->insert(new GValueAttribute(printer.backSideMode, eAttr_PrintOnBackSide));
        auto* devices = new GAttributeComposite(eAttr_PaperHandlingDevices);
        auto* input = new GPaperHandlingDevice("Trays", GPaperHandlingDevice::eKind_Input, 0, 1, 0, 0, 0);
        auto* trays = new GAttributeComposite;
        // Tray 1 feeds the pages as print() sends them, and tray 4 is the one most tests name as
        // the second pass source. A source of 9 matches neither.
        trays->insert(new GTray("Tray 1", 1, 0));
        trays->insert(new GTray("Tray 4", 4, 0, 0, printer.capacity, 0, nullptr, 0));
        (void)input->addEntry(1, trays);
        devices->insert(input);
        auto* output = new GPaperHandlingDevice("Bins", GPaperHandlingDevice::eKind_Output, 0, 1, 0, 0, 0);
        auto* bins = new GAttributeComposite;
        bins->insert(new GBin("Top", 1, 0, 0, 250, 0, printer.binMode, 0, 0));
        (void)output->addEntry(1, bins);
        devices->insert(output);
        configuration->insert(devices);
    }

    // Pages fed from tray 1 in portrait, each page start keyed by its number.
    void print(SpoolChain& chain, int pages, int16_t duplex = 2, bool marker = true,
        std::vector<std::pair<int32_t, int16_t>> more = {})
    {
        // The caller's extra settings come first, then duplex and output bin 1, the one bin that
        // install() creates.
        more.insert(more.end(), {{eAttr_Duplex, duplex}, {eAttr_OutputBin, 1}});
        chain.start(more);
        for (int32_t mark = 1; mark <= pages; ++mark) {
            auto* state = new GState(eAttr_PageState);
            state->insert(new GValueAttribute(1, eAttr_PaperSource));
            state->insert(new GValueAttribute(0, eAttr_Orientation));
            chain.page(mark, state);
        }
        // The marker closes the first half while the document is still open. Tests that pass false
        // check what happens when it does not come.
        if (marker) chain.send(new GManualDuplexFirstHalf(0));
    }

    // Each page start the recorder saw: paper source and orientation.
    static std::vector<std::pair<std::optional<int16_t>, std::optional<int16_t>>> feeds(const SpoolChain& chain)
    {
        std::vector<std::pair<std::optional<int16_t>, std::optional<int16_t>>> found;
        for (const auto& command : chain.recorder->seen) {
            // A blank page has a page start too, so five pages give six entries here although
            // marks() lists five numbers.
            if (command->isA() != ClassID::GPageStart) continue;
            // A page start may have no state, and then a null attribute is handed on instead of
            // searching a null state.
            const MPersistentObject* state = command->state();
            found.emplace_back(AttributeNumber(state ? state->findByKey(eAttr_PaperSource) : nullptr),
                AttributeNumber(state ? state->findByKey(eAttr_Orientation) : nullptr));
        }
        return found;
    }

    kv::test::TempStateRoot m_root;
};

TEST_F(ManualDuplexFilterTest, FivePagesPrintTheEvenSideFirstThenTheOddSideFromTheReinsertionTray)
{
    // The source of the second pass is tray 4, which the default printer has.
    SpoolChain chain(new GManualDuplexFilter(4, 0), 1);
    install(chain, {});
    print(chain, 5);
    auto* filter = static_cast<GManualDuplexFilter*>(chain.filter);
    // Order 1 is the odd pages going down and order 3 the even pages going down. Five pages are
    // rounded up to six so that the last sheet has a back: 6, 4, 2 and then 5, 3, 1.
    EXPECT_EQ(filter->secondHalfOrder(), 1);
    EXPECT_EQ(filter->firstHalfOrder(), 3);
    // The first half: page 6 (blank), 4 and 2, then the marker.
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {4, 2}));
    // Three page starts stand against two marks, the third being the blank page 6.
    EXPECT_EQ(feeds(chain).size(), 3u);
    EXPECT_EQ(chain.recorder->seen.back()->isA(), ClassID::GManualDuplexFirstHalf);
    const GCommand& start = *chain.recorder->seen.front();
    ASSERT_EQ(start.isA(), ClassID::GDocumentStart);
    // The chain was started with duplex 2. The document start must come out with 0, since each
    // pass prints one side of the paper.
    EXPECT_EQ(AttributeNumber(start.state()->findByKey(eAttr_Duplex)), 0);

    const size_t firstHalf = chain.recorder->seen.size();
    // The second half is held until the document end arrives, which leaves time for the stack to
    // be put back.
    chain.send(new GDocumentEnd(0));
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {4, 2, 5, 3, 1}));
    using Feed = std::pair<std::optional<int16_t>, std::optional<int16_t>>;
    // Entries 0 to 2 are the first half (blank, 4, 2) and 3 to 5 the second (5, 3, 1), so entry 1
    // is page 4.
    const auto all = feeds(chain);
    ASSERT_EQ(all.size(), 6u);
    // Odd pages from tray 4, turned; even pages as they were.
    EXPECT_EQ(all[1], Feed(1, 0));
    for (size_t i = 3; i < 6; ++i)
        EXPECT_EQ(all[i], Feed(4, 180)) << i;
    // The second pass source is set: no panel message.
    const MPersistentObject* endState = chain.recorder->seen.back()->state();
    EXPECT_TRUE(endState == nullptr || endState->findByKey(eAttr_PanelMessage) == nullptr);
    // Guards against a document end that adds nothing after the marker.
    EXPECT_GT(chain.recorder->seen.size(), firstHalf);
}

TEST_F(ManualDuplexFilterTest, TheHalvesFollowTheBinAndTheBackSideMode)
{
    const struct {
        const char* name;
        Printer printer;
        int16_t secondPassSource;
        // Values are kinds as in halfPages(). In mode 1 with bin mode 2 the odd pages print first
        // going up (0), then the even pages going down (3); the other rows print the even side
        // first. When the source is not among the trays, the even side goes up (2) where it would
        // otherwise go down (3).
        int32_t second, first;
    } cases[] = {
        {"mode 1, bin 1, tray found", {0, 1, 100, 1}, 4, 1, 3},
        {"mode 1, bin 2, tray found", {0, 1, 100, 2}, 4, 3, 0},
        {"mode 2, bin 2, tray found", {0, 2, 100, 2}, 4, 0, 3},
        {"mode 3 takes bin 1's kind", {0, 3, 100, 1}, 4, 1, 3},
        {"mode 3 takes bin 2's kind", {0, 3, 100, 2}, 4, 0, 3},
        {"tray not found", {0, 1, 100, 1}, 9, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpoolChain chain(new GManualDuplexFilter(c.secondPassSource, 0), 1);
        install(chain, c.printer);
        // Two pages make one sheet, which is enough here: the orders are chosen by the time the
        // marker has passed.
        print(chain, 2);
        auto* filter = static_cast<GManualDuplexFilter*>(chain.filter);
        EXPECT_EQ(filter->secondHalfOrder(), c.second);
        EXPECT_EQ(filter->firstHalfOrder(), c.first);
        chain.send(new GDocumentEnd(0));
        // Drops this case's spool folder before the next case builds a chain of its own.
        chain.context.dropSpoolFolder();
    }
}

TEST_F(ManualDuplexFilterTest, AOneSheetTrayFeedsOnlyTheFirstSheetOfTheSecondHalf)
{
    SpoolChain chain(new GManualDuplexFilter(4, 0), 1);
    // Tray 4 holds one sheet here, while the second half of five pages needs three.
    install(chain, {0, 1, 1, 1});
    print(chain, 5);
    chain.send(new GDocumentEnd(0));
    const auto all = feeds(chain);
    ASSERT_EQ(all.size(), 6u);
    // Entry 3 is the first sheet of the second half and takes tray 4. The two after it no longer
    // fit there and fall back to tray 1, the source their pages came with.
    EXPECT_EQ(all[3].first, 4);
    EXPECT_EQ(all[4].first, 1);
    EXPECT_EQ(all[5].first, 1);
}

TEST_F(ManualDuplexFilterTest, WithoutASecondPassSourceTheEndShowsThePanelMessage)
{
    // A second pass source of 0 names no tray for the reinserted stack, so the user has to be told
    // at the panel.
    SpoolChain chain(new GManualDuplexFilter(0, 0), 1);
    install(chain, {});
    print(chain, 2);
    chain.send(new GDocumentEnd(0));
    const GCommand& end = *chain.recorder->seen.back();
    ASSERT_EQ(end.isA(), ClassID::GDocumentEnd);
    ASSERT_NE(end.state(), nullptr);
    // The wait flag goes with the text in the state of the document end.
    EXPECT_EQ(AttributeNumber(end.state()->findByKey(eAttr_PanelMessageWaits)), 1);
    const auto* message = dynamic_cast<const GStringAttribute*>(end.state()->findByKey(eAttr_PanelMessage));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->value().str(), "test");
}

TEST_F(ManualDuplexFilterTest, DocumentsItDoesNotServePassUnchanged)
{
    const struct {
        const char* name;
        Printer printer;
        int16_t duplex;
    } cases[] = {
        {"a duplex unit", {1, 1, 100, 1}, 2},
        {"back-side mode 0", {0, 0, 100, 1}, 2},
        {"one-sided", {0, 1, 100, 1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpoolChain chain(new GManualDuplexFilter(4, 0), 1);
        install(chain, c.printer);
        print(chain, 3, c.duplex, false);
        // No document end has been sent yet, so the pages being here already shows that the filter
        // let them through without holding them back.
        EXPECT_EQ(chain.marks(), (std::vector<int32_t> {1, 2, 3}));
        EXPECT_FALSE(chain.filter->isEnabled());
    }
}

// Without a marker nothing is lost: the document goes on in page order, each
// page fed as it came (no half was printed, so no stack was put back) and
// upright.
TEST_F(ManualDuplexFilterTest, ADocumentWithoutAMarkerGoesOnWhole)
{
    using Feed = std::pair<std::optional<int16_t>, std::optional<int16_t>>;
    // Both two-sided settings must behave alike.
    for (const int16_t duplex : {int16_t(1), int16_t(2)}) {
        SCOPED_TRACE(duplex);
        SpoolChain chain(new GManualDuplexFilter(4, 0), 1);
        install(chain, {});
        print(chain, 3, duplex, false);
        // The filter is active and holds everything, even the document start, because the order of
        // the pages is not known before a marker or the end arrives.
        EXPECT_TRUE(chain.recorder->seen.empty());
        chain.send(new GDocumentEnd(0));
        EXPECT_EQ(chain.marks(), (std::vector<int32_t> {1, 2, 3}));
        EXPECT_EQ(feeds(chain), (std::vector<Feed> {{1, 0}, {1, 0}, {1, 0}}));
        EXPECT_EQ(chain.brackets().front(), ClassID::GDocumentStart);
        EXPECT_EQ(chain.brackets().back(), ClassID::GDocumentEnd);
        chain.context.dropSpoolFolder();
    }
}

// Behind a reverse filter the document arrives whole at the marker, last
// sheet first (5 with a blank back, 3 and 4, 1 and 2): the sheets still carry
// pages 1 and 2, 3 and 4, 5 and the blank, and each half comes out in the
// reverse of its order without the reverse filter (blank, 4, 2 and 5, 3, 1).
TEST_F(ManualDuplexFilterTest, BehindAReverseFilterEachSheetKeepsItsPages)
{
    // The list is in the order of travel: the reverse filter sees the document first and hands its
    // result to the duplex filter.
    SpoolChain chain({new GReverseFilter(0), new GManualDuplexFilter(4, 0)}, 1);
    install(chain, {});
    print(chain, 5, 2, true, {{eAttr_ReversePageOrder, 1}});
    // The first half is 2, 4 and the blank. The blank has no mark but shows as the third entry of
    // feeds().
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {2, 4}));
    EXPECT_EQ(chain.recorder->classes().back(), ClassID::GManualDuplexFirstHalf);
    chain.send(new GDocumentEnd(0));
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {2, 4, 1, 3, 5}));
    using Feed = std::pair<std::optional<int16_t>, std::optional<int16_t>>;
    EXPECT_EQ(feeds(chain), (std::vector<Feed> {{1, 0}, {1, 0}, {1, 0}, {4, 180}, {4, 180}, {4, 180}}));
    const std::vector<RWClassID> brackets = chain.brackets();
    // The document passes through two filters that hold it back, and must still come out with a
    // single start and with its end last.
    EXPECT_EQ(std::count(brackets.begin(), brackets.end(), ClassID::GDocumentStart), 1);
    EXPECT_EQ(brackets.back(), ClassID::GDocumentEnd);
    EXPECT_EQ(AttributeNumber(chain.recorder->seen.front()->state()->findByKey(eAttr_Duplex)), 0);
    chain.context.dropSpoolFolder();
    // With the folder dropped, neither filter may have left a spool file behind.
    EXPECT_TRUE(kv::test::temporaryDirectoryEmpty());
}

TEST_F(ManualDuplexFilterTest, StoredFormKeepsTheSecondPassSource)
{
    kv::test::FileForm form;
    const GManualDuplexFilter filter(4, 3);
    const std::string bytes = form.save(&filter);
    // The filter's own part closes the stored form: a 32-bit 1, then the source as 16 bits, six
    // bytes together.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), kv::test::u32(1) + kv::test::u16(4));
    const auto restored = form.restore<GManualDuplexFilter>(bytes);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->secondPassSource(), 4);
    EXPECT_TRUE(restored->isEquivalent(&filter));
    // The two filters differ in the second pass source alone, so equivalence has to take it into
    // account.
    EXPECT_FALSE(GManualDuplexFilter(5, 3).isEquivalent(&filter));
}

}  // namespace
