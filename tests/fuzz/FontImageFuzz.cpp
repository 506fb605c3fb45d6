/*
 * Aborts the process when a range reported for a font image leaves that image. The list of font
 * starts is worked out once and drives both the directory pass and the glyph pass; the outlines
 * come last, from a temporary file opened as a font. The glyph and outline passes share one
 * pattern: a consumer record describing the image is attached to a font object, a key is taken for
 * that object, the source is queried by key, and the key is forgotten before the record and the
 * font go away.
 */
#include "tests/fuzz/FontImageFuzz.h"

#include "engine/fonts/GFontInfo.h"
#include "engine/raster/GByteBlock.h"
#include "platform/bytes/BigEndian.h"
#include "platform/gdi/EngineObjects.h"
#include "render/GDeviceNT.h"
#include "render/winnt/GFontConsumerRecord.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/GTTFontFileNT.h"
#include "render/winnt/ttflplnt.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Larger images say nothing more and slow the fuzzer down.
constexpr size_t kMaxImageBytes = 1u << 20;
constexpr uint32_t kMaxMembers = 8;
constexpr uint16_t kMaxGlyphs = 64;

// Packs four characters with the first in the highest byte, so "head" gives 0x68656164. The array
// size of 5 admits only four-letter literals with their ending zero.
constexpr uint32_t tagOf(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
        uint32_t(uint8_t(t[3]));
}

void mustLieInside(uint64_t offset, uint64_t length, uint64_t size)
{
    // The first test keeps size - offset from wrapping, and subtracting avoids a sum that could
    // overflow. An empty range at the very end passes: offset 20, length 0, size 20.
    if (offset > size || length > size - offset) std::abort();
}

// The fonts of the image: the plain font at 0, or each member's start.
std::vector<uint32_t> fontStarts(const uint8_t* image, uint32_t size)
{
    const uint32_t members = TrueTypeImage::memberCount(image, size);
    if (members == 0) return {0};
    std::vector<uint32_t> starts;
    for (uint32_t member = 0; member < std::min(members, kMaxMembers); ++member) {
        uint32_t start = 0;
        // A member without a usable start is skipped, so the list can come back empty for a
        // collection.
        if (!TrueTypeImage::memberStart(image, size, member, start)) continue;
        // 12 bytes is the fixed head of a font's table directory, ahead of its entries.
        mustLieInside(start, 12, size);
        starts.push_back(start);
    }
    return starts;
}

void readDirectory(const uint8_t* image, uint32_t size, uint32_t start)
{
    for (uint32_t tag : {tagOf("head"), tagOf("loca"), tagOf("glyf"), tagOf("maxp"), tagOf("name"), tagOf("cmap"),
             tagOf("hhea"), tagOf("OS/2")}) {
        uint32_t offset = 0;
        const int32_t length = TrueTypeImage::TTFindTable(image, size, start, tag, offset);
        // A negative length means no table was found; a length of zero is still checked for its
        // offset.
        if (length >= 0) mustLieInside(offset, uint32_t(length), size);
    }
    uint32_t offset = 0, length = 0;
    if (TrueTypeImage::nameTable(image, size, start, offset, length)) mustLieInside(offset, length, size);
}

