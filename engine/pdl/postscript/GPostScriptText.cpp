/*
 * Turns text string objects into PostScript for the current job. visitTextStringGraphic asks
 * fontRecordFor for a record, which comes from the font's own handle, the job's font list, a
 * matching printer font or a new download; the record's kind then decides the path. Printer fonts
 * go through printWithDeviceFont, which converts the text and selects an encoding, while the other
 * kinds download their glyphs first. Both paths end in showText, which selects the font and writes
 * the codes. The driver answers use the same device font matching, and redefineType3PageFonts
 * depends on flags set by the other methods.
 */
#include "engine/pdl/postscript/GPostScript.h"

#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/fonts/unicode.h"
#include "engine/pdl/DeviceFontMatch.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontList.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontRef.h"
#include "engine/pdl/postscript/GPostScriptPageTable.h"
#include "engine/pdl/postscript/PSEncodings.h"
#include "engine/pdl/postscript/PSFontProcsets.h"
#include "engine/pdl/postscript/PSLIB.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// Font kind bits (GFont::fontKind) and rendition flags.
constexpr int16_t kPsTextKindBitmap = 1;
constexpr int16_t kPsTextKindTrueType = 2;
constexpr uint32_t kPsTextFlagHostGlyphs = 1;

// The slant of a synthetic oblique and the stroke of a synthetic bold, per
// unit of em size.
constexpr float kPsTextItalicShear = 0.31623f;
constexpr float kPsTextBoldStroke = 0.029909f;
constexpr uint16_t kPsTextBoldWeight = 600;

// Bytes of printer memory a printer font takes per page of 256 characters.
constexpr int32_t kPsTextBytesPerCharPage = 1024;

// Answers for the rendering driver.
constexpr uint8_t kPsAnswerHostGlyphs = 128;
// fontDownloadKind adds these values as bits: a TrueType font without the bitmap bit gives 16 + 4
// = 20, a plain bitmap font 32. kPsAnswerRequestOther equals 16 + 32, but queryFont uses it as a
// whole answer.
constexpr uint8_t kPsAnswerTrueType = 16;
constexpr uint8_t kPsAnswerDownload = 32;
constexpr uint8_t kPsAnswerRequestOther = 48;
constexpr uint8_t kPsAnswerOther = 4;
constexpr uint8_t kPsAnswerPrinterFont = 8;

// The device font lists tried when matching is restricted to the printer's
// own fonts.
constexpr int32_t kPsPrinterFontListKey = 424;

// Set 16 is outside this range although characterSetClass puts it in class 2 with 17 to 23, so the
// two tests are not interchangeable.
bool isDoubleByteSet(int32_t set) { return set >= 17 && set <= 23; }

// Sets 1 and 16 to 23 share class 2, codes remapped for a downloaded font;
// every other set is its own class.
int32_t characterSetClass(int32_t set) { return set == kCharSetGlyphIndex || (set >= 16 && set <= 23) ? 2 : set; }

// The PCL symbol set of a character set; the sets past 20 other than 22
// and 23 have none here.
int32_t symbolSetOf(int32_t set) { return set == 21 || set > 23 ? 0 : GPdlGenerator::symbolSetFor(set); }

// The sets psConvertForDeviceFont may try for Unicode text; other sets that a printer font lists
// are skipped there.
bool isSingleByteCodePageSet(int32_t set) { return (set >= 4 && set <= 9) || set == 12 || set == 14 || set == 15; }

// The device font lists tried when matching is restricted to the printer's
// own fonts (matching mode 2).
int32_t psDeviceFontListKey(int16_t matching) { return matching == 2 ? kPsPrinterFontListKey : 0; }

