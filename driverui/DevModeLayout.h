#pragma once
#include "platform/bytes/LittleEndian.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The driver's 1172-byte DEVMODE image: the platform's 220-byte public part
// (version 0x401), a 46-byte private header and a 906-byte settings
// region whose first four bytes belong to the header (used length and
// capacity), leaving 902 bytes of zlib data. Offsets in bytes; every field is
// little-endian and read and written byte by byte, so an image is the same
// on every host.
namespace DevModeLayout {

inline constexpr size_t kTotalSize = 1172;
inline constexpr size_t kPublicSize = 220;
inline constexpr size_t kHeaderSize = 46;
inline constexpr size_t kRegionSize = 906;
inline constexpr size_t kCapacity = 902;
inline constexpr size_t kDriverExtra = kHeaderSize + kRegionSize;
inline constexpr uint16_t kSpecVersion = 0x401;
inline constexpr uint16_t kDriverVersion = 24;
inline constexpr uint16_t kFormat = 4;
inline constexpr size_t kNameChars = 32;
// Serialised settings before compression.
inline constexpr size_t kMaxSerialised = 4096;

// Public fields.
inline constexpr size_t kDeviceName = 0;
inline constexpr size_t kSpecVersionAt = 64;
inline constexpr size_t kDriverVersionAt = 66;
inline constexpr size_t kSize = 68;
inline constexpr size_t kDriverExtraAt = 70;
inline constexpr size_t kFields = 72;
inline constexpr size_t kOrientation = 76;
inline constexpr size_t kPaperSize = 78;
inline constexpr size_t kPaperLength = 80;
inline constexpr size_t kPaperWidth = 82;
inline constexpr size_t kScale = 84;
inline constexpr size_t kCopies = 86;
inline constexpr size_t kDefaultSource = 88;
inline constexpr size_t kPrintQuality = 90;
inline constexpr size_t kColor = 92;
inline constexpr size_t kDuplex = 94;
inline constexpr size_t kYResolution = 96;
inline constexpr size_t kTTOption = 98;
inline constexpr size_t kCollate = 100;
inline constexpr size_t kFormName = 102;
inline constexpr size_t kLogPixels = 166;
inline constexpr size_t kBitsPerPel = 168;  // first of thirteen 32-bit fields
inline constexpr size_t kICMMethod = 188;
inline constexpr size_t kICMIntent = 192;
inline constexpr size_t kPanningHeight = 216;

// Private header.
inline constexpr size_t kTotalSizeAt = 220;
inline constexpr size_t kHeaderSizeAt = 222;
inline constexpr size_t kDriverName = 224;
inline constexpr size_t kAppFlags = 256;
inline constexpr size_t kTimeZone = 260;
inline constexpr size_t kFormatAt = 262;
inline constexpr size_t kEngineFormat = 264;
inline constexpr size_t kUsedLength = 266;
inline constexpr size_t kCapacityAt = 268;
inline constexpr size_t kSettings = 270;

// The extension block of one document-properties request mode.
inline constexpr size_t kExtensionSize = 152;
inline constexpr uint16_t kExtensionMode = 0x100A;

// dmFields bits.
inline constexpr uint32_t kOrientationBit = 0x1;
inline constexpr uint32_t kPaperSizeBit = 0x2;
inline constexpr uint32_t kPaperLengthBit = 0x4;
inline constexpr uint32_t kPaperWidthBit = 0x8;
inline constexpr uint32_t kCopiesBit = 0x100;
inline constexpr uint32_t kDefaultSourceBit = 0x200;
inline constexpr uint32_t kPrintQualityBit = 0x400;
inline constexpr uint32_t kColorBit = 0x800;
inline constexpr uint32_t kDuplexBit = 0x1000;
inline constexpr uint32_t kYResolutionBit = 0x2000;
inline constexpr uint32_t kCollateBit = 0x8000;
inline constexpr uint32_t kFormNameBit = 0x10000;
inline constexpr uint32_t kICMMethodBit = 0x2000000;
inline constexpr uint32_t kICMIntentBit = 0x4000000;

// The form source and the media-type source of the settings.
inline constexpr int16_t kFormSource = 15;
inline constexpr int16_t kMediaTypeSource = 19;

inline uint16_t getU16(const uint8_t* image, size_t at) { return kv::platform::LoadLittleEndian16(image + at); }
inline int16_t getI16(const uint8_t* image, size_t at) { return static_cast<int16_t>(getU16(image, at)); }
inline uint32_t getU32(const uint8_t* image, size_t at) { return kv::platform::LoadLittleEndian32(image + at); }
inline void putU16(uint8_t* image, size_t at, uint16_t value) { kv::platform::StoreLittleEndian16(image + at, value); }
inline void putI16(uint8_t* image, size_t at, int16_t value) { putU16(image, at, static_cast<uint16_t>(value)); }
inline void putU32(uint8_t* image, size_t at, uint32_t value) { kv::platform::StoreLittleEndian32(image + at, value); }

// dmFields bit set or cleared.
inline void setField(uint8_t* image, uint32_t bit, bool on)
{
    const uint32_t fields = getU32(image, kFields);
    putU32(image, kFields, on ? fields | bit : fields & ~bit);
}
inline bool hasField(const uint8_t* image, uint32_t bit) { return (getU32(image, kFields) & bit) != 0; }

// A UTF-16 field of 32 characters, up to its first NUL.
inline std::u16string getName(const uint8_t* image, size_t at)
{
    std::u16string text;
    for (size_t i = 0; i < kNameChars; ++i) {
        const char16_t c = static_cast<char16_t>(getU16(image, at + 2 * i));
        if (c == u'\0') break;
        text.push_back(c);
    }
    return text;
}
// At most 31 characters, the rest of the 32 zero.
inline void putName(uint8_t* image, size_t at, std::u16string_view text)
{
    for (size_t i = 0; i < kNameChars; ++i)
        putU16(image, at + 2 * i, i + 1 < kNameChars && i < text.size() ? static_cast<uint16_t>(text[i]) : 0);
}

}  // namespace DevModeLayout
