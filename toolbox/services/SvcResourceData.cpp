// KVSVC's resource data: the string table and the capability data items of
// the supported printers, held as the bytes the resources carry
// (little-endian words). Found through SvcResources.h.
#include "toolbox/services/SvcResources.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace kv::svc {

namespace {

struct StringResource {
    uint32_t id;
    const char* text;
};

// Group 10100: real names at 10100.., their device-ID model strings at
// 10111.., string items at 10126..10131.
constexpr StringResource kStrings[] = {
    {10100, "KV Quillmark Q30/Q80"},
    {10101, "KV Quillmark Q80 PCL 5C"},
    {10102, "KV Quillmark Q80 PS"},
    {10111, "KV QUILLMARK Q30"},
    {10112, "KV QUILLMARK Q80"},
    {10113, "KV QUILLMARK Q80"},
    {10126, "www.korvane.example"},
    {10127, "http://quillmark.korvane.example/Q30-Q80/usage/sample.html"},
    {10128, "http://quillmark.korvane.example/cgi-bin/Q30/usage/printusage.pl"},
    {10129, "KV Quillmark Q30/Q80"},
    {10130, "http://quillmark.korvane.example/Q30-Q80/driver/upgrade.asp"},
    {10131, "http://www.korvane.example/go/Q30_Q80reg"},
};

template <size_t N>
constexpr std::array<uint8_t, 2 * N> le16(const std::array<uint16_t, N>& words) {
    std::array<uint8_t, 2 * N> bytes{};
    for (size_t i = 0; i < N; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
    return bytes;
}

template <size_t N>
constexpr std::array<uint8_t, 4 * N> le32(const std::array<uint32_t, N>& words) {
    std::array<uint8_t, 4 * N> bytes{};
    for (size_t i = 0; i < N; ++i)
        for (size_t b = 0; b < 4; ++b)
            bytes[4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    return bytes;
}

// Item 21: {element count, byte size} of items 21 to 25.
constexpr auto kDirectory = le16<10>({1, 20, 78, 1560, 1, 80, 1, 28, 1, 8});

// Item 22: the event table, one row {EventType, Priority, Disposition,
// ErrorCode, Flags} per event. ErrorCode: category bits 28 (ink) and 29
// (paper), bit 31 a warning, low 16 bits the alert topic.
constexpr std::array<uint32_t, 5> kEventRows[] = {
    {2, 160, 3, 0x20000038, 1},  // EVENT_MEDIA_JAM
    {3, 90, 3, 0x20000041, 1},  // EVENT_MANUAL_FEED_MEDIA
    {36, 130, 3, 0x10000042, 1},  // EVENT_MARKING_AGENT_BAD_INSTALL
    {59, 120, 1, 0x10000090, 1},  // EVENT_BANNER_TOO_LONG
    {60, 40, 1, 0x20000044, 1},  // EVENT_BANNER_EJECT
    {61, 50, 1, 0x30000045, 1},  // EVENT_BLOCKED_ON_PAUSE
    {62, 110, 1, 0x30000046, 1},  // EVENT_IO_OFFLINE
    {75, 140, 3, 0x10000047, 1},  // EVENT_AGENT_SUPPLY4_OUT
    {76, 30, 1, 0x90000048, 1},  // EVENT_AGENT_SUPPLY1_EXPIRED
    {77, 30, 1, 0x90000049, 1},  // EVENT_AGENT_SUPPLY2_EXPIRED
    {78, 30, 1, 0x9000004A, 1},  // EVENT_AGENT_SUPPLY3_EXPIRED
    {83, 20, 3, 0x90000098, 1},  // EVENT_AGENT_SUPPLY2_FAILURE
    {84, 20, 3, 0x9000004C, 1},  // EVENT_AGENT_SUPPLY3_FAILURE
    {85, 20, 3, 0x9000004D, 1},  // EVENT_AGENT_SUPPLY4_FAILURE
    {86, 10, 3, 0x9000004E, 1},  // EVENT_AGENT_SUPPLY1_NEW_NON_KV
    {87, 10, 3, 0x9000004F, 1},  // EVENT_AGENT_SUPPLY2_NEW_NON_KV
    {88, 10, 3, 0x90000050, 1},  // EVENT_AGENT_SUPPLY3_NEW_NON_KV
    {89, 10, 3, 0x90000051, 1},  // EVENT_AGENT_SUPPLY4_NEW_NON_KV
    {90, 10, 1, 0x80000052, 1},  // EVENT_AGENT_SUPPLY1_NEW_OEM
    {91, 10, 1, 0x80000053, 1},  // EVENT_AGENT_SUPPLY2_NEW_OEM
    {92, 10, 1, 0x80000054, 1},  // EVENT_AGENT_SUPPLY3_NEW_OEM
    {93, 10, 1, 0x80000055, 1},  // EVENT_AGENT_SUPPLY4_NEW_OEM
    {94, 0, 1, 0x10000056, 1},  // EVENT_AGENT_SUPPLY1_NEW_KV
    {95, 0, 1, 0x10000057, 1},  // EVENT_AGENT_SUPPLY2_NEW_KV
    {96, 0, 1, 0x10000058, 1},  // EVENT_AGENT_SUPPLY3_NEW_KV
    {97, 0, 1, 0x10000059, 1},  // EVENT_AGENT_SUPPLY4_NEW_KV
    {98, 140, 3, 0x1000005A, 1},  // EVENT_AGENT_SUPPLY1_MISSING
    {107, 70, 1, 0x3000005B, 1},  // EVENT_BUTTON_CANCEL
    {108, 70, 1, 0x3000005C, 1},  // EVENT_BUTTON_CANCEL_TIMEOUT
    {109, 170, 3, 0x3000005D, 1},  // EVENT_PRINTER_ERROR
    {110, 100, 3, 0x2000005E, 1},  // EVENT_MEDIA_UNAVAILABLE
    {67, 130, 3, 0x1000005F, 1},  // EVENT_AGENT_SUPPLY2_INCORRECT
    {68, 130, 3, 0x10000060, 1},  // EVENT_AGENT_SUPPLY3_INCORRECT
    {69, 130, 3, 0x10000061, 1},  // EVENT_AGENT_SUPPLY4_INCORRECT
    {70, 160, 3, 0x20000062, 1},  // EVENT_TRAY1_MEDIA_OUT
    {63, 150, 1, 0x30000063, 1},  // EVENT_LATCH_OPEN
    {64, 130, 3, 0x10000064, 1},  // EVENT_MARKING_AGENT3_INCORRECT
    {65, 130, 3, 0x10000065, 1},  // EVENT_MARKING_AGENT4_INCORRECT
    {66, 130, 3, 0x10000066, 1},  // EVENT_AGENT_SUPPLY1_INCORRECT
    {116, 150, 3, 0x20000067, 1},  // EVENT_PAPER_TROUGH_MISALIGNED_RIGHT
    {79, 30, 1, 0x90000068, 1},  // EVENT_AGENT_SUPPLY4_EXPIRED
    {80, 140, 3, 0x10000069, 1},  // EVENT_MARKING_AGENT3_FAILURE
    {81, 140, 3, 0x1000006A, 1},  // EVENT_MARKING_AGENT4_FAILURE
    {82, 20, 3, 0x9000006B, 1},  // EVENT_AGENT_SUPPLY1_FAILURE
    {132, 80, 1, 0x2000006C, 1},  // EVENT_LOAD_BSIZE_VELLMAR
    {133, 80, 1, 0x1000006D, 1},  // EVENT_CHANGE_CARTRIDGE
    {134, 0, 1, 0x8000006E, 1},  // EVENT_ALL_EVENTS
    {135, 75, 1, 0xB000006F, 1},  // EVENT_RESERVED_135
    {14, 130, 3, 0x10000070, 1},  // EVENT_MARKING_AGENT1_INCORRECT
    {58, 60, 1, 0x20000071, 1},  // EVENT_CANT_SWITCH_MEDIA_SRC
    {124, 160, 3, 0x20000072, 1},  // EVENT_TRAY3_MEDIA_OUT
    {4, 90, 1, 0x20000073, 1},  // EVENT_PAGE_LOAD
    {13, 140, 3, 0x10000074, 1},  // EVENT_MARKING_AGENT2_MISSING
    {21, 0, 1, 0x10000075, 1},  // EVENT_MARKING_AGENT2_INITIALIZED
    {22, 110, 1, 0xB0000076, 1},  // EVENT_PRINT_DATA_MEMORY_OVERFLOW
    {23, 110, 1, 0xB0000077, 1},  // EVENT_SOFT_RESOURCE_MEMORY_OVERFLOW
    {24, 120, 1, 0x30000078, 1},  // EVENT_IO_PATH_NOT_ACCESSABLE
    {25, 120, 1, 0x30000079, 1},  // EVENT_IO_NOT_RESPONDING
    {26, 120, 1, 0x3000007A, 1},  // EVENT_IO_TIMEOUT
    {27, 120, 1, 0x3000007B, 1},  // EVENT_IO_DEVICE_NOT_SELECTED
    {28, 120, 1, 0x3000007C, 1},  // EVENT_IO_UNRECOVERABLE_ERROR
    {37, 130, 3, 0x1000007D, 1},  // EVENT_MARKING_AGENT1_BAD_INSTALL
    {41, 100, 1, 0x2000007E, 1},  // EVENT_PREMATURE_PAGE_EJECT
    {42, 0, 3, 0x00000000, 1},  // EVENT_IMPROPER_POWER_DOWN
    {56, 40, 1, 0x80000080, 1},  // EVENT_LSHARED_BANNER
    {57, 40, 1, 0x80000081, 1},  // EVENT_PPS_INCORRECT
    {112, 100, 1, 0x20000082, 1},  // EVENT_TRAY3_GUIDE_MISSING
    {113, 50, 1, 0x30000083, 1},  // EVENT_FRONT_DOOR_OPEN
    {111, 100, 1, 0x20000084, 1},  // EVENT_TRAY2_GUIDE_MISSING
    {118, 20, 1, 0x90000085, 1},  // EVENT_MARKING_AGENT1_BAD_NOZZLES
    {119, 20, 1, 0x90000086, 1},  // EVENT_MARKING_AGENT2_BAD_NOZZLES
    {115, 150, 3, 0x20000087, 1},  // EVENT_PAPER_TROUGH_MISALIGNED_LEFT
    {120, 20, 1, 0x90000088, 1},  // EVENT_MARKING_AGENT3_BAD_NOZZLES
    {121, 20, 1, 0x90000089, 1},  // EVENT_MARKING_AGENT4_BAD_NOZZLES
    {130, 170, 3, 0x2000008A, 1},  // EVENT_INTERNAL_MEDIA_JAM
    {131, 90, 1, 0x3000008B, 1},  // EVENT_CHECK_LCD
    {138, 80, 1, 0x2000008C, 1},  // EVENT_MEDIA_LOAD_ALERT
    {139, 60, 1, 0x242387DB, 1},  // EVENT_CARTRIDGE_CHANGE_ALERT
};

constexpr auto flattenEventRows() {
    std::array<uint32_t, std::size(kEventRows) * 5> words{};
    for (size_t row = 0; row < std::size(kEventRows); ++row)
        for (size_t field = 0; field < 5; ++field)
            words[row * 5 + field] = kEventRows[row][field];
    return words;
}
constexpr auto kEventTable = le32(flattenEventRows());

// Item 23: the capability record, twenty words.
constexpr auto kCapability = le32<20>({
    0x63F,            // feature flags
    2,                // property-sheet pages
    163, 187, 0,      // page dialog templates
    0, 0,
    1536, 1729, 0,    // page titles
    0, 0,
    2165,             // sheet and tray icon
    1,                // status feature flags
    1,                // alignment kind
    5,                // cleaning kind
    8,                // self-test kind
    2752,             // printer picture
    10000,            // help topic base
    2048,             // MIB type
});

// Item 24: tray icons (four animation frames, two blink frames, steady).
constexpr auto kTrayIcons = le32<7>({2161, 2162, 2163, 2164, 2165, 2166, 2165});

// Item 25: result pictures (information or passed test, no information or failed test).
constexpr auto kResultPictures = le32<2>({2752, 2767});

struct DataResource {
    uint16_t type;
    uint16_t id;
    std::span<const uint8_t> bytes;
};

constexpr DataResource kData[] = {
    {kResType_Capability, 10121, kDirectory},
    {kResType_Capability, 10122, kEventTable},
    {kResType_Capability, 10123, kCapability},
    {kResType_Capability, 10124, kTrayIcons},
    {kResType_Capability, 10125, kResultPictures},
};

}  // namespace

std::span<const uint8_t> FindSvcResource(uint16_t type, uint16_t id) {
    for (const DataResource& r : kData)
        if (r.type == type && r.id == id)
            return r.bytes;
    return {};
}

int LoadSvcString(uint32_t id, char* buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = 0;
    for (const StringResource& s : kStrings) {
        if (s.id != id)
            continue;
        size_t n = std::strlen(s.text);
        if (n >= static_cast<size_t>(size))
            n = static_cast<size_t>(size) - 1;
        std::memcpy(buffer, s.text, n);
        buffer[n] = 0;
        return static_cast<int>(n);
    }
    return 0;
}

}  // namespace kv::svc
