/*
 * Sends glyphs to the printer as strings first need them, or a whole face at once. The glyph
 * download methods look in the font's record for codes already sent, have the matching define
 * method set up each page's font, and then write the missing glyphs into it. The page table,
 * shared by the three font kinds, keeps a page from being defined twice, while the record lets the
 * download methods skip codes sent before. A page must be defined before its glyphs, because they
 * go into the dictionaries or strings that its definition created.
 */
#include "engine/pdl/postscript/GPostScript.h"

#include "engine/commands/GDownloadFace.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GGlyphCell.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextString.h"
#include "engine/fonts/unicode.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontRef.h"
#include "engine/pdl/postscript/GPostScriptPageTable.h"
#include "engine/pdl/postscript/PSFontProcsets.h"
#include "engine/pdl/postscript/PSLIB.h"
#include "engine/pdl/postscript/PSTrueTypeData.h"
#include "engine/pdl/postscript/PSType1.h"
#include "engine/raster/GByteBlock.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Downloaded fonts of the PostScript generator. Each page of 256 printer
// codes of a font is its own PostScript font, defined once per job: bitmap
// glyphs as Type 3 fonts of image masks, TrueType outlines as Type 1 fonts
// whose charstrings are built here, or the TrueType data itself as Type 42
// fonts whose glyph strings are filled in as glyphs are first used.

namespace {

// A private dictionary and glyph batch are written once their plain text
// passes this many bytes.
constexpr size_t kPsBatchLimit = 31500;
// Encrypted hexadecimal text goes in lines of this many digits.
constexpr size_t kPsHexLine = 64;
// Bytes a code marks a glyph already inserted into page p's strings:
// (p + 1) << 16 plus the glyph index, above every 16-bit character code.
constexpr uint32_t kPsGlyphMark = 0x10000;

// The Unicode values of code page 1252 for a whole face: 0 for control
// codes, unassigned codes and the two codes 0x8E and 0x9E.
constexpr std::array<uint16_t, 128> kPsWinLatin1High = {0x20AC, 0x0000, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x0000, 0x0000, 0x0000, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0000, 0x0000, 0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3,
    0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1,
    0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9,
    0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF};

// Answers 0 for a code without a character, which callers take as no glyph. With noBreakSpace
// false, 0xA0 gives 0 too, although the table maps it to itself. Code 0x41 gives 0x41 and code
// 0x80 gives 0x20AC.
uint16_t psWinLatin1(uint16_t code, bool noBreakSpace)
{
    if (code < 32 || code == 127 || code > 255) return 0;
    if (code < 128) return code;
    if (code == 0xA0 && !noBreakSpace) return 0;
    return kPsWinLatin1High[code - 128];
}

// Which codes of a whole bitmap face keep a glyph of their own in the
// printer. The face names each glyph by the Type 3 procedure set's Windows
// Latin 1 encoding: a code named /.notdef, or whose name a later code takes
// again (/space at 0xA0, /hyphen at 0xAD), ends up showing another code's
// glyph.
const std::array<bool, 256>& psWholeFaceOwnCodes()
{
    // Built on the first call and then kept. The early returns all come before the result is
    // filled in, so an encoding that cannot be parsed leaves every code false, and strings then
    // send those glyphs themselves.
    static const std::array<bool, 256> owned = [] {
        std::array<bool, 256> result {};
        std::array<std::string_view, 256> names {};
        const std::string_view text = PSFontProcsets::type3();
        static constexpr std::string_view kOpen = "/StdWinLatin1Encoding [";
        size_t at = text.find(kOpen);
        if (at == std::string_view::npos) return result;
        at += kOpen.size();
        for (std::string_view& name : names) {
            at = text.find_first_not_of(" \r\n", at);
            if (at == std::string_view::npos || text[at] != '/') return result;
            // A name also ends at the next slash, so names with no space between them are still
            // split. The position stays on that slash, where the next round expects it.
            const size_t end = text.find_first_of("/ \r\n]", at + 1);
            if (end == std::string_view::npos) return result;
            name = text.substr(at + 1, end - at - 1);
            at = end;
        }
        for (size_t code = 0; code < names.size(); ++code) {
            result[code] = names[code] != ".notdef";
            // Only later codes are compared, so the last holder of a name keeps it: with /space at
            // 0x20 and 0xA0, 0x20 turns false and 0xA0 stays true.
            for (size_t later = code + 1; later < names.size() && result[code]; ++later)
                result[code] = names[later] != names[code];
        }
        return result;
    }();
    return owned;
}

// Arguments the format does not use are ignored. The result is cut at 255 characters, so longer
// text has to be put together from several calls.
std::string psFormat(const char* format, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0, int f = 0, int g = 0,
    int h = 0, int i = 0)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a, b, c, d, e, f, g, h, i);
    return text;
}