// A PostScript string's body: parentheses and backslashes escaped and
// bytes outside printable ASCII as three octal digits, so that a selection
// string from the printer's data cannot end the string early.
std::string psStringBody(const RWCString& text)
{
    std::string out;
    for (size_t i = 0; i < text.length(); ++i) {
        // The cast keeps bytes above 127 positive; a negative value would print as a long octal
        // number instead of three digits. For example, byte 0xE9 becomes \351 and "A(1)" becomes
        // "A\(1\)".
        const auto c = static_cast<uint8_t>(text.data()[i]);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 32 || c > 126) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A number as "%03d" spells it, written at `at`; the end is returned.
char* putPadded(char* at, char* end, int32_t value)
{
    // The zeros are written by hand and std::to_chars adds the digits: 7 gives 007, 42 gives 042
    // and 1234 stays as it is. For -5 the sign and one zero go first and the value is negated,
    // which gives -05. No terminator is written, and the caller must leave room for the padding.
    if (value >= 0 && value < 100) {
        *at++ = '0';
        if (value < 10) *at++ = '0';
    } else if (value < 0 && value > -10) {
        *at++ = '-';
        *at++ = '0';
        value = -value;
    }
    return std::to_chars(at, end, value).ptr;
}

const GDeviceFontDescription* deviceFontOf(const GPostScriptDownloadedFontRef& record)
{
    // Only a record of kind eFont_Device holds a description pointer in its value; findDeviceFont
    // stores it there as an integer. The pointer refers to an entry of m_deviceFontCopies and is
    // valid as long as that entry exists.
    return reinterpret_cast<const GDeviceFontDescription*>(record.value());
}

float psEscapementDegrees(const GFont& font)
{
    GAngle angle;
    return font.escapement(angle).degrees();
}

}  // namespace

// ---- Records ----

GPostScriptPageTable& GPostScript::ensurePageTable()
{
    if (!m_pageTable) m_pageTable = std::make_unique<GPostScriptPageTable>();
    return *m_pageTable;
}

// Makes a record for a font that must be sent to the printer and attaches it to the font. Returns
// null when the font has no body, is neither TrueType nor bitmap, or does not accept the handle.
// The character class is kept as the record's extra value, which visitTextStringGraphic later
// reads as the encoding to convert Type 1 and Type 3 text to.
GPostScriptDownloadedFontRef* GPostScript::createDownloadedFont(GFont& font, int32_t characterClass, bool listed)
{
    if (font.body() == nullptr) return nullptr;
    const int16_t kinds = font.fontKind();
    // TrueType wins when both bits are set. Such a font becomes Type 42 if m_trueTypeFormat is 8
    // and Type 1 otherwise; a font with only the bitmap bit becomes Type 3.
    const bool trueType = (kinds & kPsTextKindTrueType) != 0;
    if (!trueType && (kinds & kPsTextKindBitmap) == 0) return nullptr;
    // A handle still attached belongs to a record the job no longer knows.
    delete font.takeDownloadedFont();
    auto* made = new GPostScriptDownloadedFontRef(this);
    (void)made->setKind(trueType ? (m_trueTypeFormat == 8 ? eFont_Type42 : eFont_Type1) : eFont_Type3);
    char number[24];
    // The serial number comes first, so two fonts with the same face name still get different
    // names: serial 12 and a TrueType face Arial give 12TTArial.
    std::snprintf(number, sizeof number, "%d%s", static_cast<int>(nextFontNameSerial()), trueType ? "TT" : "BM");
    RWCString name(number);
    if (const RWCString* face = font.faceName()) name += *face;
    made->setName(name);
    (void)made->setExtra(characterClass);
    if (const GFontInfo* info = font.info()) made->setUnitsPerEm(info->unitsPerEm);
    auto* attached = static_cast<GPostScriptDownloadedFontRef*>(font.setDownloadedFont(made));
    if (attached == nullptr) return nullptr;
    (void)ensurePageTable();
    // The list gets its own clone because the font keeps the attached handle. Without this entry,
    // another font object with the same info and rendition could not find the record through the
    // list.
    if (listed && downloadedFonts() != nullptr && font.info() != nullptr && font.rendition() != nullptr)
        downloadedFonts()->add(*font.info(), *font.rendition(), attached->clone());
    return attached;
}

