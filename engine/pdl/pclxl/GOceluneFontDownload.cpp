/*
 * Sends soft fonts and their glyphs to the printer and books the memory they take. downloadFont
 * attaches a new handle, sends the header and lists the font; later texts go through
 * downloadMissingGlyphs or downloadMissingBitmapGlyphs, which send the codes the record lacks,
 * after a fresh header if its size is 0. Fonts are evicted to make room before a header or a batch
 * of glyphs, and the bytes are added to the handle afterwards. The handle's printer id holds the
 * number of glyph slots, and 0 there keeps further glyphs from being sent.
 */
#include "engine/pdl/pclxl/GOcelune.h"

#include "engine/fonts/GFont.h"
#include "engine/fonts/GGlyphCell.h"
#include "engine/fonts/GScaledFont.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTTFontSource.h"
#include "engine/fonts/GTextString.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontRef.h"
#include "engine/pdl/pclxl/XLOperators.h"
#include "engine/pdl/pclxl/XLStream.h"
#include "engine/raster/GByteBlock.h"
#include "platform/bytes/BigEndian.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Soft fonts of the PCL XL generator. A TrueType font goes to the printer as
// a class 0 font header whose "GT" segment carries the few tables the
// printer's rasteriser needs, followed by its glyphs one by one as they are
// first used; a bitmap font as a header with the session's resolution and
// one bitmap per character. Every byte copied out of a font is bounded by
// the font's own lengths: a font whose tables or glyphs do not hold what
// their lengths promise fails with kDamagedFontStatus, and the glyph or
// header concerned is not written at all.

namespace {

// The length of a header piece is passed as a 16-bit value, which sets this limit.
constexpr uint32_t kFontDlMaxHeaderPiece = 65535;
// Fonts with a wider code range share these slots: when a text's new codes no longer fit, the font
// is released and filled afresh.
constexpr uint16_t kFontDlMaxGlyphSlots = 1024;
// The code under which glyphs without a character of their own (the missing
// glyph, composite components) are sent.
constexpr uint16_t kFontDlUncodedChar = 0xFFFF;
// Added to a glyph index to record the glyph itself as sent. Glyph 5 becomes 0x10005, which cannot
// be confused with character code 5.
constexpr uint32_t kFontDlGlyphMark = 0x10000;
// A vertical font whose descender has this value gets no 'VR' segment.
constexpr int16_t kFontDlNoVerticalRotation = -36;
// An estimate, used to make room before glyphs go out; the bytes really written are booked
// afterwards.
constexpr uint32_t kFontDlBytesPerTrueTypeGlyph = 250;
constexpr uint16_t kFontDlShiftJisGalleyChar = 165;
constexpr uint16_t kFontDlUnicodeGalleyChar = 65381;

// Galley character segments: the character printed for codes the font lacks.
constexpr uint8_t kFontDlGalleyShiftJis[] = {
    0x47, 0x43, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xA5};
constexpr uint8_t kFontDlGalleyUnicode[] = {0x47, 0x43, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x03,
    0x00, 0x20, 0x00, 0x7D, 0xFF, 0x65, 0x20, 0x3E, 0x20, 0x3E, 0xFF, 0x65, 0xFF, 0x61, 0xFF, 0x9F, 0xFF, 0x65};
constexpr uint8_t kFontDlGalleyNone[] = {0x47, 0x43, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00};

// Vertical exclusion segments: the code ranges a vertical font sets upright.
constexpr uint8_t kFontDlVerticalShiftJis[] = {0x56, 0x45, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF};
constexpr uint8_t kFontDlVerticalShiftJisUnicode[] = {0x56, 0x45, 0x00, 0x00, 0x00, 0x5E, 0x00, 0x17, 0x00, 0x00, 0x00,
    0xA6, 0x00, 0xA9, 0x00, 0xAF, 0x00, 0xB2, 0x00, 0xB3, 0x00, 0xB5, 0x00, 0xB5, 0x00, 0xB7, 0x00, 0xF6, 0x00, 0xF8,
    0x00, 0xFF, 0x20, 0xA9, 0x20, 0xA9, 0x21, 0x95, 0x21, 0x95, 0x21, 0xB5, 0x21, 0xB5, 0x22, 0xA0, 0x22, 0xA0, 0x25,
    0x50, 0x25, 0x51, 0x25, 0x54, 0x25, 0x54, 0x25, 0x57, 0x25, 0x57, 0x25, 0x5A, 0x25, 0x5A, 0x25, 0x5D, 0x25, 0x5D,
    0x25, 0x60, 0x25, 0x60, 0x25, 0x63, 0x25, 0x63, 0x25, 0x66, 0x25, 0x66, 0x25, 0x69, 0x25, 0x69, 0x25, 0x6C, 0x25,
    0x6C, 0x25, 0x91, 0x25, 0x92, 0xFF, 0x60, 0xFF, 0xDF, 0xFF, 0xE7, 0xFF, 0xFF};
constexpr uint8_t kFontDlVerticalBig5Unicode[] = {0x56, 0x45, 0x00, 0x00, 0x00, 0x32, 0x00, 0x0C, 0x00, 0x00, 0x00,
    0xA1, 0x00, 0xA4, 0x00, 0xA4, 0x00, 0xA6, 0x00, 0xA6, 0x00, 0xA9, 0x00, 0xAF, 0x00, 0xB2, 0x00, 0xB3, 0x00, 0xB6,
    0x00, 0xB6, 0x00, 0xB9, 0x00, 0xD6, 0x00, 0xD8, 0x00, 0xF6, 0x00, 0xF8, 0x00, 0xFF, 0x20, 0xA9, 0x20, 0xA9, 0xFF,
    0x60, 0xFF, 0xDF, 0xFF, 0xE7, 0xFF, 0xFF};
constexpr uint8_t kFontDlVerticalGbUnicode[] = {0x56, 0x45, 0x00, 0x00, 0x00, 0x36, 0x00, 0x0D, 0x00, 0x00, 0x00, 0xA6,
    0x00, 0xA9, 0x00, 0xAF, 0x00, 0xB2, 0x00, 0xDF, 0x00, 0xE2, 0x00, 0xE7, 0x00, 0xEB, 0x00, 0xEB, 0x00, 0xEE, 0x00,
    0xF1, 0x00, 0xF4, 0x00, 0xF6, 0x00, 0xF8, 0x00, 0xF8, 0x00, 0xFB, 0x00, 0xFB, 0x00, 0xFD, 0x00, 0xFF, 0x20, 0xA9,
    0x20, 0xA9, 0xFF, 0x60, 0xFF, 0xDF, 0xFF, 0xE7, 0xFF, 0xFF};
constexpr uint8_t kFontDlVerticalUnicode[] = {0x56, 0x45, 0x00, 0x00, 0x00, 0x12, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF,
    0x20, 0xA9, 0x20, 0xA9, 0xFF, 0x60, 0xFF, 0xDF, 0xFF, 0xE7, 0xFF, 0xFF};
constexpr uint8_t kFontDlVerticalSingle[] = {0x56, 0x45, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7F};

constexpr uint8_t kFontDlNullSegment[] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};