// The private dictionary's first glyph: an empty /.notdef, then what ends
// the glyph and private dictionaries and defines the font.
const std::string& psNotdefDefinition()
{
    static const std::string text = [] {
        // Type 1 decryption throws the leading bytes away, so they must stand before the
        // charstring itself. In a charstring a byte v from 32 to 246 means the number v - 139,
        // which makes 139 the number 0.
        std::vector<uint8_t> plain(std::begin(PSType1::kLeadingBytes), std::end(PSType1::kLeadingBytes));
        // 0 0 hsbw endchar
        for (const uint8_t byte : {139, 139, 13, 14})
            plain.push_back(byte);
        const std::string encrypted = PSType1::encrypt(plain.data(), plain.size(), PSType1::kCharstringKey);
        // The number before RD is the encrypted length, because RD reads exactly that many
        // characters from the file. The text ends in "mark currentfile ", which the caller
        // completes with closefile.
        return "/.notdef " + std::to_string(encrypted.size()) + " RD " + encrypted +
            " ND\r\nend end put put dup /FontName get exch definefont pop mark currentfile ";
    }();
    return text;
}

// One glyph's entry in a Type 42 page: its code, glyph and place in 'glyf'.
struct PsPageGlyph {
    uint16_t code = 0;
    uint16_t glyph = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};
using PsPageGlyphs = std::array<PsPageGlyph, 256>;

}  // namespace

PSTrueTypeData* GPostScript::trueTypeData(GTTFont& font, int32_t fontNumber)
{
    // The map owns the data and is keyed by font number alone. A failed load is stored as null, so
    // it is not tried again and callers must check for null each time.
    auto found = m_trueTypeData.find(fontNumber);
    if (found == m_trueTypeData.end()) {
        auto data = std::make_unique<PSTrueTypeData>();
        if (!data->load(font)) data.reset();
        found = m_trueTypeData.emplace(fontNumber, std::move(data)).first;
    }
    return found->second.get();
}

// ---- Type 3 ----

void GPostScript::defineType3Page(GFont& font, GPostScriptDownloadedFontRef& record, uint8_t page)
{
    // The procedure set is asked for before the page check, since the definition below uses its
    // operators.
    writeFontProcset(eFont_Type3);
    GPostScriptPageTable& table = ensurePageTable();
    const int32_t number = record.fontNumber();
    if (table.isPageDefined(number, page)) return;
    // The page takes exactly three digits in the names, so no two pages share one: font 5, page 1
    // is /F005001 and font 1000, page 1 is /F1000001.
    table.markPageDefined(number, page);
    (void)m_writer->write(psFormat("%d %d %d %d DefineNewFont /F%03d%03d /DDL%03d%03d t3mF \r\n\r\n", number, page,
        font.emSize(), font.emSize(), number, page, number, page));
    (void)record.setUseStamp(nextFontUseClock());
}

