#pragma once
// The two private escapes the printer interface library sends the rendering
// driver on an application's device context, each with a record of three
// little-endian 32-bit words and no output:
// - the colour override brackets the library's own page text: {guard, 1,
//   colour} before it is drawn and {guard, 0, colour} after, the colour a
//   COLORREF; the rendering driver acts only on the guard it knows;
// - the manual-duplex escape tells that the first half of a manual-duplex
//   job is done: {tag, 1 at the end of the document, 0}; the rendering driver
//   acts only on the second word.
#include "platform/bytes/LittleEndian.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace PrivateEscapes {

inline constexpr int kColorOverride = 0x630AA6FA;
inline constexpr int kManualDuplex = 0x303EB8EE;
// "KVPT" and "KVMD" as little-endian words.
inline constexpr uint32_t kColorOverrideGuard = 0x5450564B;
inline constexpr uint32_t kManualDuplexTag = 0x444D564B;
inline constexpr std::size_t kRecordSize = 12;

using Record = std::array<uint8_t, kRecordSize>;

inline Record record(uint32_t first, uint32_t second, uint32_t third)
{
    Record bytes {};
    kv::platform::StoreLittleEndian32(bytes.data(), first);
    kv::platform::StoreLittleEndian32(bytes.data() + 4, second);
    kv::platform::StoreLittleEndian32(bytes.data() + 8, third);
    return bytes;
}

}  // namespace PrivateEscapes
