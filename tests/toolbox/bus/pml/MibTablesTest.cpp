/*
 * Looks up MIB tables through GetMibTable and compares their rows with literal expectations.
 * Lookup is tested first, because the later tests reach their rows through it. Next come rules for
 * the shape of a row, then tests that pin single rows, numbered row ranges and the events that a
 * status value raises. Two helpers carry most of this: Dotted turns a row's identifier bytes into
 * text, and EventsFor runs a value through a row's event map. Rows are addressed by plain index,
 * so moving a row inside a table breaks the tests that name its number.
 */
#include "toolbox/bus/pml/MibTables.h"

#include "toolbox/bus/pml/PMLTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The MIB types that have a table of their own. GetMibTable accepts other numbers too but answers
// with table 256, so a new table has to be added here before the loops below cover it.
const uint32_t kMibTypes[] = {256, 1, 512, 1024, 2048};

// The dotted form of a row's identifier element; empty for an empty row.
std::string Dotted(const PMLObjectDescriptor& row)
{
    std::string text;
    for (size_t i = 2; i < row.identifierLength; ++i) {
        if (i > 2) text += '.';
        text += std::to_string(row.identifier[i]);
    }
    return text;
}

// Events that a polled value raises through a row's map.
std::vector<uint32_t> EventsFor(const PMLObjectDescriptor& row, uint32_t value)
{
    // An override map, if set, replaces the event map and is read with the same entryCount. Events
    // are collected in map order, and one value may match several entries.
    std::vector<uint32_t> events;
    const PMLEventMapEntry* map = row.overrideMap != nullptr ? row.overrideMap : row.eventMap;
    for (uint16_t i = 0; i < row.entryCount; ++i) {
        // A masked entry compares only the bits in its mask, and an equal entry compares the whole
        // value. Trap entries match neither branch, so they add no event here; TrapOnlyMaps checks
        // those directly.
        const PMLEventMapEntry& entry = map[i];
        if ((entry.testKind == ePMLEventTest_Masked && (value & entry.mask) == entry.expected) ||
            (entry.testKind == ePMLEventTest_Equal && value == entry.expected))
            events.push_back(entry.eventType);
    }
    return events;
}

}  // namespace

TEST(MibTablesTest, SelectsTheTableOfTheMibType)
{
    // The last three cases show the fallback: 0, 300 and 4096 have no table of their own and get
    // table 256.
    const struct {
        uint32_t mibType;
        uint32_t table;
    } cases[] = {{256, 256}, {1, 1}, {512, 512}, {1024, 1024}, {2048, 2048}, {0, 256}, {300, 256}, {4096, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mibType);
        EXPECT_EQ(GetMibTable(c.mibType).mibType, c.table);
    }
}