void GPostScript::downloadType3Glyphs(
    GFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes)
{
    auto* bitmaps = dynamic_cast<GBitmapFont*>(&font);
    // The two strings run in parallel: the text code picks the glyph and the printer code at the
    // same index says where it goes. The shorter one sets the count.
    const uint16_t count = std::min(text.length(), printerCodes.length());
    bool missing = false;
    // A first pass looks for one code not yet sent, so that text whose glyphs are all in the
    // printer writes nothing.
    for (uint16_t i = 0; i < count && !missing; ++i)
        missing = record.containsCode(printerCodes.charAt(i)) == 0;
    if (bitmaps == nullptr || !missing) return;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const int32_t number = record.fontNumber();
    int32_t written = 0;
    std::string rows;
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t printerCode = printerCodes.charAt(i);
        const auto page = static_cast<uint8_t>(printerCode >> 8);
        defineType3Page(font, record, page);
        // Checked again for each character, because a code that occurs twice in this text was
        // added to the record by its first occurrence.
        if (record.containsCode(printerCode) != 0) continue;
        (void)record.addGlyphCount(1);
        GGlyphCell cell;
        GByteBlock* image = nullptr;
        const uint32_t length = bitmaps->glyphBitmap(text.charAt(i), 0, cell, image);
        // Takes over the bitmap that glyphBitmap handed out, so it is freed at the end of each
        // round, even when it is not used.
        const std::unique_ptr<GByteBlock> bitmap(image);
        std::vector<int16_t> advance;
        (void)font.metricValueRange(text.charAt(i), text.charAt(i), advance);
        const int32_t width = advance.empty() ? cell.width : advance[0];
        const int code = printerCode & 0xFF;
        // Rows in memory are padded to 32 bits but are sent without the padding. A glyph 10 pixels
        // wide has rows of 2 bytes at a stride of 4, one of 33 pixels rows of 5 bytes at a stride
        // of 8.
        const int32_t rowBytes = (cell.width + 7) / 8;
        const int32_t stride = (cell.width + 31) / 32 * 4;
        // A bitmap is read only if all its padded rows fit in both the answered length and the
        // block itself. The product is taken in 64 bits so that a large cell cannot overflow it
        // and pass the test.
        const bool inked = bitmap != nullptr && bitmap->data() != nullptr && cell.width > 0 && cell.height > 0 &&
            static_cast<uint64_t>(stride) * cell.height <= std::min(length, bitmap->size());
        if (inked) {
            rows = psFormat("[%d %d %d 0 %d %d %d %d %d] AddImg\r\n", number, code, width, cell.x, -cell.y, cell.width,
                cell.height, page);
            for (int32_t y = 0; y < cell.height; ++y) {
                const uint8_t* row = bitmap->data() + static_cast<size_t>(y) * stride;
                for (int32_t x = 0; x < rowBytes; ++x) {
                    rows += kDigits[row[x] >> 4];
                    rows += kDigits[row[x] & 15];
                }
                rows += "\r\n";
                // Counts hexadecimal digits, not bitmap bytes: 12 rows of 2 bytes add 48. Line
                // ends and glyph headers are left out.
                written += rowBytes * 2;
            }
            rows += "\r\n";
        } else {
            // A glyph without ink, such as a space, is still defined with an empty image, because
            // its width has to move the print position.
            rows = psFormat(
                "[%d %d %d 0 %d %d %d %d %d] AddImg \r\n\r\n", number, code, width, cell.x, -cell.y, 0, 0, page);
        }
        (void)m_writer->write(rows);
        record.addCode(printerCode);
    }
    (void)record.addSize(written);
}

// ---- Type 1 ----

void GPostScript::defineType1Page(GTTFont& font, GPostScriptDownloadedFontRef& record, uint8_t page)
{
    writeFontProcset(eFont_Type1);
    GPostScriptPageTable& table = ensurePageTable();
    const int32_t number = record.fontNumber();
    if (table.isPageDefined(number, page)) return;
    table.markPageDefined(number, page);
    // The em size from the font data wins over the one in the record, and 1000 is used when
    // neither is above zero, so the definition never gets a zero or negative scale.
    const PSTrueTypeData* data = trueTypeData(font, number);
    int units = record.unitsPerEm();
    if (data != nullptr && data->unitsPerEm() != 0) units = data->unitsPerEm();
    if (units <= 0) units = 1000;

    // This text is encrypted as a whole below, so it too starts with leading bytes that decryption
    // drops. The /.notdef charstring inside it has already been encrypted once with its own key.
    std::string plain(std::begin(PSType1::kLeadingBytes), std::end(PSType1::kLeadingBytes));
    plain += "dup/Private 8 dict dup begin/RD{string currentfile exch readstring pop}def/ND{\r\n";
    plain += "def}def/NP{put}def/BlueValues[-250 0 2200 2200]def/MinFeature{16 16}def\r\n";
    plain += "/password 9018 def/Subrs 43 array def 2 index/CharStrings 256 dict dup begin\r\n";
    plain += psNotdefDefinition();
    // Completes the "mark currentfile " at the end of the /.notdef text, which ends the encrypted
    // section. The mark stays on the stack for cleartomark.
    plain += "closefile ";
    const std::string hex =
        PSType1::encrypt(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), PSType1::kEexecKey);
    std::string text = psFormat("\r\n\r\n%d %d %d DefineNewType1Font\r\n", units, page, number);
    for (size_t at = 0; at < hex.size(); at += kPsHexLine)
        text += hex.substr(at, kPsHexLine) + "\r\n";
    // An eexec section is followed by 512 zeros, here 8 lines of 64. Those the interpreter still
    // reads after closefile land on the stack above the mark, and cleartomark removes them.
    for (int line = 0; line < 8; ++line)
        text += std::string(kPsHexLine, '0') + "\r\n";
    text += "cleartomark\r\n";
    text += psFormat("/F%03d%03d /DDL%03d%03d t1mF \r\n", number, page, number, page);
    (void)m_writer->write(text);
    (void)record.setUseStamp(nextFontUseClock());
}

