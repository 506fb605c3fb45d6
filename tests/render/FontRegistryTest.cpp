#include "engine/fonts/GBitmapFont.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/GFontRegistryNT.h"
#include "render/winnt/ntfntmtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Registries of two devices over the driver's metrics table, which each
// test starts afresh.
class FontRegistryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        first.reset();
        second.reset();
        GFontMetricsTableNT::destroyInstance();
        GFontKeyTableNT::clear();
    }
    static bool holds(GFontRegistryNT& registry, uint32_t font, uint32_t slot)
    {
        std::unique_ptr<GFont> found(registry.find(font, slot));
        return found != nullptr;
    }

    std::unique_ptr<GFontRegistryNT> first = std::make_unique<GFontRegistryNT>(nullptr);
    std::unique_ptr<GFontRegistryNT> second = std::make_unique<GFontRegistryNT>(nullptr);
    FONTOBJ fontA {};
    FONTOBJ fontB {};
};

TEST_F(FontRegistryTest, KeysAreNumbersThatMapBackToTheFontObject)
{
    const uint32_t a = GFontKeyTableNT::keyOf(&fontA);
    const uint32_t b = GFontKeyTableNT::keyOf(&fontB);
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a % GFontKeyTableNT::kKeyStep, 0u);
    EXPECT_EQ(GFontKeyTableNT::keyOf(&fontA), a);
    EXPECT_EQ(GFontKeyTableNT::fontOf(a), &fontA);
    EXPECT_EQ(GFontKeyTableNT::fontOf(a + 19), &fontA) << "a key plus a slot names the same font";
    GFontKeyTableNT::forget(&fontA);
    EXPECT_EQ(GFontKeyTableNT::fontOf(a), nullptr);
    EXPECT_EQ(GFontKeyTableNT::findKey(&fontA), 0u);
    EXPECT_NE(GFontKeyTableNT::keyOf(&fontA), a) << "a freed key is not issued again at once";
}

TEST_F(FontRegistryTest, DestroyingAFontMakesEveryDeviceDropEverySlot)
{
    const uint32_t font = GFontKeyTableNT::keyOf(&fontA);
    for (GFontRegistryNT* registry : {first.get(), second.get()})
        for (uint32_t slot : {16u, 17u})
            registry->add(font, new GBitmapFont, slot);
    ASSERT_TRUE(holds(*first, font, 17));
    ASSERT_TRUE(holds(*second, font, 16));

    EXPECT_EQ(ReleaseRealizedFont(font), 1);
    for (GFontRegistryNT* registry : {first.get(), second.get()}) {
        for (uint32_t slot : {16u, 17u}) {
            EXPECT_FALSE(holds(*registry, font, slot)) << slot;
            EXPECT_EQ(registry->contains(font, slot), 0);
        }
        EXPECT_EQ(registry->countB(), 0u);
    }
    EXPECT_EQ(GFontMetricsTableNT::instance()->fontCount(), 0u);
}

TEST_F(FontRegistryTest, ReleasingAFontNobodyRealisedChangesNothing)
{
    const uint32_t font = GFontKeyTableNT::keyOf(&fontA);
    const uint32_t other = GFontKeyTableNT::keyOf(&fontB);
    first->add(font, new GBitmapFont, 3);
    EXPECT_EQ(ReleaseRealizedFont(other), 0);
    EXPECT_TRUE(holds(*first, font, 3));
    EXPECT_EQ(GFontMetricsTableNT::instance()->fontCount(), 1u);
}

TEST_F(FontRegistryTest, ClearForgetsOnlyThatDevicesMarks)
{
    const uint32_t font = GFontKeyTableNT::keyOf(&fontA);
    first->add(font, new GBitmapFont, 16);
    second->add(font, new GBitmapFont, 16);
    first->clear();
    GFontMetricsTableNT* table = GFontMetricsTableNT::instance();
    EXPECT_EQ(table->isMarked(font, 16, first->ownerNumber()), 0);
    EXPECT_EQ(table->isMarked(font, 16, second->ownerNumber()), 1);
    EXPECT_FALSE(holds(*first, font, 16));
    EXPECT_TRUE(holds(*second, font, 16));
}

TEST_F(FontRegistryTest, HandOverMovesFontsUnderTheSameSlot)
{
    const uint32_t font = GFontKeyTableNT::keyOf(&fontA);
    first->add(font, new GBitmapFont, 3);
    first->handOver(*second);
    EXPECT_FALSE(holds(*first, font, 3));
    EXPECT_TRUE(holds(*second, font, 3));
    GFontMetricsTableNT* table = GFontMetricsTableNT::instance();
    EXPECT_EQ(table->isMarked(font, 3, first->ownerNumber()), 0);
    EXPECT_EQ(table->isMarked(font, 3, second->ownerNumber()), 1);
    // The moved font answers the engine's destruction through its new owner.
    EXPECT_EQ(ReleaseRealizedFont(font), 1);
    EXPECT_EQ(second->countB(), 0u);
}

TEST_F(FontRegistryTest, MarksAndEntriesMustAgreeForAFind)
{
    const uint32_t font = GFontKeyTableNT::keyOf(&fontA);
    // An entry the metrics table never heard of is not found.
    first->addToB(static_cast<int32_t>(font + 5), new GBitmapFont);
    EXPECT_FALSE(holds(*first, font, 5));
    // A mark without an entry is not found either.
    GFontMetricsTableNT::instance()->mark(font, 6, first->ownerNumber());
    EXPECT_FALSE(holds(*first, font, 6));
    EXPECT_EQ(first->contains(font, 6), 0);
    // Taking unmarks; slots past the table's are never marked.
    first->add(font, new GBitmapFont, 7);
    EXPECT_TRUE(first->take(font, 7));
    EXPECT_EQ(GFontMetricsTableNT::instance()->isMarked(font, 7, first->ownerNumber()), 0);
    GFontMetricsTableNT::instance()->mark(font, GFontMetricsTableNT::kSlots, first->ownerNumber());
    EXPECT_EQ(GFontMetricsTableNT::instance()->isMarked(font, GFontMetricsTableNT::kSlots, first->ownerNumber()), 0);
}

TEST_F(FontRegistryTest, AddingResetsTheFaceNumber)
{
    const uint32_t font = GFontKeyTableNT::keyOf(&fontA);
    auto* engineFont = new GBitmapFont;
    (void)engineFont->setUserValue16(7);
    first->add(font, engineFont, 16);
    std::unique_ptr<GFont> found(first->find(font, 16));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->userValue16(), 0);
}

// Devices made at once on several threads meet one metrics table: a table
// made by a thread that lost the race is not left with marks nobody drops.
TEST_F(FontRegistryTest, DevicesMadeAtOnceOnManyThreadsShareOneTable)
{
    first.reset();
    second.reset();
    GFontMetricsTableNT::destroyInstance();
    constexpr size_t kThreads = 8;
    std::vector<GFontMetricsTableNT*> seen(kThreads, nullptr);
    std::atomic<size_t> ready {0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < kThreads; ++i)
        threads.emplace_back([&seen, &ready, i] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            seen[i] = GFontMetricsTableNT::instance();
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    for (GFontMetricsTableNT* table : seen)
        EXPECT_EQ(table, seen[0]);
    EXPECT_EQ(GFontMetricsTableNT::existing(), seen[0]);
}

}  // namespace
