#include "platform/bytes/AddressTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace {

using kv::platform::AddressTable;

const void* addressAt(size_t i) { return reinterpret_cast<const void*>(uintptr_t {0x10000} + i * 16); }

// Inserts and removals in a random order, through growth and long probe
// runs, answer as a plain map does: a removal that moves the entries after
// it back must leave every other address findable.
TEST(AddressTableTest, AnswersAsAMapThroughGrowthAndRemovals)
{
    AddressTable<int, 4, 16> table;
    std::map<const void*, int> kept;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        const void* address = addressAt(random() % 3000);
        if (random() % 3 == 0) {
            EXPECT_EQ(table.erase(address), kept.erase(address) == 1);
        } else {
            ASSERT_TRUE(table.insert(address, step));
            kept[address] = step;
        }
    }
    for (size_t i = 0; i < 3000; ++i) {
        const int* value = table.find(addressAt(i));
        const auto it = kept.find(addressAt(i));
        ASSERT_EQ(value != nullptr, it != kept.end()) << i;
        if (value) {
            EXPECT_EQ(*value, it->second) << i;
        }
    }
    EXPECT_EQ(table.find(nullptr), nullptr);
    table.release();
    EXPECT_EQ(table.find(addressAt(0)), nullptr);
    EXPECT_FALSE(table.erase(addressAt(0)));
    EXPECT_TRUE(table.insert(addressAt(0), 1));
    table.release();
}

}  // namespace