// Appends the closing operators to the caller's buffer before encrypting it, so the buffer must be
// cleared before it is used for another batch.
void GPostScript::writeEexecSection(std::vector<uint8_t>& plain)
{
    // The two end operators close the Private and CharStrings dictionaries that the batch's
    // opening text began. The mark is the one cleartomark needs below.
    static constexpr std::string_view kEnd = "end end mark currentfile closefile ";
    plain.insert(plain.end(), kEnd.begin(), kEnd.end());
    const std::string hex = PSType1::encrypt(plain.data(), plain.size(), PSType1::kEexecKey);
    std::string text = "currentfile eexec\r\n";
    // Two bytes for the end of each full line, and 700 for the rest: the opening line, the 528
    // bytes of zeros, cleartomark and the end of a last short line come to 562.
    text.reserve(hex.size() + hex.size() / kPsHexLine * 2 + 700);
    for (size_t at = 0; at < hex.size(); at += kPsHexLine) {
        // The last piece may be shorter than a line; append stops at the end of the text.
        text.append(hex, at, kPsHexLine);
        text += "\r\n";
    }
    for (int line = 0; line < 8; ++line)
        text += std::string(kPsHexLine, '0') + "\r\n";
    text += "cleartomark\r\n";
    (void)m_writer->write(text);
}

void GPostScript::downloadType1Glyphs(
    GTTFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text, const GTextString& printerCodes)
{
    // The codes to send, first occurrence first, each with its text code.
    struct Pending {
        uint16_t printerCode;
        uint16_t textCode;
    };
    std::vector<Pending> pending;
    const uint16_t count = std::min(text.length(), printerCodes.length());
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t printerCode = printerCodes.charAt(i);
        // The code is recorded here, before its glyph is written, so a repeated code is queued
        // once. Printer code 0 is recorded and counted but never queued.
        if (record.containsCode(printerCode) != 0) continue;
        record.addCode(printerCode);
        (void)record.addGlyphCount(1);
        if (printerCode != 0) pending.push_back({printerCode, text.charAt(i)});
    }
    if (pending.empty()) return;
    const int32_t number = record.fontNumber();
    const PSTrueTypeData* data = trueTypeData(font, number);

    std::vector<bool> done(pending.size(), false);
    std::vector<uint8_t> batch;
    // Glyphs are grouped by page because a batch opens the dictionaries of one font. Codes 0x121,
    // 0x221, 0x122 go out as 0x121 and 0x122 for page 1, then 0x221 for page 2.
    for (size_t first = 0; first < pending.size(); ++first) {
        if (done[first]) continue;
        const auto page = static_cast<uint8_t>(pending[first].printerCode >> 8);
        // The batch is empty at this point, since each page's rest is written before the next page
        // starts. The definition can therefore go straight to the writer without overtaking
        // glyphs.
        defineType1Page(font, record, page);
        for (size_t i = first; i < pending.size(); ++i) {
            if (done[i] || static_cast<uint8_t>(pending[i].printerCode >> 8) != page) continue;
            done[i] = true;
            // In text of encoding 1 the codes are used as glyph indexes directly; other text goes
            // through the font's character map.
            const uint16_t glyph =
                text.encoding() == 1 ? pending[i].textCode : font.glyphIndex(pending[i].textCode, text.encoding());
            PSType1::GlyphOutline outline;
            if (data == nullptr) continue;
            // A damaged glyph is sent without contours, so that it prints as
            // nothing instead of reading past its data.
            if (!data->outline(glyph, outline)) outline.contours.clear();
            const std::vector<uint8_t> charstring = PSType1::charstring(outline);
            const std::string encrypted =
                PSType1::encrypt(charstring.data(), charstring.size(), PSType1::kCharstringKey);
            // Each batch is a complete encrypted section of its own, so it needs fresh leading
            // bytes and has to find the font and open its dictionaries again.
            if (batch.empty()) {
                batch.assign(std::begin(PSType1::kLeadingBytes), std::end(PSType1::kLeadingBytes));
                const std::string open =
                    psFormat("/DDL%03d%03d findfont dup /Private get begin /CharStrings get begin\r\n", number, page);
                batch.insert(batch.end(), open.begin(), open.end());
            }
            // Glyphs are named by the low byte in two hexadecimal digits: printer code 0x12A
            // becomes /G2A in the font of page 1.
            const std::string head =
                psFormat("/G%02X %d RD ", pending[i].printerCode & 0xFF, static_cast<int>(encrypted.size()));
            batch.insert(batch.end(), head.begin(), head.end());
            batch.insert(batch.end(), encrypted.begin(), encrypted.end());
            static constexpr std::string_view kTail = " ND ";
            batch.insert(batch.end(), kTail.begin(), kTail.end());
            // Tested after the glyph is added, so a batch can pass the limit by up to one glyph
            // and a glyph is never split. Clearing it makes the next glyph open a new batch.
            if (batch.size() > kPsBatchLimit) {
                writeEexecSection(batch);
                batch.clear();
            }
        }
        if (!batch.empty()) {
            writeEexecSection(batch);
            batch.clear();
        }
    }
}

