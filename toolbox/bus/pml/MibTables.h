#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The PML objects a printer offers, by the MIB type of its capability data.
// Every table has the same rows: a row number names the same role in each,
// and a row is empty where a table's printers lack the object.

inline constexpr size_t kMibRowCount = 138;

// Access flags of a PML object; only the trap flag changes what the engine does.
enum PMLAccess : uint16_t {
    ePMLAccess_Read = 1,
    ePMLAccess_Write = 2,
    ePMLAccess_Trap = 4,
};

// How an event map entry tests an object's value.
enum PMLEventTest : uint32_t {
    ePMLEventTest_Masked = 1,  // (value AND mask) == expected
    ePMLEventTest_Equal = 2,   // value == expected
    ePMLEventTest_Trap = 3,    // the value arrived in a printer trap
};

struct PMLEventMapEntry {
    uint32_t eventType;  // an EVENT_TYPE value
    uint32_t testKind;   // PMLEventTest
    uint32_t mask;
    uint32_t expected;
};

// Longest identifier element of the tables: a 2-byte header and 14 sub-identifiers.
inline constexpr size_t kMibMaxIdElement = 16;

struct PMLObjectDescriptor {
    // The identifier as a PML element (header included, one byte per
    // sub-identifier); identifierLength is 0 for an empty row.
    std::array<uint8_t, kMibMaxIdElement> identifier {};
    uint16_t identifierLength = 0;
    uint8_t valueType = 0;
    uint16_t accessFlags = 0;
    const PMLEventMapEntry* eventMap = nullptr;
    const PMLEventMapEntry* overrideMap = nullptr;  // used instead of eventMap when present
    uint16_t entryCount = 0;

    constexpr bool IsPresent() const { return identifierLength != 0; }
};

struct MibTable {
    uint32_t mibType = 0;
    std::array<PMLObjectDescriptor, kMibRowCount> rows {};
};

// The table of MIB type 1, 512, 1024 or 2048, else the table of MIB type 256.
const MibTable& GetMibTable(uint32_t mibType);

// Rows that mark a missing object in the row lists below.
inline constexpr uint16_t kMibNoRow = 0xFFFF;

// Per supply or per head, in supply or head order.
inline constexpr std::array<uint16_t, 4> kMibSupplyLevelRows = {76, 79, 82, 85};
inline constexpr std::array<uint16_t, 4> kMibSupplySourceRows = {77, 80, 83, 86};
inline constexpr std::array<uint16_t, 4> kMibSupplyPartRows = {78, 81, 84, 87};
inline constexpr std::array<uint16_t, 4> kMibHeadStatusRows = {52, 56, 64, 72};
inline constexpr std::array<uint16_t, 4> kMibHeadDropVolumeRows = {54, 58, 66, 74};
inline constexpr std::array<uint16_t, 4> kMibLegacyMediaRows = {38, 39, kMibNoRow, kMibNoRow};
// Event types raised for a head in warning or failed state.
inline constexpr std::array<uint32_t, 4> kMibHeadWarningEvents = {70, 71, 72, 73};
