/*
 * Runs trays and bins through their level rule, a tray's ownership of its medium, and what sendTo
 * does with a peripheral. One table drives a tray and a bin built with the same capacity and
 * level, so the two must accept and refuse the same input. The ownership checks destroy or empty
 * one tray and then look at another.
 */
#include "engine/device/GTray.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/device/GBin.h"
#include "engine/device/GMedia.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GTrayTest, LevelsAsSheetsOrShares)
{
    // A share becomes capacity * value / 100 rounded down: 3 sheets at 50 percent give 1. A
    // refused call answers 0 and leaves the starting level of 7.
    const struct {
        const char* name;
        int32_t capacity, value, percent;
        int32_t answer, level;
    } cases[] = {
        {"half", 500, 50, 1, 1, 250},
        {"full", 500, 100, 1, 1, 500},
        {"empty", 500, 0, 1, 1, 0},
        {"over full", 500, 101, 1, 0, 7},
        {"a negative share", 500, -10, 1, 0, 7},
        {"a share of a truncated sheet", 3, 50, 1, 1, 1},
        {"sheets below the capacity", 500, 499, 0, 1, 499},
        {"sheets at the capacity", 500, 500, 0, 0, 7},
        {"unknown again", 500, -1, 0, 1, -1},
        {"a share of an unknown capacity", -1, 50, 1, 0, 7},
        {"a share of no capacity", 0, 50, 1, 0, 7},
        {"sheets of an unknown capacity", -1, 0, 0, 0, 7},
        {"unknown sheets of an unknown capacity", -1, -1, 0, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GTray tray("Tray 1", 1, 0, 0, c.capacity, 7, nullptr, 0);
        GBin bin("Top", 1, 0, 0, c.capacity, 7, 0, 0, 0);
        EXPECT_EQ(tray.setLevel(c.value, c.percent), c.answer);
        EXPECT_EQ(tray.level(), c.level);
        EXPECT_EQ(bin.setLevel(c.value, c.percent), c.answer);
        EXPECT_EQ(bin.level(), c.level);
    }
}

TEST(GTrayTest, ATrayOwnsItsMediumAndCopiesOwnTheirs)
{
    auto source = std::make_unique<GTray>("Tray 2", 2, 0, 0, 250, 10,
        new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 9, 600, 600, eAttr_Media, 0, nullptr, nullptr), 92);
    const GTray copy(*source);
    ASSERT_NE(copy.media(), nullptr);
    EXPECT_NE(copy.media(), source->media());
    EXPECT_TRUE(copy.isEquivalent(source.get()));
    // The source goes first, so a copy that only shared the pointer would now read a deleted
    // medium.
    source.reset();
    EXPECT_EQ(copy.media()->name(), RWCString("A4"));

    GTray other("Tray 2", 2, 92);
    other = copy;
    EXPECT_TRUE(other.isEquivalent(&copy));
    // takeMedia hands the medium to the caller, who must delete it; the tray keeps none.
    std::unique_ptr<GMedia> taken(other.takeMedia());
    EXPECT_NE(taken, nullptr);
    EXPECT_EQ(other.media(), nullptr);
    EXPECT_FALSE(other.isEquivalent(&copy));
}

TEST(GTrayTest, TraysVisitTheirHookAndBinsNone)
{
    kv::test::RecordingPeripheral peripheral;
    GTray tray("Tray 1", 1, 0);
    EXPECT_EQ(tray.sendTo(&peripheral), 0);
    GBin bin("Top", 1, 0);
    EXPECT_EQ(bin.isChanged(), 1);
    EXPECT_EQ(bin.sendTo(&peripheral), 1);
    EXPECT_EQ(bin.isChanged(), 1);
}

}  // namespace
