/*
 * Sends fonts made from arbitrary bytes through the PCL XL, PCL 5e and PostScript generators,
 * looking for crashes and bad memory accesses; the output itself is not checked. The bytes serve
 * in two ways: FontDownloadFuzzPool offers them as a TrueType font to every GTTFont, and
 * FuzzBitmapFont reads glyph cells and rows straight out of them. fuzzFontDownload installs the
 * pool, runs the paths that need TrueType, destroys the pool and ends with the bitmap-only Type 3
 * path. Both classes only borrow the input, so nothing made from them may outlive the call.
 */
#include "tests/fuzz/FontDownloadFuzz.h"

#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GDownloadFace.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/raster/GByteBlock.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextString.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontRef.h"
#include "engine/pdl/pcl5e/Pcl5eSoftFont.h"
#include "tests/engine/pdl/pcl5e/Pcl5eJobSupport.h"
#include "tests/engine/pdl/PdlTestChannel.h"
#include "tests/engine/pdl/postscript/PostScriptJobSupport.h"
#include "tests/fuzz/TrueTypeInputSource.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A pool whose every font is the fuzz input.
class FontDownloadFuzzPool : public GTTFilePool {
public:
    FontDownloadFuzzPool(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }

    GTTFontFile* openSource(int32_t fontId) override
    {
        // The first request for an ID builds the source and pools it; later ones find it by the
        // same key. A pooled source is released only after the new file has been made from it.
        const auto key = static_cast<uint32_t>(fontId);
        if (GTTFontSource* pooled = find(key, 0)) {
            GTTFontFile* file = newFontFile(pooled);
            (void)releaseSource(pooled);
            return file;
        }
        auto* source = new kv::fuzz::TrueTypeInputSource(kv::fuzz::trueTypeTablesOf(m_data, m_size), 1, key);
        // The record for the key goes into the pool ahead of the source with that key.
        addRecord(std::make_unique<GTTPoolRecord>(key));
        GTTFontFile* file = newFontFile(source);
        (void)add(source);
        return file;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// Opens a PCL XL document, downloads the font and then asks for the glyphs of one text twice. A
// generator that refuses the document start, with anything but 0, ends the run early.
void downloadThrough(int32_t characterSet, int32_t vertical)
{
    GFontRequest request;
    request.fontId = 1;
    request.info.emSize = 24;
    request.info.characterSet = characterSet;
    request.info.firstCharacter = 0x20;
    request.info.lastCharacter = 0x7E;
    request.info.isVertical = vertical;
    request.info.faceName = "Fuzz";
    GTTFont font(request);

    PdlTestChannel channel;
    GOcelune generator("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
    GDocumentStart start(u"Job", u"", nullptr, 0);
    start.setOutputChannel(&channel);
    if (generator.visitDocumentStart(&start) != 0) return;
    // Stays null when the input is refused as a font; the glyph requests are then skipped, but the
    // document is still ended.
    GOceluneDownloadedFontRef* handle = nullptr;
    (void)generator.downloadFont(font, 2, characterSet, handle);
    if (handle != nullptr) {
        std::vector<uint16_t> codes;
        for (uint16_t code = 0x20; code < 0x7F; ++code)
            codes.push_back(code);
        // With the 95 codes from 0x20 to 0x7E these make 99, the last four beyond the range the
        // request names.
        codes.insert(codes.end(), {0xA5, 0x3042, 0x8140, 0xFF65});
        const GTextString text(
            new GElementBlock(GElementBlock::eWidth_Word, static_cast<uint32_t>(codes.size()), codes.data()),
            static_cast<uint16_t>(codes.size()), 2, characterSet);
        (void)generator.downloadMissingGlyphs(font, *handle, text, text);
        // More codes than the font has slots: the font is sent again.
        (void)generator.downloadMissingGlyphs(font, *handle, text, text);
    }
    GDocumentEnd end(0);
    end.setState(nullptr);
    (void)generator.visitDocumentEnd(&end);
}

// The PCL 5e soft font of the same font: both header formats, and the
// characters of a line of text with their composite components.
void buildPcl5eSoftFont(int32_t characterSet)
{
    GFontRequest request;
    request.fontId = 1;
    request.info.emSize = 24;
    request.info.characterSet = characterSet;
    request.info.faceName = "Fuzz";
    GTTFont font(request);
    // The tables come from the input, so the headers, the character map and the glyph lookups
    // below all work on arbitrary data.
    const Pcl5eSoftFont::TrueTypeFont tables = Pcl5eSoftFont::ReadTrueTypeFont(font, 1);
    for (const bool universal : {false, true})
        (void)Pcl5eSoftFont::TrueTypeHeader(tables, universal);
    const std::vector<uint8_t> cmap = Pcl5eSoftFont::ReadCharacterMap(font);
    for (uint16_t code = 0x20; code < 0x7F; ++code) {
        // The index is whatever the input's map says and need not name a glyph the font has.
        const uint16_t glyph = Pcl5eSoftFont::GlyphIndex(cmap, code);
        const std::vector<uint8_t> data = Pcl5eSoftFont::ReadGlyph(font, glyph);
        (void)Pcl5eSoftFont::TrueTypeCharacter(glyph, data.data(), static_cast<uint32_t>(data.size()));
        // Only the direct components are fetched here; a component that is itself composite is not
        // followed further.
        for (const uint16_t component :
            Pcl5eSoftFont::CompositeComponents(data.data(), static_cast<uint32_t>(data.size()))) {
            const std::vector<uint8_t> part = Pcl5eSoftFont::ReadGlyph(font, component);
            (void)Pcl5eSoftFont::TrueTypeCharacter(component, part.data(), static_cast<uint32_t>(part.size()));
        }
    }
}

// Two lines of text through the PostScript generator, TrueType sent as
// Type 42 (format 0) or Type 1 (format 1): the tables, the glyph data and
// the outlines of each glyph used, on two pages of printer codes.
void postScriptThrough(int16_t format)
{
    GFontRequest request;
    request.fontId = 1;
    request.info.emSize = 24;
    request.info.characterSet = 16;
    request.info.firstCharacter = 0x20;
    request.info.lastCharacter = 0x17F;
    request.info.faceName = "Fuzz";
    request.rendition.flags = 1;
    const GTTFont font(request);

    kv::test::PostScriptPrinter printer;
    // The test printer reports success as -1, unlike the 0 of visitDocumentStart above.
    if (printer.startDocument(kv::test::psSettings({{eAttr_PostScriptTrueTypeFormat, format}})) != -1) return;
    if (printer.startPage() != -1) return;
    std::vector<uint16_t> codes;
    for (uint16_t code = 0x20; code < 0x7F; ++code)
        codes.push_back(code);
    // 0xE9 shares the high byte 0 with the ASCII codes, 0x101 and 0x17F have high byte 1, and
    // 0x3042 lies past the request's last character.
    codes.insert(codes.end(), {0xE9, 0x101, 0x17F, 0x3042});
    for (int line = 0; line < 2; ++line) {
        std::vector<GPoint> positions;
        for (size_t i = 0; i < codes.size(); ++i)
            positions.emplace_back(static_cast<int16_t>(10 * i), static_cast<int16_t>(100 + 100 * line));
        // The command takes over the array and the font, so each line gets fresh ones.
        auto* owned = new uint16_t[codes.size()];
        std::copy(codes.begin(), codes.end(), owned);
        (void)printer.send(new GTextStringGraphic(
            new GTTFont(font), owned, 1, 16, positions.data(), static_cast<uint16_t>(codes.size()), nullptr));
    }
    (void)printer.endPage();
    (void)printer.endDocument();
}

// A bitmap font whose glyphs are read from the fuzz input: each code's
// cell and rows start at a place of the input chosen by the code, so that
// cells of any size, offsets and short images reach the Type 3 writer.
class FuzzBitmapFont : public GBitmapFont {
public:
    FuzzBitmapFont(const GFontRequest& request, const uint8_t* data, size_t size)
        : GBitmapFont(request), m_data(data), m_size(size)
    { }
    FuzzBitmapFont(const FuzzBitmapFont& other) = default;

    // Sets the cell and image and returns the length claimed for the image, which can differ from
    // the bytes it holds. The same code gives the same glyph for a given input, so repeated
    // lookups agree.
    uint32_t glyphBitmap(uint16_t code, int32_t, GGlyphCell& cell, GByteBlock*& image) override
    {
        image = nullptr;
        cell = GGlyphCell {};
        // Too short for a glyph head; this also keeps the modulus below from being zero or
        // wrapping round.
        if (m_size < 8) return 0;
        // The start is at most m_size - 8, so head[0] to head[6] lie inside the input. With 100
        // bytes, code 65 gives 8515 % 93 = 52.
        const size_t at = (static_cast<size_t>(code) * 131) % (m_size - 7);
        const uint8_t* head = m_data + at;
        cell.x = static_cast<int8_t>(head[0]);
        cell.y = static_cast<int8_t>(head[1]);
        // Width and height run from 0 to 79, so empty cells occur too.
        cell.width = static_cast<int16_t>(head[2] % 80);
        cell.height = static_cast<int16_t>(head[3] % 80);
        cell.pixelWidth = cell.width;
        // The length claimed may pass the rows held.
        const uint32_t claimed = static_cast<uint32_t>(head[4]) << 4;
        // Rows start at head + 5 and overlap the last head bytes. At place 52 of 100 bytes, 43
        // remain: head[5] = 2 holds 32 bytes, while 3 asks for 48 and holds 43. At least 3 remain
        // at any place, so the subtraction cannot wrap.
        const size_t held = std::min<size_t>(m_size - at - 5, static_cast<size_t>(head[5]) << 4);
        // A glyph can have a cell and a claimed length but no image.
        if (head[6] == 0) return claimed;
        // The spare zero byte keeps the array from being empty when no rows are held.
        auto* rows = new uint8_t[held + 1]();
        std::copy(head + 5, head + 5 + held, rows);
        image = new GByteBlock(rows, static_cast<uint32_t>(held), 1);
        return claimed;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// The input's bitmap font through the PostScript generator as Type 3 fonts:
// a whole face, then a line of single-byte text and a line of double-byte
// codes on several pages of printer codes.
void type3Through(const uint8_t* data, size_t size)
{
    GFontRequest request;
    request.info.faceName = "FuzzDots";
    request.info.weight = 400;
    request.info.characterSet = 17;
    request.info.emSize = 20;
    request.info.firstCharacter = 32;
    // Covers every 16-bit code from 32 up, so none of the codes below falls outside the font's
    // range.
    request.info.lastCharacter = 0xFFFF;
    request.rendition.requestedWeight = 400;
    const FuzzBitmapFont font(request, data, size);

    kv::test::PostScriptPrinter printer;
    if (printer.startDocument() != -1) return;
    if (printer.startPage() != -1) return;
    (void)printer.send(new GDownloadFace(new FuzzBitmapFont(font), 4));
    // The first line stays within one byte; the six codes of the second have six different high
    // bytes, so each falls on another page.
    const std::vector<std::vector<uint16_t>> lines = {
        {'A', 'b', ' ', 0xE9, 0xFF}, {'A', 0x3042, 0x4E00, 0x8140, 0xFF65, 0x101}};
    for (size_t line = 0; line < lines.size(); ++line) {
        const std::vector<uint16_t>& codes = lines[line];
        std::vector<GPoint> positions;
        for (size_t i = 0; i < codes.size(); ++i)
            positions.emplace_back(static_cast<int16_t>(20 * i), static_cast<int16_t>(100 + 100 * line));
        auto* owned = new uint16_t[codes.size()];
        std::copy(codes.begin(), codes.end(), owned);
        (void)printer.send(new GTextStringGraphic(
            new FuzzBitmapFont(font), owned, 1, 16, positions.data(), static_cast<uint16_t>(codes.size()), nullptr));
    }
    (void)printer.endPage();
    (void)printer.endDocument();
}

// A PCL 5e printer, with universal downloads or without.
GConfiguration* pcl5eConfiguration(bool universal)
{
    auto* configuration = new GConfiguration;
    auto* capabilities = new MPersistentComposite(eAttr_Capabilities);
    const uint32_t bit = 0;
    // The count, not the array, makes the difference: 1 lists capability bit 0, 0 lists none.
    capabilities->insert(new GCapabilities(eAttr_CapabilityFlags, 16, &bit, universal ? 1 : 0));
    configuration->insert(capabilities);
    return configuration;
}

// One line of `codes` in `font` (which the command adopts) at height y.
void pcl5eLine(kv::test::Pcl5ePrinter& printer, GFont* font, const std::vector<uint16_t>& codes, int16_t y)
{
    std::vector<GPoint> positions;
    // Positions run -10, 10, 30 and so on, so the first character starts left of the origin.
    for (size_t i = 0; i < codes.size(); ++i)
        positions.emplace_back(static_cast<int16_t>(20 * i - 10), y);
    // The command takes over this copy, so the caller's codes stay usable for further lines.
    auto* owned = new uint16_t[codes.size()];
    std::copy(codes.begin(), codes.end(), owned);
    (void)printer.send(
        new GTextStringGraphic(font, owned, 1, 16, positions.data(), static_cast<uint16_t>(codes.size()), nullptr));
}

// Lines of text through the PCL 5e generator (header format 16 with
// universal downloads, else 15): a TrueType soft font upright, turned and
// after its slots ran out, a font of more than 256 characters glyph by
// glyph, and the input's bitmaps as a bitmap soft font and as glyph fonts.
void pcl5eThrough(const uint8_t* data, size_t size, bool universal)
{
    // One request is altered between the fonts, so the order of these lines decides what each
    // gets. Only `turned` has the escapement of 90, which is reset before `wide`.
    GFontRequest request;
    request.fontId = 1;
    request.info.emSize = 24;
    request.info.ascent = 20;
    request.info.maxCharWidth = 24;
    request.info.weight = 400;
    request.info.characterSet = 16;
    request.info.firstCharacter = 0x20;
    request.info.lastCharacter = 0x7E;
    request.info.faceName = "Fuzz";
    request.rendition.requestedWeight = 400;
    const GTTFont upright(request);
    request.rendition.escapement = 90.0f;
    const GTTFont turned(request);
    request.rendition.escapement = 0.0f;
    // 0x20 to 0x17F is 352 characters, more than the 256 of a single-byte font.
    request.info.lastCharacter = 0x17F;
    const GTTFont wide(request);
    // The bitmap fonts draw on the input directly and carry no font ID for the pool.
    request.fontId = 0;
    request.info.characterSet = 4;
    request.info.lastCharacter = 0xFF;
    const FuzzBitmapFont dots(request, data, size);
    request.info.lastCharacter = 0xFFFF;
    request.info.characterSet = 16;
    const FuzzBitmapFont manyDots(request, data, size);

    kv::test::Pcl5ePrinter printer(pcl5eConfiguration(universal));
    if (printer.startDocument() != -1 || printer.startPage() != -1) return;
    std::vector<uint16_t> codes;
    // Starts two codes below the request's first character, 0x20, to try codes outside the font;
    // 0x3042 does so at the other end.
    for (uint16_t code = 0x1E; code < 0x7F; ++code)
        codes.push_back(code);
    codes.insert(codes.end(), {0xE9, 0x101, 0x17F, 0x3042});
    pcl5eLine(printer, new GTTFont(upright), codes, 100);
    // There is no record when the first line led to no download. Otherwise its printer ID is
    // changed between two lines of the same font, so the second line meets a record altered since
    // the download.
    if (GDownloadedFontRef* record = upright.downloadedFont()) (void)record->setPrinterId(2);
    pcl5eLine(printer, new GTTFont(upright), {'A', 'B', 'C', 'D'}, 200);
    pcl5eLine(printer, new GTTFont(turned), codes, 300);
    pcl5eLine(printer, new GTTFont(wide), codes, 400);
    if (GDownloadedFontRef* record = wide.downloadedFont()) (void)record->setPrinterId(3);
    pcl5eLine(printer, new GTTFont(wide), codes, 500);
    // Code 3 lies below the first character and the others inside the range.
    pcl5eLine(printer, new FuzzBitmapFont(dots), {'A', 'b', ' ', 0xE9, 0xFF, 3}, 600);
    pcl5eLine(printer, new FuzzBitmapFont(manyDots), {'A', 0x3042, 0x4E00, 0x8140, 0xFF65, 0x101}, 700);
    (void)printer.endPage();
    (void)printer.endDocument();
}

}  // namespace

void fuzzFontDownload(const uint8_t* data, size_t size)
{
    // Without the pool the GTTFonts would not read the input, so a failed installation ends the
    // run.
    if (!InstallTTFilePool(new FontDownloadFuzzPool(data, size))) return;
    // Four PCL XL runs: each character set with horizontal and with vertical text.
    for (int32_t characterSet : {16, 17})
        for (int32_t vertical : {0, 1})
            downloadThrough(characterSet, vertical);
    buildPcl5eSoftFont(16);
    for (const bool universal : {false, true})
        pcl5eThrough(data, size, universal);
    for (int16_t format : {0, 1})
        postScriptThrough(format);
    // The pool points into the caller's bytes and must be gone before this call returns, so that
    // the next input can install its own.
    DestroyTTFilePool();
    // Needs no pool, since FuzzBitmapFont reads its glyphs from the bytes themselves.
    type3Through(data, size);
}
