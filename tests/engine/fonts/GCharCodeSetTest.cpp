#include "engine/fonts/GCharCodeSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<uint32_t> codesOf(const GCharCodeSet& set)
{
    std::vector<uint32_t> codes;
    set.forEach(
        [](uint32_t code, void* user) {
            static_cast<std::vector<uint32_t>*>(user)->push_back(code);
            return static_cast<int>(code);
        },
        &codes);
    return codes;
}

TEST(GCharCodeSetTest, ReportsCodesInAscendingOrderWhateverTheOrderAdded)
{
    GCharCodeSet set;
    for (uint32_t code : {300u, 5u, 130u, 0xFFFFu, 127u, 128u})
        set.add(code);
    EXPECT_EQ(codesOf(set), (std::vector<uint32_t> {5, 127, 128, 130, 300, 0xFFFF}));
    // The answer is the last callback's.
    EXPECT_EQ(set.forEach([](uint32_t code, void*) { return static_cast<int>(code); }, nullptr), 0xFFFF);
}

TEST(GCharCodeSetTest, ContainsOnlyWhatWasAddedAndNotRemoved)
{
    GCharCodeSet set;
    EXPECT_EQ(set.contains(0), 0);
    set.add(300);
    EXPECT_EQ(set.contains(5), 0);  // below the first node
    EXPECT_EQ(set.contains(301), 0);
    EXPECT_EQ(set.contains(300), 1);
    set.remove(299);   // never added: nothing changes
    set.remove(1000);  // no node covers it
    EXPECT_EQ(codesOf(set), (std::vector<uint32_t> {300}));
    set.remove(300);
    EXPECT_EQ(set.contains(300), 0);
    // The emptied node stays and is skipped.
    EXPECT_TRUE(codesOf(set).empty());
    EXPECT_EQ(set.forEach([](uint32_t, void*) { return 7; }, nullptr), 0);
    set.add(258);
    EXPECT_EQ(codesOf(set), (std::vector<uint32_t> {258}));
    set.clear();
    EXPECT_EQ(set.contains(258), 0);
}

// Codes on both sides of 256 and of the 128-code steps: each is held alone,
// its neighbours are not, and removing some keeps the others in order.
TEST(GCharCodeSetTest, CodesAroundEveryBoundaryAreHeldAlone)
{
    const std::vector<uint32_t> codes = {0, 63, 64, 127, 128, 255, 256, 383, 384, 0xFFFF, 0x10000};
    GCharCodeSet set;
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        set.add(*code);
    EXPECT_EQ(codesOf(set), codes);
    for (uint32_t code : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(set.contains(code), 1);
        for (uint32_t neighbour : {code - 1, code + 1})
            if (std::find(codes.begin(), codes.end(), neighbour) == codes.end()) {
                EXPECT_EQ(set.contains(neighbour), 0) << neighbour;
            }
    }
    for (uint32_t code : {0u, 127u, 255u, 256u, 0x10000u})
        set.remove(code);
    EXPECT_EQ(codesOf(set), (std::vector<uint32_t> {63, 64, 128, 383, 384, 0xFFFF}));
    set.clear();
    EXPECT_TRUE(codesOf(set).empty());
    for (uint32_t code : codes)
        EXPECT_EQ(set.contains(code), 0) << code;
}

}  // namespace
