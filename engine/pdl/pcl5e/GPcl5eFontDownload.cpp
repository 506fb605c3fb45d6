// The PCL 5e generator's soft fonts: the header of a TrueType font's record
// before its first character, then each character the text needs, once,
// with the glyphs its outline is built from; bitmap soft fonts and the glyph
// fonts of text drawn character by character.
#include "engine/pdl/pcl5e/GPcl5e.h"

#include "engine/fonts/GScaledFont.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextString.h"
#include "engine/raster/GByteBlock.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontRef.h"
#include "engine/pdl/pcl5e/Pcl5eSoftFont.h"
#include "engine/pdl/pcl5e/PclStream.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Code sets keep glyph indices above the character codes.
constexpr uint32_t kPclGlyphMark = 0x10000;
// The code under which a glyph without a character of its own goes out.
constexpr uint16_t kPclUncodedChar = 0xFFFF;
// An estimate for making room beforehand; the record is later charged with the bytes really sent.
constexpr uint32_t kPclBytesPerTrueTypeGlyph = 250;
// Character slots of a downloaded TrueType font: the codes the header's
// last code admits (format 15), or as many as a record counts (format 16).
constexpr int16_t kPclFormat15Slots = 256;
constexpr int16_t kPclFormat16Slots = 0x7FFF;
// Marks a code whose glyph has no image: it is never printed.
constexpr uint32_t kPclEmptyGlyphMark = 0x20000;
// Bitmap fonts: at most this many codes, and the printer memory of a header.
constexpr int32_t kPclBitmapMaxCodes = 1024;
constexpr uint32_t kPclBitmapHeaderRoom = 1682;
constexpr uint32_t kPclBitmapHeaderHeld = 1674;
constexpr uint32_t kPclGlyphFontHeaderRoom = 2706;
constexpr uint32_t kPclGlyphFontHeaderHeld = 2698;
// The Japanese middle dot a double-byte font carries.
constexpr int32_t kPclJapaneseSet = 17;
constexpr uint16_t kPclMiddleDot = 165;
constexpr uint16_t kPclWideMiddleDot = 0xFF65;

// The bytes a character of `s` dots a side may take.
uint32_t pclBitmapRoom(float scaledSize, uint32_t count)
{
    const auto s = static_cast<int64_t>(scaledSize);
    // The product is formed in 64 bits and capped, so a huge size cannot wrap to a small request.
    // A size of 50 gives 50 * 6 = 300 bytes a character; below 8 dots the integer division gives
    // 0.
    const int64_t bytes = s > 0 ? s * (s / 8) * static_cast<int64_t>(count) : 0;
    return static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFF));
}

// The values a bitmap or glyph font header takes from the scaled font.
Pcl5eSoftFont::BitmapFont pclBitmapFont(GScaledFont& font, uint16_t xResolution, uint16_t yResolution)
{
    GFontInfo info;
    font.info(info);
    Pcl5eSoftFont::BitmapFont out;
    out.faceName = info.faceName;
    out.height = info.ascent;
    out.maxCharWidth = info.maxCharWidth;
    out.emSize = info.emSize;
    out.internalLeading = info.internalLeading;
    out.weight = info.weight;
    // A font that reports no resolution of its own takes the generator's.
    out.xResolution = info.xResolution > 0 ? static_cast<uint16_t>(info.xResolution) : xResolution;
    out.yResolution = info.yResolution > 0 ? static_cast<uint16_t>(info.yResolution) : yResolution;
    return out;
}

// Rows padded to 32 bits as a PCL character carries them, in whole bytes.
std::vector<uint8_t> pclPackedRows(const uint8_t* data, uint32_t length, uint16_t width, uint16_t height)
{
    // For 20 dots by 10 rows, packed is 3 and padded is 4. With 40 bytes or more the padding is
    // stripped, 30 to 39 bytes are taken as rows already packed, and fewer give an empty result,
    // so no read passes the end of the data.
    const uint32_t packed = (width + 7u) / 8u;
    const uint32_t padded = (width + 31u) / 32u * 4u;
    if (static_cast<uint64_t>(padded) * height <= length) {
        std::vector<uint8_t> rows(static_cast<size_t>(packed) * height);
        for (uint32_t row = 0; row < height; ++row)
            std::copy_n(
                data + static_cast<size_t>(row) * padded, packed, rows.begin() + static_cast<long>(row * packed));
        return rows;
    }
    if (static_cast<uint64_t>(packed) * height <= length) return std::vector<uint8_t>(data, data + packed * height);
    return {};
}