TEST(MibTablesTest, EveryRowIsWellFormed)
{
    for (uint32_t mibType : kMibTypes) {
        const MibTable& table = GetMibTable(mibType);
        for (size_t r = 0; r < kMibRowCount; ++r) {
            SCOPED_TRACE(testing::Message() << "table " << mibType << " row " << r);
            const PMLObjectDescriptor& row = table.rows[r];
            // EventsFor prefers an override map, so a table row that carried one would hide its
            // event map from the event tests.
            EXPECT_EQ(row.overrideMap, nullptr);
            // An empty row must not keep a leftover map or entry count, since EventsFor does not
            // check for presence and would walk whatever is there.
            if (!row.IsPresent()) {
                EXPECT_EQ(row.eventMap, nullptr);
                EXPECT_EQ(row.entryCount, 0);
                continue;
            }
            // A PML object identifier element: type 0, length of the sub-identifiers.
            ASSERT_GE(row.identifierLength, 3);
            // Both length checks are assertions because the lines below index the identifier. The
            // smallest valid length is 3: type, length and one sub-identifier.
            ASSERT_LE(row.identifierLength, kMibMaxIdElement);
            EXPECT_EQ(row.identifier[0], 0x00);
            EXPECT_EQ(row.identifier[1], row.identifierLength - 2);
            EXPECT_EQ(row.identifier[2], 1);
            EXPECT_TRUE(row.valueType == ePMLType_Enumeration || row.valueType == ePMLType_SignedInteger ||
                row.valueType == ePMLType_Text || row.valueType == ePMLType_Binary || row.valueType == ePMLType_BitSet);
            // The access flags of a present row fill three bits with at least one of them set,
            // which gives the range 1 to 7.
            EXPECT_GE(row.accessFlags, 1);
            EXPECT_LE(row.accessFlags, 7);
            // The map pointer is null exactly when the count is 0. The loop below and EventsFor
            // both index the map by the count alone, so a count without a map would read through
            // null.
            EXPECT_EQ(row.eventMap == nullptr, row.entryCount == 0);
            for (uint16_t i = 0; i < row.entryCount; ++i) {
                const PMLEventMapEntry& entry = row.eventMap[i];
                EXPECT_NE(entry.eventType, 0u);
                // The range check relies on Masked being the lowest and Trap the highest of the
                // test kinds.
                EXPECT_TRUE(entry.testKind >= ePMLEventTest_Masked && entry.testKind <= ePMLEventTest_Trap);
            }
            // Only trap-capable objects are mapped to events.
            if (row.entryCount != 0) {
                EXPECT_TRUE(row.accessFlags & ePMLAccess_Trap);
            }
        }
    }
}

TEST(MibTablesTest, RowsEmptyInEveryTable)
{
    for (uint32_t mibType : kMibTypes) {
        // These indexes stay reserved in the numbering although no table fills them. Closing the
        // gaps would shift the rows that follow.
        for (size_t r : {8, 14, 27, 28, 38, 39}) {
            SCOPED_TRACE(testing::Message() << "table " << mibType << " row " << r);
            EXPECT_FALSE(GetMibTable(mibType).rows[r].IsPresent());
        }
    }
}