// Tries to serve the font from the printer's own fonts. Null means that no printer font can be
// used, and fontRecordFor then falls back to a download. The old handle is deleted only after a
// match is found, so a failed search leaves the font as it was.
GPostScriptDownloadedFontRef* GPostScript::findDeviceFont(GFont& font)
{
    const GFontInfo* info = font.info();
    const GFontRendition* rendition = font.rendition();
    if (info == nullptr || rendition == nullptr || (font.flags() & kPsTextFlagHostGlyphs) != 0) return nullptr;
    const DeviceFontMatch match =
        findMatchingDeviceFont(deviceFontList(), *info, psDeviceFontListKey(m_deviceFontMatching));
    if (match.description == nullptr) return nullptr;

    delete font.takeDownloadedFont();
    auto* made = new GPostScriptDownloadedFontRef(this);
    (void)made->setKind(eFont_Device);
    made->setName(match.description->selectionString());
    // The record stores a raw pointer, so the description is copied into storage that the
    // generator owns. Each copy has its own allocation, which keeps its address fixed when the
    // vector grows.
    m_deviceFontCopies.push_back(std::make_unique<GDeviceFontDescription>(*match.description));
    (void)made->setValue(reinterpret_cast<intptr_t>(m_deviceFontCopies.back().get()));
    (void)made->setExtra(characterSetClass(info->characterSet));
    // The size estimate counts pages of 256 characters plus one, and one more for a range of 256
    // or more. Characters 32 to 255 give (1 + 0 + 1) * 1024 = 2048 bytes, 0 to 255 give 3072, and
    // 0 to 65535 give (256 + 1 + 1) * 1024 = 264192.
    const int32_t span = static_cast<int32_t>(font.lastCharacter()) - font.firstCharacter();
    int32_t pages = 1;
    int32_t wide = 0;
    if (span + 1 > 255) {
        pages = (span >> 8) + 1;
        wide = 1;
    }
    (void)made->addSize((pages + wide + 1) * kPsTextBytesPerCharPage);
    auto* attached = static_cast<GPostScriptDownloadedFontRef*>(font.setDownloadedFont(made));
    if (attached != nullptr && downloadedFonts() != nullptr)
        downloadedFonts()->add(*info, *rendition, attached->clone());
    return attached;
}

// A handle left on the font by an earlier job or another generator is stale
// and is dropped.
GPostScriptDownloadedFontRef* GPostScript::fontRecordFor(GFont& font, const GTextString& text)
{
    // The cheapest source is tried first. The attached handle is reused only if it has this
    // generator's record type, isNew is nonzero and its record belongs to this generator;
    // otherwise it is deleted before the search goes on.
    if (GDownloadedFontRef* attached = font.downloadedFont()) {
        auto* own = dynamic_cast<GPostScriptDownloadedFontRef*>(attached);
        if (own != nullptr && own->isNew() != 0 && own->record()->generator() == this) return own;
        delete font.takeDownloadedFont();
    }
    auto* list = dynamic_cast<GPostScriptDownloadedFontList*>(downloadedFonts());
    if (list != nullptr) {
        if (GPostScriptDownloadedFontRef* found = list->match(font)) return found;
    }
    GPostScriptDownloadedFontRef* record = nullptr;
    // Glyph indices are numbers inside one particular font file, so they cannot address the
    // characters of a printer font. Such text goes straight to a download.
    if (text.encoding() != kCharSetGlyphIndex) record = findDeviceFont(font);
    if (record == nullptr) {
        record = createDownloadedFont(font, characterSetClass(text.encoding()), true);
        // This flag is one of the conditions that redefineType3PageFonts checks before it does
        // anything.
        if (record != nullptr && isDoubleByteSet(font.characterSet())) m_cjkFontUsed = 1;
    }
    return record;
}

// ---- Encodings, selection and showing ----