// ---- Type 42 ----

namespace {

// The glyphs of one page: page 0 holds codes 32 to 255, page p the codes
// p × 256 to p × 256 + 255. The character of a code is its Unicode value in
// code page 1252 for a whole face, else the code itself (converted from the
// font's character set when that is not Unicode).
bool psCollectPageGlyphs(const PSTrueTypeData& data, int32_t fontSet, uint8_t page, bool whole, PsPageGlyphs& glyphs)
{
    // Cleared first, so that nothing from the page collected before remains. A code that is
    // skipped below keeps code 0 and glyph 0, which the callers test for.
    glyphs = {};
    if (!data.hasCharacterMap() || data.table(PSTrueTypeData::eLoca).empty()) return false;
    GUnicodeConverter* converter = fontSet != kCharSetUnicode ? UnicodeConverter() : nullptr;
    for (int low = page == 0 ? 32 : 0; low < 256; ++low) {
        const auto code = static_cast<uint16_t>(page * 256 + low);
        uint16_t character = code;
        if (whole)
            character = page == 0 ? psWinLatin1(code, true) : 0;
        else if (converter != nullptr)
            character = converter->toUnicode(code, fontSet);
        if (character == 0) continue;
        PsPageGlyph& entry = glyphs[static_cast<size_t>(low)];
        entry.code = code;
        entry.glyph = data.glyphForCharacter(character);
        // A glyph whose place in the data cannot be found is treated as missing, so a page's
        // CharStrings never name it.
        if (entry.glyph != 0 && !data.glyphRange(entry.glyph, entry.offset, entry.length)) entry.glyph = 0;
    }
    return true;
}

}  // namespace