TEST(MibTablesTest, RowsThatDifferBetweenTables)
{
    // One index can differ in several ways. Row 114 keeps its identifier but changes its value
    // type, row 127 changes its access flags, and row 125 names another object altogether:
    // 1.3.3.4.1 in table 256 and 1.1.6.2.1.2.1 in table 2048. Code that uses a row index therefore
    // has to take the row from the table of the device's own MIB type.
    const struct {
        uint32_t mibType;
        size_t row;
        const char* identifier;  // "" for an empty row
        uint8_t type;
        uint16_t flags;
    } cases[] = {
        {256, 3, "1.1.2.21", ePMLType_SignedInteger, 1},
        {2048, 3, "", 0, 0},
        {256, 6, "", 0, 0},
        {1, 6, "1.1.6.1.2", ePMLType_SignedInteger, 2},
        {2048, 6, "1.1.6.1.2", ePMLType_SignedInteger, 3},
        {1, 9, "1.3.3.2.4", ePMLType_SignedInteger, 5},
        {256, 9, "", 0, 0},
        {256, 11, "1.4.1.2.5", ePMLType_SignedInteger, 1},
        {1, 11, "1.4.1.2.5", ePMLType_SignedInteger, 5},
        {1024, 11, "", 0, 0},
        {512, 12, "1.4.1.5.4.1.6", ePMLType_SignedInteger, 5},
        {1, 23, "1.4.1.5.1.4", ePMLType_BitSet, 7},
        {512, 37, "1.4.1.2.4", ePMLType_BitSet, 1},
        {256, 44, "1.4.1.3.2.3", ePMLType_BitSet, 5},
        {2048, 44, "1.4.1.3.2.3", ePMLType_BitSet, 1},
        {256, 50, "1.4.1.5.2.18", ePMLType_BitSet, 1},
        {2048, 50, "1.4.1.5.2.18", ePMLType_BitSet, 5},
        {512, 76, "1.4.1.5.4.1.1", ePMLType_SignedInteger, 1},
        {512, 77, "", 0, 0},
        {512, 79, "1.4.1.5.4.2.1", ePMLType_SignedInteger, 1},
        {1, 90, "", 0, 0},
        {1024, 90, "1.1.3.3", ePMLType_Text, 1},
        {256, 114, "1.4.1.2.9.1", ePMLType_Enumeration, 1},
        {512, 114, "1.4.1.2.9.1", ePMLType_SignedInteger, 1},
        {256, 122, "1.1.2.20.2.1.1", ePMLType_Text, 1},
        {2048, 122, "", 0, 0},
        {2048, 123, "", 0, 0},
        {256, 125, "1.3.3.4.1", ePMLType_Text, 1},
        {2048, 125, "1.1.6.2.1.2.1", ePMLType_Text, 1},
        {256, 127, "1.1.2.8", ePMLType_Text, 3},
        {2048, 127, "1.1.2.8", ePMLType_Text, 1},
        {1, 127, "", 0, 0},
        {1024, 128, "1.1.2.17", ePMLType_Binary, 3},
        {256, 131, "1.3.6.1.4.1.11.2.3.9.1.1.7.0", ePMLType_Text, 1},
        {2048, 132, "1.4.1.2.31", ePMLType_Binary, 1},
        {1024, 133, "1.1.2.13", ePMLType_SignedInteger, 1},
        {1024, 134, "1.1.2.14", ePMLType_BitSet, 1},
        {2048, 135, "1.1.5.2", ePMLType_Enumeration, 2},
        {2048, 136, "1.4.1.2.33", ePMLType_Binary, 1},
        {2048, 137, "1.4.1.5.2.24", ePMLType_BitSet, 5},
        {256, 137, "", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.mibType << " row " << c.row);
        const PMLObjectDescriptor& row = GetMibTable(c.mibType).rows[c.row];
        // An empty row is expected to give "" here and 0 for both type and flags, so leftovers in
        // an unused row are found as well.
        EXPECT_EQ(Dotted(row), c.identifier);
        EXPECT_EQ(row.valueType, c.type);
        EXPECT_EQ(row.accessFlags, c.flags);
    }
}

TEST(MibTablesTest, PenAndSupplyRowsFollowTheirNumbering)
{
    // Pens 1 to 4 (1.4.1.5.3.p.n) and supplies 1 to 4 (1.4.1.5.4.s.n).
    for (uint32_t mibType : {256u, 2048u}) {
        // Only tables 256 and 2048 hold the complete numbering. Table 512, for one, leaves row 77
        // empty.
        const MibTable& table = GetMibTable(mibType);
        // First row of the four common rows of each pen. The starts are unevenly spaced because
        // pens 3 and 4 have four further rows, 60 to 63 and 68 to 71, directly before their common
        // ones.
        const size_t pens[] = {52, 56, 64, 72};
        for (size_t p = 0; p < 4; ++p) {
            const unsigned subIds[] = {9, 10, 12, 13};
            const uint8_t types[] = {
                ePMLType_Enumeration, ePMLType_SignedInteger, ePMLType_SignedInteger, ePMLType_Text};
            for (size_t i = 0; i < 4; ++i) {
                const PMLObjectDescriptor& row = table.rows[pens[p] + i];
                SCOPED_TRACE(testing::Message() << "table " << mibType << " row " << pens[p] + i);
                EXPECT_EQ(Dotted(row), "1.4.1.5.3." + std::to_string(p + 1) + "." + std::to_string(subIds[i]));
                EXPECT_EQ(row.valueType, types[i]);
                EXPECT_EQ(row.accessFlags, 1);
            }
        }
        for (size_t s = 1; s <= 4; ++s) {
            const unsigned subIds[] = {1, 2, 4};
            const uint8_t types[] = {ePMLType_SignedInteger, ePMLType_Enumeration, ePMLType_Text};
            for (size_t i = 0; i < 3; ++i) {
                // Each supply takes three consecutive rows from 76 on. Supply 3 with i = 1 gives
                // row 76 + 6 + 1 = 83, which must be 1.4.1.5.4.3.2, an enumeration. Supply 4 ends
                // at row 87.
                const size_t r = 76 + 3 * (s - 1) + i;
                SCOPED_TRACE(testing::Message() << "table " << mibType << " row " << r);
                EXPECT_EQ(Dotted(table.rows[r]), "1.4.1.5.4." + std::to_string(s) + "." + std::to_string(subIds[i]));
                EXPECT_EQ(table.rows[r].valueType, types[i]);
            }
        }
    }
    // Pens 3 and 4 also carry a name and three writable levels.
    for (size_t base : {60, 68}) {
        // Row 60 is sub-identifier 1 of pen 3, and rows 61 to 63 are its sub-identifiers 5 to 7.
        // Rows 68 to 71 repeat this for pen 4. Flags 3 instead of 1 set the levels apart from the
        // name.
        const std::string pen = base == 60 ? "3" : "4";
        EXPECT_EQ(Dotted(GetMibTable(256).rows[base]), "1.4.1.5.3." + pen + ".1");
        EXPECT_EQ(GetMibTable(256).rows[base].accessFlags, 1);
        for (size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(Dotted(GetMibTable(256).rows[base + i]), "1.4.1.5.3." + pen + "." + std::to_string(4 + i));
            EXPECT_EQ(GetMibTable(256).rows[base + i].accessFlags, 3);
        }
    }
}