// A view of bytes it does not own. Null bytes mean that there is no segment to write.
struct FontDlSegment {
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

// Taking the array by reference lets the length come from its type, so a table can be edited
// without a count to keep in step.
template <size_t N>
constexpr FontDlSegment fontDlSegment(const uint8_t (&bytes)[N])
{
    return {bytes, static_cast<uint32_t>(N)};
}

// Covers 18 to 22 as one run; fontDlVerticalSegment then splits it into 18 and 19 on one side and
// 20 to 22 on the other.
bool fontDlIsGbOrKorean(int32_t set) { return set >= 18 && set <= 22; }

// The galley segment of a font of character set `set` whose text comes in
// encoding `encoding`.
FontDlSegment fontDlGalleySegment(int32_t set, int32_t encoding)
{
    if (set != 17) return fontDlSegment(kFontDlGalleyNone);
    if (encoding == 17 || encoding == 2) return fontDlSegment(kFontDlGalleyShiftJis);
    if (encoding == 16) return fontDlSegment(kFontDlGalleyUnicode);
    // Set 17 in any other encoding gets no galley segment at all, unlike the other sets, which get
    // the one without a character.
    return {};
}

// The set chooses the group and the encoding the segment within it. Sets 17 to 23 get a table of
// their group for encoding 16, a plain one for an encoding of their own group, and none otherwise.
// Sets 20 to 22 count as one group, so set 20 with encoding 21 still gets the plain segment. Set
// 16 and the sets outside 16 to 23 ignore the encoding.
FontDlSegment fontDlVerticalSegment(int32_t set, int32_t encoding)
{
    if (set == 16) return fontDlSegment(kFontDlVerticalUnicode);
    const bool known = set == 17 || set == 23 || fontDlIsGbOrKorean(set);
    if (!known) return fontDlSegment(kFontDlVerticalSingle);
    if (encoding == 16) {
        if (set == 17) return fontDlSegment(kFontDlVerticalShiftJisUnicode);
        if (set == 23) return fontDlSegment(kFontDlVerticalBig5Unicode);
        if (set == 18 || set == 19) return fontDlSegment(kFontDlVerticalGbUnicode);
        return fontDlSegment(kFontDlVerticalUnicode);
    }
    if (set == 17) return encoding == 17 ? fontDlSegment(kFontDlVerticalShiftJis) : FontDlSegment {};
    if (set == 23) return encoding == 23 ? fontDlSegment(kFontDlVerticalSingle) : FontDlSegment {};
    if (set == 18 || set == 19)
        return encoding == 18 || encoding == 19 ? fontDlSegment(kFontDlVerticalSingle) : FontDlSegment {};
    return fontDlIsGbOrKorean(encoding) && encoding >= 20 ? fontDlSegment(kFontDlVerticalSingle) : FontDlSegment {};
}

// Glyph slots of a soft font and the printer memory pages they take.
struct FontDlSlots {
    uint16_t count = 0;
    // Blocks of 256 slots, rounded up: 300 slots take 2.
    uint32_t pages = 1;
    // One more page, charged to fonts of 256 slots or more.
    uint32_t extra = 0;
};

// Turns a code range into slots. Codes 32 to 255 give 224 slots on one page with no extra; 0 to
// 0xFFFF is cut to 1024 slots, 4 pages and one extra. A last code below the first gives 0 slots,
// and such a font is sent no glyphs for its texts.
FontDlSlots fontDlSlots(uint16_t first, uint16_t last)
{
    FontDlSlots slots;
    // Reckoned in 32 bits, because the full range gives 65536, which would wrap to 0 in 16 bits.
    const int32_t span = static_cast<int32_t>(last) - static_cast<int32_t>(first) + 1;
    slots.count = static_cast<uint16_t>(std::clamp<int32_t>(span, 0, kFontDlMaxGlyphSlots));
    if (slots.count >= 256) {
        slots.pages = (slots.count + 255u) / 256u;
        slots.extra = 1;
    }
    return slots;
}

// The 8-byte font descriptor of a class 0 header.
std::vector<uint8_t> fontDlDescriptor(uint16_t symbolSet, uint8_t technology, uint16_t slots)
{
    // The callers pass technology 1 for TrueType and 254 for bitmap fonts.
    std::vector<uint8_t> out {0, 0};
    kv::platform::AppendBigEndian16(out, symbolSet);
    out.push_back(technology);
    out.push_back(0);
    kv::platform::AppendBigEndian16(out, slots);
    return out;
}

// Serial 7, suffix "TT" and a face called Sample give "7TTSample". The serial at the front keeps
// two downloads of the same face apart.
RWCString fontDlName(int32_t serial, const char* suffix, const RWCString* face)
{
    // Room for the longest int, a two-letter suffix and the terminator.
    char number[24];
    std::snprintf(number, sizeof number, "%d%s", static_cast<int>(serial), suffix);
    RWCString name(number);
    if (face != nullptr) name += *face;
    return name;
}

// One table of a TrueType header, read whole.
struct FontDlTable {
    uint32_t index = 0;
    uint32_t length = 0;
    // The length brought up to a multiple of four, which is what the directory lists.
    uint32_t rounded = 0;
    // Counted from the start of the table directory, not from the 'GT' tag before it.
    uint32_t offset = 0;
    std::unique_ptr<GByteBlock> block;
};

// 54 becomes 56, and 56 stays as it is.
uint32_t fontDlRounded(uint32_t length) { return static_cast<uint32_t>((static_cast<uint64_t>(length) + 3u) & ~3ull); }

// The component glyphs of a composite outline, walked by their flags; false
// when a record runs past the outline.
bool fontDlComponents(const uint8_t* outline, uint32_t length, std::vector<uint16_t>& components)
{
    constexpr uint16_t kArgsAreWords = 0x0001;
    constexpr uint16_t kHaveScale = 0x0008;
    constexpr uint16_t kMoreComponents = 0x0020;
    constexpr uint16_t kHaveXYScale = 0x0040;
    constexpr uint16_t kHaveTwoByTwo = 0x0080;
    // Skips the contour count and bounding box that open every TrueType outline. The 64-bit
    // position cannot wrap when it is compared with the length.
    uint64_t at = 10;
    uint16_t flags = 0;
    do {
        // The flags and the glyph index must both lie inside the outline before they are read, so
        // a composite shorter than 14 bytes fails here.
        if (at + 4 > length) return false;
        flags = kv::platform::ReadBigEndian16(outline + at);
        components.push_back(kv::platform::ReadBigEndian16(outline + at + 2));
        at += 4;
        // Arguments and scales are stepped over, not read. A record with word arguments and a
        // single scale takes 4 + 4 + 2 = 10 bytes, so a first record at 10 puts the next at 20.
        at += (flags & kArgsAreWords) != 0 ? 4 : 2;
        // At most one form of scale is counted, the largest being tested first.
        if ((flags & kHaveTwoByTwo) != 0)
            at += 8;
        else if ((flags & kHaveXYScale) != 0)
            at += 4;
        else if ((flags & kHaveScale) != 0)
            at += 2;
        // The skipped part has to fit as well, or a last record cut short would pass.
        if (at > length) return false;
    } while ((flags & kMoreComponents) != 0);
    return true;
}

// The first `count` codes of a text as one array: the text's own when it
// holds them as 16-bit codes, else copied into `copy`.
const uint16_t* fontDlCodesOf(const GTextString& text, uint16_t count, std::vector<uint16_t>& copy)
{
    // The result points into either `text` or `copy`, so both must outlive its use.
    if (const uint16_t* codes = text.allWideChars()) return codes;
    copy.resize(count);
    text.forEachCode([&](uint16_t i, uint16_t code) {
        // The text may be longer than the copy, as callers pass the smaller of two lengths.
        if (i < count) copy[i] = code;
    });
    return copy.data();
}

// The positions among `codes` of the codes to send: the first occurrence
// of each code the font does not hold yet. None when the font has no glyph
// slots. When the codes would not fit the free slots, the font is released
// (removed from the printer) first and every code of the text is sent.
std::vector<uint16_t> fontDlCodesToSend(GOceluneDownloadedFontRef& handle, const uint16_t* codes, uint16_t count)
{
    const auto collect = [&] {
        std::vector<uint16_t> missing;
        // A bit per code already listed or found present.
        std::vector<uint64_t> looked(0x10000 / 64);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t code = codes[i];
            uint64_t& word = looked[code >> 6];
            const uint64_t bit = uint64_t {1} << (code & 63);
            // For the codes A, B, A, with neither sent yet, positions 0 and 1 are listed and the
            // second A is passed over.
            if ((word & bit) != 0) continue;
            word |= bit;
            // Positions are kept instead of codes, because the callers need the same place in the
            // text's own codes to find the glyph.
            if (handle.containsCode(code) == 0) missing.push_back(i);
        }
        return missing;
    };
    std::vector<uint16_t> missing = collect();
    if (missing.empty() || handle.printerId() <= 0) return {};
    // The printer id is the slot count set along with the header. With 224 slots, 220 glyphs held
    // and 6 codes missing, 226 is too many and the font is released.
    if (static_cast<int32_t>(handle.glyphCount()) + static_cast<int32_t>(missing.size()) > handle.printerId()) {
        handle.release();
        // The release makes the record forget its codes, so those the text uses that were held
        // before are now missing too. Callers check size() after this and send the header again
        // when it is 0.
        missing = collect();
    }
    return missing;
}

