/*
 * Checks how a GNupFilter lays out several pages on one sheet and rewrites the command stream to
 * match. The document start supplies the sheet, its margins and the layout settings, from which
 * the filter picks a grid and a list of cells; each page is then scaled into the next cell. Some
 * tests call the filter directly and read its layout, others send whole documents through a
 * FilterChain and read what its recorder saw. Filters are reset before they get a document start.
 * The last two tests cover the stored form.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/driver/GNupFilter.h"
#include "engine/graphics/GPen.h"

#include "tests/engine/commands/StoredCommandBytes.h"
#include "tests/engine/driver/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kv::test::FilterChain;
using kv::test::NewLetter;
using kv::test::PageState;
using kv::test::TransformIn;

struct NupSettings {
    // The constructor is not explicit, so tests can write {4, 2, 1} for pages, order and borders.
    // An empty optional leaves its attribute out of the document, which is not the same as storing
    // 0.
    NupSettings(std::optional<int16_t> pages = 4, std::optional<int16_t> order = 0, int16_t borders = 0,
        std::optional<int16_t> duplex = std::nullopt)
        : pages(pages), order(order), borders(borders), duplex(duplex)
    { }
    std::optional<int16_t> pages;
    std::optional<int16_t> order;
    int16_t borders;
    std::optional<int16_t> duplex;
};

// A document on Letter with 120-dot margins, portrait.
MHandle<GCommand> nupDocument(const NupSettings& settings, GMedia* sheet = NewLetter())
{
    auto* start = new GDocumentStart(u"Doc", u"out", nullptr, 0);
    // The settings are added to the state the command already owns, so the filter finds them where
    // a real document start carries them.
    GState* state = static_cast<GState*>(start->state());
    // A null sheet gives a document without a medium.
    if (sheet != nullptr) state->insert(sheet);
    state->insert(new GValueAttribute(0, eAttr_Orientation));
    if (settings.duplex) state->insert(new GValueAttribute(*settings.duplex, eAttr_Duplex));
    auto* group = new GAttributeComposite(eAttr_NupSettings);
    if (settings.pages) group->insert(new GValueAttribute(*settings.pages, eAttr_PagesPerSheet));
    if (settings.order) group->insert(new GValueAttribute(*settings.order, eAttr_NupOption268));
    group->insert(new GValueAttribute(settings.borders, eAttr_NupOption267));
    state->insert(group);
    return MHandle<GCommand>(start);
}

TEST(NupFilterTest, ChoosesTheGridWhoseCellsAreClosestToThePage)
{
    // The printable area of Letter is 5100 - 240 = 4860 by 6600 - 240 = 6360 dots, and
    // neighbouring cells are 30 dots apart. Turning the sheet by 90 degrees swaps the two lengths.
    const struct {
        int16_t pages;
        int16_t rows, columns;
        int32_t layoutRotation;
        float scale;
        // The tighter direction decides. Five pages on the turned sheet have (6360 - 60) / 3 =
        // 2100 dots of width for 5100, or 0.412, but (4860 - 30) / 2 = 2415 dots of height for
        // 6600, or 0.366, so the height sets the scale.
        size_t cells;
        // For two pages the fourth shape is 3165 wide by 4860 high, or 651. It is 121 away from
        // 772, while the next best, 1518, is 746 away.
        std::array<int64_t, 4> candidates;  // cell shapes x 1000, against the sheet's 772
    } cases[] = {
        // The fourth candidate is closest: the turned sheet.
        {2, 1, 2, 90, static_cast<float>(6330.0 / 2 / 5100), 2, {1535, 1518, 2633, 651}},
        {3, 1, 3, 90, static_cast<float>(6300.0 / 3 / 5100), 3, {2314, 2264, 3975, 432}},
        // A tie: the first of the two.
        {4, 2, 2, 0, static_cast<float>(4830.0 / 2 / 5100), 4, {763, 763, 1310, 1310}},
        {5, 2, 3, 90, static_cast<float>(4830.0 / 2 / 6600), 6, {1150, 1137, 1978, 869}},
        {6, 2, 3, 90, static_cast<float>(4830.0 / 2 / 6600), 6, {1150, 1137, 1978, 869}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages);
        GNupFilter filter("Nup", nullptr, nullptr, 0, nullptr);
        filter.reset();
        const MHandle<GCommand> start = nupDocument({c.pages});
        (void)MHandle<GCommand>(filter.process(start.get()));
        ASSERT_TRUE(filter.isEnabled());
        EXPECT_EQ(filter.rows(), c.rows);
        EXPECT_EQ(filter.columns(), c.columns);
        EXPECT_EQ(filter.layoutRotation(), c.layoutRotation);
        EXPECT_FLOAT_EQ(filter.scale(), c.scale);
        // Five pages get the grid of six, and one cell stays empty.
        EXPECT_EQ(filter.cells().size(), c.cells);
        EXPECT_EQ(filter.capabilities(), 42);
        EXPECT_EQ(filter.sheetMedia().rotation(), c.layoutRotation);
        // 5100 * 1000 / 6600 is 772.7, cut to a whole number.
        EXPECT_EQ(filter.sheetAspect(), 772);
        EXPECT_EQ(filter.candidateRatios(), c.candidates);
    }
}

TEST(NupFilterTest, FillsTheCellsInEachOrder)
{
    // Four cells of 2411 x 3161 at columns 122 and 2563, rows 122 and 3313.
    const GPoint topLeft(122, 122), topRight(2563, 122), bottomLeft(122, 3313), bottomRight(2563, 3313);
    // Orders 0 and 1 start at the top left and go by rows and by columns; 2 and 3 do the same from
    // the top right.
    const struct {
        int16_t order;
        std::vector<GPoint> origins;
    } cases[] = {
        {0, {topLeft, topRight, bottomLeft, bottomRight}},
        {1, {topLeft, bottomLeft, topRight, bottomRight}},
        {2, {topRight, topLeft, bottomRight, bottomLeft}},
        {3, {topRight, bottomRight, topLeft, bottomLeft}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        GNupFilter filter("Nup", nullptr, nullptr, 0, nullptr);
        filter.reset();
        const MHandle<GCommand> start = nupDocument({4, c.order});
        (void)MHandle<GCommand>(filter.process(start.get()));
        std::vector<GPoint> origins;
        for (const GPagePlacement& cell : filter.cells()) {
            origins.push_back(cell.origin());
            // The size is the same in every order. The columns step by 2563 - 122 = 2441, which is
            // the width of 2411 and the gap of 30.
            EXPECT_EQ(cell.size(), GPoint(2411, 3161));
        }
        EXPECT_EQ(origins, c.origins);
    }
}

TEST(PagePlacementTest, TurnsScalesAndCentresThePageInItsCell)
{
    // A cell 1000 wide and 2000 high at (100, 200). The pages put into it have their own origin at
    // (10, 20).
    const GPagePlacement cell(0, GPoint(100, 200), GPoint(1000, 2000), 0);
    // Upright, 500 x 1000 doubles to fill the cell, and the origin is 100 + 10 * 2 = 120, 200 + 20
    // * 2 = 240. Turned by 90, the page is 1000 x 500 and fits at scale 1; centring leaves 750
    // dots above it, so it spans rows 950 to 1450 and its origin is at 100 + 10 = 110, 1450 - 20 =
    // 1430. At 270 the offsets count from the opposite sides: 1100 - 10 = 1090 and 950 + 20 = 970.
    const struct {
        int32_t rotation;
        GPoint pageSize;
        GPoint origin;
        float scale;
    } cases[] = {
        {0, {500, 1000}, {120, 240}, 2.0f},
        // Turned pages start at the corner where their origin lies.
        {90, {500, 1000}, {110, 1430}, 1.0f},
        {180, {500, 1000}, {1080, 2160}, 2.0f},
        {270, {500, 1000}, {1090, 970}, 1.0f},
        {-90, {500, 1000}, {1090, 970}, 1.0f},
        // A page of no size has nothing to fit.
        {0, {0, 1000}, {0, 0}, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        const GTransformAttribute t = cell.fitInto(GPagePlacement(0, GPoint(10, 20), c.pageSize, c.rotation));
        EXPECT_EQ(t.origin(), c.origin);
        EXPECT_EQ(t.scale(), GScaleFactors(c.scale, c.scale));
        // A page of no size gets no turn either. Other angles are compared in normalized form, so
        // -90 has to match the 270 row.
        EXPECT_EQ(t.rotation(), c.pageSize.x() == 0 ? 0 : NormalizeAngle(c.rotation));
    }
}

TEST(NupFilterTest, FivePagesAtFourASheetEndTheSecondSheetBeforeTheDocumentEnd)
{
    auto* filter = new GNupFilter("Nup", nullptr, nullptr, 0, nullptr);
    filter->reset();
    FilterChain chain(filter);
    // Borders are off here, so each frame of a sheet appears as a null command instead of a
    // rectangle.
    chain.send(nupDocument({4}).get());
    for (int page = 0; page < 5; ++page)
        chain.page(PageState(NewLetter()));
    // The fifth page leaves the second sheet open. The document end has to close it, frame first,
    // before it goes on itself.
    chain.send(new GDocumentEnd(0));

    const RWClassID start = ClassID::GPageStart, end = ClassID::GPageEnd, null = ClassID::GNullCommand;
    const RWClassID cell = ClassID::GCellStart;
    // The fourth page fills its sheet, so its page end is not turned into a null command: after
    // the cell start come the transform, four frames and the real page end. On the second sheet
    // the three nulls are the transform, the page's own end and one frame.
    EXPECT_EQ(chain.recorder->classes(),
        (std::vector<RWClassID> {ClassID::GDocumentStart,  //
            start, null, null,                             // the first sheet opens
            cell, null, null,                              // each further page starts a cell
            cell, null, null,                              //
            cell, null, null, null, null, null, end,       // and closes with its four frames
            start, null, null,                             // the second holds one page
            null, end, ClassID::GDocumentEnd}));
    const auto& seen = chain.recorder->seen;
    // A page end inside a sheet becomes a null command carrying its state.
    ASSERT_NE(seen[3]->state(), nullptr);
    EXPECT_EQ(seen[3]->state()->key(), eAttr_PageState);
    // The second page's start carries its page state, but its orientation
    // no more.
    ASSERT_NE(seen[4]->state(), nullptr);
    EXPECT_EQ(seen[4]->state()->key(), eAttr_PageState);
    EXPECT_EQ(seen[4]->state()->findByKey(eAttr_Orientation), nullptr);
    // Each page's cell transform travels in the null command after its start.
    const GTransformAttribute* second = TransformIn(*seen[5]);
    ASSERT_NE(second, nullptr);
    // The transform uses the cell's own width of 2411, slightly less than the 2415 dots behind
    // filter.scale().
    EXPECT_FLOAT_EQ(second->scale().x(), 2411.0f / 5100.0f);
    // The page's 120-dot margin shrinks with it: 120 * 0.4727 is 56.7, cut to 56, so the origin
    // lies at 2563 + 56 = 2619.
    EXPECT_EQ(second->origin().x(), 2563 + static_cast<int16_t>(120 * (2411.0 / 5100.0)));
}

TEST(NupFilterTest, FramesEachCellOneDotOutside)
{
    auto* filter = new GNupFilter("Nup", nullptr, nullptr, 0, nullptr);
    filter->reset();
    FilterChain chain(filter);
    chain.send(nupDocument({4, 0, 1}).get());
    chain.page(PageState(NewLetter()));
    chain.send(new GDocumentEnd(0));
    const auto& seen = chain.recorder->seen;
    // One page gives document start, page start, transform, null for the page end, frame, page end
    // and document end. Only the used cell is framed, not all four.
    ASSERT_EQ(seen.size(), 7u);
    const auto* frame = dynamic_cast<const GRectangleGraphic*>(seen[4].get());
    ASSERT_NE(frame, nullptr);
    // Cell (122, 122) of 2411 x 3161 in printable coordinates (origin 120).
    EXPECT_EQ(frame->boundingBox(), GRect(1, 1, 2414, 3164));
    const auto* bundle = dynamic_cast<const GGraphicBundle*>(frame->state());
    ASSERT_NE(bundle, nullptr);
    // The pen travels in the bundle that is the frame's state, under key 160.
    const auto* pen = dynamic_cast<const GPen*>(bundle->findByKey(160));
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->width(), 2);
}

// A frame sets its own fill mode, pen, brush and clip; drawn after the
// cells of its sheet, it leaves the cells after it as their pages left them.
TEST(NupFilterTest, AFrameComesAfterEveryCellOfItsSheet)
{
    auto* filter = new GNupFilter("Nup", nullptr, nullptr, 0, nullptr);
    filter->reset();
    FilterChain chain(filter);
    chain.send(nupDocument({2, 0, 1}).get());
    // The marks start at 1 so that no page rectangle can be taken for a frame, whose key is 0.
    for (const int32_t mark : {1, 2, 3}) {
        chain.send(new GPageStart(PageState(NewLetter()), 0));
        chain.send(new GRectangleGraphic(GRect {0, 0, 10, 10}, nullptr, mark));
        chain.send(new GPageEnd(new GState(eAttr_PageState), 0));
    }
    chain.send(new GDocumentEnd(0));
    // Page rectangles by their key; frames (key 0) as 0; sheet ends as -1.
    std::vector<int32_t> order;
    for (const auto& command : chain.recorder->seen) {
        if (command->isA() == ClassID::GRectangleGraphic) order.push_back(command->key());
        if (command->isA() == ClassID::GPageEnd) order.push_back(-1);
    }
    // The sheet with two pages ends in two frames. The second sheet holds page 3 alone and gets a
    // single one.
    EXPECT_EQ(order, (std::vector<int32_t> {1, 2, 0, 0, -1, 3, 0, -1}));
}

TEST(NupFilterTest, ALayoutThatTurnsTheSheetTurnsTheBinding)
{
    // Two pages a sheet turn the layout by 90 degrees, so duplex 1 and 2 change places and 0
    // stays. Four pages leave the sheet upright and the setting as it was.
    const struct {
        int16_t pages, duplex, expected;
    } cases[] = {{2, 1, 2}, {2, 2, 1}, {2, 0, 0}, {4, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pages << " " << c.duplex);
        GNupFilter filter("Nup", nullptr, nullptr, 0, nullptr);
        filter.reset();
        const MHandle<GCommand> start = nupDocument({c.pages, 0, 0, c.duplex});
        (void)MHandle<GCommand>(filter.process(start.get()));
        // The value is read from the start that was sent in: the filter rewrites the document's
        // own state.
        EXPECT_EQ(AttributeNumber(start->state()->findByKey(eAttr_Duplex)), c.expected);
    }
}

TEST(NupFilterTest, HostileSettingsPrintOnePageASheet)
{
    // Each row spoils one input: the count, the order (0 to 3 are the ones with a layout), or the
    // sheet. Every one must switch the filter off instead of producing a grid.
    const struct {
        const char* name;
        NupSettings settings;
        GMedia* sheet;
    } cases[] = {
        {"no pages per sheet", {0}, NewLetter()},
        {"negative pages per sheet", {-3}, NewLetter()},
        {"pages per sheet absent", {std::nullopt}, NewLetter()},
        {"order 7", {4, 7}, NewLetter()},
        {"order -1", {4, -1}, NewLetter()},
        {"sheet of zero height", {4}, kv::test::NewMedia({5100, 0}, {0, 0}, {5100, 0})},
        {"no sheet medium", {4}, nullptr},
        {"margins wider than the sheet", {4}, kv::test::NewMedia({200, 200}, {150, 150}, {-100, -100})},
        {"more cells than dots", {30000}, NewLetter()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* filter = new GNupFilter("Nup", nullptr, nullptr, 0, nullptr);
        filter->reset();
        FilterChain chain(filter);
        chain.send(nupDocument(c.settings, c.sheet).get());
        EXPECT_FALSE(filter->isEnabled());
        EXPECT_EQ(filter->capabilities(), 0);
        chain.page(PageState(NewLetter()));
        // A disabled filter adds nothing: no cell transform, no frames, and the page end stays a
        // page end.
        EXPECT_EQ(chain.recorder->classes(),
            (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GPageEnd}));
        int32_t mode = 0;
        // Without a layout the answer is a scale of 1, even with no states to read.
        EXPECT_EQ(filter->scaleFactors(nullptr, nullptr, 1, &mode), GScaleFactors(1.0f, 1.0f));
    }
}

TEST(NupFilterTest, APageWithoutOrientationOrMediumTakesTheDocuments)
{
    // The states are built once in this table, and each is sent with one page only.
    const struct {
        const char* name;
        GState* state;
    } cases[] = {
        {"no orientation", PageState(NewLetter(), std::nullopt)},
        {"no medium", PageState(nullptr)},
        {"neither", PageState(nullptr, std::nullopt)},
        {"no state", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* filter = new GNupFilter("Nup", nullptr, nullptr, 0, nullptr);
        filter->reset();
        FilterChain chain(filter);
        chain.send(nupDocument({2}).get());
        chain.page(c.state);
        // Index 2 is the null command after the first page start. at() throws if the stream is
        // shorter, where [] would read past the end.
        const GTransformAttribute* placed = TransformIn(*chain.recorder->seen.at(2));
        ASSERT_NE(placed, nullptr);
        // The scale comes out as the cell's width over the Letter width of 5100 in all four cases,
        // so a missing medium must have been replaced by the document's.
        EXPECT_FLOAT_EQ(placed->scale().x(), filter->cells()[0].size().x() / 5100.0f);
    }
}

TEST(NupFilterTest, ScaleFactorsAnswerForThePagesCell)
{
    GNupFilter filter("Nup", nullptr, nullptr, 0, nullptr);
    filter.reset();
    const MHandle<GCommand> start = nupDocument({4});
    // With the mode already at 3 the filter answers 0 for both factors.
    int32_t answered = 3;
    EXPECT_EQ(filter.scaleFactors(start->state(), nullptr, 1, &answered), GScaleFactors(0.0f, 0.0f));
    int32_t mode = 0;
    // The page state is only lent to the call; the test keeps it and deletes it.
    std::unique_ptr<GState> page(PageState(NewLetter()));
    const GScaleFactors factors = filter.scaleFactors(start->state(), page.get(), 1, &mode);
    // No command was processed here: asking for the factors was enough to set up the layout from
    // the document's state.
    EXPECT_EQ(filter.configured(), 1);
    EXPECT_FLOAT_EQ(factors.x(), 2411.0f / 5100.0f);
}

TEST(NupFilterTest, StoresItsLayoutSettingsAsVersionThree)
{
    GNupFilter filter("Nup", nullptr, nullptr, 0, nullptr);
    filter.reset();
    // Pages, order and borders all differ from 0, so a field that was skipped or swapped on the
    // way back would show.
    const MHandle<GCommand> start = nupDocument({4, 2, 1});
    (void)MHandle<GCommand>(filter.process(start.get()));
    const std::string bytes = kv::test::storedCommand(filter);
    const auto back = kv::test::restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->isA(), ClassID::GNupFilter);
    const auto& read = static_cast<const GNupFilter&>(*back);
    EXPECT_EQ(read.pagesPerSheet(), 4);
    EXPECT_EQ(read.order(), 2);
    EXPECT_EQ(read.borders(), 1);
    EXPECT_EQ(read.sheetMedia().paperSize(), GPoint(5100, 6600));
    // Storing the restored filter again must give the same bytes, which also covers fields that
    // have no check above.
    EXPECT_EQ(kv::test::storedCommand(*back), bytes);
}

// A stored form whose version word is not this one's leaves the layout
// fields as a new filter has them, whatever follows the word; the filter
// read back still lays out the next document from its settings.
TEST(NupFilterTest, AStoredFormOfAnotherVersionKeepsTheDefaults)
{
    GNupFilter filter("Nup", nullptr, nullptr, 0, nullptr);
    filter.reset();
    const MHandle<GCommand> start = nupDocument({4, 2, 1});
    (void)MHandle<GCommand>(filter.process(start.get()));
    const std::string bytes = kv::test::storedCommand(filter);
    // The filter's own part: its version word, then the margins, 120 dots each.
    const std::string ownPart = kv::test::leWord(GNupFilter::version()) + kv::test::u16(120) + kv::test::u16(120) +
        kv::test::u16(120) + kv::test::u16(120);
    // The version word alone could match by chance elsewhere in the bytes, so the four margins are
    // searched with it, and the next check makes sure the match is the only one.
    const size_t own = bytes.find(ownPart);
    ASSERT_NE(own, std::string::npos);
    ASSERT_EQ(bytes.find(ownPart, own + 1), std::string::npos);
    const GNupFilter fresh;
    // The versions on either side of the current one, and both extremes of the word.
    for (const uint32_t version : {2u, 4u, 0u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        std::string other = bytes;
        // Only the four bytes of the version word change. The layout data behind it stays in place
        // and must not be taken over.
        other.replace(own, 4, kv::test::leWord(version));
        const auto back = kv::test::restoredCommand(other);
        ASSERT_NE(back, nullptr);
        ASSERT_EQ(back->isA(), ClassID::GNupFilter);
        auto& read = static_cast<GNupFilter&>(*back);
        EXPECT_EQ(read.pagesPerSheet(), fresh.pagesPerSheet());
        EXPECT_EQ(read.order(), fresh.order());
        EXPECT_EQ(read.borders(), fresh.borders());
        EXPECT_EQ(read.sheetMedia().paperSize(), fresh.sheetMedia().paperSize());
        // No cells were laid out, so the filter holds no leftover grid from the stored document.
        EXPECT_TRUE(read.cells().empty());

        // The same object goes on to a new document with order 1, which differs from the stored 2.
        read.reset();
        const MHandle<GCommand> next = nupDocument({4, 1});
        (void)MHandle<GCommand>(read.process(next.get()));
        EXPECT_TRUE(read.isEnabled());
        EXPECT_EQ(read.cells().size(), 4u);
        EXPECT_EQ(read.order(), 1);
    }
}

}  // namespace
