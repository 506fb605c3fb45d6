/*
 * Builds five MIB tables at compile time from two compact lists and hands them out by MIB type.
 * kRows says which object fills a row in which tables; kMaps says which value tests, and so which
 * event types, belong to a row. BuildMibTable picks the entries of one table by its bit, lets
 * Describe turn each dotted identifier into a ready PML element, then attaches the event maps.
 * GetMibTable returns a reference to one of the finished constants, so nothing is built or
 * allocated at run time.
 */
#include "toolbox/bus/pml/MibTables.h"

#include "toolbox/bus/pml/PMLTypes.h"

namespace {

// Tables that define a row, as bits.
enum MibSet : uint8_t {
    // The bits are not the MIB types themselves: type 256 has bit 1 and type 1 has bit 2.
    // BuildMibTable therefore takes the type and the bit as two arguments, and a call must pass a
    // matching pair.
    k256 = 1,
    k1 = 2,
    k512 = 4,
    k1024 = 8,
    k2048 = 16,
    kAll = k256 | k1 | k512 | k1024 | k2048,
};

// BS and B differ in kind: a bit set is an integer that the masked tests below can examine, a
// binary value is a plain run of bytes.
constexpr uint8_t S = ePMLType_SignedInteger;
constexpr uint8_t E = ePMLType_Enumeration;
constexpr uint8_t T = ePMLType_Text;
constexpr uint8_t B = ePMLType_Binary;
constexpr uint8_t BS = ePMLType_BitSet;

// One object in source form. flags is a sum of PMLAccess values: 5 is read and trap, 3 is read and
// write. Two entries with the same row must share no table bit, since BuildMibTable would let the
// later one replace the earlier; row 44, for example, has flags 5 for k256 and 1 for k2048. Row
// numbers without an entry, such as 8 or 38, stay empty in every table.
struct RowDef {
    uint16_t row;
    const char* identifier;  // dotted sub-identifiers
    uint8_t type;
    uint16_t flags;
    uint8_t tables;
};

// A row that differs between tables appears once per variant.
constexpr RowDef kRows[] = {
    {0, "1.1.2.4", BS, 1, kAll},
    {1, "1.1.2.6", E, 2, kAll},
    {2, "1.1.2.11", E, 2, kAll},
    {3, "1.1.2.21", S, 1, k256 | k1 | k512 | k1024},
    {4, "1.1.3.2", T, 1, kAll},
    {5, "1.1.3.6", T, 1, kAll},
    {6, "1.1.6.1.2", S, 2, k1 | k512 | k1024},
    {6, "1.1.6.1.2", S, 3, k2048},
    {7, "1.1.11.1.2", S, 1, k1 | k512 | k1024 | k2048},
    {9, "1.3.3.2.4", S, 5, k1},
    {10, "1.4.1.2.1", BS, 5, kAll},
    {11, "1.4.1.2.5", S, 1, k256 | k512 | k2048},
    {11, "1.4.1.2.5", S, 5, k1},
    {12, "1.4.1.5.4.1.6", S, 5, k512},
    {13, "1.4.1.5.4.2.6", S, 5, k512},
    {15, "1.4.1.2.14", S, 1, kAll},
    {16, "1.4.1.2.15", S, 1, k256 | k1 | k512 | k1024},
    {17, "1.4.1.2.17", S, 1, k1 | k512 | k1024},
    {18, "1.4.1.2.19", S, 5, kAll},
    {19, "1.4.1.2.20", E, 3, k1 | k512},
    {20, "1.4.1.4.3.1.5", S, 1, k256 | k1 | k512},
    {21, "1.4.1.4.3.1.6", S, 1, k256 | k1 | k512 | k1024},
    {22, "1.4.1.5.1.1", E, 3, kAll},
    {23, "1.4.1.5.1.4", BS, 7, k1},
    {24, "1.4.1.5.2.3", BS, 5, kAll},
    {25, "1.4.1.5.2.4", BS, 5, kAll},
    {26, "1.4.1.5.2.6", BS, 5, k1},
    {29, "1.4.1.5.2.10", BS, 5, k1 | k512 | k1024},
    {30, "1.4.1.5.2.11", BS, 5, k256 | k1 | k512 | k2048},
    {31, "1.4.1.5.3.1.1", T, 1, kAll},
    {32, "1.4.1.5.3.1.7", S, 3, k256 | k2048},
    {33, "1.4.1.5.3.2.1", T, 1, k256 | k1 | k512 | k2048},
    {34, "1.4.1.5.3.2.5", S, 3, k256 | k1 | k512 | k2048},
    {35, "1.4.1.5.3.2.6", S, 3, k256 | k1 | k512 | k2048},
    {36, "1.4.1.5.3.2.7", S, 3, k256 | k2048},
    {37, "1.4.1.2.4", BS, 1, k512},
    {40, "1.1.2.12", E, 2, k256 | k2048},
    {41, "1.2.1.3.1.5", E, 3, k256},
    {42, "1.4.1.3.1.2", E, 3, k256 | k2048},
    {43, "1.4.1.3.2.2", BS, 5, k256 | k2048},
    {44, "1.4.1.3.2.3", BS, 5, k256},
    {44, "1.4.1.3.2.3", BS, 1, k2048},
    {45, "1.4.1.5.1.6", BS, 2, k256},
    {46, "1.4.1.5.2.13", BS, 5, k256 | k2048},
    {47, "1.4.1.5.2.15", BS, 5, k256 | k2048},
    {48, "1.4.1.5.2.16", BS, 5, k256 | k2048},
    {49, "1.4.1.5.2.17", BS, 5, k256 | k2048},
    {50, "1.4.1.5.2.18", BS, 1, k256},
    {50, "1.4.1.5.2.18", BS, 5, k2048},
    {51, "1.4.1.5.2.19", BS, 5, k256 | k2048},
    {52, "1.4.1.5.3.1.9", E, 1, k256 | k2048},
    {53, "1.4.1.5.3.1.10", S, 1, k256 | k2048},
    {54, "1.4.1.5.3.1.12", S, 1, k256 | k2048},
    {55, "1.4.1.5.3.1.13", T, 1, k256 | k2048},
    {56, "1.4.1.5.3.2.9", E, 1, k256 | k2048},
    {57, "1.4.1.5.3.2.10", S, 1, k256 | k2048},
    {58, "1.4.1.5.3.2.12", S, 1, k256 | k2048},
    {59, "1.4.1.5.3.2.13", T, 1, k256 | k2048},
    {60, "1.4.1.5.3.3.1", T, 1, k256 | k2048},
    {61, "1.4.1.5.3.3.5", S, 3, k256 | k2048},
    {62, "1.4.1.5.3.3.6", S, 3, k256 | k2048},
    {63, "1.4.1.5.3.3.7", S, 3, k256 | k2048},
    {64, "1.4.1.5.3.3.9", E, 1, k256 | k2048},
    {65, "1.4.1.5.3.3.10", S, 1, k256 | k2048},
    {66, "1.4.1.5.3.3.12", S, 1, k256 | k2048},
    {67, "1.4.1.5.3.3.13", T, 1, k256 | k2048},
    {68, "1.4.1.5.3.4.1", T, 1, k256 | k2048},
    {69, "1.4.1.5.3.4.5", S, 3, k256 | k2048},
    {70, "1.4.1.5.3.4.6", S, 3, k256 | k2048},
    {71, "1.4.1.5.3.4.7", S, 3, k256 | k2048},
    {72, "1.4.1.5.3.4.9", E, 1, k256 | k2048},
    {73, "1.4.1.5.3.4.10", S, 1, k256 | k2048},
    {74, "1.4.1.5.3.4.12", S, 1, k256 | k2048},
    {75, "1.4.1.5.3.4.13", T, 1, k256 | k2048},
    {76, "1.4.1.5.4.1.1", S, 1, k256 | k512 | k2048},
    {77, "1.4.1.5.4.1.2", E, 1, k256 | k2048},
    {78, "1.4.1.5.4.1.4", T, 1, k256 | k2048},
    {79, "1.4.1.5.4.2.1", S, 1, k256 | k512 | k2048},
    {80, "1.4.1.5.4.2.2", E, 1, k256 | k2048},
    {81, "1.4.1.5.4.2.4", T, 1, k256 | k2048},
    {82, "1.4.1.5.4.3.1", S, 1, k256 | k2048},
    {83, "1.4.1.5.4.3.2", E, 1, k256 | k2048},
    {84, "1.4.1.5.4.3.4", T, 1, k256 | k2048},
    {85, "1.4.1.5.4.4.1", S, 1, k256 | k2048},
    {86, "1.4.1.5.4.4.2", E, 1, k256 | k2048},
    {87, "1.4.1.5.4.4.4", T, 1, k256 | k2048},
    {88, "1.4.1.8.3.1.4", S, 3, k256},
    {89, "1.4.1.2.11", BS, 5, k256 | k2048},
    {90, "1.1.3.3", T, 1, k256 | k512 | k1024 | k2048},
    {91, "1.4.1.5.1.8", BS, 7, k256 | k2048},
    {92, "1.1.6.2.4.1", S, 5, k256 | k2048},
    {93, "1.4.1.1.8", T, 1, k256 | k1 | k512 | k1024},
    {94, "1.4.1.2.30", T, 1, kAll},
    {95, "1.1.6.2.2.1.2.1", T, 1, kAll},
    {96, "1.1.6.2.3.2.1", T, 1, k256 | k1 | k512 | k1024},
    {97, "1.1.6.1.11", T, 2, kAll},
    {98, "1.4.1.5.5.10", B, 1, k256},
    {99, "1.4.1.5.5.11", B, 1, k256},
    {100, "1.4.1.5.5.12", B, 1, k256},
    {101, "1.4.1.5.5.13", B, 1, k256},
    {102, "1.4.1.5.5.14", B, 1, k256},
    {103, "1.4.1.5.5.15", B, 1, k256},
    {104, "1.4.1.5.5.16", B, 1, k256},
    {105, "1.4.1.5.5.17", B, 1, k256},
    {106, "1.4.1.5.5.18", B, 1, k256},
    {107, "1.4.1.5.5.19", B, 1, k256},
    {108, "1.4.1.5.5.20", B, 1, k256},
    {109, "1.4.1.5.5.21", B, 1, k256},
    {110, "1.4.1.5.5.22", B, 1, k256},
    {111, "1.4.1.5.5.23", B, 1, k256},
    {112, "1.4.1.5.5.24", B, 1, k256},
    {113, "1.4.1.5.5.25", B, 1, k256},
    {114, "1.4.1.2.9.1", E, 1, k256},
    {114, "1.4.1.2.9.1", S, 1, k512},
    {115, "1.4.1.2.9.3", E, 1, k256},
    {116, "1.4.1.3.3.2.1", E, 1, k256},
    {117, "1.4.1.3.3.3.1", E, 1, k256},
    {118, "1.4.1.3.3.2.6", E, 1, k256},
    {119, "1.4.1.3.3.3.6", E, 1, k256},
    {120, "1.4.1.3.3.2.2", S, 1, k256},
    {121, "1.4.1.3.3.3.2", S, 1, k256},
    {122, "1.1.2.20.2.1.1", T, 1, k256},
    {123, "1.1.2.20.2.2.1", T, 1, k256},
    {124, "1.3.3.1.20", E, 1, k256},
    {125, "1.3.3.4.1", T, 1, k256},
    {125, "1.1.6.2.1.2.1", T, 1, k2048},
    {126, "1.1.6.2.1.2.1", T, 1, k256},
    {127, "1.1.2.8", T, 3, k256 | k512 | k1024},
    {127, "1.1.2.8", T, 1, k2048},
    {128, "1.1.2.17", B, 3, k512 | k1024},
    {129, "1.1.6.5.13", S, 1, k256},
    {130, "1.1.6.5.15", E, 1, k256},
    // The device ID object, as a full SNMP identifier.
    {131, "1.3.6.1.4.1.11.2.3.9.1.1.7.0", T, 1, k256},
    {132, "1.4.1.2.31", B, 1, k512 | k1024 | k2048},
    {133, "1.1.2.13", S, 1, k1024},
    {134, "1.1.2.14", BS, 1, k1024},
    {135, "1.1.5.2", E, 2, k2048},
    {136, "1.4.1.2.33", B, 1, k2048},
    {137, "1.4.1.5.2.24", BS, 5, k2048},
};

// Passes when the bit is set, whatever the other bits are: Bit(3, 0x20) accepts 0x24, because 0x24
// AND 0x20 is 0x20.
constexpr PMLEventMapEntry Bit(uint32_t event, uint32_t bit) { return {event, ePMLEventTest_Masked, bit, bit}; }
// Passes when the bit is clear. In kMap23 a value of 0 therefore matches both events, 0x1 only
// event 17, and 0x3 neither.
constexpr PMLEventMapEntry Clear(uint32_t event, uint32_t bit) { return {event, ePMLEventTest_Masked, bit, 0}; }
// Compares the whole value and leaves the mask unused: Equal(134, 2) rejects 3, although bit 0x2
// is set in it.
constexpr PMLEventMapEntry Equal(uint32_t event, uint32_t value) { return {event, ePMLEventTest_Equal, 0, value}; }
// The test depends on how the value arrived and not on what it is, so mask and expected stay 0.
constexpr PMLEventMapEntry Trap(uint32_t event) { return {event, ePMLEventTest_Trap, 0, 0}; }

constexpr PMLEventMapEntry kMap9[] = {Trap(19)};
// The row 10 maps cannot share one array, because the same bit stands for different events by
// table: 0x1000 is event 2 for types 256 and 2048 but event 12 for types 1, 512 and 1024.
constexpr PMLEventMapEntry kMap10_256[] = {
    Bit(136, 0x2),
    Bit(12, 0x800),
    Bit(3, 0x20),
    Bit(13, 0x400),
    Bit(2, 0x1000),
    Bit(119, 0x2000),
    Bit(113, 0x1000000),
    Bit(129, 0x20000000),
    Bit(118, 0x40000000),
};
constexpr PMLEventMapEntry kMap10_1[] = {Bit(9, 0x1), Bit(13, 0x400), Bit(12, 0x1000), Bit(1, 0x4000)};
constexpr PMLEventMapEntry kMap10_512[] = {
    Bit(9, 0x1), Bit(3, 0x20), Bit(138, 0x400), Bit(12, 0x1000), Bit(1, 0x4000), Bit(55, 0x1000000)};
constexpr PMLEventMapEntry kMap10_1024[] = {
    Bit(139, 0x4), Bit(13, 0x400), Bit(12, 0x1000), Bit(1, 0x4000), Bit(55, 0x1000000)};
constexpr PMLEventMapEntry kMap10_2048[] = {Bit(3, 0x20), Bit(13, 0x400), Bit(2, 0x1000), Bit(113, 0x1000000)};
constexpr PMLEventMapEntry kMap11[] = {Trap(5)};
constexpr PMLEventMapEntry kMap12[] = {Equal(134, 2)};
constexpr PMLEventMapEntry kMap13[] = {Equal(135, 2)};
constexpr PMLEventMapEntry kMap18[] = {Trap(35)};
constexpr PMLEventMapEntry kMap23[] = {Clear(16, 0x1), Clear(17, 0x2)};
constexpr PMLEventMapEntry kMap24[] = {Bit(66, 0x1), Bit(67, 0x2), Bit(68, 0x4), Bit(69, 0x8)};
constexpr PMLEventMapEntry kMap25[] = {Bit(58, 0x1), Bit(59, 0x2), Bit(60, 0x4), Bit(61, 0x8)};
constexpr PMLEventMapEntry kMap26[] = {Bit(10, 0x1), Bit(11, 0x2)};
constexpr PMLEventMapEntry kMap29[] = {Bit(33, 0x1), Bit(34, 0x2)};
// The first entry needs all four low bits: 0xF passes it and the four single-bit tests, while 0x3
// passes only those of events 62 and 63. Because it stands in front, k1 and k512 need an array of
// their own; a smaller count can only cut entries from the end.
constexpr PMLEventMapEntry kMap30_256[] = {
    {114, ePMLEventTest_Masked, 0xF, 0xF}, Bit(62, 0x1), Bit(63, 0x2), Bit(64, 0x4), Bit(65, 0x8)};
constexpr PMLEventMapEntry kMap30_1[] = {Bit(62, 0x1), Bit(63, 0x2)};
constexpr PMLEventMapEntry kMap43_256[] = {Bit(110, 0x1), Bit(111, 0x2), Bit(112, 0x4), Bit(1, 0x20)};
constexpr PMLEventMapEntry kMap43_2048[] = {Bit(110, 0x1), Bit(111, 0x2), Bit(1, 0x20)};
constexpr PMLEventMapEntry kMap44[] = {Bit(120, 0x2), Bit(121, 0x4)};
constexpr PMLEventMapEntry kMap46[] = {Bit(78, 0x1), Bit(79, 0x2), Bit(80, 0x4), Bit(81, 0x8)};
constexpr PMLEventMapEntry kMap47[] = {Bit(106, 0x1), Bit(107, 0x2), Bit(108, 0x4), Bit(109, 0x8)};
constexpr PMLEventMapEntry kMap48[] = {Bit(74, 0x1), Bit(75, 0x2), Bit(76, 0x4), Bit(77, 0x8)};
constexpr PMLEventMapEntry kMap49[] = {Bit(90, 0x1), Bit(91, 0x2), Bit(92, 0x4), Bit(93, 0x8)};
constexpr PMLEventMapEntry kMap50[] = {Bit(130, 0x1), Bit(131, 0x2), Bit(132, 0x4), Bit(133, 0x8)};
constexpr PMLEventMapEntry kMap51[] = {Bit(86, 0x1), Bit(87, 0x2), Bit(88, 0x4), Bit(89, 0x8)};
// The order matters: the k2048 table uses only the first two entries, events 122 and 57, so an
// entry meant for type 256 alone belongs after them.
constexpr PMLEventMapEntry kMap89_256[] = {
    Bit(122, 0x2), Bit(57, 0x4), Bit(123, 0x8), Bit(124, 0x10), Bit(125, 0x20), Bit(126, 0x40)};
constexpr PMLEventMapEntry kMap92[] = {Trap(116)};
constexpr PMLEventMapEntry kMap137[] = {Bit(82, 0x1), Bit(83, 0x2), Bit(84, 0x4), Bit(85, 0x8)};

// Ties an event map to a row in the tables named by the bits. Descriptors keep the entries pointer
// and do not copy the array, so the array needs static storage, as those above have.
struct MapDef {
    uint16_t row;
    uint8_t tables;
    const PMLEventMapEntry* entries;
    uint16_t count;  // a leading part of entries where a table uses fewer
};

// count must not exceed the array length, which the compiler does not check. Each row listed
// exists in the tables named and has the trap flag there; masked tests sit on bit sets, equality
// and trap tests on signed integers. As an example of count, the value 0x5 in row 24 passes the
// tests of events 66 and 68 with 4 entries, but only that of 66 with the 2 entries of k1 and k512.
constexpr MapDef kMaps[] = {
    {9, k1, kMap9, 1},
    {10, k256, kMap10_256, 9},
    {10, k1, kMap10_1, 4},
    {10, k512, kMap10_512, 6},
    {10, k1024, kMap10_1024, 5},
    {10, k2048, kMap10_2048, 4},
    {11, k1, kMap11, 1},
    {12, k512, kMap12, 1},
    {13, k512, kMap13, 1},
    {18, kAll, kMap18, 1},
    {23, k1, kMap23, 2},
    {24, k256 | k2048, kMap24, 4},
    {24, k1 | k512, kMap24, 2},
    {24, k1024, kMap24, 1},
    {25, k256 | k2048, kMap25, 4},
    {25, k1 | k512, kMap25, 2},
    {25, k1024, kMap25, 1},
    {26, k1, kMap26, 2},
    {29, k1 | k512, kMap29, 2},
    {29, k1024, kMap29, 1},
    {30, k256 | k2048, kMap30_256, 5},
    {30, k1 | k512, kMap30_1, 2},
    {43, k256, kMap43_256, 4},
    {43, k2048, kMap43_2048, 3},
    {44, k256, kMap44, 2},
    {46, k256 | k2048, kMap46, 4},
    {47, k256 | k2048, kMap47, 4},
    {48, k256 | k2048, kMap48, 4},
    {49, k256 | k2048, kMap49, 4},
    {50, k2048, kMap50, 4},
    {51, k256 | k2048, kMap51, 4},
    {89, k256, kMap89_256, 6},
    {89, k2048, kMap89_256, 2},
    {92, k256 | k2048, kMap92, 1},
    {137, k2048, kMap137, 4},
};

consteval PMLObjectDescriptor Describe(const RowDef& def)
{
    PMLObjectDescriptor row;
    size_t count = 0;
    uint32_t value = 0;
    // The loop has no end condition because the terminating zero must still pass through the
    // branch that stores a number; otherwise the last sub-identifier would be lost.
    for (const char* p = def.identifier;; ++p) {
        if (*p == '.' || *p == '\0') {
            row.identifier[2 + count++] = static_cast<uint8_t>(value);
            value = 0;
            if (*p == '\0') break;
        } else {
            value = value * 10 + static_cast<uint32_t>(*p - '0');
        }
    }
    // Element header: type 0 (object identifier) and the 10-bit length.
    row.identifier[0] = static_cast<uint8_t>(ePMLType_ObjectId << 2 | (count >> 8 & 0x03));
    row.identifier[1] = static_cast<uint8_t>(count & 0xFF);
    row.identifierLength = static_cast<uint16_t>(count + 2);
    row.valueType = def.type;
    row.accessFlags = def.flags;
    return row;
}

consteval MibTable BuildMibTable(uint32_t mibType, uint8_t set)
{
    MibTable table;
    table.mibType = mibType;
    for (const RowDef& def : kRows) {
        if (def.tables & set) table.rows[def.row] = Describe(def);
    }
    // Must follow the row loop: the result of Describe replaces the whole descriptor, so a map
    // attached earlier would be reset to null.
    for (const MapDef& map : kMaps) {
        if (map.tables & set) {
            table.rows[map.row].eventMap = map.entries;
            table.rows[map.row].entryCount = map.count;
        }
    }
    return table;
}

// These are evaluated while compiling, so a selected entry with a row number of 138 or more fails
// the build instead of writing outside the table.
constexpr MibTable kTable256 = BuildMibTable(256, k256);
constexpr MibTable kTable1 = BuildMibTable(1, k1);
constexpr MibTable kTable512 = BuildMibTable(512, k512);
constexpr MibTable kTable1024 = BuildMibTable(1024, k1024);
constexpr MibTable kTable2048 = BuildMibTable(2048, k2048);

}  // namespace

// Type 256 has no case of its own and reaches the default together with unknown types. A caller
// can tell such a fallback only by comparing the table's mibType with the type it passed.
const MibTable& GetMibTable(uint32_t mibType)
{
    switch (mibType) {
    case 1:
        return kTable1;
    case 512:
        return kTable512;
    case 1024:
        return kTable1024;
    case 2048:
        return kTable2048;
    default:
        return kTable256;
    }
}