// The largest character image sent, in ems of the scaled font a side (at
// least kPclSmallestCharacterBound dots): a glyph drawn far outside its em
// (a font whose units per em are few and its outlines large) is sent smaller,
// so that a job's size follows its text, not what its font claims.
constexpr float kPclLargestCharacterEms = 4.0f;
constexpr uint32_t kPclSmallestCharacterBound = 64;

uint32_t pclCharacterBound(float scaledSize)
{
    // A size of 50 allows 200 dots a side, while 10 would allow 40 and is raised to 64. The cap of
    // 32767 keeps the cast to an integer in range.
    const float ems = scaledSize > 0.0f ? scaledSize * kPclLargestCharacterEms : 0.0f;
    return ems > float(kPclSmallestCharacterBound) ? static_cast<uint32_t>(std::min(ems, 32767.0f))
                                                   : kPclSmallestCharacterBound;
}

// Packed rows reduced by `factor` in both directions: a pixel is set when
// any pixel of its factor x factor block is, so thin strokes stay.
std::vector<uint8_t> pclReducedRows(const std::vector<uint8_t>& rows, uint16_t width, uint16_t height, uint32_t factor,
    uint16_t& newWidth, uint16_t& newHeight)
{
    // Rounding up keeps the last partial block: 500 dots by a factor of 3 become 167. The old
    // width and height are passed by value, so a caller may give the same variables for the
    // results.
    newWidth = static_cast<uint16_t>((width + factor - 1) / factor);
    newHeight = static_cast<uint16_t>((height + factor - 1) / factor);
    const uint32_t packed = (width + 7u) / 8u;
    const uint32_t newPacked = (newWidth + 7u) / 8u;
    std::vector<uint8_t> reduced(static_cast<size_t>(newPacked) * newHeight, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = rows.data() + static_cast<size_t>(y) * packed;
        uint8_t* into = reduced.data() + static_cast<size_t>(y / factor) * newPacked;
        // Bits run from the left, highest bit first. With a factor of 3, dot 10 lands in dot 3,
        // which is mask 0x10 of byte 0; OR leaves dots set by earlier rows of the block alone.
        for (uint32_t x = 0; x < width; ++x)
            if ((row[x / 8] & (0x80u >> (x % 8))) != 0)
                into[(x / factor) / 8] |= static_cast<uint8_t>(0x80u >> ((x / factor) % 8));
    }
    return reduced;
}

}  // namespace

