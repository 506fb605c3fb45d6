/*
 * Pins the table of event names, both through the lookup by number and by walking its raw slots.
 */
#include "toolbox/bus/EventType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

TEST(EventTypeTest, StoredNamesFollowTheNumbers)
{
    // Names are compared exactly as stored, so type 7 is expected with a digit zero in 0UT.
    const struct {
        uint32_t type;
        const char* name;
    } cases[] = {
        {EVENT_NO_EVENTS, "EVENT_NO_EVENTS"},
        {1, "EVENT_MEDIA_OUT"},
        {7, "EVENT_MEMORY_0UT"},
        {55, "EVENT_LSHARED_MDUP_SE"},
        {113, "EVENT_FRONT_DOOR_OPEN"},
        {133, "EVENT_CHANGE_CARTRIDGE"},
        {134, "EVENT_ALL_EVENTS"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(EventTypeName(c.type), c.name) << c.type;
    // The last name belongs to 134, so 135 is the first number that yields null.
    for (uint32_t type = 135; type <= 140; ++type)
        EXPECT_EQ(EventTypeName(type), nullptr) << type;
}

TEST(EventTypeTest, NameTableHas135DistinctTerminatedSlots)
{
    EXPECT_EQ(sizeof g_EventTypeNames, 135u * 56u);
    std::set<std::string> names;
    for (const auto& slot : g_EventTypeNames) {
        // Has to come first and stop the test, since the calls below read the slot as a terminated
        // string.
        ASSERT_NE(std::memchr(slot, 0, sizeof slot), nullptr);
        EXPECT_EQ(std::strncmp(slot, "EVENT_", 6), 0) << slot;
        names.insert(slot);
    }
    EXPECT_EQ(names.size(), 135u);
}