TEST(MibTablesTest, RawDataRowsExistOnlyInTable256)
{
    for (size_t r = 98; r <= 113; ++r) {
        SCOPED_TRACE(r);
        // The last sub-identifier is the row number less 88, so row 98 ends in 10 and row 113 in
        // 25.
        EXPECT_EQ(Dotted(GetMibTable(256).rows[r]), "1.4.1.5.5." + std::to_string(r - 88));
        EXPECT_EQ(GetMibTable(256).rows[r].valueType, ePMLType_Binary);
        for (uint32_t mibType : {1u, 512u, 1024u, 2048u})
            EXPECT_FALSE(GetMibTable(mibType).rows[r].IsPresent());
    }
}

TEST(MibTablesTest, StatusBitsRaiseTheEventsOfEachTable)
{
    // Expected events stand in map order, not sorted, because the vectors are compared element by
    // element. Bits without a matching entry raise nothing: table 1024 row 10 gives 139 for 0x4
    // and an empty list for 0x2. An entry may also wait for bits to be clear. In table 1 row 23
    // event 17 matches both 0x0 and 0x1, so it is a masked entry that expects zero and leaves bit
    // 0 out of its mask.
    const struct {
        uint32_t mibType;
        size_t row;
        uint32_t value;
        std::vector<uint32_t> events;
    } cases[] = {
        {256, 10, 0x2 | 0x20 | 0x40000000, {136, 3, 118}},
        {256, 10, 0x20001000, {2, 129}},
        {1, 10, 0x4001, {9, 1}},
        {512, 10, 0x400 | 0x1000000, {138, 55}},
        {1024, 10, 0x4, {139}},
        {1024, 10, 0x2, {}},
        {2048, 10, 0x1000 | 0x800, {2}},
        {256, 24, 0xF, {66, 67, 68, 69}},
        {1, 24, 0xF, {66, 67}},
        {1024, 24, 0xF, {66}},
        {1024, 25, 0x3, {58}},
        {1, 23, 0x0, {16, 17}},
        {1, 23, 0x1, {17}},
        {256, 30, 0xF, {114, 62, 63, 64, 65}},
        {512, 30, 0xF, {62, 63}},
        {256, 43, 0x27, {110, 111, 112, 1}},
        {2048, 43, 0x27, {110, 111, 1}},
        {256, 44, 0x6, {120, 121}},
        {2048, 44, 0x6, {}},
        {256, 50, 0xF, {}},
        {2048, 50, 0x9, {130, 133}},
        {256, 89, 0x7E, {122, 57, 123, 124, 125, 126}},
        {2048, 89, 0x7E, {122, 57}},
        {512, 12, 2, {134}},
        {512, 13, 3, {}},
        {2048, 137, 0x5, {82, 84}},
        {256, 46, 0x8, {81}},
        {256, 47, 0x1, {106}},
        {256, 48, 0x2, {75}},
        {256, 49, 0x4, {92}},
        {2048, 51, 0x8, {89}},
        {512, 29, 0x3, {33, 34}},
        {1, 26, 0x2, {11}},
    };
    for (const auto& c : cases) {
        // The hex switch comes after the table and row numbers, so these print in decimal and only
        // the value in hex.
        SCOPED_TRACE(
            testing::Message() << "table " << c.mibType << " row " << c.row << " value " << std::hex << c.value);
        EXPECT_EQ(EventsFor(GetMibTable(c.mibType).rows[c.row], c.value), c.events);
    }
}

