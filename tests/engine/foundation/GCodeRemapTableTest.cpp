/*
 * Checks two tables for 16-bit codes. The remap table gives a code in its remapped ranges a new
 * number at first use, starting at 256, and repeats that number afterwards. The page table finds a
 * value through a page of entries, and reports whether the page exists separately from the value.
 */
#include "engine/foundation/GCodePageTable.h"
#include "engine/foundation/GCodeRemapTable.h"

#include <gtest/gtest.h>

namespace {

// Hands out consecutive codes and counts the assignments.
class CountingRemapTable : public GCodeRemapTable {
public:
    int assignments = 0;

protected:
    // Runs once for each new assignment; moving the next code on here gives the sequence 256, 257,
    // 258.
    void codeAssigned() override
    {
        ++assignments;
        setNextCode(static_cast<uint16_t>(nextCode() + 1));
    }
};

TEST(GCodeRemapTableTest, CodesOutsideTheRemappedRangesPassUnchanged)
{
    CountingRemapTable table;
    // Several values are range edges: 0x00FF, 0x2000, 0x20FF and 0xFF00 pass, while their
    // neighbours 0x0100, 0x1FFF, 0x2100 and 0xFEFF get new codes in the next test.
    for (uint16_t code : {0x0000, 0x0041, 0x00FF, 0x2000, 0x2022, 0x20AC, 0x20FF, 0xFF00, 0xFF5E, 0xFFFF}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(table.remap(code), code);
    }
    EXPECT_EQ(table.assignments, 0);
}

TEST(GCodeRemapTableTest, AssignsCodesInOrderOfFirstUse)
{
    CountingRemapTable table;
    const struct {
        uint16_t code;
        uint16_t remapped;
        int assignments;
    } steps[] = {
        {0x0100, 256, 1},
        {0x0100, 256, 1},  // the second time is a lookup
        {0x4E2D, 257, 2},
        {0x1FFF, 258, 3},
        {0x2100, 259, 4},
        {0xFEFF, 260, 5},
        {0x4E2D, 257, 5},
        {0x0041, 0x41, 5},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.code);
        EXPECT_EQ(table.remap(s.code), s.remapped);
        EXPECT_EQ(table.assignments, s.assignments);
    }
}

TEST(GCodeRemapTableTest, ClearStartsAgainAt256)
{
    CountingRemapTable table;
    EXPECT_EQ(table.remap(0x0400), 256);
    EXPECT_EQ(table.remap(0x0401), 257);
    table.clear();
    EXPECT_EQ(table.remap(0x0401), 256);
    EXPECT_EQ(table.remap(0x0400), 257);
}

TEST(GCodePageTableTest, LooksUpOnlySetPages)
{
    GCodePageTable table(7);
    uint16_t value = 0xAAAA;
    EXPECT_EQ(table.lookup(0x0141, value), 0);
    EXPECT_EQ(value, 0xAAAA);

    auto page = std::make_unique<GCodePageTable::Page>();
    page->fill(0);
    (*page)[0x41] = 0x1234;
    // The page is keyed by the code's high byte: 0x0141 is looked up as page 0x0100, entry 0x41.
    table.setPage(0x0100, std::move(page));
    EXPECT_EQ(table.lookup(0x0141, value), 1);
    EXPECT_EQ(value, 0x1234);
    // A zero entry on a set page still counts as found.
    EXPECT_EQ(table.lookup(0x0142, value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(table.lookup(0x0241, value), 0);
    EXPECT_EQ(table.identifier(), 7u);
    // The two are equal although one has a page and the other has none; the identifier decides.
    EXPECT_TRUE(table == GCodePageTable(7));
    EXPECT_FALSE(table == GCodePageTable(8));
}

}  // namespace