void fontDlBeginChar(XLStream* stream, const RWCString& name)
{
    XLBeginChar(stream, reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint16_t>(name.length()));
}

}  // namespace

// Sends header bytes as one or more pieces, each with its own operator and data length. Without
// padding, 70000 bytes go as 65535 and then 4465.
void GOcelune::writeFontHeaderData(const uint8_t* data, uint32_t length, bool pad)
{
    while (length > kFontDlMaxHeaderPiece) {
        XLReadFontHeader(m_stream, static_cast<uint16_t>(kFontDlMaxHeaderPiece));
        XLWriteDataLength(m_stream, kFontDlMaxHeaderPiece);
        XLWriteRawBytes(m_stream, data, kFontDlMaxHeaderPiece);
        data += kFontDlMaxHeaderPiece;
        length -= kFontDlMaxHeaderPiece;
    }
    static constexpr uint8_t kZeros[4] = {};
    const uint32_t padding = pad ? (4u - length % 4u) % 4u : 0u;
    // The loop above leaves at least one byte of longer data, so this is reached with 0 only when
    // the data was empty.
    if (length + padding == 0) return;
    if (length + padding <= kFontDlMaxHeaderPiece) {
        XLReadFontHeader(m_stream, static_cast<uint16_t>(length + padding));
        XLWriteDataLength(m_stream, length + padding);
        XLWriteRawBytes(m_stream, data, length);
        XLWriteRawBytes(m_stream, kZeros, padding);
        return;
    }
    // The data fits a piece but not together with its zeros, as with 65535 bytes and 1 zero, so
    // the zeros get a piece of their own.
    XLReadFontHeader(m_stream, static_cast<uint16_t>(length));
    XLWriteDataLength(m_stream, length);
    XLWriteRawBytes(m_stream, data, length);
    XLReadFontHeader(m_stream, static_cast<uint16_t>(padding));
    XLWriteDataLength(m_stream, padding);
    XLWriteRawBytes(m_stream, kZeros, padding);
}

