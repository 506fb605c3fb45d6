#pragma once
#include <cstddef>
#include <cstdint>

// The two private escapes by which the driver's user interface reaches the
// rendering driver, and the constants both sides keep. Each record is three
// little-endian 32-bit words (kRecordSize bytes):
//
//   colour override     guard, switch (1 on, 0 off), colour (byte 0 red,
//                       1 green, 2 blue); a record with another guard is
//                       ignored
//   manual-duplex half  tag (not checked), 1, 0
namespace PrivateEscape {
inline constexpr uint32_t kColourOverride = 0x630AA6FA;
inline constexpr uint32_t kManualDuplexFirstHalf = 0x303EB8EE;

inline constexpr uint32_t kColourOverrideGuard = 0x4B56434F;
inline constexpr uint32_t kManualDuplexTag = 0x4B56444D;

inline constexpr size_t kRecordSize = 12;
// Byte offsets of the three words.
inline constexpr size_t kFirstWord = 0;
inline constexpr size_t kSecondWord = 4;
inline constexpr size_t kThirdWord = 8;
}  // namespace PrivateEscape