bool GPostScript::defineType42Page(GTTFont& font, GPostScriptDownloadedFontRef& record, uint8_t page, bool whole)
{
    // A whole face in pass-through mode goes out without asking for the procedure set.
    if (!(whole && m_passThroughMode != 0)) writeFontProcset(eFont_Type42);
    GPostScriptPageTable& table = ensurePageTable();
    const int32_t number = record.fontNumber();
    if (table.isPageDefined(number, page)) return true;
    // Marked before the data is checked, so a page that fails is not tried again. Later calls then
    // answer true for it, which is why downloadType42Glyphs also relies on its own result from
    // psCollectPageGlyphs.
    table.markPageDefined(number, page);
    PSTrueTypeData* data = trueTypeData(font, number);
    PsPageGlyphs glyphs;
    if (data == nullptr || !psCollectPageGlyphs(*data, font.characterSet(), page, whole, glyphs)) return false;
    const PSTrueTypeData::Type42Layout& layout = data->type42Layout();

    PSLIB& writer = *m_writer;
    (void)writer.write(psFormat("/fontstring%03d%03d [<\r\n", number, page));
    const auto& image = layout.image;
    // Each start opens a new PostScript string, and the last string runs to the end of the image.
    // The bracket and first "<" are already written, so only later strings need a separator.
    for (size_t s = 0; s < layout.imageStarts.size(); ++s) {
        const size_t from = layout.imageStarts[s];
        const size_t to = s + 1 < layout.imageStarts.size() ? layout.imageStarts[s + 1] : image.size();
        if (s != 0) (void)writer.write(">\r\n<\r\n");
        (void)writer.writeHex(image.data() + from, static_cast<int32_t>(to - from));
    }
    const std::vector<uint8_t>& glyf = data->table(PSTrueTypeData::eGlyf);
    // A PostScript string has a limited length, so larger glyph data is spread over the layout's
    // chunks, one string for each, placed after the image strings in the array.
    const bool cut = data->glyphDataLength() > PSTrueTypeData::kMaxString - 1;
    if (whole && cut) {
        (void)writer.write(">\r\n");
        for (const auto& chunk : layout.chunks) {
            (void)writer.write("<\r\n");
            (void)writer.writeHex(glyf.data() + chunk.start, static_cast<int32_t>(chunk.length()));
            (void)writer.write(">\r\n");
        }
        (void)writer.write(" ] def\r\n\r\n");
    } else if (whole) {
        (void)writer.write(">\r\n<\r\n");
        (void)writer.writeHex(glyf.data(), static_cast<int32_t>(glyf.size()));
        (void)writer.write("> ] def\r\n\r\n");
    } else if (cut) {
        // Glyphs will arrive later, so only empty strings of the right lengths are made here.
        // Their number and order must match the chunks, because downloadType42Glyphs finds them by
        // index.
        std::string text = "> ";
        for (const auto& chunk : layout.chunks)
            text += std::to_string(chunk.length()) + " string ";
        (void)writer.write(text + "] def\r\n\r\n");
    } else {
        (void)writer.write("> " + std::to_string(glyf.size()) + " string] def\r\n\r\n");
    }

    // The count is written ahead of the entries, so it has to be known before the loop below.
    int withGlyph = 0;
    for (const PsPageGlyph& entry : glyphs)
        if (entry.glyph != 0) ++withGlyph;
    std::string text = psFormat("%d %d initFont\r\n25 dict begin\r\n/FontName t42newfontname def\r\n", number, page);
    text += psFormat("t42CSB %d t42BBC\r\n", withGlyph);
    int onLine = 0;
    for (size_t low = 0; low < glyphs.size(); ++low) {
        if (glyphs[low].glyph == 0) continue;
        // Here the name is the low byte in decimal, unlike in the Type 1 pages: code 0x141 becomes
        // /G65.
        text += psFormat("/G%d %d ", static_cast<int>(low), glyphs[low].glyph);
        if (++onLine == 10) {
            text += "\r\n";
            onLine = 0;
        }
    }
    if (onLine != 0) text += "\r\n";
    text += "t42EBC\r\nType42Encoding\r\n";
    text += psFormat("Type42DictBegin fontstring%03d%03d def\r\n", number, page);
    // Registers the dictionary begun above under its own /FontName, and then closes it.
    text += "currentdict dup\r\n/FontName get exch definefont pop end\r\n";
    text += psFormat("/F%03d%03d t42newfontname t42mF\r\n", number, page);
    (void)writer.write(text);
    (void)record.setUseStamp(nextFontUseClock());
    return true;
}