// Drops fonts, least recently used first, until `bytes` are free. It gives up without a word when
// there is no list or nothing more can be evicted, so callers go on to write whether or not the
// room was found.
void GOcelune::evictFontsFor(uint64_t bytes)
{
    GDownloadedFontList* fonts = downloadedFonts();
    if (fonts == nullptr) return;
    while (fontMemory().remaining() < bytes)
        if (fonts->evictLeastRecentlyUsed() == 0) return;
}

// Makes the printer-side record of a font and sends its header, plus the first glyphs for
// TrueType. A font without a body, or of neither kind, returns 0 with `handle` null, so callers
// must test the handle as well as the status.
uint16_t GOcelune::downloadFont(GFont& font, int32_t mappingKind, int32_t encoding, GOceluneDownloadedFontRef*& handle)
{
    handle = nullptr;
    if (font.body() == nullptr) return 0;
    const int16_t kinds = font.fontKind();
    // A font with both kind bits set goes as TrueType.
    const bool trueType = (kinds & 2) != 0;
    if (!trueType && (kinds & 1) == 0) return 0;

    // A handle still attached belongs to a download the generator no longer
    // knows; the new one takes its place.
    delete font.takeDownloadedFont();
    auto* made = new GOceluneDownloadedFontRef(this);
    (void)made->setKind(trueType ? 3 : 2);
    made->setName(fontDlName(nextFontNameSerial(), trueType ? "TT" : "BM", font.faceName()));
    (void)made->setExtra(mappingKind);
    // Work goes on with the handle the font answers, not with `made`; a null answer ends the
    // download with status 0.
    handle = static_cast<GOceluneDownloadedFontRef*>(font.setDownloadedFont(made));
    if (handle == nullptr) return 0;

    uint16_t status = 0;
    if (trueType) {
        // A font marked TrueType that is not a GTTFont leaves `sent` false and ends like one whose
        // header could not be made.
        auto* outlines = dynamic_cast<GTTFont*>(&font);
        bool sent = false;
        if (outlines != nullptr) status = downloadTrueTypeHeader(*outlines, *handle, encoding, sent);
        if (sent && status == 0) status = downloadInitialGlyphs(*outlines, *handle, encoding);
        // With 0 slots, fontDlCodesToSend returns nothing for this font, so later texts do not try
        // to send its glyphs.
        if (!sent) {
            (void)handle->setPrinterId(0);
            (void)handle->setUseStamp(nextFontUseClock());
        }
    } else {
        // The header does not depend on the scale the glyphs are seen at.
        GScaledFont scaled(&font, 1.0f, 1.0f);
        downloadBitmapHeader(scaled, *handle);
    }
    // The font is listed even when sending failed. The list gets a clone, so it and the font each
    // hold a handle of their own.
    if (downloadedFonts() != nullptr && font.info() != nullptr && font.rendition() != nullptr)
        downloadedFonts()->add(*font.info(), *font.rendition(), handle->clone());
    return status;
}