// Every glyph's data through the driver's source, the image mapped as the
// engine maps it.
void readGlyphData(const uint8_t* image, uint32_t size, uint32_t start)
{
    FONTOBJ font {};
    GFontConsumerRecord record;
    record.image = image;
    record.imageSize = size;
    record.fontOffset = start;
    font.pvConsumer = &record;
    const auto id = static_cast<int32_t>(GFontKeyTableNT::keyOf(&font));
    GTTFontFileNT source {1};
    uint8_t count[2] {};
    // The glyph count is the big-endian word at byte 4 of 'maxp'. When it can't be read in full, a
    // count of 4 keeps the loop below running.
    const uint16_t glyphs = source.fontData(id, tagOf("maxp"), 4, count, 2) == 2
        ? std::min<uint16_t>(kv::platform::ReadBigEndian16(count), kMaxGlyphs)
        : 4;
    // The bound is inclusive: with a count of 10, glyph 10 is requested too, one past the last.
    for (uint16_t glyph = 0; glyph <= glyphs; ++glyph) {
        GByteBlock* block = nullptr;
        const uint32_t length = source.glyphData(id, 0, glyph, block);
        const std::unique_ptr<GByteBlock> owned(block);
        // Only a block that doesn't own its bytes points into the image, so only there does the
        // distance mean anything. A pointer before the image gives a negative distance, which
        // becomes a huge unsigned offset and aborts.
        if (length != 0 && owned && owned->owned() == 0)
            mustLieInside(uint64_t(owned->data() - image), owned->size(), size);
    }
    int32_t position = 0, thickness = 0;
    (void)source.underlinePosition(id, 100, position, thickness);
    (void)source.strikeOutPosition(id, 100, position, thickness);
    GFontKeyTableNT::forget(&font);
}

// The outlines of the first glyphs, when the font library opens the image.
void readOutlines(const std::vector<uint8_t>& image)
{
    // The process id keeps fuzzers running side by side from overwriting each other's file.
    const auto file =
        std::filesystem::temp_directory_path() / ("kv-fuzz-font-image-" + std::to_string(::getpid()) + ".ttf");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!out) return;
    }
    kv::gdi::FontStyle turned;
    turned.angle = 30;
    for (const kv::gdi::FontStyle& style : {kv::gdi::FontStyle {}, turned}) {
        std::unique_ptr<kv::gdi::Font> engineFont = kv::gdi::openFont(file.string(), 2048, 600, nullptr, style);
        // Leaves the loop instead of returning, so that the file is still removed below.
        if (!engineFont) break;
        GFontConsumerRecord record;
        record.image = engineFont->file.data();
        record.imageSize = static_cast<uint32_t>(engineFont->file.size());
        engineFont->pvConsumer = &record;
        const auto id = static_cast<int32_t>(GFontKeyTableNT::keyOf(engineFont.get()));
        GTTFontFileNT source {1};
        GFontInfo info;
        info.emSize = 2048;
        for (HGLYPH glyph = 0; glyph < 8; ++glyph) {
            (void)source.platformGlyphOutline(id, glyph, 0, 0, info);
            // The metrics call may hand back a block that this loop then owns; deleting null is
            // harmless.
            GByteBlock* outline = nullptr;
            (void)source.platformGlyphMetrics(id, 1, glyph, glyph, outline, 0, 0, info);
            delete outline;
        }
        GFontKeyTableNT::forget(engineFont.get());
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

}  // namespace

void fuzzFontImage(const uint8_t* data, size_t size)
{
    // The limit also makes the narrowing of the size to 32 bits lossless.
    if (size > kMaxImageBytes) return;
    // A copy of exactly the input's size, so that a read past its end is
    // caught even when the caller's buffer is longer.
    const std::vector<uint8_t> copy(data, data + size);
    const uint8_t* image = copy.empty() ? nullptr : copy.data();
    const auto imageSize = static_cast<uint32_t>(size);
    const std::vector<uint32_t> starts = fontStarts(image, imageSize);
    for (uint32_t start : starts)
        readDirectory(image, imageSize, start);
    for (const char16_t* face : {u"DejaVu Sans", u"@KV Test", u""}) {
        uint32_t offset = 0;
        // Offset 0 is exempt, since 12 bytes from there would not fit in an image shorter than
        // that.
        if (TrueTypeImage::TTFontOffset(image, imageSize, face, offset) == 1 && offset != 0)
            mustLieInside(offset, 12, imageSize);
    }
    uint32_t codePage = 0;
    (void)GDeviceNT::codePageFromNameTable(image, imageSize, codePage);
    for (uint32_t start : starts)
        readGlyphData(image, imageSize, start);
    readOutlines(copy);
}