// Best effort: evicts until enough memory is free or the list has nothing more to give up. It
// reports no failure, and the callers here send their data either way.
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
    // Nothing has been sent or charged at this point, so the record still has size 0 and the
    // caller can give the font up.
    if (header.empty()) return false;
    const auto size = static_cast<uint32_t>(header.size());
    makeFontRoom(2 * size + 6);
    (void)enterPclMode(0, false);
    // The font ID command names the font that the header after it defines, so it has to come
    // first. The count in the header command must equal the bytes written next, or the printer
    // would read font data as commands.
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
    // A work list instead of recursion, so deeply nested composites cost no call stack. The first
    // glyph goes in without a test: even if it went out earlier as a component, it now has to be
    // sent under its character code.
    std::vector<std::pair<uint16_t, uint16_t>> pending {{glyph, code}};
    while (!pending.empty()) {
        // Copied, not referenced, because pop_back destroys the element.
        const auto [each, charCode] = pending.back();
        pending.pop_back();
        record.addCode(each + kPclGlyphMark);
        const std::vector<uint8_t> data = Pcl5eSoftFont::ReadGlyph(font, each);
        const std::vector<uint8_t> block =
            Pcl5eSoftFont::TrueTypeCharacter(each, data.data(), static_cast<uint32_t>(data.size()));
        put("#1B*c%fA%A0E", charCode);
        put("#1B(s%fA%A0W", block.size());
        PclWriteBytes(m_stream, block.data(), static_cast<uint32_t>(block.size()));
        // Each glyph is charged 10 bytes on top of its block.
        bytes += static_cast<uint32_t>(block.size()) + 10;
        const std::vector<uint16_t> components =
            Pcl5eSoftFont::CompositeComponents(data.data(), static_cast<uint32_t>(data.size()));
        // Pushed in reverse because the list is popped from the back, so the first component goes
        // out first.
        for (auto it = components.rbegin(); it != components.rend(); ++it) {
            if (record.containsCode(*it + kPclGlyphMark) != 0) continue;
            // Marked when queued, not when sent. A component that two glyphs share is queued once,
            // and glyphs that refer to each other cannot keep the loop running.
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
    // A new code that occurs twice in the text is counted twice, so this is an upper bound on what
    // will be sent.
    uint32_t missing = 0;
    for (uint16_t i = 0; i < length; ++i)
        if (record.containsCode(printerCodes.charAt(i)) == 0) ++missing;
    if (missing == 0) return takePendingError();
    // 0 is what a failed header leaves behind further down, so a font that could not be built is
    // not tried again for each text.
    if (record.printerId() == 0) return 0;
    // The printer id holds the font's character capacity. With 256 slots, 250 characters held and
    // 10 missing, 260 do not fit, so the font is dropped and started afresh with this text.
    if (record.size() != 0 && record.printerId() < static_cast<int32_t>(missing) + record.glyphCount()) {
        record.release();
        missing = length;
    }
    makeFontRoom(kPclBytesPerTrueTypeGlyph * missing);
    // Tested after the possible release above, so one branch serves both a new record and one just
    // emptied. The header has to reach the printer before any character.
    if (record.size() == 0) {
        if (!downloadTrueTypeHeader(font, record)) {
            (void)record.setPrinterId(0);
            (void)record.setUseStamp(nextFontUseClock());
            return takePendingError();
        }
        // The header's character map names 0xFFFF for missing codes.
        downloadSpecialGlyphs(font, record);
    }
    uint32_t bytes = 0;
    bool announced = false;
    for (uint16_t i = 0; i < length; ++i) {
        const uint16_t code = printerCodes.charAt(i);
        // Asked again for each character, because an earlier position in this text or the special
        // glyphs may have sent the code meanwhile.
        if (record.containsCode(code) != 0) continue;
        (void)record.addGlyphCount(1);
        // Recorded before the glyph is looked up, so a code the font lacks is not looked up again
        // with the next text.
        record.addCode(code);
        const uint16_t glyph = font.glyphIndex(text.charAt(i), text.encoding());
        // In the universal format glyph 0 already went out under 0xFFFF with the header. In the
        // other format it is sent here under the code itself.
        if (glyph == 0 && m_downloadsUniversal != 0) continue;
        // The font ID goes out once, just before the first character, and not at all if each
        // missing code was skipped. downloadTrueTypeGlyph relies on it having been sent.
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

// Runs once for each header, before the text's own characters, and charges its bytes to the record
// itself.
void GPcl5e::downloadSpecialGlyphs(GTTFont& font, GPcl5eDownloadedFontRef& record)
{
    uint32_t bytes = 0;
    if (m_downloadsUniversal != 0) {
        (void)enterPclMode(0, false);
        put("#1B*c%fA%A0D", record.fontNumber());
        record.addCode(kPclUncodedChar);
        bytes += downloadTrueTypeGlyph(font, record, 0, kPclUncodedChar);
    }
    if (font.characterSet() == kPclJapaneseSet) {
        const int32_t encoding = record.extra();
        uint16_t code = 0;
        int32_t set = 0;
        // The record's encoding decides both the code and the set it is looked up in; with any
        // other encoding no dot is sent.
        if (encoding == kPclJapaneseSet || encoding == 2) {
            code = kPclMiddleDot;
            set = kPclJapaneseSet;
        } else if (encoding == 16) {
            code = kPclWideMiddleDot;
            set = 16;
        }
        if (code != 0) {
            // Recorded even if the font turns out to have no such glyph, so the text loop then
            // skips this code.
            record.addCode(code);
            const uint16_t glyph = font.glyphIndex(code, set);
            if (glyph != 0) {
                (void)enterPclMode(0, false);
                put("#1B*c%fA%A0D", record.fontNumber());
                bytes += downloadTrueTypeGlyph(font, record, glyph, code);
                (void)record.addGlyphCount(1);
            }
        }
    }
    (void)record.addSize(static_cast<int32_t>(bytes));
}

// Sends one character into the font whose ID was sent last and returns the bytes of its blocks. 0
// means there was no usable image and nothing was sent, which callers record as an empty glyph.
uint32_t GPcl5e::sendBitmapCharacter(GScaledFont& font, uint16_t textCode, uint16_t code)
{
    GGlyphCell cell;
    GByteBlock* image = nullptr;
    const uint32_t length = font.glyphBitmap(textCode, 0, cell, image);
    // Takes ownership at once, so the image is freed on each of the early returns below.
    const std::unique_ptr<GByteBlock> bitmap(image);
    // Width and height have to be positive before they are narrowed to unsigned 16 bits.
    if (bitmap == nullptr || bitmap->data() == nullptr || length == 0 || cell.width <= 0 || cell.height <= 0) return 0;
    auto width = static_cast<uint16_t>(cell.width);
    auto height = static_cast<uint16_t>(cell.height);
    // The smaller of the reported length and the block's size bounds the reads.
    std::vector<uint8_t> rows = pclPackedRows(bitmap->data(), std::min(length, bitmap->size()), width, height);
    if (rows.empty()) return 0;
    Pcl5eSoftFont::BitmapGlyph glyph;
    glyph.left = cell.x;
    glyph.top = cell.y;
    const uint32_t bound = pclCharacterBound(font.scaledSize());
    if (width > bound || height > bound) {
        // Rounded up so that the longer side fits: 500 by 300 dots with a bound of 200 gives a
        // factor of 3 and an image of 167 by 100.
        const uint32_t factor = (std::max(width, height) + bound - 1) / bound;
        rows = pclReducedRows(rows, width, height, factor, width, height);
        // The factor is unsigned, so without the cast a negative offset would turn into a huge
        // positive number. An offset of -7 with a factor of 3 becomes -2.
        glyph.left = static_cast<int16_t>(cell.x / static_cast<int32_t>(factor));
        glyph.top = static_cast<int16_t>(cell.y / static_cast<int32_t>(factor));
    }
    glyph.width = width;
    glyph.height = height;
    const std::vector<std::vector<uint8_t>> blocks =
        Pcl5eSoftFont::BitmapCharacterBlocks(glyph, rows.data(), static_cast<uint32_t>(rows.size()));
    // The character code is sent once and holds for the blocks that follow, since a large image
    // may take more than one data command.
    put("#1B*c%fA%A0E", code);
    uint32_t bytes = 0;
    for (const std::vector<uint8_t>& block : blocks) {
        put("#1B(s%fA%A0W", block.size());
        PclWriteBytes(m_stream, block.data(), static_cast<uint32_t>(block.size()));
        bytes += static_cast<uint32_t>(block.size());
    }
    return bytes;
}

void GPcl5e::downloadBitmapFontHeader(GScaledFont& font, GPcl5eDownloadedFontRef& record)
{
    // The number of codes from first to last, capped, becomes the record's capacity, which
    // downloadBitmapGlyphs checks before adding characters.
    const int32_t count =
        std::min(static_cast<int32_t>(font.lastCharacter()) - font.firstCharacter() + 1, kPclBitmapMaxCodes);
    (void)record.setPrinterId(static_cast<int16_t>(std::max(count, 0)));
    // Codes 32 to 255 are 224 codes, so one block and 1024 bytes. At the cap of 1024 codes there
    // are 4 blocks plus 1, so 5120 bytes.
    const int32_t blocks = count > 255 ? (count + 255) / 256 : 1;
    const int32_t big = count > 255 ? 1 : 0;
    const auto fontBytes = static_cast<uint32_t>((blocks + big) * 1024);
    makeFontRoom(fontBytes + kPclBitmapHeaderRoom);
    Pcl5eSoftFont::BitmapFont values = pclBitmapFont(font, m_xResolution, m_yResolution);
    // The low byte of the font number makes neighbouring fonts differ in typeface: font 300 gets
    // 44. Numbers 256 apart share a value.
    values.typeface = static_cast<uint8_t>(record.fontNumber() & 0xFF);
    const std::vector<uint8_t> header = Pcl5eSoftFont::BitmapHeader(values, m_downloadsUniversal != 0, false);
    (void)enterPclMode(0, false);
    put("#1B*c%fA%A0D", record.fontNumber());
    put("#1B)s%fA%A0W", header.size());
    PclWriteBytes(m_stream, header.data(), static_cast<uint32_t>(header.size()));
    (void)record.addSize(static_cast<int32_t>(header.size()));
    (void)record.addSize(static_cast<int32_t>(fontBytes + kPclBitmapHeaderHeld));
    (void)record.setUseStamp(nextFontUseClock());
}

uint16_t GPcl5e::downloadBitmapGlyphs(
    GScaledFont& font, GPcl5eDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes)
{
    const uint16_t length = std::min(text.length(), printerCodes.length());
    uint32_t missing = 0;
    for (uint16_t i = 0; i < length; ++i)
        if (record.containsCode(printerCodes.charAt(i)) == 0) ++missing;
    if (missing == 0) return takePendingError();
    if (record.size() != 0 && record.printerId() < static_cast<int32_t>(missing) + record.glyphCount()) {
        record.release();
        // Font numbers start at 1, so -1 equals none of them and the deleted font no longer counts
        // as the current one.
        m_currentFontId = -1;
        missing = length;
    }
    // Room for the characters alone; the header below asks for its own.
    makeFontRoom(pclBitmapRoom(font.scaledSize(), missing));
    if (record.size() == 0) downloadBitmapFontHeader(font, record);
    uint32_t bytes = 0;
    bool announced = false;
    for (uint16_t i = 0; i < length; ++i) {
        const uint16_t code = printerCodes.charAt(i);
        if (record.containsCode(code) != 0) continue;
        if (!announced) {
            (void)enterPclMode(0, false);
            put("#1B*c%fA%A0D", record.fontNumber());
            announced = true;
        }
        (void)record.addGlyphCount(1);
        const uint32_t sent = sendBitmapCharacter(font, text.charAt(i), code);
        // Recorded even when nothing was sent, so an empty glyph is not rasterised again. Code
        // 0x41 without an image leaves both 0x41 and 0x20041; the mark lies above the 16-bit codes
        // and cannot collide with one.
        record.addCode(code);
        if (sent == 0) record.addCode(code | kPclEmptyGlyphMark);
        bytes += sent;
    }
    (void)record.addSize(static_cast<int32_t>(bytes));
    return takePendingError();
}

// The caller chooses the number and has to mark the page afterwards; neither is done here. The
// bytes of each glyph font add up in the one record.
void GPcl5e::downloadGlyphFontHeader(GScaledFont& font, GPcl5eDownloadedFontRef& record, int32_t number)
{
    makeFontRoom(kPclGlyphFontHeaderRoom);
    const std::vector<uint8_t> header =
        Pcl5eSoftFont::BitmapHeader(pclBitmapFont(font, m_xResolution, m_yResolution), false, true);
    (void)enterPclMode(0, false);
    put("#1B*c%fA%A0D", number);
    put("#1B)s%fA%A0W", header.size());
    PclWriteBytes(m_stream, header.data(), static_cast<uint32_t>(header.size()));
    (void)record.addSize(static_cast<int32_t>(header.size()));
    (void)record.addSize(static_cast<int32_t>(kPclGlyphFontHeaderHeld));
    (void)record.setUseStamp(nextFontUseClock());
}

// Does not test whether the code already went out, so the caller has to. The font ID is repeated
// for each character because the next one may belong to another page's font.
void GPcl5e::downloadGlyph(
    GScaledFont& font, GPcl5eDownloadedFontRef& record, uint16_t textCode, uint16_t printerCode, int32_t number)
{
    (void)enterPclMode(0, false);
    put("#1B*c%fA%A0D", number);
    (void)record.addGlyphCount(1);
    // The glyph font knows the character by its low byte, while the record keeps the full code:
    // 0x8104 is sent as 0x04 and recorded as 0x8104.
    const uint32_t sent = sendBitmapCharacter(font, textCode, static_cast<uint16_t>(printerCode & 0xFF));
    record.addCode(printerCode);
    if (sent == 0) record.addCode(printerCode | kPclEmptyGlyphMark);
    (void)record.addSize(static_cast<int32_t>(sent));
}