// Reads and checks the tables it will send before it opens the header, so a damaged font leaves no
// partial header in the stream. A return of 0 does not mean success by itself: `sent` is true only
// when the header was written through to its end.
uint16_t GOcelune::downloadTrueTypeHeader(
    GTTFont& font, GOceluneDownloadedFontRef& handle, int32_t encoding, bool& sent)
{
    using Source = GTTFontSource;
    sent = false;
    uint16_t glyphs = 0;
    // A font lacking one of these is not treated as an error. 'hhea' and 'hmtx' are required but
    // not sent, since each glyph carries its metrics in its own header.
    if (font.tableLength(Source::eTable_head) == 0 || font.tableLength(Source::eTable_maxp) == 0 ||
        font.tableLength(Source::eTable_hhea) == 0 || font.tableLength(Source::eTable_hmtx) == 0 ||
        font.numGlyphs(glyphs) == 0)
        return 0;
    const bool vertical = font.isVertical() != 0;
    int16_t rotation = 0;
    // Despite its name, `rotation` holds the descender, which goes into the 'VR' segment below.
    if (vertical && font.descender(rotation) == 0) return 0;

    // The tables in the order of their data; the directory lists 'gdir'
    // between 'fpgm' and 'head'.
    static constexpr uint32_t kOrder[] = {
        Source::eTable_cvt, Source::eTable_fpgm, Source::eTable_head, Source::eTable_maxp, Source::eTable_prep};
    std::vector<FontDlTable> tables;
    uint64_t dataSize = 0;
    for (uint32_t index : kOrder) {
        FontDlTable table;
        table.index = index;
        table.length = font.tableLength(index);
        // The 'cvt ', 'fpgm' and 'prep' tables may be absent and are then left out of the
        // directory too.
        if (table.length == 0) continue;
        GByteBlock* read = nullptr;
        const uint32_t answered = font.readTable(index, 1, read);
        // The block gets its owner before the checks, so the early return frees it.
        table.block.reset(read);
        // Both the answered length and the block's size must cover the table, because `length`
        // bytes are later written straight from the block.
        if (answered < table.length || read == nullptr || read->data() == nullptr || read->size() < table.length)
            return kDamagedFontStatus;
        table.rounded = fontDlRounded(table.length);
        dataSize += table.rounded;
        tables.push_back(std::move(table));
    }
    const uint32_t tableCount = static_cast<uint32_t>(tables.size()) + 1;  // and 'gdir'
    // 12 bytes of directory header and 16 per entry: five tables and 'gdir' give 12 + 96 = 108,
    // the offset of the first table.
    const uint32_t directorySize = 12 + 16 * tableCount;
    const uint64_t gtSize = directorySize + dataSize;
    // The segment's length is written as 32 bits.
    if (gtSize > 0xFFFFFFFFull) return kDamagedFontStatus;
    uint32_t offset = directorySize;
    for (FontDlTable& table : tables) {
        table.offset = offset;
        offset += table.rounded;
    }

    if (vertical && font.tableLength(Source::eTable_vhea) != 0 && font.tableLength(Source::eTable_vmtx) != 0)
        (void)handle.setHasVerticalMetrics(1);
    // The slot count is stored as the printer id, and fontDlCodesToSend compares the glyph count
    // with it. The limit of 1024 keeps it within int16_t.
    const FontDlSlots slots = fontDlSlots(font.firstCharacter(), font.lastCharacter());
    (void)handle.setPrinterId(static_cast<int16_t>(slots.count));
    // Four bytes for each slot, in whole pages, and for each glyph of the font: 224 slots and 1000
    // glyphs give 4 * (256 + 1000) = 5024.
    const uint64_t glyphMemory = 4ull * ((slots.pages + slots.extra) * 256ull + glyphs);
    evictFontsFor(gtSize + glyphMemory + 1706);

    // From here to XLEndFontHeader there is no early return, so a header once begun is also ended.
    const RWCString* name = handle.name();
    XLBeginFontHeader(
        m_stream, reinterpret_cast<const uint8_t*>(name->data()), static_cast<uint16_t>(name->length()), 0);
    const std::vector<uint8_t> descriptor = fontDlDescriptor(symbolSetFor(handle.extra()), 1, slots.count);
    writeFontHeaderData(descriptor.data(), static_cast<uint32_t>(descriptor.size()), false);

    std::vector<uint8_t> piece {'G', 'T'};
    kv::platform::AppendBigEndian32(piece, static_cast<uint32_t>(gtSize));
    writeFontHeaderData(piece.data(), static_cast<uint32_t>(piece.size()), false);

    // Finds the largest power of two not above the table count, for the search fields of the
    // directory. Six entries give log2 = 2, a search range of 64 and a remainder of 96 - 64 = 32.
    uint32_t log2 = 0;
    while ((2u << log2) <= tableCount)
        ++log2;
    const uint16_t searchRange = static_cast<uint16_t>(16u << log2);
    piece.clear();
    kv::platform::AppendBigEndian32(piece, 0x00010000);
    kv::platform::AppendBigEndian16(piece, static_cast<uint16_t>(tableCount));
    kv::platform::AppendBigEndian16(piece, searchRange);
    kv::platform::AppendBigEndian16(piece, static_cast<uint16_t>(log2));
    kv::platform::AppendBigEndian16(piece, static_cast<uint16_t>(16 * tableCount - searchRange));
    writeFontHeaderData(piece.data(), static_cast<uint32_t>(piece.size()), false);

    // Writes one entry of 16 bytes: tag, checksum (left 0), offset and length. It clears `piece`
    // each time, so earlier contents must have been written already.
    auto writeEntry = [&](uint32_t tag, uint32_t entryOffset, uint32_t length) {
        piece.clear();
        kv::platform::AppendBigEndian32(piece, tag);
        kv::platform::AppendBigEndian32(piece, 0);
        kv::platform::AppendBigEndian32(piece, entryOffset);
        kv::platform::AppendBigEndian32(piece, length);
        writeFontHeaderData(piece.data(), static_cast<uint32_t>(piece.size()), false);
    };
    bool gdirWritten = false;
    for (const FontDlTable& table : tables) {
        // Placed before the first table that is neither 'cvt ' nor 'fpgm', which keeps the tags
        // ascending even when those two are absent.
        if (!gdirWritten && table.index != Source::eTable_cvt && table.index != Source::eTable_fpgm) {
            // Offset and length are 0 because no glyph data travels in the header.
            writeEntry(Source::tagOf(Source::eTable_gdir), 0, 0);
            gdirWritten = true;
        }
        writeEntry(Source::tagOf(table.index), table.offset, table.rounded);
    }
    if (!gdirWritten) writeEntry(Source::tagOf(Source::eTable_gdir), 0, 0);
    // Follows the order in which the offsets were added up; changing one order without the other
    // would break the directory.
    for (const FontDlTable& table : tables)
        writeFontHeaderData(table.block->data(), table.length, true);

    uint32_t segmentBytes = 0;
    // Counts what is really written, so that optional segments enter the booked size only when
    // present.
    auto writeSegment = [&](FontDlSegment segment) {
        if (segment.bytes == nullptr) return;
        writeFontHeaderData(segment.bytes, segment.length, false);
        segmentBytes += segment.length;
    };
    const int32_t set = font.characterSet();
    writeSegment(fontDlGalleySegment(set, encoding));
    if (vertical) {
        writeSegment(fontDlVerticalSegment(set, encoding));
        if (rotation != kFontDlNoVerticalRotation) {
            // Four bytes of content: a zero word, then the descender with its sign kept as two's
            // complement.
            piece = {'V', 'R'};
            kv::platform::AppendBigEndian32(piece, 4);
            kv::platform::AppendBigEndian16(piece, 0);
            kv::platform::AppendBigEndian16(piece, static_cast<uint16_t>(rotation));
            writeSegment({piece.data(), static_cast<uint32_t>(piece.size())});
        }
    }
    // Closes the list of segments, so it has to come last.
    writeFontHeaderData(kFontDlNullSegment, sizeof kFontDlNullSegment, false);
    XLEndFontHeader(m_stream);

    // The sum is capped before it is booked, because addSize is given a signed 32-bit value.
    const uint64_t reserved = gtSize + 14 + segmentBytes + glyphMemory + 1674;
    (void)handle.addSize(static_cast<int32_t>(std::min<uint64_t>(reserved, 0x7FFFFFFF)));
    (void)handle.setUseStamp(nextFontUseClock());
    // Set after the header has been ended, since callers send glyphs on the strength of it.
    sent = true;
    return 0;
}

