#pragma once
#include "platform/bytes/LittleEndian.h"
#include "toolbox/bus/QueryRecordLayout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The result records of the status queries that the toolbox reads, as the
// bus copies them into the caller's buffer, read and written through the
// bus's layout of their fields.
namespace status_records {

template <size_t N>
using Record = std::array<uint8_t, N>;

// A text field: up to its terminator or its end.
inline std::string Text(const uint8_t* field, size_t size)
{
    return std::string(reinterpret_cast<const char*>(field), strnlen(reinterpret_cast<const char*>(field), size));
}

// Element i of a field (of a run), as a text, a 16-bit or a 32-bit word.
template <size_t N>
std::string TextOf(const Record<N>& r, const query_layout::Field& field, size_t i = 0)
{
    return Text(r.data() + field.At(i), field.size);
}
template <size_t N>
uint16_t Word16Of(const Record<N>& r, const query_layout::Field& field, size_t i = 0)
{
    return kv::platform::LoadLittleEndian16(r.data() + field.At(i));
}
template <size_t N>
uint32_t Word32Of(const Record<N>& r, const query_layout::Field& field, size_t i = 0)
{
    return kv::platform::LoadLittleEndian32(r.data() + field.At(i));
}

// Query 110, HardwareInfo.
inline constexpr uint16_t kQueryPrintModel = 110;
using HardwareInfo = Record<query_layout::HardwareInfo::kSize>;
inline std::string PrintModel(const HardwareInfo& r) { return TextOf(r, query_layout::HardwareInfo::PrintModel); }

// Query 109, the printer's identity, in HardwareInfo's layout: its serial
// number, model, firmware version and board.
inline constexpr uint16_t kQueryIdentity = 109;
inline std::string SerialNumber(const HardwareInfo& r) { return TextOf(r, query_layout::HardwareInfo::SerialNumber); }
inline std::string FirmwareVersion(const HardwareInfo& r)
{
    return TextOf(r, query_layout::HardwareInfo::FirmwareVersion);
}
inline std::string BoardId(const HardwareInfo& r) { return TextOf(r, query_layout::HardwareInfo::Bod); }

// Query 101, SupplyInfo: each cartridge's picture kind, product number and
// expiry date (day, month and year 0 when the printer has none).
inline constexpr uint16_t kQueryCartridges = 101;
using SupplyInfo = Record<query_layout::SupplyInfo::kSize>;
inline uint8_t Source(const SupplyInfo& r, int cartridge)
{
    return r[query_layout::SupplyInfo::Source.At(static_cast<size_t>(cartridge))];
}
inline std::string PartNumber(const SupplyInfo& r, int cartridge)
{
    return TextOf(r, query_layout::SupplyInfo::PartNum, static_cast<size_t>(cartridge));
}
inline uint16_t ExpiryDay(const SupplyInfo& r, int cartridge)
{
    return Word16Of(r, query_layout::SupplyInfo::ExpDay, static_cast<size_t>(cartridge));
}
inline uint16_t ExpiryMonth(const SupplyInfo& r, int cartridge)
{
    return Word16Of(r, query_layout::SupplyInfo::ExpMonth, static_cast<size_t>(cartridge));
}
inline uint16_t ExpiryYear(const SupplyInfo& r, int cartridge)
{
    return Word16Of(r, query_layout::SupplyInfo::ExpYear, static_cast<size_t>(cartridge));
}

// Query 102, SupplyInfo2: the four cartridges' levels.
inline constexpr uint16_t kQuerySupplies = 102;
using SupplyInfo2 = Record<query_layout::SupplyInfo2::kSize>;
inline uint8_t CartridgeLevel(const SupplyInfo2& r, int cartridge)
{
    return r[query_layout::SupplyInfo2::Level.At(static_cast<size_t>(cartridge))];
}

// Query 103, PrintHeadInfo: the state of each of the four heads.
inline constexpr uint16_t kQueryHeadStates = 103;
using PrintHeadInfo = Record<query_layout::PrintHeadInfo::kSize>;
inline uint16_t HeadState(const PrintHeadInfo& r, int head)
{
    return Word16Of(r, query_layout::PrintHeadInfo::IsWarningOrFailed, static_cast<size_t>(head));
}

// Query 127, Tray2MediaInfo: its bits of valid fields (the toolbox reads
// the printheads there, TrayMediaInfo's kTrayRead, kTrayClear and
// kIsTrayEmpty).
inline constexpr uint16_t kQueryTray2 = 127;
using TrayMediaInfo = Record<query_layout::TrayMediaInfo::kSize>;
inline uint32_t TrayValidFields(const TrayMediaInfo& r)
{
    return Word32Of(r, query_layout::TrayMediaInfo::ValidFields);
}

// Query 137, SupplyLevels: two levels.
inline constexpr uint16_t kQuerySupplyLevels = 137;
using SupplyLevels = Record<query_layout::SupplyLevels::kSize>;
inline int16_t SupplyLevel(const SupplyLevels& r, int which)
{
    return static_cast<int16_t>(Word16Of(r, query_layout::SupplyLevels::Level, static_cast<size_t>(which)));
}

// Query 143, OnePenPrinterInfo. The toolbox also writes it from an infrared
// port's status, the way the query would.
inline constexpr uint16_t kQueryOnePen = 143;
using OnePenPrinterInfo = Record<query_layout::OnePenPrinterInfo::kSize>;
inline int32_t BatteryLevel(const OnePenPrinterInfo& r)
{
    return static_cast<int32_t>(Word32Of(r, query_layout::OnePenPrinterInfo::BatteryLevel));
}
inline uint32_t PowerMode(const OnePenPrinterInfo& r)
{
    return Word32Of(r, query_layout::OnePenPrinterInfo::PowerMode);
}
// The first character of the pen type.
inline char PenLetter(const OnePenPrinterInfo& r)
{
    return static_cast<char>(r[query_layout::OnePenPrinterInfo::PenType.offset]);
}
inline void SetBatteryLevel(OnePenPrinterInfo& r, int32_t level)
{
    kv::platform::StoreLittleEndian32(
        r.data() + query_layout::OnePenPrinterInfo::BatteryLevel.offset, static_cast<uint32_t>(level));
}
inline void SetPowerMode(OnePenPrinterInfo& r, uint32_t mode)
{
    kv::platform::StoreLittleEndian32(r.data() + query_layout::OnePenPrinterInfo::PowerMode.offset, mode);
}
inline void SetPenLetter(OnePenPrinterInfo& r, char letter)
{
    r[query_layout::OnePenPrinterInfo::PenType.offset] = static_cast<uint8_t>(letter);
}

// Queries 116 to 122 and 133, PrintEngineInfo.
inline constexpr uint16_t kQueryPageCount = 117;
inline constexpr uint16_t kQueryBlockMessage = 119;
inline constexpr uint16_t kQueryCurrentJob = 120;
inline constexpr uint16_t kQueryBusy = 133;
using PrintEngineInfo = Record<query_layout::PrintEngineInfo::kSize>;
inline int32_t PageCount(const PrintEngineInfo& r)
{
    return static_cast<int32_t>(Word32Of(r, query_layout::PrintEngineInfo::PageCount));
}
inline bool IsBusy(const PrintEngineInfo& r) { return Word16Of(r, query_layout::PrintEngineInfo::IsBusy) != 0; }
inline std::string BlockMessage(const PrintEngineInfo& r)
{
    return TextOf(r, query_layout::PrintEngineInfo::BlockMessage);
}
inline std::string CurrentJob(const PrintEngineInfo& r) { return TextOf(r, query_layout::PrintEngineInfo::CurrentJob); }

// Query 126, RequiredMediaInfo.
inline constexpr uint16_t kQueryRequiredMedia = 126;
using RequiredMediaInfo = Record<query_layout::RequiredMediaInfo::kSize>;
inline int16_t MediaSize(const RequiredMediaInfo& r)
{
    return static_cast<int16_t>(Word16Of(r, query_layout::RequiredMediaInfo::MediaSize));
}

// Query 136, DeviceIdInfo.
inline constexpr uint16_t kQueryDeviceId = 136;
using DeviceIdInfo = Record<query_layout::DeviceIdInfo::kSize>;
inline std::string DeviceId(const DeviceIdInfo& r) { return TextOf(r, query_layout::DeviceIdInfo::DeviceId); }

// Query 138, NvramBlocks: two blocks of the printer's non-volatile memory,
// one after the other.
inline constexpr uint16_t kQueryNvram = 138;
using NvramBlocks = Record<query_layout::NvramBlocks::kSize>;

// Query 144, StatusWords.
inline constexpr uint16_t kQueryStatusWords = 144;
using StatusWords = Record<query_layout::StatusWords::kSize>;
inline uint32_t ValidFields(const StatusWords& r) { return Word32Of(r, query_layout::StatusWords::ValidFields); }
inline uint32_t StatusWord(const StatusWords& r, int which)
{
    return Word32Of(r, query_layout::StatusWords::Word, static_cast<size_t>(which));
}

// Query 204: the current event record (EventRecord of the bus).
inline constexpr uint16_t kQueryCurrentEvent = 204;

}  // namespace status_records