void GPostScript::writeFontProcset(FontKind kind)
{
    // Chooses the flag that belongs to the kind, so each procset is written once until its flag is
    // cleared. Every kind other than Type 1 and Type 3 is treated as Type 42.
    int32_t* sent = kind == eFont_Type1 ? &m_type1ProcsSent
        : kind == eFont_Type3           ? &m_type3ProcsSent
                                        : &m_type42ProcsSent;
    if (*sent != 0) return;
    const std::string_view text = kind == eFont_Type1 ? PSFontProcsets::type1()
        : kind == eFont_Type3                         ? PSFontProcsets::type3()
                                                      : PSFontProcsets::type42();
    (void)m_writer->writeData(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    *sent = 1;
}

// Writes the encoding vector for a character set unless the font list says it was already sent. In
// pass-through mode nothing is written, but the set is still marked as sent. Without a PostScript
// font list the call does nothing.
void GPostScript::selectEncoding(int32_t set)
{
    auto* list = dynamic_cast<GPostScriptDownloadedFontList*>(downloadedFonts());
    if (list == nullptr || list->encodingSent(set)) return;
    if (m_passThroughMode == 0) {
        const std::string text = PSEncodings::definition(PSEncodings::vectorFor(symbolSetOf(set), set));
        (void)m_writer->write(text);
    }
    list->markEncodingSent(set);
}

// Builds the font's PostScript name and passes it to the writer with size, shear, scale and
// rotation. The page matters only for downloaded fonts, where each page of 256 codes is a font of
// its own; the set matters only for printer fonts.
void GPostScript::selectFont(GFont& font, GPostScriptDownloadedFontRef& record, int32_t set, int32_t, uint8_t page)
{
    std::string name;
    if (record.kind() == eFont_Device) {
        const GDeviceFontDescription* description = deviceFontOf(record);
        if (description == nullptr) return;
        char vector[8];
        std::snprintf(vector, sizeof vector, "%03d", static_cast<int>(PSEncodings::vectorFor(symbolSetOf(set), set)));
        // The three-digit vector number follows the selection string inside the same PostScript
        // string: Courier with vector 2 gives (Courier002). The number must come from the same
        // vectorFor call as in selectEncoding, or the name would refer to a vector that was not
        // defined.
        name = "(" + psStringBody(description->selectionString()) + vector + ")";
    } else {
        // "/F%03d%03d" of the font number and the page.
        char text[32] = "/F";
        // Font number 12 and page 3 give /F012003. redefineType3PageFonts spells the same name
        // with snprintf, so the two formats have to change together.
        char* end = putPadded(text + 2, text + sizeof text, record.fontNumber());
        end = putPadded(end, text + sizeof text, page);
        name.assign(text, static_cast<size_t>(end - text));
    }
    // The slant is added only when italic was requested and the face is not italic itself; an
    // italic face would otherwise be slanted twice.
    float shear = font.isItalic() == 0 && font.requestedItalic() != 0 ? kPsTextItalicShear : 0.0f;
    float rotation = psEscapementDegrees(font);
    float xScale = font.xScale();
    float yScale = font.yScale();
    // Type 3 records are made from bitmap fonts and are selected without slant or rotation and at
    // unit scale, whatever the font object asks for.
    if (record.kind() == eFont_Type3) {
        shear = 0.0f;
        rotation = 0.0f;
        xScale = 1.0f;
        yScale = 1.0f;
    }
    (void)m_writer->selectFont(name, static_cast<float>(font.emSize()), shear, 0.0f, xScale, yScale, rotation);
}

// Writes the codes at the start point, with the escapement arrays as advances where they exist.
// Glyphs and encodings must already have been sent, since this method only selects the font and
// shows the text. Single-byte text is one run on page 0; two-byte text is split into one run for
// each page.
void GPostScript::showText(GFont& font, GPostScriptDownloadedFontRef& record, const GTextString& codes,
    const GTextEscapements* escapements, GPoint start, int32_t set)
{
    const uint16_t count = codes.length();
    if (count == 0) return;
    const int32_t kind = record.kind();
    uint16_t bold = 0;
    // Bold is imitated with a stroke when the request is heavier than the face and at least 600.
    // An em size of 100 gives 2.99, cut to 2, and sizes below 34 give 0, so small text gets no
    // stroke. The lower bound of 0 keeps a negative size from being cast to an unsigned type.
    if (font.weight() < font.requestedWeight() && font.requestedWeight() >= kPsTextBoldWeight &&
        (kind == eFont_Type1 || kind == eFont_Type42))
        bold = static_cast<uint16_t>(std::max(0.0f, std::trunc(static_cast<float>(font.emSize()) * kPsTextBoldStroke)));
    (void)m_writer->write("BRUSH_TYPE psisfill pop\r\n");

    const int16_t* xs = escapements != nullptr ? escapements->xArray() : nullptr;
    const int16_t* ys = escapements != nullptr ? escapements->yArray() : nullptr;
    if (codes.charWidth() != 2) {
        std::vector<uint16_t> values(count);
        for (uint16_t i = 0; i < count; ++i)
            values[i] = codes.charAt(i);
        (void)m_writer->moveTo(static_cast<int16_t>(start.x()), static_cast<int16_t>(start.y()));
        selectFont(font, record, set, 1, 0);
        (void)m_writer->showText(values.data(), count, 1, xs, ys, bold);
        return;
    }

    // Each page of printer codes is its own font: the characters of one page
    // go out as one run from the first one's position, each advance reaching
    // to the next character of the run. Pages go in the order of their first
    // character. One pass finds the codes, the pen position before each
    // character and the stretches of neighbours on one page; each page's run
    // is then gathered from its stretches.
    struct Stretch {
        // A half-open range: begin is the first character and end is one past the last.
        uint16_t begin;
        uint16_t end;
        uint8_t page;
    };
    // Take codes 0x0141, 0x0242, 0x0143 with x advances 10, 12, 11 from x = 100. The positions are
    // 100, 110, 122, 133, and the pages are 1, then 2. Page 1 shows 0x41 and 0x43 from 100 with
    // advances 22 and 11; page 2 shows 0x42 from 110 with advance 12.
    std::vector<uint16_t> values(count);
    // One entry more than there are characters, so that the last character also has a position
    // after it.
    std::vector<int32_t> px(count + 1);
    std::vector<int32_t> py(count + 1);
    std::vector<Stretch> stretches;
    std::vector<uint8_t> pages;
    // One bit for each of the 256 pages. Page 65 is bit 1 of word 1, as 65 >> 6 is 1 and 65 & 63
    // is 1.
    std::array<uint64_t, 4> seen {};
    px[0] = start.x();
    py[0] = start.y();
    for (uint16_t i = 0; i < count; ++i) {
        values[i] = codes.charAt(i);
        px[i + 1] = px[i] + (xs != nullptr ? xs[i] : 0);
        py[i + 1] = py[i] + (ys != nullptr ? ys[i] : 0);
        const auto page = static_cast<uint8_t>(values[i] >> 8);
        if (!stretches.empty() && stretches.back().page == page) {
            stretches.back().end = static_cast<uint16_t>(i + 1);
            continue;
        }
        stretches.push_back({i, static_cast<uint16_t>(i + 1), page});
        uint64_t& word = seen[page >> 6];
        const uint64_t bit = uint64_t {1} << (page & 63);
        if ((word & bit) == 0) {
            word |= bit;
            pages.push_back(page);
        }
    }
    std::vector<uint16_t> run(count);
    std::vector<int16_t> runX(count);
    std::vector<int16_t> runY(count);
    for (const uint8_t page : pages) {
        size_t size = 0;
        int32_t first = -1;
        int32_t previous = -1;
        for (const Stretch& stretch : stretches) {
            if (stretch.page != page) continue;
            for (uint16_t at = stretch.begin; at < stretch.end; ++at) {
                // An advance is known only when the next character of the run is found, so it is
                // stored one place back, at size - 1. It covers the characters of other pages that
                // lie between the two.
                if (previous >= 0) {
                    runX[size - 1] = static_cast<int16_t>(px[at] - px[previous]);
                    runY[size - 1] = static_cast<int16_t>(py[at] - py[previous]);
                } else {
                    first = at;
                }
                // Only the low byte is shown; the high byte is already in the font name as the
                // page.
                run[size++] = static_cast<uint16_t>(values[at] & 0xFF);
                previous = at;
            }
        }
        // The last character has no successor in the run and keeps its own advance. The index
        // cannot be -1, because a page enters the list only together with a stretch of at least
        // one character.
        runX[size - 1] = static_cast<int16_t>(px[previous + 1] - px[previous]);
        runY[size - 1] = static_cast<int16_t>(py[previous + 1] - py[previous]);
        (void)m_writer->moveTo(static_cast<int16_t>(px[first]), static_cast<int16_t>(py[first]));
        selectFont(font, record, set, 2, page);
        (void)m_writer->showText(run.data(), static_cast<int32_t>(size), 1, xs != nullptr ? runX.data() : nullptr,
            ys != nullptr ? runY.data() : nullptr, bold);
    }
}

namespace {

// Unicode text goes to the first single-byte set of the printer font,
// starting at the set selected last, in which every character converts;
// symbol text keeps the low byte of each character.
std::optional<GTextString> psConvertForDeviceFont(
    const GTextString& text, const std::vector<int32_t>& sets, int32_t current)
{
    const int32_t from = text.encoding();
    if (from == kCharSetSymbol || (from >= 53 && from <= 55)) {
        std::vector<uint8_t> bytes(text.length());
        // Keeps the low byte, so U+F041 becomes 0x41. The encoding of the result stays the same as
        // that of the source.
        for (uint16_t i = 0; i < text.length(); ++i)
            bytes[i] = static_cast<uint8_t>(text.charAt(i));
        return GTextString(
            new GElementBlock(GElementBlock::eWidth_Byte, text.length(), bytes.data()), text.length(), 1, from);
    }
    if (from != kCharSetUnicode || sets.empty()) return std::nullopt;
    GUnicodeConverter* converter = UnicodeConverter();
    if (converter == nullptr) return std::nullopt;
    size_t begin = 0;
    // Finds the last place of the current set, stopping before index 0. If it is not found, begin
    // stays 0, which is right both when the set is first and when it is absent.
    for (size_t i = sets.size(); i-- > 1;)
        if (sets[i] == current) {
            begin = i;
            break;
        }
    for (size_t n = 0; n < sets.size(); ++n) {
        // The search wraps around: for sets 4, 5, 9 with 5 current the order is 5, 9, 4. Starting
        // at the current set avoids an encoding change when that set can hold the text.
        const int32_t set = sets[(begin + n) % sets.size()];
        if (!isSingleByteCodePageSet(set)) continue;
        bool accepted = true;
        for (uint16_t i = 0; i < text.length() && accepted; ++i) {
            const uint16_t character = text.charAt(i);
            if (character < 128) continue;
            const uint16_t code = converter->fromUnicode(character, set);
            // The code must lie in the upper half and convert back to the same character, which
            // rejects a converter's substitutes and near matches. Characters below 128 are
            // accepted without a check.
            accepted = code >= 128 && code <= 255 && converter->toUnicode(code, set) == character;
        }
        if (accepted) return GTextString(text, set, nullptr);
    }
    return std::nullopt;
}

}  // namespace

void GPostScript::printWithDeviceFont(
    GFont& font, GPostScriptDownloadedFontRef& record, const GTextString& text, const GTextStringGraphic& object)
{
    const GDeviceFontDescription* description = deviceFontOf(record);
    if (description == nullptr) return;
    const GPoint start(object.x(), object.y());
    std::optional<GTextString> converted;
    const GTextString* shown = &text;
    if (text.charWidth() == 2) {
        // Two-byte text must become single-byte codes first. If no set of the printer font can
        // hold every character, the method returns and the string is not drawn.
        converted = psConvertForDeviceFont(text, description->characterSets(), m_currentCharset);
        if (!converted) return;
        shown = &*converted;
    }
    int32_t set = shown->encoding();
    // General symbol text takes over the font's own set when that is 53 to 55, so that vectorFor
    // picks vector 5 for it rather than one chosen by symbol set.
    if (set == kCharSetSymbol && description->characterSet() >= 53 && description->characterSet() <= 55)
        set = description->characterSet();
    // The encoding has to be defined before showText selects a font whose name contains the vector
    // number. The stored set is also where the next Unicode conversion starts its search.
    if (set != m_currentCharset) {
        selectEncoding(set);
        m_currentCharset = set;
    }
    showText(font, record, *shown, object.escapements(), start, set);
}

// Text in the printer-side form of its font: a printer-resident font
// re-encoded by the procset, or a downloaded Type 1, Type 3 or Type 42
// font of which only the glyphs the printer lacks are sent.
uint16_t GPostScript::visitTextStringGraphic(GTextStringGraphic* object)
{
    // This happens before the checks below, so a figure is begun outside a path even when there is
    // no text to draw.
    if (!isInPath()) (void)m_writer->beginFigure();
    GFont* font = object != nullptr ? object->font() : nullptr;
    const GTextString* text = object != nullptr ? object->textString() : nullptr;
    if (font == nullptr || text == nullptr || text->length() == 0) return takePendingError();
    GPostScriptDownloadedFontRef* record = fontRecordFor(*font, *text);
    if (record == nullptr) return takePendingError();
    (void)font->setUnitsPerEm(record->unitsPerEm());
    const GPoint start(object->x(), object->y());
    switch (record->kind()) {
    case eFont_Device:
        printWithDeviceFont(*font, *record, *text, *object);
        break;
    case eFont_Type1:
    case eFont_Type3: {
        // The extra value is the character class given when the record was made. Text in another
        // encoding is converted to it, and the glyph download gets both forms: the original text
        // and the converted codes.
        const int32_t set = record->extra();
        std::optional<GTextString> converted;
        if (set != text->encoding()) converted.emplace(*text, set, codeRemap());
        const GTextString& codes = converted ? *converted : *text;
        if (record->kind() == eFont_Type1) {
            if (auto* outlines = dynamic_cast<GTTFont*>(font)) downloadType1Glyphs(*outlines, *record, *text, codes);
        } else {
            downloadType3Glyphs(*font, *record, *text, codes);
        }
        showText(*font, *record, codes, object->escapements(), start, set);
        (void)record->setUseStamp(nextFontUseClock());
        break;
    }
    case eFont_Type42:
        // Type 42 text is shown with its own codes, without the conversion above. As with the
        // other downloaded kinds, the glyphs go out before the text that uses them.
        if (auto* outlines = dynamic_cast<GTTFont*>(font)) downloadType42Glyphs(*outlines, *record, *text);
        showText(*font, *record, *text, object->escapements(), start, record->extra());
        (void)record->setUseStamp(nextFontUseClock());
        break;
    default:
        break;
    }
    return takePendingError();
}

// ---- Answers for the rendering driver ----

uint8_t GPostScript::fontDownloadKind(const GFont& font)
{
    // Double-byte fonts are answered at once with host glyphs, and the flag read by
    // redefineType3PageFonts is set even though no text has been drawn yet.
    if (isDoubleByteSet(font.characterSet())) {
        m_cjkFontUsed = 1;
        return kPsAnswerHostGlyphs;
    }
    const int16_t kinds = font.fontKind();
    const bool trueType = (kinds & kPsTextKindTrueType) != 0;
    uint8_t answer = 0;
    if (font.isVertical() != 0) {
        if (trueType) return kPsAnswerHostGlyphs;
    } else if (trueType) {
        answer = kPsAnswerTrueType;
    }
    answer = static_cast<uint8_t>(answer + ((kinds & kPsTextKindBitmap) != 0 ? kPsAnswerDownload : kPsAnswerOther));
    // Fonts without the bitmap bit stop here, so TrueType alone answers 20. Printer fonts are
    // looked up only for bitmap fonts, whose answer is 32, or 48 with the TrueType bit.
    if ((answer & kPsAnswerOther) != 0) return answer;
    if (const GFontInfo* info = font.info()) {
        if (findMatchingDeviceFont(deviceFontList(), *info, psDeviceFontListKey(m_deviceFontMatching)).description !=
            nullptr)
            return kPsAnswerPrinterFont;
    }
    return answer;
}

uint8_t GPostScript::queryFont(const GFontInfo& info, int32_t requestKind, int32_t mappingKind, const char*& mapping,
    int32_t, int32_t, const GDeviceFontDescription*& match)
{
    // Both results are cleared first, so every early return leaves them null. They are filled only
    // after a printer font has matched.
    mapping = nullptr;
    match = nullptr;
    if (info.isVertical == 1 && (requestKind == 1 || requestKind == 2)) return kPsAnswerHostGlyphs;
    if (isDoubleByteSet(info.characterSet)) {
        m_cjkFontUsed = 1;
        return kPsAnswerHostGlyphs;
    }
    uint8_t answer = 0;
    if (requestKind == 0)
        answer = kPsAnswerDownload;
    else if (requestKind == 1 || requestKind == 2)
        answer = kPsAnswerRequestOther;
    else
        return kPsAnswerOther;
    const DeviceFontMatch found =
        findMatchingDeviceFont(deviceFontList(), info, psDeviceFontListKey(m_deviceFontMatching));
    if (found.description == nullptr) return answer;
    match = found.description;
    // Kind 0 looks the mapping up by the font's mapping id, if it has one, and kind 1 by character
    // set. In all other cases the mapping stays null although the answer is still a printer font.
    if (mappingKind == 0 && found.description->mappingId() != 0)
        mapping = found.list->mappingById(found.description->mappingId());
    else if (mappingKind == 1)
        mapping = found.list->mappingByKey(static_cast<uint32_t>(info.characterSet));
    return kPsAnswerPrinterFont;
}

// ---- Page end after a double-byte font ----

void GPostScript::redefineType3PageFonts()
{
    // Does nothing unless a double-byte font was seen, the Type 3 procset was sent, and both the
    // font list and the page table exist.
    auto* list = dynamic_cast<GPostScriptDownloadedFontList*>(downloadedFonts());
    if (m_cjkFontUsed == 0 || m_type3ProcsSent == 0 || list == nullptr || !m_pageTable) return;
    for (std::unique_ptr<GPostScriptDownloadedFontRef> record(list->firstFont()); record;
         record.reset(list->nextFont())) {
        if (record->kind() != eFont_Type3) continue;
        const int32_t number = record->fontNumber();
        for (int page = 0; page < 256; ++page) {
            // Only pages that were really defined are redefined. Font 12, page 3 gives "12 3 100
            // 100 DefineNewFont /F012003 /DDL012003 t3mF", and the doubled percent signs in the
            // format leave %% in the output.
            if (!m_pageTable->isPageDefined(number, static_cast<uint8_t>(page))) continue;
            char line[128];
            std::snprintf(line, sizeof line,
                "%d %d 100 100 DefineNewFont /F%03d%03d /DDL%03d%03d t3mF %%%%Font Delete \r\n\r\n", number, page,
                number, page, number, page);
            (void)m_writer->write(line);
        }
        // The table must forget the pages once they have been redefined; otherwise they would
        // still count as defined when the font is used again.
        m_pageTable->clearFontPages(number);
        record->release();
    }
}
