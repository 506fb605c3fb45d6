/*
 * Answers TrueType queries from the font file registered under a font ID. The file is looked up
 * again on each call and never held here, and an ID without a file answers 0. Table reads go
 * straight to the file, while glyph metrics first settle on a glyph index and then pack its 'hmtx'
 * values.
 */
#include "engine/host/HostTTFontSource.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/raster/GByteBlock.h"
#include "platform/fonts/FontFile.h"

#include <memory>

namespace kv::host {

KV_REGISTER_CLASS(HostTTFontSource);

HostTTFontSource::HostTTFontSource(const HostTTFontSource& other) : MPersistentClass(other.poolKey())
{
    // The base is built from the pool key alone, not copied, so the key has to be carried over
    // separately.
    setKey(other.key());
}

int32_t HostTTFontSource::underlinePosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness)
{
    const kv::fonts::FontFile* file = kv::fonts::fontFileOf(fontId);
    return file != nullptr && file->underline(emSize, position, thickness) ? 1 : 0;
}

int32_t HostTTFontSource::strikeOutPosition(int32_t fontId, int32_t emSize, int32_t& position, int32_t& thickness)
{
    const kv::fonts::FontFile* file = kv::fonts::fontFileOf(fontId);
    return file != nullptr && file->strikeOut(emSize, position, thickness) ? 1 : 0;
}

// `length` must equal the table's exact length, or nothing is read. On each failure `block` stays
// null and the answer is 0.
uint32_t HostTTFontSource::readWholeTable(int32_t fontId, uint32_t tag, GByteBlock*& block, uint32_t length)
{
    block = nullptr;
    const kv::fonts::FontFile* file = kv::fonts::fontFileOf(fontId);
    if (file == nullptr || length == 0 || file->tableLength(tag) != length) return 0;
    // A short read frees the buffer on return; after a full read, release passes it on to the
    // block.
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[length]);
    if (file->readTable(tag, 0, bytes.get(), length) != length) return 0;
    block = new GByteBlock(bytes.release(), length, 1);
    return length;
}

uint32_t HostTTFontSource::readTableBytes(
    int32_t fontId, uint32_t tag, uint32_t offset, uint8_t* destination, uint32_t length)
{
    const kv::fonts::FontFile* file = kv::fonts::fontFileOf(fontId);
    return file != nullptr ? file->readTable(tag, offset, destination, length) : 0;
}

uint32_t HostTTFontSource::tableLength(int32_t fontId, uint32_t tag)
{
    const kv::fonts::FontFile* file = kv::fonts::fontFileOf(fontId);
    return file != nullptr ? file->tableLength(tag) : 0;
}

int32_t HostTTFontSource::platformGlyphMetrics(int32_t fontId, int32_t, uint32_t glyph, uint32_t code,
    GByteBlock*& block, int32_t, int32_t selector, GFontInfo info)
{
    block = nullptr;
    // Only selectors 1 and 16 to 23 name the glyph; the others give the
    // character code, which finds its glyph in the font's character set.
    const bool byGlyph = selector == 1 || (selector >= 16 && selector <= 23);
    const uint16_t index = byGlyph
        ? static_cast<uint16_t>(glyph)
        : glyphIndex(fontId, info.isVertical, static_cast<uint16_t>(code), info.characterSet);
    uint16_t advance = 0;
    int16_t sideBearing = 0;
    if (horizontalMetrics(fontId, index, advance, sideBearing) == 0) return 0;
    // High byte first: an advance of 1234 (0x04D2) and a side bearing of -20 (0xFFEC) give 04 D2
    // FF EC.
    auto* bytes = new uint8_t[4] {static_cast<uint8_t>(advance >> 8), static_cast<uint8_t>(advance),
        static_cast<uint8_t>(static_cast<uint16_t>(sideBearing) >> 8), static_cast<uint8_t>(sideBearing)};
    block = new GByteBlock(bytes, 4, 1);
    return 1;
}

int32_t HostTTFontSource::platformGlyphOutline(int32_t, uint32_t, int16_t, int32_t, GFontInfo) { return 0; }

}  // namespace kv::host

// The header declares this instantiation extern, so it has to be made once, here, for the program
// to link.
template class MPersistentClass<kv::host::HostTTFontSource, GTTFontSource, ClassID::HostTTFontSource>;
