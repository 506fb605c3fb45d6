#pragma once
// The records and tables the installer's bridges hand to the web-update and
// network-install modules.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::setup {

// A driver query record: 1168 bytes, little-endian, zero unless set.
//   0 os code (32), 4 language (16), 6 text A (256, NUL-terminated),
//   262 text B (50, NUL-terminated), 312 value (32), 316 zero (4),
//   320 version (64-bit IEEE double), 328 840 bytes left to the module.
inline constexpr size_t kDriverQueryRecordSize = 1168;
inline constexpr size_t kQueryTextASize = 256;
inline constexpr size_t kQueryTextBSize = 50;
inline constexpr size_t kQueryVersionOffset = 320;
using DriverQueryRecord = std::array<uint8_t, kDriverQueryRecordSize>;

struct DriverQuery {
    int32_t osCode = 0;
    uint16_t language = 0;
    std::string textA;  // cut to 255 bytes
    std::string textB;  // cut to 49 bytes
    int32_t value = 0;
    double version = 0;
};
DriverQueryRecord EncodeDriverQuery(const DriverQuery& query);
DriverQuery DecodeDriverQuery(const uint8_t* record);

// "WINNT4" 1, "WIN2000" 4, "WIN9x" 3 (any case), anything else 0.
int32_t OsCodeFromName(const char* systemName);

// The network-install module's index of a Windows language identifier, or of
// a bare primary language; 21 for any other.
int32_t LanguageIndexFromLangId(uint32_t languageId);

// The items of a comma list, each ended by a comma; text after the last comma
// is not an item. At most maxItems items.
std::vector<std::string> SplitCommaList(std::string_view list, size_t maxItems);

// A version text as the C library's decimal conversion reads it (0 for none).
double VersionFromText(const char* text);

}  // namespace kv::setup
