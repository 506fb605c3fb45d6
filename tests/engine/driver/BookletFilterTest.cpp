/*
 * Checks how a booklet filter orders, holds back and releases pages, first through its two static
 * order functions and then with whole documents. Each page carries its number as a mark, so the
 * marks that come out show the order of the pages, with blank pages leaving none. The filter
 * spools what it is given and sends nothing on until the document end or a manual duplex marker.
 * What comes out then is a changed document start and pages imposed two to a side. Further tests
 * cover a damaged spool file and the stored form.
 */
#include "engine/attributes/SettingReader.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GNullCommand.h"
#include "engine/driver/GBookletFilter.h"
#include "engine/driver/PageFilterSupport.h"
#include "tests/engine/driver/SpoolFilterTestSupport.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

namespace {

using kv::test::NewLetter;
using kv::test::NewMedia;
using kv::test::SpoolChain;

TEST(BookletOrderTest, SheetSidesTakeThePagesInBookletOrder)
{
    using Order = std::vector<uint32_t>;
    // Two entries make a sheet side and four make a sheet. The two pages of a side add up to the
    // page count plus one: for 8 pages the sides are 8 1, 2 7, 6 3 and 4 5, each making 9. Booklet
    // 2 swaps the pages within each side. Innermost first moves whole sheets and leaves the order
    // inside them alone, so 6 3 4 5 comes before 8 1 2 7. No pages give an empty order.
    const struct {
        uint32_t pages;
        int16_t booklet;
        Order outermost, innermost;
    } cases[] = {
        {4, 1, {4, 1, 2, 3}, {4, 1, 2, 3}},
        {4, 2, {1, 4, 3, 2}, {1, 4, 3, 2}},
        {8, 1, {8, 1, 2, 7, 6, 3, 4, 5}, {6, 3, 4, 5, 8, 1, 2, 7}},
        {8, 2, {1, 8, 7, 2, 3, 6, 5, 4}, {3, 6, 5, 4, 1, 8, 7, 2}},
        {0, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages, booklet " + std::to_string(c.booklet));
        EXPECT_EQ(GBookletFilter::outermostFirst(c.pages, c.booklet), c.outermost);
        EXPECT_EQ(GBookletFilter::innermostFirst(c.pages, c.booklet), c.innermost);
    }
}

// Shared by the tests that run whole documents. Its print() sends the start and the pages but no
// document end, so a test can look at the held-back state first or end the document in another
// way.
class BookletFilterTest : public ::testing::Test {
protected:
    // A booklet document of `pages` letter pages; each page start carries
    // the page's number under key 1.
    void print(SpoolChain& chain, int pages, std::vector<std::pair<int32_t, int16_t>> values, bool bookletPaper = false)
    {
        auto* state = new GState(eAttr_DocumentState);
        for (const auto& [key, value] : values)
            state->insert(new GValueAttribute(value, key));
        state->insert(NewLetter());
        if (bookletPaper) {
            // A second medium in the same state. It needs its own key to be found as the booklet
            // paper beside the document's letter medium.
            GMedia* paper = NewMedia({6600, 10200}, {120, 120}, {6360, 9960}, 17, 90);
            paper->setKey(eAttr_BookletMedia);
            state->insert(paper);
        }
        chain.send(new GDocumentStart(u"Doc", u"out", &chain.context, state, 0));
        // Marks count from 1, matching the page numbers of the order functions, so the expected
        // marks can be compared with those orders directly.
        for (int32_t mark = 1; mark <= pages; ++mark) {
            GState* pageState = kv::test::PageState(NewLetter());
            pageState->insert(new GValueAttribute(static_cast<int16_t>(mark), 1));
            chain.page(mark, pageState);
        }
    }

    // Made anew for each test and destroyed after the test body, so it outlives the chains
    // declared there.
    kv::test::TempStateRoot m_root;
};

TEST_F(BookletFilterTest, PagesArePaddedImposedTwoToASideAndSentAtTheEnd)
{
    // Five pages are padded to eight, the next multiple of four. The expected marks are the sheet
    // order with 6, 7 and 8 struck out: 1 8, 7 2, 3 6, 5 4 leaves 1, 2, 3, 5, 4. Without a sheet
    // order the result is the same as with 0, outermost first.
    const struct {
        const char* name;
        std::vector<std::pair<int32_t, int16_t>> values;
        std::vector<int32_t> marks;
    } cases[] = {
        // 8 1 | 2 7 | 6 3 | 4 5, pages 6 to 8 blank.
        {"outermost first", {{eAttr_Booklet, 1}, {eAttr_BookletOption288, 0}}, {1, 2, 3, 4, 5}},
        {"no sheet order", {{eAttr_Booklet, 1}}, {1, 2, 3, 4, 5}},
        // 1 8 | 7 2 | 3 6 | 5 4
        {"right to left", {{eAttr_Booklet, 2}, {eAttr_BookletOption288, 0}}, {1, 2, 3, 5, 4}},
        // 6 3 | 4 5 | 8 1 | 2 7
        {"innermost first", {{eAttr_Booklet, 1}, {eAttr_BookletOption288, 1}}, {3, 4, 5, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpoolChain chain(new GBookletFilter(0), 1);
        print(chain, 5, c.values);
        // Not even the document start has gone on yet, because the filter still has to change it.
        EXPECT_TRUE(chain.recorder->seen.empty());
        EXPECT_EQ(chain.filter->capabilities(), 62);
        chain.send(new GDocumentEnd(0));
        EXPECT_EQ(chain.marks(), c.marks);
        // Four sheet sides of two pages; the blank pages carry the first page's state.
        int sides = 0;
        for (const auto& command : chain.recorder->seen) {
            if (command->isA() != ClassID::GPageStart) continue;
            ++sides;
        }
        // Eight pages, two to a side, give four page starts. Counting five or eight would mean
        // that padding or imposition was skipped.
        EXPECT_EQ(sides, 4);
        const GCommand& start = *chain.recorder->seen.front();
        ASSERT_EQ(start.isA(), ClassID::GDocumentStart);
        // Two upright pages side by side make a landscape side: the inner n-up
        // turns the layout and binds at the short edge.
        EXPECT_EQ(AttributeNumber(start.state()->findByKey(eAttr_Duplex)), 1);
        // The n-up settings are used up by the imposition. Left in the start, they would ask for
        // it a second time further down the chain.
        EXPECT_EQ(start.state()->findByKey(eAttr_NupSettings), nullptr);
        EXPECT_EQ(chain.recorder->seen.back()->isA(), ClassID::GDocumentEnd);
        chain.context.dropSpoolFolder();
    }
}

TEST_F(BookletFilterTest, TheDocumentStartCarriesTheBookletPaperAndLeavesTheOriginalAlone)
{
    SpoolChain chain(new GBookletFilter(0), 1);
    auto* state = new GState(eAttr_DocumentState);
    state->insert(new GValueAttribute(1, eAttr_Booklet));
    state->insert(new GValueAttribute(0, eAttr_Orientation));
    state->insert(NewLetter());
    GMedia* paper = NewMedia({6600, 10200}, {120, 120}, {6360, 9960}, 17, 90);
    paper->setKey(eAttr_BookletMedia);
    state->insert(paper);
    // Keeps the state alive beyond the document start that carries it, so the checks at the end
    // can still read it.
    const MHandle<MPersistentObject> original(state);
    chain.send(new GDocumentStart(u"Doc", u"out", &chain.context, state, 0));
    chain.page(1, kv::test::PageState(NewLetter()));
    chain.send(new GDocumentEnd(0));
    const GCommand& start = *chain.recorder->seen.front();
    ASSERT_EQ(start.isA(), ClassID::GDocumentStart);
    const GMedia* sheet = PageFilter::media(start.state(), eAttr_PageMedia);
    ASSERT_NE(sheet, nullptr);
    // The paper turned upright, as the document is.
    EXPECT_EQ(sheet->paperSize(), GPoint(10200, 6600));
    EXPECT_EQ(sheet->mediaCode(), 17);
    // Settings the filter needs for its own output must go into a copy. The caller's state may not
    // gain them.
    EXPECT_EQ(original->findByKey(eAttr_Duplex), nullptr);
    EXPECT_EQ(original->findByKey(eAttr_NupSettings), nullptr);
}

// A booklet sheet is folded across its long side and turns about its short
// edge. The inner n-up turns an upright sheet's layout and so binds it at
// the short edge; a sheet already lying across (the booklet paper turned to
// the document) kept the long edge, and its backs printed upside down.
TEST_F(BookletFilterTest, TheSheetIsBoundAtItsShortEdgeHoweverItLies)
{
    // Three ways for the sheet to lie, all with the same expected duplex value of 1. Four pages
    // need no padding, so the order is simply 4, 1, 2, 3.
    const struct {
        const char* name;
        int16_t orientation;
        bool bookletPaper;
    } cases[] = {
        {"upright letter", 0, false},
        {"letter across", 90, false},
        {"booklet paper across an upright document", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpoolChain chain(new GBookletFilter(0), 1);
        print(chain, 4, {{eAttr_Booklet, 1}, {eAttr_Orientation, c.orientation}}, c.bookletPaper);
        chain.send(new GDocumentEnd(0));
        const GCommand& start = *chain.recorder->seen.front();
        ASSERT_EQ(start.isA(), ClassID::GDocumentStart);
        EXPECT_EQ(AttributeNumber(start.state()->findByKey(eAttr_Duplex)), 1);
        EXPECT_EQ(chain.marks(), (std::vector<int32_t> {4, 1, 2, 3}));
        chain.context.dropSpoolFolder();
    }
}

TEST_F(BookletFilterTest, ADocumentThatDoesNotAskPassesUnchanged)
{
    SpoolChain chain(new GBookletFilter(0), 1);
    print(chain, 3, {});
    chain.send(new GDocumentEnd(0));
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {1, 2, 3}));
    // A start without the booklet attribute switches the filter off. Its capabilities then drop to
    // 0, from the 62 seen while it makes a booklet.
    EXPECT_FALSE(chain.filter->isEnabled());
    EXPECT_EQ(chain.filter->capabilities(), 0);
}

TEST_F(BookletFilterTest, AtAMarkerTheWholeBookletGoesOnAndTheEndPassesAlone)
{
    SpoolChain chain(new GBookletFilter(0), 1);
    print(chain, 4, {{eAttr_Booklet, 1}});
    chain.send(new GNullCommand(0));
    // The marker releases the booklet just as a document end would. It must itself come after the
    // pages, so it is the last command recorded.
    chain.send(new GManualDuplexFirstHalf(0));
    EXPECT_EQ(chain.marks(), (std::vector<int32_t> {4, 1, 2, 3}));
    EXPECT_EQ(chain.recorder->seen.back()->isA(), ClassID::GManualDuplexFirstHalf);
    const size_t before = chain.recorder->seen.size();
    chain.send(new GDocumentEnd(0));
    // Exactly one more command may arrive. A larger count would mean that the booklet was sent a
    // second time.
    ASSERT_EQ(chain.recorder->seen.size(), before + 1);
    EXPECT_EQ(chain.recorder->seen.back()->isA(), ClassID::GDocumentEnd);
}

// A page whose file can no longer be read back fails the booklet at its end
// with error 2, and the job abort that follows removes the spool.
TEST_F(BookletFilterTest, ADamagedPageFileEndsTheJobWithAnError)
{
    SpoolChain chain(new GBookletFilter(0), 1);
    print(chain, 2, {{eAttr_Booklet, 1}, {eAttr_BookletOption288, 0}});
    // The order matters: the page files exist only once the pages are printed, and they are read
    // back at the document end. The ASSERT stops the test if the record could not be damaged,
    // since the end would then succeed.
    ASSERT_TRUE(kv::test::damageRecordClass(
        std::filesystem::path(chain.context.spoolFolder()) / "0.pg", ClassID::GRectangleGraphic));
    const MHandle<GCommand> answer = chain.send(new GDocumentEnd(0));
    ASSERT_TRUE(answer);
    // The answer can be the error itself or an object that contains it. The exact class ID makes
    // the static cast valid; otherwise the error is searched for inside the answer.
    const auto* error = answer->isA() == ClassID::GErrorCommand
        ? static_cast<const GErrorCommand*>(answer.get())
        : dynamic_cast<const GErrorCommand*>(answer->findByClassID(ClassID::GErrorCommand));
    ASSERT_NE(error, nullptr) << answer->isA();
    EXPECT_EQ(error->errorCode(), 2);
    chain.send(new GJobAbort(0));
    chain.context.dropSpoolFolder();
    // The check comes last because the files are needed until the abort. After a failed booklet,
    // nothing may stay behind.
    EXPECT_TRUE(kv::test::temporaryDirectoryEmpty());
}

TEST_F(BookletFilterTest, StoredFormIsThePeripheralPartAndAVersion)
{
    kv::test::FileForm form;
    const GBookletFilter filter(3);
    const std::string bytes = form.save(&filter);
    const auto restored = form.restore<GBookletFilter>(bytes);
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->isEquivalent(&filter));
    // Saving the restored filter again would show a difference in the bytes that isEquivalent does
    // not look at.
    EXPECT_EQ(form.save(restored.get()), bytes);
}

}  // namespace
