// The PCL 5e generator's TrueType soft fonts: the header of a font's record
// before its first character, then each character the text needs, once,
// with the glyphs its outline is built from.
#include "engine/pdl/GPcl5e.h"

#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextString.h"
#include "engine/pdl/GPcl5eDownloadedFontRef.h"
#include "engine/pdl/Pcl5eSoftFont.h"
#include "engine/pdl/PclStream.h"

#include <algorithm>
#include <vector>

namespace {

// Code sets keep glyph indices above the character codes.
constexpr uint32_t kPclGlyphMark = 0x10000;
// The code under which a glyph without a character of its own goes out.
constexpr uint16_t kPclUncodedChar = 0xFFFF;
constexpr uint32_t kPclBytesPerTrueTypeGlyph = 250;
// Character slots of a downloaded TrueType font: the codes the header's
// last code admits (format 15), or as many as a record counts (format 16).
constexpr int16_t kPclFormat15Slots = 256;
constexpr int16_t kPclFormat16Slots = 0x7FFF;

}  // namespace

void GPcl5e::makeFontRoom(uint32_t bytes)
{
    GDownloadedFontList* list = downloadedFonts();
    while (list != nullptr && fontMemory().remaining() < bytes)
        if (list->evictLeastRecentlyUsed() == 0) break;
}

bool GPcl5e::downloadTrueTypeHeader(GTTFont& font, GPcl5eDownloadedFontRef& record)
{
    const int32_t number = record.fontNumber();
    const Pcl5eSoftFont::TrueTypeFont tables = Pcl5eSoftFont::ReadTrueTypeFont(font, number);
    const std::vector<uint8_t> header = Pcl5eSoftFont::TrueTypeHeader(tables, m_downloadsUniversal != 0);
    if (header.empty()) return false;
    const auto size = static_cast<uint32_t>(header.size());
    makeFontRoom(2 * size + 6);
    (void)enterPclMode(0, false);
    put("#1B*c%fA%A0D", number);
    put("#1B)s%fA%A0W", size);
    PclWriteBytes(m_stream, header.data(), size);
    (void)record.addSize(static_cast<int32_t>(2 * size));
    (void)record.setUseStamp(nextFontUseClock());
    (void)record.setPrinterId(m_downloadsUniversal != 0 ? kPclFormat16Slots : kPclFormat15Slots);
    return true;
}

// Every glyph the outline is built from goes out once, components of
// components too: a printer that lacks one draws the character without it.
uint32_t GPcl5e::downloadTrueTypeGlyph(GTTFont& font, GPcl5eDownloadedFontRef& record, uint16_t glyph, uint16_t code)
{
    uint32_t bytes = 0;
    std::vector<std::pair<uint16_t, uint16_t>> pending {{glyph, code}};
    while (!pending.empty()) {
        const auto [each, charCode] = pending.back();
        pending.pop_back();
        record.addCode(each + kPclGlyphMark);
        const std::vector<uint8_t> data = Pcl5eSoftFont::ReadGlyph(font, each);
        const std::vector<uint8_t> block =
            Pcl5eSoftFont::TrueTypeCharacter(each, data.data(), static_cast<uint32_t>(data.size()));
        put("#1B*c%fA%A0E", charCode);
        put("#1B(s%fA%A0W", block.size());
        PclWriteBytes(m_stream, block.data(), static_cast<uint32_t>(block.size()));
        bytes += static_cast<uint32_t>(block.size()) + 10;
        const std::vector<uint16_t> components =
            Pcl5eSoftFont::CompositeComponents(data.data(), static_cast<uint32_t>(data.size()));
        for (auto it = components.rbegin(); it != components.rend(); ++it) {
            if (record.containsCode(*it + kPclGlyphMark) != 0) continue;
            record.addCode(*it + kPclGlyphMark);
            pending.emplace_back(*it, kPclUncodedChar);
        }
    }
    return bytes;
}

uint16_t GPcl5e::downloadTrueTypeGlyphs(
    GTTFont& font, GPcl5eDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes)
{
    const uint16_t length = std::min(text.length(), printerCodes.length());
    uint32_t missing = 0;
    for (uint16_t i = 0; i < length; ++i)
        if (record.containsCode(printerCodes.charAt(i)) == 0) ++missing;
    if (missing == 0) return takePendingError();
    if (record.printerId() == 0) return 0;
    if (record.size() != 0 && record.printerId() < static_cast<int32_t>(missing) + record.glyphCount()) {
        record.release();
        missing = length;
    }
    makeFontRoom(kPclBytesPerTrueTypeGlyph * missing);
    if (record.size() == 0 && !downloadTrueTypeHeader(font, record)) {
        (void)record.setPrinterId(0);
        (void)record.setUseStamp(nextFontUseClock());
        return takePendingError();
    }
    uint32_t bytes = 0;
    bool announced = false;
    for (uint16_t i = 0; i < length; ++i) {
        const uint16_t code = printerCodes.charAt(i);
        if (record.containsCode(code) != 0) continue;
        (void)record.addGlyphCount(1);
        record.addCode(code);
        const uint16_t glyph = font.glyphIndex(text.charAt(i), text.encoding());
        if (glyph == 0 && m_downloadsUniversal != 0) continue;
        if (!announced) {
            (void)enterPclMode(0, false);
            put("#1B*c%fA%A0D", record.fontNumber());
            announced = true;
        }
        bytes += downloadTrueTypeGlyph(font, record, glyph, code);
    }
    (void)record.addSize(static_cast<int32_t>(bytes));
    return takePendingError();
}