// Sends glyph 0 under code 0xFFFF and, for character set 17, the glyph of the galley character,
// all within one BeginChar and EndChar pair. A failed glyph does not return at once: the pair is
// still closed and the bytes already written are booked.
uint16_t GOcelune::downloadInitialGlyphs(GTTFont& font, GOceluneDownloadedFontRef& handle, int32_t encoding)
{
    const RWCString* name = handle.name();
    fontDlBeginChar(m_stream, *name);
    uint32_t written = 0;
    // With this mark, a text that holds code 0xFFFF finds it present and sends nothing for it.
    handle.addCode(kFontDlUncodedChar);
    uint16_t status = downloadGlyph(font, handle, 0, kFontDlUncodedChar, written);
    if (status == 0 && font.characterSet() == 17) {
        // Stays 0 for an encoding other than 2, 16 or 17, and then no galley character is looked
        // up.
        uint16_t code = 0;
        int32_t lookupSet = 17;
        if (encoding == 2 || encoding == 17) {
            code = kFontDlShiftJisGalleyChar;
        } else if (encoding == 16) {
            code = kFontDlUnicodeGalleyChar;
            lookupSet = 16;
        }
        if (code != 0) {
            handle.addCode(code);
            const uint16_t glyph = font.glyphIndex(code, lookupSet);
            if (glyph != 0) {
                status = downloadGlyph(font, handle, glyph, code, written);
                (void)handle.addGlyphCount(1);
            }
        }
    }
    XLEndChar(m_stream);
    (void)handle.addSize(static_cast<int32_t>(written));
    return status;
}

