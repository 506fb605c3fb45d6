#pragma once
#include "platform/bytes/LittleEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The result records of the status queries that the toolbox reads, as the
// bus copies them into the caller's buffer: fixed sizes, little-endian
// fields at fixed places, texts terminated inside their fields unless they
// fill them.
namespace status_records {

template <size_t N>
using Record = std::array<uint8_t, N>;

// A text field: up to its terminator or its end.
inline std::string Text(const uint8_t* field, size_t size)
{
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
}

// Query 110, HardwareInfo.
inline constexpr uint16_t kQueryPrintModel = 110;
using HardwareInfo = Record<240>;
inline std::string PrintModel(const HardwareInfo& r) { return Text(r.data() + 40, 64); }

// Query 109, the printer's identity, in HardwareInfo's layout: its serial
// number, model, firmware version and board.
inline constexpr uint16_t kQueryIdentity = 109;
inline std::string SerialNumber(const HardwareInfo& r) { return Text(r.data() + 8, 32); }
inline std::string FirmwareVersion(const HardwareInfo& r) { return Text(r.data() + 104, 68); }
inline std::string BoardId(const HardwareInfo& r) { return Text(r.data() + 172, 68); }

// Query 101, SupplyInfo: each cartridge's picture kind, product number and
// expiry date (day, month and year 0 when the printer has none).
inline constexpr uint16_t kQueryCartridges = 101;
using SupplyInfo = Record<168>;
inline uint8_t Source(const SupplyInfo& r, int cartridge) { return r[10 + static_cast<size_t>(cartridge)]; }
inline std::string PartNumber(const SupplyInfo& r, int cartridge)
{
    return Text(r.data() + 14 + 32 * static_cast<size_t>(cartridge), 32);
}
inline uint16_t ExpiryDay(const SupplyInfo& r, int cartridge)
{
    return kv::platform::LoadLittleEndian16(r.data() + 142 + 2 * static_cast<size_t>(cartridge));
}
inline uint16_t ExpiryMonth(const SupplyInfo& r, int cartridge)
{
    return kv::platform::LoadLittleEndian16(r.data() + 150 + 2 * static_cast<size_t>(cartridge));
}
inline uint16_t ExpiryYear(const SupplyInfo& r, int cartridge)
{
    return kv::platform::LoadLittleEndian16(r.data() + 158 + 2 * static_cast<size_t>(cartridge));
}

// Query 102, SupplyInfo2: the four cartridges' levels.
inline constexpr uint16_t kQuerySupplies = 102;
using SupplyInfo2 = Record<16>;
inline uint8_t CartridgeLevel(const SupplyInfo2& r, int cartridge) { return r[1 + static_cast<size_t>(cartridge)]; }

// Query 137, SupplyLevels: two levels.
inline constexpr uint16_t kQuerySupplyLevels = 137;
using SupplyLevels = Record<8>;
inline int16_t SupplyLevel(const SupplyLevels& r, int which)
{
    return static_cast<int16_t>(kv::platform::LoadLittleEndian16(r.data() + 2 + 2 * static_cast<size_t>(which)));
}

// Query 143, OnePenPrinterInfo.
inline constexpr uint16_t kQueryOnePen = 143;
using OnePenPrinterInfo = Record<24>;
inline int32_t BatteryLevel(const OnePenPrinterInfo& r)
{
    return static_cast<int32_t>(kv::platform::LoadLittleEndian32(r.data() + 4));
}
inline uint32_t PowerMode(const OnePenPrinterInfo& r) { return kv::platform::LoadLittleEndian32(r.data() + 8); }
inline char PenLetter(const OnePenPrinterInfo& r) { return static_cast<char>(r[12]); }

// Queries 116 to 122 and 133, PrintEngineInfo.
inline constexpr uint16_t kQueryBlockMessage = 119;
inline constexpr uint16_t kQueryCurrentJob = 120;
inline constexpr uint16_t kQueryBusy = 133;
using PrintEngineInfo = Record<200>;
inline bool IsBusy(const PrintEngineInfo& r) { return kv::platform::LoadLittleEndian16(r.data() + 10) != 0; }
inline std::string BlockMessage(const PrintEngineInfo& r) { return Text(r.data() + 12, 64); }
inline std::string CurrentJob(const PrintEngineInfo& r) { return Text(r.data() + 76, 40); }

// Query 126, RequiredMediaInfo.
inline constexpr uint16_t kQueryRequiredMedia = 126;
using RequiredMediaInfo = Record<8>;
inline int16_t MediaSize(const RequiredMediaInfo& r)
{
    return static_cast<int16_t>(kv::platform::LoadLittleEndian16(r.data() + 2));
}

// Query 144, StatusWords.
inline constexpr uint16_t kQueryStatusWords = 144;
using StatusWords = Record<24>;
inline uint32_t ValidFields(const StatusWords& r) { return kv::platform::LoadLittleEndian32(r.data() + 4); }
inline uint32_t StatusWord(const StatusWords& r, int which)
{
    return kv::platform::LoadLittleEndian32(r.data() + 8 + 4 * static_cast<size_t>(which));
}

// Query 204: the current event record (EventRecord of the bus).
inline constexpr uint16_t kQueryCurrentEvent = 204;

}  // namespace status_records
