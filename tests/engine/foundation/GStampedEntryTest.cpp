/*
 * Checks that GStampedEntry keeps its record's fields, starts with value 0 and takes its creation
 * time from the clock.
 */
#include "engine/foundation/GStampedEntry.h"

#include <gtest/gtest.h>

namespace {

TEST(GStampedEntryTest, KeepsTheRecordAndIsStampedWhenMade)
{
    const RWTime before = RWTime::currentTime();
    GStampedEntry entry({7, 3, "Tray 2", 12, "jammed"});
    const RWTime after = RWTime::currentTime();

    EXPECT_EQ(entry.identifier(), 7u);
    EXPECT_EQ(entry.kind(), 3u);
    EXPECT_EQ(entry.value(), 0u);  // settable, 0 until set
    EXPECT_EQ(entry.name(), RWCString("Tray 2"));
    EXPECT_EQ(entry.value16(), 12u);
    EXPECT_EQ(entry.text(), RWCString("jammed"));
    // The clock is read before and after construction, so the stamp must lie between the two, ends
    // included.
    EXPECT_GE(entry.createdAt().seconds(), before.seconds());
    EXPECT_LE(entry.createdAt().seconds(), after.seconds());

    entry.setValue(0xFFFFFFFF);
    EXPECT_EQ(entry.value(), 0xFFFFFFFFu);
}

}  // namespace
