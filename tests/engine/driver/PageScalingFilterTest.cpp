/*
 * Tests for three page filters that shrink or move pages: by a percentage, onto a target medium,
 * or into a printer's margins. Most tests put one filter in a chain with a recording device, send
 * a document start that carries the settings, then send pages and drawings and read the resulting
 * transforms and media. The document start has to come first, since it turns the filter on or off
 * and, in margin emulation, leads to the printer's media pool. FitRule is also tested alone, and
 * its width and margin results reappear as the transforms that the filters apply. Stored forms are
 * checked by restoring a filter and storing it again.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/GEmulateMarginsFilter.h"
#include "engine/driver/GFitToSizeFilter.h"
#include "engine/driver/GScalePageFilter.h"

#include "tests/engine/commands/StoredCommandBytes.h"
#include "tests/engine/driver/JobContextTestSupport.h"
#include "tests/engine/driver/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::test::BundleWith;
using kv::test::FilterChain;
using kv::test::NewMedia;
using kv::test::PageState;
using kv::test::TransformIn;

// An expected placement: an origin in dots and one scale factor that applies to both axes.
struct Placed {
    int16_t x, y;
    float scale;
};

// Takes a pointer so that the result of TransformIn can be passed directly. On null the ASSERT
// leaves only this helper, so the calling test carries on with its next check.
void expectTransform(const GTransformAttribute* t, Placed expected)
{
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->origin(), GPoint(expected.x, expected.y));
    EXPECT_EQ(t->scale(), GScaleFactors(expected.scale, expected.scale));
    EXPECT_EQ(t->rotation(), 0);
}

// The smaller of the two printable-size ratios becomes the scale. Along that limiting axis the
// origin is the target's printable origin less the scaled page origin, cut to whole dots: in
// "height limits" s = 4900 / 6400 = 0.765625, 100 x s = 76.56 is cut to 76, and y = 100 - 76 = 24.
TEST(FitRuleTest, PlacesThePageByTheLimitingAxis)
{
    const struct {
        const char* name;
        // Each area lists paper size, printable origin and printable size, in that order.
        FitArea target, page;
        // When false, the page keeps scale 1 even if there is room to enlarge it, as in "centred",
        // where 4900 / 4500 would allow about 1.09. The last two cases ask for scaling but have a
        // zero or negative size, and expect the identity transform instead.
        bool scaleToFit;
        Placed expected;
    } cases[] = {
        // Centring: (5100 - 4800) / 2 - 100 + 150, (6600 - 6000) / 2 - 100 + 150.
        {"centred", {{5100, 6600}, {100, 100}, {4900, 6400}}, {{4800, 6000}, {150, 150}, {4500, 5700}}, false,
            {200, 350, 1.0f}},
        // Width limits; s = 4800 / 5760 in single precision is just below 5/6,
        // so 120 x s truncates to 99.
        {"width limits", {{5000, 7000}, {100, 100}, {4800, 6800}}, {{6000, 8000}, {120, 120}, {5760, 7760}}, true,
            {1, 168, 4800.0f / 5760.0f}},
        // The balanced margins of the emulated medium: s = 0.96 (0.95999998).
        {"margins", {{5100, 6600}, {150, 150}, {4800, 6300}}, {{5100, 6600}, {50, 50}, {5000, 6500}}, true,
            {103, 164, 0.96f}},
        // Height limits: a landscape target for a portrait page, centred across.
        {"height limits", {{6600, 5100}, {100, 100}, {6400, 4900}}, {{5100, 6600}, {100, 100}, {4900, 6400}}, true,
            {1372, 24, 4900.0f / 6400.0f}},
        {"no printable width", {{5100, 6600}, {100, 100}, {4900, 6400}}, {{5100, 6600}, {0, 0}, {0, 6600}}, true,
            {0, 0, 1.0f}},
        {"negative target height", {{5100, 6600}, {100, 100}, {4900, -1}}, {{5100, 6600}, {0, 0}, {5100, 6600}}, true,
            {0, 0, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GTransformAttribute fit = FitRule(c.target, c.page, c.scaleToFit);
        expectTransform(&fit, c.expected);
    }
}

// Builds a document start whose state holds one value attribute per pair, the key first and the
// value second. Without a context the document leads to no device model, which is enough for
// settings that need no media pool.
MHandle<GCommand> documentWith(
    std::initializer_list<std::pair<int32_t, int16_t>> values, GJobContext* context = nullptr)
{
    auto* start = new GDocumentStart(u"Doc", u"out", context, 0);
    for (const auto& [key, value] : values)
        start->state()->insert(new GValueAttribute(value, key));
    return MHandle<GCommand>(start);
}

TEST(ScalePageFilterTest, FiftyPercentScalesEveryPageAboutItsOrigin)
{
    // The filter is allocated with new because the chain takes it over; the raw pointer kept here
    // is only for queries while the chain lives.
    auto* filter = new GScalePageFilter("Scale", nullptr, nullptr, 0);
    FilterChain chain(filter);
    // The temporary handle lasts until the end of the whole statement, so the pointer from get()
    // stays valid throughout send.
    chain.send(documentWith({{eAttr_ScalePercent, 50}}).get());
    EXPECT_TRUE(filter->isEnabled());
    EXPECT_EQ(filter->capabilities(), 10);

    // A page with its own transform, one without a transform, one with an empty state.
    auto* withTransform = PageState(NewMedia({5100, 6600}, {100, 100}, {4900, 6400}));
    withTransform->insert(new GTransformAttribute(0, GPoint(100, 100), GScaleFactors(1.0f, 1.0f)));
    chain.page(withTransform);
    // With neither a medium nor a transform there is no origin to start from, so the result is
    // expected at (0, 0) with the scale alone.
    chain.page(PageState(nullptr));
    // A page start without a state must still come out with a transform, so the filter has to
    // supply the state itself.
    chain.page(nullptr);
    const MHandle<GCommand> drawing(
        new GRectangleGraphic(GRect(0, 0, 10, 10), BundleWith({0, GPoint(10, 20), GScaleFactors(2.0f, 2.0f)}), 0));
    chain.send(drawing.get());

    const auto& seen = chain.recorder->seen;
    ASSERT_EQ(chain.recorder->classes(),
        (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GNullCommand, ClassID::GPageEnd,
            ClassID::GPageStart, ClassID::GNullCommand, ClassID::GPageEnd, ClassID::GPageStart, ClassID::GNullCommand,
            ClassID::GPageEnd, ClassID::GRectangleGraphic}));
    // The origin stays; the scale is multiplied; the null command carries the result.
    expectTransform(TransformIn(*seen[1]), {100, 100, 0.5f});
    // The null command follows the page start directly and repeats its transform; the page ends at
    // indexes 3, 6 and 9 are not examined.
    expectTransform(TransformIn(*seen[2]), {100, 100, 0.5f});
    expectTransform(TransformIn(*seen[4]), {0, 0, 0.5f});
    expectTransform(TransformIn(*seen[5]), {0, 0, 0.5f});
    expectTransform(TransformIn(*seen[7]), {0, 0, 0.5f});
    expectTransform(TransformIn(*seen[8]), {0, 0, 0.5f});
    // 2.0 x 0.5 = 1.0, while the origin (10, 20) is not halved: drawings follow the same rule as
    // pages.
    expectTransform(TransformIn(*seen[10]), {10, 20, 1.0f});
}

TEST(ScalePageFilterTest, NoPercentOrOneHundredPercentTurnsTheFilterOff)
{
    // An absent setting and an explicit 100 must behave alike. The -1 below only labels the absent
    // case in failure messages.
    for (const std::optional<int16_t> percent : {std::optional<int16_t>(), std::optional<int16_t>(100)}) {
        SCOPED_TRACE(percent.value_or(-1));
        auto* filter = new GScalePageFilter("Scale", nullptr, nullptr, 0);
        FilterChain chain(filter);
        chain.send(percent ? documentWith({{eAttr_ScalePercent, *percent}}).get() : documentWith({}).get());
        EXPECT_FALSE(filter->isEnabled());
        EXPECT_EQ(filter->capabilities(), 0);
        chain.page(PageState(nullptr));
        // When off, the filter also adds no null command, so the page end comes straight after the
        // page start.
        EXPECT_EQ(chain.recorder->classes(),
            (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GPageEnd}));
    }
}

TEST(PageScalingFiltersTest, ScaleFactorsAnswerForThePage)
{
    GState job(0);
    job.insert(new GValueAttribute(50, eAttr_ScalePercent));
    GScalePageFilter scale;
    // The last argument is passed by address. Starting from 0, the percentage is answered as a
    // factor, 50 giving 0.5, and a job without the setting gives 1.
    int32_t mode = 0;
    EXPECT_EQ(scale.scaleFactors(&job, nullptr, 1, &mode), GScaleFactors(0.5f, 0.5f));
    GState none(0);
    EXPECT_EQ(scale.scaleFactors(&none, nullptr, 1, &mode), GScaleFactors(1.0f, 1.0f));

    GFitToSizeFilter fit;
    GEmulateMarginsFilter margins;
    // With 3 passed in, all three filters are expected to answer zero factors, even though the job
    // still holds 50 percent.
    int32_t answered = 3;
    EXPECT_EQ(scale.scaleFactors(&job, nullptr, 1, &answered), GScaleFactors(0.0f, 0.0f));
    EXPECT_EQ(fit.scaleFactors(&job, nullptr, 1, &answered), GScaleFactors(0.0f, 0.0f));
    EXPECT_EQ(margins.scaleFactors(&job, nullptr, 1, &answered), GScaleFactors(0.0f, 0.0f));
}

// A document to fit on a 5000 x 7000 target, scaling.
MHandle<GCommand> fitDocument(int16_t fitMode)
{
    MHandle<GCommand> start = documentWith({{eAttr_FitToSize, 1}, {eAttr_FitToSizeMode, fitMode}});
    GMedia* target = NewMedia({5000, 7000}, {100, 100}, {4800, 6800}, 23);
    // NewMedia files every medium under the page media key. The target needs its own key so that
    // it stays distinct from the document's page medium, inserted below.
    target->setKey(eAttr_FitToSizeTargetMedia);
    start->state()->insert(target);
    start->state()->insert(NewMedia({6000, 8000}, {120, 120}, {5760, 7760}, 2));
    return start;
}

TEST(FitToSizeFilterTest, PagesOnAnotherPaperGetTheTargetAndTheFitTransform)
{
    auto* filter = new GFitToSizeFilter("Fit", nullptr, nullptr, 0);
    FilterChain chain(filter);
    // The handle is kept because the filter changes this very command, and its state is read after
    // sending.
    const MHandle<GCommand> start = fitDocument(1);
    chain.send(start.get());
    ASSERT_TRUE(filter->isEnabled());
    EXPECT_EQ(filter->capabilities(), 10);
    // The whole document is now on the target.
    const auto* documentMedia = dynamic_cast<const GMedia*>(start->state()->findByKey(eAttr_PageMedia));
    ASSERT_NE(documentMedia, nullptr);
    EXPECT_EQ(documentMedia->mediaCode(), 23);

    // The page's code 2 differs from the target's 23, so this page has to be moved to the target
    // medium.
    chain.page(PageState(NewMedia({6000, 8000}, {120, 120}, {5760, 7760}, 2)));
    const MHandle<GCommand> drawing(
        new GRectangleGraphic(GRect(0, 0, 10, 10), BundleWith({0, GPoint(0, 0), GScaleFactors(1.0f, 1.0f)}), 0));
    chain.send(drawing.get());

    const GCommand& pageStart = *chain.recorder->seen.at(1);
    const auto* media = dynamic_cast<const GMedia*>(pageStart.state()->findByKey(eAttr_PageMedia));
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->mediaCode(), 23);
    // The page's default transform (its printable origin) seen through the
    // fit; the combination multiplies in single precision, where 120 x s is 100.
    const float s = 4800.0f / 5760.0f;
    // The fit alone gives (1, 168). The page's printable origin of 120 scales to 100 and is added
    // on both axes: 1 + 100 = 101 and 168 + 100 = 268.
    expectTransform(TransformIn(pageStart), {101, 268, s});
    // The drawing began at (0, 0) with scale 1, so it shows the bare fit. It is read from the
    // command that was sent, which the filter updates in place.
    expectTransform(TransformIn(*drawing), {1, 168, s});
}

TEST(FitToSizeFilterTest, APageAlreadyOnTheTargetPassesUnchanged)
{
    auto* filter = new GFitToSizeFilter("Fit", nullptr, nullptr, 0);
    FilterChain chain(filter);
    chain.send(fitDocument(1).get());
    GState* state = PageState(NewMedia({5000, 7000}, {100, 100}, {4800, 6800}, 23));
    // The bytes are taken before sending, because a change made in place would otherwise go
    // unnoticed: the pointer comparison alone cannot show it.
    const std::string before = kv::test::storedCommand(*state);
    chain.page(state);
    const GCommand& pageStart = *chain.recorder->seen.at(1);
    EXPECT_EQ(pageStart.state(), state);
    EXPECT_EQ(kv::test::storedCommand(*pageStart.state()), before);
    EXPECT_EQ(TransformIn(pageStart), nullptr);
}

TEST(FitToSizeFilterTest, WithoutATargetMediumTheFilterTurnsOff)
{
    auto* filter = new GFitToSizeFilter("Fit", nullptr, nullptr, 0);
    FilterChain chain(filter);
    chain.send(documentWith({{eAttr_FitToSize, 1}}).get());
    EXPECT_FALSE(filter->isEnabled());
}

TEST(FitToSizeFilterTest, StoresTheTargetMediumAfterTheVersion)
{
    GFitToSizeFilter filter("Fit", nullptr, nullptr, 0);
    const std::string bytes = kv::test::storedCommand(filter);
    const auto back = kv::test::restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->isA(), ClassID::GFitToSizeFilter);
    // Comparing the bytes of a second store covers everything that is stored without needing an
    // accessor for each field.
    EXPECT_EQ(kv::test::storedCommand(*back), bytes);
}

// A job whose printer's pool holds `entries`.
class PoolContext {
public:
    // Builds the path from job to pool: the context holds a device model, the model a keyed
    // printer, and the printer's configuration the pool. The entries are handed over to the pool,
    // so callers pass freshly allocated media.
    explicit PoolContext(std::initializer_list<GMedia*> entries)
    {
        auto* printer = new GPrinter;
        printer->setKey(eAttr_Printer);
        auto* pool = new GMediaPool(eAttr_MediaPool);
        for (GMedia* entry : entries)
            pool->insert(entry);
        printer->configuration()->insert(pool);
        auto* model = new GPeripheralComposite;
        model->setKey(eAttr_DeviceModel);
        model->insert(printer);
        context.setDeviceModel(model);
    }
    // Documents receive this by address. Tests declare the PoolContext before the chain, so it is
    // destroyed after the chain and the commands recorded there.
    kv::test::TestJobContext context;
};

TEST(EmulateMarginsFilterTest, MarginModeShrinksThePageIntoTheBalancedMargins)
{
    // The pool entry has 100 dots at the left and 5100 - 100 - 4850 = 150 at the right. With the
    // larger margin on both sides, 4800 x 6300 remains printable, which is the target of the
    // "margins" case above.
    PoolContext job({NewMedia({5100, 6600}, {100, 100}, {4850, 6350}, 1)});
    auto* filter = new GEmulateMarginsFilter("Margins", nullptr, nullptr, 0);
    FilterChain chain(filter);
    chain.send(documentWith({{eAttr_MediaPoolSelect711, 1}}, &job.context).get());
    ASSERT_TRUE(filter->isEnabled());
    EXPECT_EQ(filter->capabilities(), 42);

    chain.page(PageState(NewMedia({5100, 6600}, {50, 50}, {5000, 6500}, 1)));
    // The scale is the smaller of 4800 / 5000 = 0.96 and 6300 / 6500, about 0.969.
    expectTransform(&filter->transform(), {103, 164, 0.96f});
    const GCommand& pageStart = *chain.recorder->seen.at(1);
    const auto* media = dynamic_cast<const GMedia*>(pageStart.state()->findByKey(eAttr_PageMedia));
    ASSERT_NE(media, nullptr);
    // The page start carries the pool entry's own origin of 100, not the balanced 150 that the fit
    // works with.
    EXPECT_EQ(media->printableOrigin(), GPoint(100, 100));
    // The page's default transform at its printable origin (50, 50), moved.
    expectTransform(TransformIn(pageStart), {151, 212, 0.96f});
}

TEST(EmulateMarginsFilterTest, MediaModeOnlyReplacesTheMedium)
{
    PoolContext job({NewMedia({5100, 6600}, {100, 100}, {4850, 6350}, 1)});
    auto* filter = new GEmulateMarginsFilter("Margins", nullptr, nullptr, 0);
    FilterChain chain(filter);
    chain.send(documentWith({{eAttr_MarginAdjustedMedia, 1}}, &job.context).get());
    ASSERT_TRUE(filter->isEnabled());
    EXPECT_EQ(filter->mode(), GEmulateMarginsFilter::eMode_Media);
    chain.page(PageState(NewMedia({5100, 6600}, {50, 50}, {5000, 6500}, 1)));
    const MHandle<GCommand> drawing(
        new GRectangleGraphic(GRect(0, 0, 10, 10), BundleWith({0, GPoint(7, 8), GScaleFactors(1.0f, 1.0f)}), 0));
    chain.send(drawing.get());
    const GCommand& pageStart = *chain.recorder->seen.at(1);
    EXPECT_EQ(dynamic_cast<const GMedia*>(pageStart.state()->findByKey(eAttr_PageMedia))->printableOrigin(),
        GPoint(100, 100));
    // The origin is still the 50 of the page's first medium, although the medium now in the state
    // says 100. In this mode neither the page nor the drawing is scaled or moved.
    expectTransform(TransformIn(pageStart), {50, 50, 1.0f});
    expectTransform(TransformIn(*drawing), {7, 8, 1.0f});
}

TEST(EmulateMarginsFilterTest, ACustomSizeTakesTheCustomEntrysMargins)
{
    PoolContext job({NewMedia({5100, 6600}, {100, 100}, {4900, 6400}, 0x43E8)});
    GEmulateMarginsFilter filter("Margins", nullptr, nullptr, 0);
    // computeMargins is given only the page medium, so the pool must already be known from a
    // processed document start. The handle around the result of process takes charge of the
    // returned command.
    const MHandle<GCommand> start = documentWith({{eAttr_MarginAdjustedMedia, 1}}, &job.context);
    (void)MHandle<GCommand>(filter.process(start.get()));
    const std::unique_ptr<GMedia> custom(NewMedia({4000, 5000}, {0, 0}, {4000, 5000}, 0x4001));
    filter.computeMargins(*custom);
    EXPECT_EQ(filter.emulatedMedia().paperSize(), GPoint(4000, 5000));
    // The entry's margins add up to 5100 - 4900 = 200 across and 6600 - 6400 = 200 down, leaving
    // 4000 - 200 = 3800 by 5000 - 200 = 4800. Paper size and code stay those of the custom page.
    EXPECT_EQ(filter.emulatedMedia().printableSize(), GPoint(3800, 4800));
    EXPECT_EQ(filter.emulatedMedia().printableOrigin(), GPoint(100, 100));
    EXPECT_EQ(filter.emulatedMedia().mediaCode(), 0x4001);
}

TEST(EmulateMarginsFilterTest, NeitherSettingTurnsTheFilterOff)
{
    auto* filter = new GEmulateMarginsFilter("Margins", nullptr, nullptr, 0);
    FilterChain chain(filter);
    // Both settings are present but hold values that select no mode, 0 for the one and 2 for the
    // other, so presence alone does not enable the filter.
    chain.send(documentWith({{eAttr_MediaPoolSelect711, 0}, {eAttr_MarginAdjustedMedia, 2}}).get());
    EXPECT_FALSE(filter->isEnabled());
}

TEST(PageScalingFiltersTest, StoredFormsAreTheVersionAfterThePeripheralPart)
{
    const std::unique_ptr<GPeripheral> filters[] = {
        std::make_unique<GScalePageFilter>("Scale", nullptr, nullptr, 0),
        std::make_unique<GEmulateMarginsFilter>("Margins", nullptr, nullptr, 0),
    };
    for (const auto& filter : filters) {
        SCOPED_TRACE(filter->isA());
        const std::string bytes = kv::test::storedCommand(*filter);
        // The last four bytes are the version, 1, so these two filters store nothing after it.
        // GFitToSizeFilter has its own test because its target medium follows the version.
        EXPECT_EQ(bytes.substr(bytes.size() - 4), kv::test::leWord(1));
        const auto back = kv::test::restoredCommand(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->isA(), filter->isA());
        EXPECT_EQ(kv::test::storedCommand(*back), bytes);
    }
}

// Shrinking into the printer's margins meets pages and pool entries with no
// printable area: the page keeps its own transform (no scale from a zero
// size), and nothing divides by zero or turns an infinite float into dots.
TEST(EmulateMarginsFilterTest, MediaOfNoPrintableSizeLeaveThePageUnscaled)
{
    // In the last case 3000 + 4850 exceeds the paper width of 5100. A margin of 3000 on both sides
    // would leave 5100 - 6000 = -900, so negative sizes are covered as well as zero ones.
    const struct {
        const char* name;
        GMedia* poolEntry;
        GMedia* page;
    } cases[] = {
        {"page of zero printable size", NewMedia({5100, 6600}, {100, 100}, {4850, 6350}),
            NewMedia({5100, 6600}, {0, 0}, {0, 0})},
        {"page of zero paper size", NewMedia({5100, 6600}, {100, 100}, {4850, 6350}), NewMedia({0, 0}, {0, 0}, {0, 0})},
        {"pool entry of zero printable size", NewMedia({5100, 6600}, {100, 100}, {0, 0}),
            NewMedia({5100, 6600}, {50, 50}, {5000, 6500})},
        {"pool entry wider than its paper", NewMedia({5100, 6600}, {3000, 3000}, {4850, 6350}),
            NewMedia({5100, 6600}, {50, 50}, {5000, 6500})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each medium is used in one pass only, since the pool takes the entry here and the page
        // state takes the page below.
        PoolContext job({c.poolEntry});
        auto* filter = new GEmulateMarginsFilter("Margins", nullptr, nullptr, 0);
        FilterChain chain(filter);
        chain.send(documentWith({{eAttr_MediaPoolSelect711, 1}}, &job.context).get());
        chain.page(PageState(c.page));
        EXPECT_EQ(filter->transform().scale(), GScaleFactors(1.0f, 1.0f));
        ASSERT_EQ(chain.recorder->classes(),
            (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GPageStart, ClassID::GPageEnd}));
        const GTransformAttribute* placed = TransformIn(*chain.recorder->seen.at(1));
        // A transform must still be present on the page start; only its scale has to stay 1.
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(placed->scale(), GScaleFactors(1.0f, 1.0f));
    }
}

}  // namespace