// Writes a glyph under `code`, then the components it is built from, under 0xFFFF. The caller must
// have opened the character sequence and must close it. `written` grows glyph by glyph, so it is
// right for booking even when a later component fails.
uint16_t GOcelune::downloadGlyph(
    GTTFont& font, GOceluneDownloadedFontRef& handle, uint16_t glyph, uint16_t code, uint32_t& written)
{
    // A vertical font without vertical metrics is sent with the shorter header, since there is no
    // top side bearing to put in it.
    const bool vertical = font.isVertical() != 0 && handle.hasVerticalMetrics() != 0;
    const uint32_t headerSize = vertical ? 12 : 10;
    // Depth first, each component after the glyph that uses it, as a
    // recursive walk would send them; a glyph is never sent twice.
    std::vector<uint16_t> pending {glyph};
    bool first = true;
    std::vector<uint16_t> components;
    std::vector<uint8_t> header;
    while (!pending.empty()) {
        const uint16_t each = pending.back();
        pending.pop_back();
        // The first glyph is exempt: it may have gone out before as a component or under another
        // code, and the new code still needs its own copy.
        if (!first && handle.containsCode(each + kFontDlGlyphMark) != 0) continue;
        const uint16_t charCode = first ? code : kFontDlUncodedChar;
        first = false;
        // Marked before its components are listed, so a composite that refers back to itself ends
        // the walk and does not loop.
        handle.addCode(each + kFontDlGlyphMark);

        GByteBlock* read = nullptr;
        uint32_t length = font.glyphData(0, each, read);
        const std::unique_ptr<GByteBlock> outline(read);
        // No block at all: the glyph's range lies outside 'glyf' or cannot be
        // read.
        if (outline == nullptr) return kDamagedFontStatus;
        // Length 0 is accepted without data, as a blank glyph has no outline. Otherwise the block
        // must hold all the bytes that are about to be written.
        if (length > outline->size() || (length != 0 && outline->data() == nullptr)) return kDamagedFontStatus;

        uint16_t advance = 0;
        int16_t leftSideBearing = 0;
        uint16_t verticalAdvance = 0;
        int16_t topSideBearing = 0;
        const bool metrics = font.horizontalMetrics(each, advance, leftSideBearing) != 0 &&
            (!vertical || font.verticalMetrics(each, verticalAdvance, topSideBearing) != 0);
        // Without metrics the glyph goes out empty and with zero width, so the code still has
        // something on the printer. Its components are not followed, as the length is now 0.
        if (!metrics) {
            length = 0;
            advance = 0;
            leftSideBearing = 0;
            topSideBearing = 0;
        }
        components.clear();
        // A negative contour count marks a composite: 0xFFFF reads as -1.
        if (length >= 2 && static_cast<int16_t>(kv::platform::ReadBigEndian16(outline->data())) < 0 &&
            !fontDlComponents(outline->data(), length, components))
            return kDamagedFontStatus;
        // The size has to fit a 16-bit header field, so an outline above 65525 bytes, or 65523
        // with vertical metrics, is refused.
        if (length + headerSize > 0xFFFF) return kDamagedFontStatus;

        header.clear();
        header.push_back(1);
        header.push_back(vertical ? 2 : 1);
        // Counts what follows the two leading bytes: an outline of 100 bytes with the 10-byte
        // header gives 108 here and 110 for the whole.
        kv::platform::AppendBigEndian16(header, static_cast<uint16_t>(length + headerSize - 2));
        kv::platform::AppendBigEndian16(header, static_cast<uint16_t>(leftSideBearing));
        kv::platform::AppendBigEndian16(header, advance);
        if (vertical) kv::platform::AppendBigEndian16(header, static_cast<uint16_t>(topSideBearing));
        // The glyph's own index goes along, so that composites can refer to it whatever code it
        // was sent under.
        kv::platform::AppendBigEndian16(header, each);
        const uint32_t size = headerSize + length;
        XLReadChar(m_stream, charCode, size);
        XLWriteDataLength(m_stream, size);
        XLWriteRawBytes(m_stream, header.data(), headerSize);
        if (length != 0) XLWriteRawBytes(m_stream, outline->data(), length);
        written += size;
        // Pushed in reverse because the list is emptied from its end: for components 7 and 9,
        // glyph 7 is sent next and 9 after it and its own components.
        for (auto component = components.rbegin(); component != components.rend(); ++component)
            pending.push_back(*component);
    }
    return 0;
}

// Sends the glyphs a text needs and the printer lacks. The two texts run side by side:
// `printerCodes` gives the code a glyph is filed under, `ownCodes` the character it is looked up
// by in the font. Only the length they share is used.
uint16_t GOcelune::downloadMissingGlyphs(
    GFont& font, GOceluneDownloadedFontRef& handle, const GTextString& printerCodes, const GTextString& ownCodes)
{
    const uint16_t count = std::min(printerCodes.length(), ownCodes.length());
    std::vector<uint16_t> copy;
    const uint16_t* codes = fontDlCodesOf(printerCodes, count, copy);
    // Most texts hold only codes the font has been sent.
    if (handle.containsCodes(codes, count)) return 0;
    auto* outlines = dynamic_cast<GTTFont*>(&font);
    if (outlines == nullptr) return 0;
    const std::vector<uint16_t> missing = fontDlCodesToSend(handle, codes, count);
    if (missing.empty()) return 0;
    // For 40 missing codes this asks for 10000 bytes.
    evictFontsFor(static_cast<uint64_t>(kFontDlBytesPerTrueTypeGlyph) * missing.size());
    // No memory booked means that the printer has no header for this font, and glyphs cannot be
    // sent before one.
    if (handle.size() == 0) {
        bool sent = false;
        uint16_t status = downloadTrueTypeHeader(*outlines, handle, ownCodes.encoding(), sent);
        if (status == 0 && sent) status = downloadInitialGlyphs(*outlines, handle, ownCodes.encoding());
        if (status != 0) return status;
        if (!sent) {
            (void)handle.setPrinterId(0);
            return 0;
        }
    }

    const RWCString* name = handle.name();
    bool opened = false;
    uint32_t written = 0;
    uint16_t status = 0;
    for (uint16_t position : missing) {
        const uint16_t code = codes[position];
        // The list was made before the header went out, and the initial glyphs may since have sent
        // one of its codes, such as the galley character.
        if (handle.containsCode(code) != 0) continue;
        handle.addCode(code);
        (void)handle.addGlyphCount(1);
        // A character the font lacks gets the font's missing glyph (glyph 0)
        // under its code: the code is marked sent, so a glyph must go.
        const uint16_t glyph = outlines->glyphIndex(ownCodes.charAt(position), ownCodes.encoding());
        // Opened with the first glyph that is due, so that no empty sequence is written.
        if (!opened) {
            fontDlBeginChar(m_stream, *name);
            opened = true;
        }
        status = downloadGlyph(*outlines, handle, glyph, code, written);
        // Leaves the loop and not the method, so the sequence is still closed and the bytes
        // written are booked.
        if (status != 0) break;
    }
    if (opened) XLEndChar(m_stream);
    (void)handle.addSize(static_cast<int32_t>(written));
    return status;
}

