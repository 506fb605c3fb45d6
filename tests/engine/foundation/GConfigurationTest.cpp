#include "engine/foundation/GConfiguration.h"

#include "engine/foundation/GPersistableLong.h"

#include <gtest/gtest.h>

namespace {

TEST(GConfigurationTest, AnEquivalentItemIsDestroyedInsteadOfAdded)
{
    GConfiguration configuration(198);
    configuration.insert(new GPersistableLong(1));
    // Equivalent: same class and key and value; the refused item is deleted
    // (the sanitizer build catches a leak here).
    configuration.insert(new GPersistableLong(1));
    EXPECT_EQ(configuration.entries(), 1u);
    configuration.insert(new GPersistableLong(2));
    EXPECT_EQ(configuration.entries(), 2u);
    configuration.insert(nullptr);
    EXPECT_EQ(configuration.entries(), 2u);
    // Configurations are always added, even equivalent ones.
    configuration.insert(new GConfiguration(0));
    configuration.insert(new GConfiguration(0));
    EXPECT_EQ(configuration.entries(), 4u);
    EXPECT_TRUE(configuration.isKindOf(759));
    EXPECT_TRUE(configuration.isKindOf(752));
    EXPECT_TRUE(configuration.isKindOf(751));
    EXPECT_FALSE(configuration.isKindOf(753));
}

}  // namespace
