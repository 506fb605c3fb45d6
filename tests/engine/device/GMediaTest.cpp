/*
 * Tests media descriptions at three levels: the values GMedia derives from its sizes, the search
 * and iteration in a GMediaPool, and media made from a custom size. GMedia sizes are in dots,
 * while the margins in a configuration are in 1/10000 inch, so making a medium scales each axis by
 * its own resolution. The pool tests share one set of entries whose order matters to the iterator.
 * The custom size tests build small attribute trees to supply margins, orientation and resolution.
 */
#include "engine/device/GMedia.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GMediaPoolIterator.h"
#include "engine/device/MediaFromCustomSize.h"
#include "engine/foundation/MHandle.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Uses the paper size as the printable size with origin (0, 0), so the medium has no margins. The
// helper takes the code before the rotation, whereas the constructor takes the rotation first. The
// caller must hand the result to an owner.
GMedia* media(const char* name, int16_t code, GPoint paper, int32_t rotation, uint16_t x, uint16_t y)
{
    return new GMedia(name, paper, paper, {0, 0}, rotation, code, x, y, eAttr_Media, 0, nullptr, nullptr);
}

TEST(GMediaTest, DefaultsAndDerivedValues)
{
    const GMedia plain;
    EXPECT_EQ(plain.key(), eAttr_Media);
    EXPECT_EQ(plain.xResolution(), 600);
    EXPECT_EQ(plain.yResolution(), 600);
    EXPECT_EQ(plain.mediaCode(), 0);

    const GMedia letter(
        "Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 0, 2, 600, 600, eAttr_Media, 0, nullptr, nullptr);
    // The far margin is what paper, origin and printable size leave over: 5100 - 100 - 4900 = 100
    // across and 6600 - 100 - 6400 = 100 down.
    EXPECT_EQ(letter.bottomRightMargins(), GPoint(100, 100));
    EXPECT_EQ(letter.printableBottomRight(), GPoint(5000, 6500));
    GRect rect;
    // The rectangle holds two corners, not an origin and a size, so its last two values are 100 +
    // 4900 and 100 + 6400.
    letter.printableRect(rect);
    EXPECT_EQ(rect, GRect(100, 100, 5000, 6500));
}

TEST(GMediaTest, NormalizeAngle)
{
    const struct {
        // Results lie in 0 to 359. In C++ the remainder of -90 by 360 is -90, so negatives need
        // 360 added, yet -360 must give 0 and not 360.
        int32_t in, out;
    } cases[] = {{-90, 270}, {360, 0}, {-1, 359}, {450, 90}, {-360, 0}, {0, 0}, {359, 359}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeAngle(c.in), c.out) << c.in;
}

TEST(GMediaTest, EquivalenceComparesBothResolutionsInOrder)
{
    const std::unique_ptr<GMedia> a(media("A4", 9, {4960, 7016}, 0, 600, 300));
    const std::unique_ptr<GMedia> b(media("A4", 9, {4960, 7016}, 0, 600, 300));
    // Same two numbers on the opposite axes: comparing them as a set, or only their product, would
    // wrongly match.
    const std::unique_ptr<GMedia> swapped(media("A4", 9, {4960, 7016}, 0, 300, 600));
    EXPECT_TRUE(a->isEquivalent(b.get()));
    EXPECT_FALSE(a->isEquivalent(swapped.get()));
    b->setThirdName("Glossy");
    EXPECT_FALSE(a->isEquivalent(b.get()));
}

class GMediaPoolTest : public ::testing::Test {
protected:
    // Three entries share code 2 and differ in rotation or resolution, so a search by code alone
    // cannot tell them apart. The iterator test expects matches in the order of insertion, so keep
    // that order when adding entries.
    void SetUp() override
    {
        pool->insert(media("Letter 600", 2, {5100, 6600}, 0, 600, 600));
        pool->insert(media("Letter 300", 2, {2550, 3300}, 0, 300, 300));
        pool->insert(media("Letter turned", 2, {6600, 5100}, 90, 600, 600));
        pool->insert(media("A4", 9, {4960, 7016}, 0, 600, 600));
        pool->insert(media("Largest custom", GMedia::kLargestCustomSize, {10200, 16800}, 0, 600, 600));
        pool->insert(media("Smallest custom", GMedia::kSmallestCustomSize, {1800, 3000}, 0, 600, 600));
    }

    MHandle<GMediaPool> pool {new GMediaPool(eAttr_MediaPool)};
};

TEST_F(GMediaPoolTest, FindMediaMatchesCodeRotationAndResolution)
{
    // The plain 600 entry is also the first one inserted; the next two searches show that
    // resolution and rotation are really compared.
    EXPECT_EQ(pool->findMedia(2, 0, 600)->name(), RWCString("Letter 600"));
    EXPECT_EQ(pool->findMedia(2, 0, 300, 300)->name(), RWCString("Letter 300"));
    EXPECT_EQ(pool->findMedia(2, 90, 600)->name(), RWCString("Letter turned"));
    EXPECT_EQ(pool->findMedia(9, 0, 300), nullptr);  // only at another resolution
    EXPECT_EQ(pool->findMedia(2, 180, 600), nullptr);
    EXPECT_EQ(pool->findMedia(GMedia::kLargestCustomSize, 0, 600)->name(), RWCString("Largest custom"));
    EXPECT_EQ(pool->findMedia(GMedia::kSmallestCustomSize, 0, 600)->name(), RWCString("Smallest custom"));
}

TEST_F(GMediaPoolTest, TheMatchIteratorKeepsSizesWithinTheBoundsIncluded)
{
    // Each match touches two bounds: Letter 600 has the largest width and smallest height allowed,
    // A4 the smallest width and largest height. Letter 300 fails on resolution, the turned one on
    // rotation, and the two custom entries are too large and too small.
    std::unique_ptr<GMediaPoolIterator> matches(pool->matchIterator(0, 600, {4960, 6600}, {5100, 7016}));
    std::vector<std::string> names;
    // The iterator starts before the first match, so it has to be advanced before key() is read.
    // It answers false once the matches run out.
    while (++*matches)
        names.emplace_back(static_cast<GMedia*>(matches->key())->name().data());
    EXPECT_EQ(names, (std::vector<std::string> {"Letter 600", "A4"}));
    // At the end it starts over.
    EXPECT_TRUE(++*matches);
    EXPECT_EQ(static_cast<GMedia*>(matches->key())->name(), RWCString("Letter 600"));

    // A copy keeps the position. The iterator stands on Letter 600, so advancing the copy gives A4
    // and not the first match again. The const copy cannot be advanced itself, hence the second
    // one.
    const GMediaPoolIterator copy(*matches);
    GMediaPoolIterator walk(copy);
    EXPECT_TRUE(++walk);
    EXPECT_EQ(static_cast<GMedia*>(walk.key())->name(), RWCString("A4"));
}

// A configuration with page geometry margins in 1/10000 inch.
MHandle<GAttributeComposite> withMargins(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    // The margins sit one level down, in a page geometry composite inside the configuration, each
    // under its own key. A configuration without that branch yields no medium, as the last test
    // shows.
    MHandle<GAttributeComposite> configuration(new GAttributeComposite(eAttr_Configuration));
    auto* geometry = new GAttributeComposite(eAttr_PageGeometry);
    geometry->insert(new GValueAttribute(left, eAttr_PageGeometry332));
    geometry->insert(new GValueAttribute(top, eAttr_PageGeometry333));
    geometry->insert(new GValueAttribute(right, eAttr_PageGeometry334));
    geometry->insert(new GValueAttribute(bottom, eAttr_PageGeometry335));
    configuration->insert(geometry);
    return configuration;
}

TEST(MediaFromCustomSizeTest, SizesOriginAndPrintableAreaFollowTheOrientation)
{
    // At 600 dots per inch the paper is 8.5 * 600 = 5100 by 11 * 600 = 6600 dots. A margin of 2500
    // is a quarter inch or 150 dots, so each printable side is 300 dots shorter than the paper.
    const GCustomMediaSize size(0x4001, "Card", GCustomMediaSize::eUnit_TenThousandthInch, 85000, 110000, 0);
    const auto configuration = withMargins(2500, 2500, 2500, 2500);
    const struct {
        int32_t orientation;
        GPoint paper, printable;
    } cases[] = {
        {0, {5100, 6600}, {4800, 6300}},
        {90, {6600, 5100}, {6300, 4800}},
        {180, {5100, 6600}, {4800, 6300}},
        {270, {6600, 5100}, {6300, 4800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        // An orientation of 90 or 270 swaps the sides, while 0 and 180 keep them. The caller owns
        // the returned medium.
        const std::unique_ptr<GMedia> made(
            MakeMediaFromCustomSize(&size, configuration.get(), 600, 600, c.orientation));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->paperSize(), c.paper);
        EXPECT_EQ(made->printableSize(), c.printable);
        EXPECT_EQ(made->printableOrigin(), GPoint(150, 150));
        EXPECT_EQ(made->rotation(), c.orientation);
        EXPECT_EQ(made->mediaCode(), 0x4001);
        EXPECT_EQ(made->name(), RWCString("Card"));
        // The custom size was built with key 0, so the medium's key does not come from it, unlike
        // the code and the name.
        EXPECT_EQ(made->key(), eAttr_Media);
    }
    // Margins differ per side and do not turn with the orientation.
    const auto uneven = withMargins(1000, 2000, 3000, 4000);
    // The left margin becomes 1000 * 300 / 10000 = 30 dots and the top one 2000 * 600 / 10000 =
    // 120, each with the resolution of its own axis.
    const std::unique_ptr<GMedia> turned(MakeMediaFromCustomSize(&size, uneven.get(), 300, 600, 90));
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->printableOrigin(), GPoint(30, 120));
    // The long side now runs across and loses left plus right, 4000, leaving 3180 dots. The short
    // side loses top plus bottom, 6000, leaving 4740.
    EXPECT_EQ(turned->printableSize(), GPoint((110000 - 4000) * 300 / 10000, (85000 - 6000) * 600 / 10000));
}

TEST(MediaFromCustomSizeTest, SettingsGiveOrientationAndResolutions)
{
    const GCustomMediaSize size(0x4002, "Slip", GCustomMediaSize::eUnit_TenThousandthInch, 40000, 90000, 0);
    const auto configuration = withMargins(0, 0, 0, 0);
    // Unequal resolutions make the order of scaling and turning visible in the result below.
    MHandle<GAttributeComposite> settings(new GAttributeComposite(0));
    settings->insert(new GValueAttribute(90, eAttr_Orientation));
    auto* resolution = new GAttributeComposite(eAttr_Resolution);
    resolution->insert(new GValueAttribute(300, eAttr_XResolution));
    resolution->insert(new GValueAttribute(150, eAttr_YResolution));
    settings->insert(resolution);

    // Four inches at 300 give 1200 dots and nine inches at 150 give 1350; the turn by 90 then
    // swaps them to (1350, 1200). The call with an explicit orientation in the test above works
    // the other way round: there the long side, once turned, is scaled by the x resolution.
    const std::unique_ptr<GMedia> made(MakeMediaFromCustomSizeForSettings(&size, settings.get(), configuration.get()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->xResolution(), 300);
    EXPECT_EQ(made->yResolution(), 150);
    EXPECT_EQ(made->rotation(), 90);
    // The size in dots at (x, y), then turned.
    EXPECT_EQ(made->paperSize(), GPoint(1350, 1200));

    // Missing pieces give no medium.
    MHandle<GAttributeComposite> empty(new GAttributeComposite(0));
    // In turn these lack the custom size, the margins, the orientation, and finally both
    // orientation and resolution. The third call gets its resolutions as arguments, so empty
    // settings fail there even without needing them. Callers must check for null.
    EXPECT_EQ(MakeMediaFromCustomSize(nullptr, configuration.get(), 600, 600, 0), nullptr);
    EXPECT_EQ(MakeMediaFromCustomSize(&size, empty.get(), 600, 600, 0), nullptr);
    EXPECT_EQ(MakeMediaFromCustomSizeAt(&size, empty.get(), configuration.get(), 600, 600), nullptr);
    EXPECT_EQ(MakeMediaFromCustomSizeForSettings(&size, empty.get(), configuration.get()), nullptr);
}

}  // namespace