void GPostScript::downloadType42Glyphs(GTTFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text)
{
    bool missing = false;
    for (uint16_t i = 0; i < text.length() && !missing; ++i)
        missing = record.containsCode(text.charAt(i)) == 0;
    if (!missing) return;
    const int32_t number = record.fontNumber();
    PSTrueTypeData* data = trueTypeData(font, number);
    // Gives the reference below something to bind to when the font has no data.
    const std::vector<uint8_t> noData;
    const std::vector<uint8_t>& glyf = data != nullptr ? data->table(PSTrueTypeData::eGlyf) : noData;
    int currentPage = -1;
    PsPageGlyphs glyphs {};
    bool usable = false;

    // One glyph's bytes into the page's string that holds them, once.
    const auto insert = [&](uint16_t glyph, uint8_t page) {
        uint32_t offset = 0;
        uint32_t length = 0;
        // Marks are kept per page because each page has its own strings: glyph 5 is 0x10005 for
        // page 0 and 0x20005 for page 1, and needs to be sent for both.
        const uint32_t mark = kPsGlyphMark * (page + 1u) + glyph;
        if (data == nullptr || record.containsCode(mark) != 0 || !data->glyphRange(glyph, offset, length) ||
            length == 0)
            return false;
        record.addCode(mark);
        // A negative answer means that no chunk takes the glyph. It has been marked by then, so it
        // is not tried again.
        const int32_t chunk = data->chunkOf(offset, length);
        if (chunk < 0) return false;
        const auto& layout = data->type42Layout();
        // The glyph strings follow the image strings: with 2 image strings, chunk 1 is string 3.
        // The bytes go in relative to the chunk's start, so offset 65100 in a chunk that starts at
        // 65000 is written at 100.
        const int32_t index = static_cast<int32_t>(layout.imageStarts.size()) + chunk;
        (void)m_writer->write(psFormat("\r\n fontstring%03d%03d %d get<\r\n", number, page, index));
        (void)m_writer->writeHex(glyf.data() + offset, static_cast<int32_t>(length));
        (void)m_writer->write(
            psFormat("> %d exch putinterval \r\n", static_cast<int>(offset - layout.chunks[chunk].start)));
        return true;
    };

    for (uint16_t i = 0; i < text.length(); ++i) {
        const uint16_t code = text.charAt(i);
        if (record.containsCode(code) != 0) continue;
        const auto page = static_cast<uint8_t>(code >> 8);
        // The glyph table is rebuilt only when the page changes; -1 matches no page, so the first
        // character always builds it.
        if (page != currentPage) {
            usable = data != nullptr && psCollectPageGlyphs(*data, font.characterSet(), page, false, glyphs);
            currentPage = page;
        }
        // The definition stands first in the condition so that it runs even when the glyphs could
        // not be collected. Once false, the flag stays false until another page is reached.
        usable = defineType42Page(font, record, page, false) && usable;
        (void)record.addGlyphCount(1);
        record.addCode(code);
        if (!usable) continue;
        const PsPageGlyph& entry = glyphs[code & 0xFF];
        // Catches codes the page does not map, such as 0x1F on page 0, whose entry still holds
        // code 0.
        if (entry.code != code || entry.glyph == 0) continue;
        // False also for a glyph inserted earlier under another code of this page; its components
        // were dealt with then.
        if (!insert(entry.glyph, page)) continue;
        uint32_t offset = 0;
        uint32_t length = 0;
        // A glyph begins with a header of 10 bytes, whose first two are the contour count, high
        // byte first. The count is negative for a composite glyph: 0xFFFF reads as -1.
        if (!data->glyphRange(entry.glyph, offset, length) || length < 10) continue;
        if (static_cast<int16_t>((glyf[offset] << 8) | glyf[offset + 1]) >= 0) continue;
        // A composite glyph needs its components in the same strings; their
        // own components are not followed.
        std::vector<uint16_t> components;
        if (!PSTrueTypeData::components(glyf.data() + offset, length, components)) continue;
        for (const uint16_t component : components)
            (void)insert(component, page);
    }
}

// ---- Whole faces ----