TEST(MibTablesTest, TrapOnlyMaps)
{
    // EventsFor would return an empty list for these rows, so their single map entry is read
    // directly.
    const struct {
        uint32_t mibType;
        size_t row;
        uint32_t event;
    } cases[] = {{1, 9, 19}, {1, 11, 5}, {256, 18, 35}, {1024, 18, 35}, {256, 92, 116}, {2048, 92, 116}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "table " << c.mibType << " row " << c.row);
        const PMLObjectDescriptor& row = GetMibTable(c.mibType).rows[c.row];
        // Stops the test before entry 0 of a missing map is read.
        ASSERT_EQ(row.entryCount, 1);
        EXPECT_EQ(row.eventMap[0].eventType, c.event);
        EXPECT_EQ(row.eventMap[0].testKind, ePMLEventTest_Trap);
    }
}

TEST(MibTablesTest, RowListsNameRowsOfTheExpectedKinds)
{
    // The lists hold row indexes, not descriptors, so a renumbered table would leave them pointing
    // at the wrong objects. The value type of each named row reveals such a shift. Only table 256
    // is checked.
    const MibTable& table = GetMibTable(256);
    for (uint16_t r : kMibSupplyLevelRows)
        EXPECT_EQ(table.rows[r].valueType, ePMLType_SignedInteger);
    for (uint16_t r : kMibSupplySourceRows)
        EXPECT_EQ(table.rows[r].valueType, ePMLType_Enumeration);
    for (uint16_t r : kMibSupplyPartRows)
        EXPECT_EQ(table.rows[r].valueType, ePMLType_Text);
    for (uint16_t r : kMibHeadStatusRows)
        EXPECT_EQ(table.rows[r].valueType, ePMLType_Enumeration);
    for (uint16_t r : kMibHeadDropVolumeRows)
        EXPECT_EQ(table.rows[r].valueType, ePMLType_SignedInteger);
    EXPECT_FALSE(table.rows[kMibLegacyMediaRows[0]].IsPresent());
    EXPECT_FALSE(table.rows[kMibLegacyMediaRows[1]].IsPresent());
    // The third entry is a marker for "no row" and is compared as a number; it must not be used as
    // an index.
    EXPECT_EQ(kMibLegacyMediaRows[2], kMibNoRow);
}

TEST(MibTablesTest, DeviceIdRowIsLongerThanRequestsAccept)
{
    const PMLObjectDescriptor& row = GetMibTable(256).rows[131];
    // 1.3.6.1.4.1.11.2.3.9.1.1.7.0 has 14 sub-identifiers, and the type and length elements bring
    // the stored length to 16. The second check keeps the request limit below 14, so a raised
    // limit shows up here.
    EXPECT_EQ(row.identifierLength - 2u, 14u);
    EXPECT_GT(row.identifierLength - 2u, kPMLMaxRequestIdLength);
}
