#pragma once
#include "platform/bytes/LittleEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The two private escapes by which the printer interface library reaches the
// rendering driver on an application's device context, and the constants
// both sides keep. Each record is three little-endian 32-bit words
// (kRecordSize bytes) and has no output:
//
//   colour override     guard, switch (1 on, 0 off), colour (byte 0 red,
//                       1 green, 2 blue); the library brackets its own page
//                       text with {guard, 1, colour} and {guard, 0, colour};
//                       a record with another guard is ignored
//   manual-duplex half  tag (not checked), 1 at the end of the document, 0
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

using Record = std::array<uint8_t, kRecordSize>;

inline Record record(uint32_t first, uint32_t second, uint32_t third)
{
    Record bytes {};
    kv::platform::StoreLittleEndian32(bytes.data() + kFirstWord, first);
    kv::platform::StoreLittleEndian32(bytes.data() + kSecondWord, second);
    kv::platform::StoreLittleEndian32(bytes.data() + kThirdWord, third);
    return bytes;
}
}  // namespace PrivateEscape
