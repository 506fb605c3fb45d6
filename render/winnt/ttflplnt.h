#pragma once
#include "platform/gdi/Winddi.h"

#include <cstdint>

// Reads of raw TrueType images that the driver shares between its TrueType
// data sources and font realisation. Every offset, length and count read
// from an image is checked against the image's size: a table or name that
// leaves the image is treated as absent.
namespace TrueTypeImage {

// The length of the table `tag` (big-endian four characters) in the
// directory of the font that starts at `fontStart`, its offset (from the
// image's start) in `offset`; -1 (offset 0) when there is no such table, or
// it or the directory leaves the image. When a tag occurs twice the last
// entry wins.
int32_t TTFindTable(const uint8_t* image, uint32_t imageSize, uint32_t fontStart, uint32_t tag, uint32_t& offset);

// The member count of a collection image ("ttcf"), 0 for a plain font or a
// malformed collection; the member's start in `start`.
uint32_t memberCount(const uint8_t* image, uint32_t imageSize);
bool memberStart(const uint8_t* image, uint32_t imageSize, uint32_t member, uint32_t& start);

// The naming table of the font at `fontStart`, its offset and length, when
// it is well formed: at least 6 bytes, format 0, some records, the string
// offset within the table and past the records.
bool nameTable(const uint8_t* image, uint32_t imageSize, uint32_t fontStart, uint32_t& offset, uint32_t& length);

// The offset of the font inside the image whose full name (platform 3,
// encoding 1, name 4) equals the face name (a leading "@" skipped): 0 and 1
// for a plain font; the first matching member's start and 1 for a
// collection; 0 and 0 when no member matches.
int TTFontOffset(const uint8_t* image, uint32_t imageSize, const char16_t* faceName, uint32_t& offset);

}  // namespace TrueTypeImage