// Writes a header holding just the descriptor and the resolution. It has no font tables to check
// and so no status to return.
void GOcelune::downloadBitmapHeader(GScaledFont& font, GOceluneDownloadedFontRef& handle)
{
    const FontDlSlots slots = fontDlSlots(font.firstCharacter(), font.lastCharacter());
    (void)handle.setPrinterId(static_cast<int16_t>(slots.count));
    // A page counts as 1024 bytes, four for each of its 256 slots: 300 slots give (2 + 1) * 1024 =
    // 3072 beside the fixed part.
    evictFontsFor((slots.pages + slots.extra) * 1024ull + 1682);

    const RWCString* name = handle.name();
    XLBeginFontHeader(
        m_stream, reinterpret_cast<const uint8_t*>(name->data()), static_cast<uint16_t>(name->length()), 0);
    const std::vector<uint8_t> descriptor = fontDlDescriptor(symbolSetFor(handle.extra()), 254, slots.count);
    writeFontHeaderData(descriptor.data(), static_cast<uint32_t>(descriptor.size()), false);
    std::vector<uint8_t> resolution {'B', 'R'};
    // The length of the two 16-bit resolutions that follow.
    kv::platform::AppendBigEndian32(resolution, 4);
    kv::platform::AppendBigEndian16(resolution, static_cast<uint16_t>(m_xResolution));
    kv::platform::AppendBigEndian16(resolution, static_cast<uint16_t>(m_yResolution));
    writeFontHeaderData(resolution.data(), static_cast<uint32_t>(resolution.size()), false);
    writeFontHeaderData(kFontDlNullSegment, sizeof kFontDlNullSegment, false);
    XLEndFontHeader(m_stream);

    (void)handle.addSize(static_cast<int32_t>(24 + (slots.pages + slots.extra) * 1024 + 1674));
    (void)handle.setUseStamp(nextFontUseClock());
}

// The bitmap counterpart of downloadMissingGlyphs, with the same pairing of the two texts. The
// glyphs are images made at the font's scaled size, and one that cannot be had is passed over, so
// the status is always 0.
uint16_t GOcelune::downloadMissingBitmapGlyphs(
    GScaledFont& font, GOceluneDownloadedFontRef& handle, const GTextString& printerCodes, const GTextString& ownCodes)
{
    const uint16_t count = std::min(printerCodes.length(), ownCodes.length());
    std::vector<uint16_t> copy;
    const uint16_t* codes = fontDlCodesOf(printerCodes, count, copy);
    if (handle.containsCodes(codes, count)) return 0;
    const std::vector<uint16_t> missing = fontDlCodesToSend(handle, codes, count);
    if (missing.empty()) return 0;
    const auto size = static_cast<int64_t>(font.scaledSize());
    // Estimates size / 8 bytes for each of `size` rows: 40 gives 5 * 40 = 200. The division comes
    // first, so sizes below 8 count as 0.
    const uint64_t perGlyph = size > 0 ? static_cast<uint64_t>(size / 8 * size) : 0;
    evictFontsFor(perGlyph * missing.size());
    if (handle.size() == 0) downloadBitmapHeader(font, handle);

    const RWCString* name = handle.name();
    bool opened = false;
    uint32_t written = 0;
    std::vector<uint8_t> header;
    for (uint16_t position : missing) {
        const uint16_t code = codes[position];
        // Passes over a code that has been marked since the list was made.
        if (handle.containsCode(code) != 0) continue;
        handle.addCode(code);
        (void)handle.addGlyphCount(1);
        GGlyphCell cell;
        GByteBlock* image = nullptr;
        uint32_t length = font.glyphBitmap(ownCodes.charAt(position), 0, cell, image);
        const std::unique_ptr<GByteBlock> bitmap(image);
        // The code stays marked and counted although nothing is written, so a character without an
        // image is not asked for again with every text.
        if (bitmap == nullptr || bitmap->data() == nullptr || length == 0) continue;
        // The block may hold less than the answered length; no more than it holds is written.
        length = std::min(length, bitmap->size());
        if (!opened) {
            fontDlBeginChar(m_stream, *name);
            opened = true;
        }
        // Two zero bytes, then position and size as 16-bit values: 10 bytes, the 10 added to the
        // length below.
        header = {0, 0};
        kv::platform::AppendBigEndian16(header, static_cast<uint16_t>(cell.x));
        kv::platform::AppendBigEndian16(header, static_cast<uint16_t>(cell.y));
        kv::platform::AppendBigEndian16(header, static_cast<uint16_t>(cell.width));
        kv::platform::AppendBigEndian16(header, static_cast<uint16_t>(cell.height));
        XLReadChar(m_stream, code, length + 10);
        XLWriteDataLength(m_stream, length + 10);
        XLWriteRawBytes(m_stream, header.data(), static_cast<uint32_t>(header.size()));
        XLWriteRawBytes(m_stream, bitmap->data(), length);
        written += length + 10;
    }
    if (opened) XLEndChar(m_stream);
    (void)handle.addSize(static_cast<int32_t>(written));
    return 0;
}