uint16_t GPostScript::visitDownloadFace(GDownloadFace* object)
{
    GFont* font = object != nullptr ? object->face() : nullptr;
    if (font == nullptr || font->body() == nullptr) return takePendingError();
    auto* own = dynamic_cast<GPostScriptDownloadedFontRef*>(font->downloadedFont());
    // An existing record is reused only if it is a PostScript one, is still new and belongs to
    // this generator. Otherwise a fresh one takes its place.
    const bool valid = own != nullptr && own->isNew() != 0 && own->record()->generator() == this;
    const int16_t kinds = font->fontKind();
    // Deletes the font's present record and attaches a new one, so pointers to the old record must
    // not be used afterwards. The name is made of the number, the suffix and the face name: number
    // 7 starts it with 7TT.
    const auto named = [&](const char* suffix) {
        delete font->takeDownloadedFont();
        auto* made = new GPostScriptDownloadedFontRef(this);
        int32_t serial = object->fontNumber();
        if (serial == 0) serial = nextFontNameSerial();
        char number[24];
        std::snprintf(number, sizeof number, "%d%s", static_cast<int>(serial), suffix);
        RWCString name(number);
        if (const RWCString* face = font->faceName()) name += *face;
        made->setName(name);
        const int32_t set = font->characterSet();
        (void)made->setExtra(set == 1 || (set >= 16 && set <= 23) ? 2 : set);
        return static_cast<GPostScriptDownloadedFontRef*>(font->setDownloadedFont(made));
    };
    // Outlines are tried first. A font with both kind bits set is sent as Type 42 and does not
    // fall back to its bitmaps.
    if ((kinds & 2) != 0) {
        auto* outlines = dynamic_cast<GTTFont*>(font);
        if (outlines == nullptr) return takePendingError();
        GPostScriptDownloadedFontRef* record = valid ? own : named("TT");
        if (record == nullptr) return takePendingError();
        if (!valid) (void)record->setKind(eFont_Type42);
        (void)ensurePageTable();
        (void)defineType42Page(*outlines, *record, 0, true);
        return takePendingError();
    }
    auto* bitmaps = dynamic_cast<GBitmapFont*>(font);
    if ((kinds & 1) == 0 || bitmaps == nullptr) return takePendingError();
    GPostScriptDownloadedFontRef* record = valid ? own : named("TT");
    if (record == nullptr) return takePendingError();
    if (!valid) (void)record->setKind(eFont_Type3);
    GPostScriptPageTable& table = ensurePageTable();
    if (m_passThroughMode == 0) writeFontProcset(eFont_Type3);
    const int32_t number = record->fontNumber();
    // The same definition as in defineType3Page for page 0. Calling that method would ask for the
    // procedure set in pass-through mode as well.
    if (!table.isPageDefined(number, 0)) {
        table.markPageDefined(number, 0);
        (void)m_writer->write(psFormat("%d 0 %d %d DefineNewFont /F%03d000 /DDL%03d000 t3mF \r\n\r\n", number,
            font->emSize(), font->emSize(), number, number));
        (void)record->setUseStamp(nextFontUseClock());
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string rows;
    for (uint16_t code = 0; code < 256; ++code) {
        // For a Unicode face 0x41 stays 0x41 and can count as sent, while 0x80 becomes 0x20AC, so
        // printer code 0x80 is not recorded. Other character sets use the code as it is.
        const uint16_t character = font->characterSet() == kCharSetUnicode ? psWinLatin1(code, false) : code;
        (void)record->addGlyphCount(1);
        // A string's printer code below 256 stands for the character of that
        // code (its Unicode value for Unicode text): where the face holds that
        // very glyph, the code counts as sent and no string sends it again.
        if (psWholeFaceOwnCodes()[code] && character == code) record->addCode(code);
        GGlyphCell cell;
        GByteBlock* image = nullptr;
        const uint32_t length = bitmaps->glyphBitmap(character, 0, cell, image);
        const std::unique_ptr<GByteBlock> bitmap(image);
        std::vector<int16_t> advance;
        (void)font->metricValueRange(character, character, advance);
        const int32_t width = advance.empty() ? cell.width : advance[0];
        const int32_t rowBytes = (cell.width + 7) / 8;
        const int32_t stride = (cell.width + 31) / 32 * 4;
        // Codes without a character get character 0 and are never drawn, whatever bitmap the font
        // answers for it. They still receive an empty entry below, so that each of the 256 codes
        // is defined.
        const bool inked = character != 0 && bitmap != nullptr && bitmap->data() != nullptr && cell.width > 0 &&
            cell.height > 0 && static_cast<uint64_t>(stride) * cell.height <= std::min(length, bitmap->size());
        if (!inked) {
            (void)m_writer->write(
                psFormat("[%d %d %d 0 %d %d %d %d 0] AddImgStd \r\n\r\n", number, code, width, cell.x, -cell.y, 0, 0));
            continue;
        }
        rows = psFormat("[%d %d %d 0 %d %d %d %d %d] AddImgStd\r\n", number, code, width, cell.x, -cell.y, cell.width,
            cell.height, 0);
        for (int32_t y = 0; y < cell.height; ++y) {
            const uint8_t* row = bitmap->data() + static_cast<size_t>(y) * stride;
            for (int32_t x = 0; x < rowBytes; ++x) {
                rows += kDigits[row[x] >> 4];
                rows += kDigits[row[x] & 15];
            }
            rows += "\r\n";
        }
        rows += "\r\n";
        (void)record->addSize(rowBytes * 2 * cell.height);
        (void)m_writer->write(rows);
    }
    return takePendingError();
}
