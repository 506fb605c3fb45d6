// The PCL 5e generator's text: the font record of a string (attached,
// listed, a printer font or a new soft font), font selection with its cache,
// the characters as positioned PCL characters or vector labels, text drawn
// glyph by glyph through glyph fonts, and the rendering driver's two font
// questions.
#include "engine/pdl/pcl5e/GPcl5e.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GScaledFont.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/fonts/unicode.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/DeviceFontMatch.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontList.h"
#include "engine/pdl/pcl5e/GPcl5eDownloadedFontRef.h"
#include "engine/pdl/pcl5e/GPcl5eFontIDAllocator.h"
#include "engine/pdl/pcl5e/PclArcs.h"
#include "engine/pdl/pcl5e/PclStream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace {

// Font kind bits (GFont::fontKind) and font flags.
constexpr int16_t kPclTextKindBitmap = 1;
constexpr int16_t kPclTextKindTrueType = 2;
// A font with this flag set is not looked up among the printer's fonts; findDeviceFont answers
// null for it.
constexpr uint32_t kPclTextFlagNoDeviceFont = 1;
// Lets a font that reaches past character 255 be downloaded whole even when m_downloadsUniversal
// is 0; without it visitTextStringGraphic draws such text glyph by glyph.
constexpr uint32_t kPclTextFlagWideDownload = 2;

// Record kinds.
constexpr int32_t kPclTextDevice = 1;
constexpr int32_t kPclTextBitmap = 2;
constexpr int32_t kPclTextTrueType = 3;

// Glyph-font slots: as many codes as a record counts.
constexpr int16_t kPclGlyphFontSlots = 0x7FFF;
// Marks a code whose glyph has no image: it is never printed.
constexpr uint32_t kPclTextEmptyGlyph = 0x20000;

// Bytes of printer memory a printer font takes per page of 256 characters.
constexpr int32_t kPclTextBytesPerCharPage = 1024;

// The pending characters are written once they hold more than this.
constexpr size_t kPclPendingLimit = 95;

// Answers for the rendering driver.
constexpr uint8_t kPclAnswerHostGlyphs = 128;
constexpr uint8_t kPclAnswerTrueType = 16;
constexpr uint8_t kPclAnswerDownload = 32;
constexpr uint8_t kPclAnswerRequestOther = 48;
constexpr uint8_t kPclAnswerOther = 4;
constexpr uint8_t kPclAnswerPrinterFont = 8;
constexpr uint8_t kPclAnswerSpecialPrinterFont = 72;

constexpr const char* kPclNoFont = "No Font";
constexpr const char* kPclHeightTemplate = "%f25 2/A+25/i25*100/%F2";
// Divides 12000 by the same rounded height, so the pitch also comes from A and not from the second
// argument: A = 1200 gives 12000 / 1200 = 10.00.
constexpr const char* kPclPitchTemplate = "%f12000 25 2/A+25/i25*/%F2";
constexpr uint8_t kPclTextEsc = 0x1B;
constexpr uint8_t kPclLabelEnd = 0x03;

// Sets 17 to 23 go to host glyphs in the driver's answers while m_downloadsUniversal is 0, and
// their glyphs are clipped at the font's full width.
bool pclDoubleByteSet(int32_t set) { return set >= 17 && set <= 23; }

float pclEscapementDegrees(const GFont& font)
{
    GAngle angle;
    return font.escapement(angle).degrees();
}

// Selection kinds 4 to 6 get their own answer; the other kinds share the plain printer font
// answer.
uint8_t pclPrinterFontAnswer(const GDeviceFontDescription& description)
{
    const int32_t kind = description.selectionKind();
    return kind >= 4 && kind <= 6 ? kPclAnswerSpecialPrinterFont : kPclAnswerPrinterFont;
}

// Saturates instead of wrapping, so a position far off the page stays on its own side: 40000
// becomes 32767, not a negative number.
int16_t pclClamp16(int32_t value)
{
    return static_cast<int16_t>(
        std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

int16_t pclClamp16(double value)
{
    // std::clamp passes a NaN through, and converting a NaN to an integer is undefined, so it is
    // turned into 0 first.
    if (std::isnan(value)) return 0;
    return static_cast<int16_t>(std::clamp(value, static_cast<double>(std::numeric_limits<int16_t>::min()),
        static_cast<double>(std::numeric_limits<int16_t>::max())));
}

// A name as template text: '%', '#' and NUL stand for themselves.
std::string pclTemplateText(const RWCString& name)
{
    std::string out;
    for (size_t i = 0; i < name.length(); ++i) {
        const char c = name.data()[i];
        if (c == '%')
            out += "%%";
        else if (c == '#')
            out += "#23";
        else if (c == '\0')
            out += "%0";
        else
            out += c;
    }
    return out;
}

// Replaces the first occurrence only, and leaves the text as it is when the placeholder is absent.
void pclReplaceFirst(std::string& text, const std::string& what, const char* with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
}

// The selection template of a printer font.
std::string pclDeviceSelectionTemplate(const GDeviceFontDescription& description)
{
    const RWCString& selection = description.selectionString();
    // A kind 2 font is selected by name, so its selection string is a bare name and the commands
    // around it are built here. Argument D is the length of the unescaped name, and D + 1 counts
    // the operation byte in front of it: a name of 7 characters is sent with a count of 8. The
    // name goes out three times, with operation bytes 0, 1 and 2.
    if (description.selectionKind() == 2) {
        const std::string name = pclTemplateText(selection);
        return std::string("#1B(s") + kPclPitchTemplate + "h" + kPclHeightTemplate + "V#1B&n%fD1+%A0W%0" + name +
            "#1B&n%fD1+%A0W#01" + name + "#1B&n%fD1+%A0W#02" + name;
    }
    // For the other kinds the selection string is already a template, and its placeholders are
    // swapped for the arithmetic. #WIDTH and #PITCH both take the pitch.
    std::string text(selection.data(), selection.length());
    pclReplaceFirst(text, "#HEIGHT", kPclHeightTemplate);
    pclReplaceFirst(text, "#WIDTH", kPclPitchTemplate);
    pclReplaceFirst(text, "#PITCH", kPclPitchTemplate);
    return text;
}

// "00" to "99", two characters a number.
constexpr std::array<char, 200> kPclDigitPairs = [] {
    std::array<char, 200> pairs {};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// The decimal text of `value` written at `at`, as std::to_chars writes it;
// answers its end. `at` has room for 11 characters.
inline char* pclDecimal(char* at, int32_t value)
{
    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0) {
        *at++ = '-';
        // Negated as unsigned, because the lowest 32-bit value has no positive counterpart in
        // int32_t; it becomes 2147483648 here without overflow.
        magnitude = 0u - magnitude;
    }
    // Cursor positions have at most five digits.
    uint32_t digits = magnitude < 10 ? 1 : magnitude < 100 ? 2 : magnitude < 1000 ? 3 : magnitude < 10000 ? 4 : 5;
    // Adds the digits beyond five: for 1234567 the rest is 12, then 1, which makes 7 digits.
    // Smaller numbers skip the loop.
    for (uint32_t rest = magnitude / 100000; rest != 0; rest /= 10)
        ++digits;
    char* const end = at + digits;
    char* p = end;
    // The digits are filled in from the right, since the length is already known: 12345 writes
    // "45", then "23", and leaves 1 for the step below.
    while (magnitude >= 100) {
        p -= 2;
        std::memcpy(p, &kPclDigitPairs[2 * (magnitude % 100)], 2);
        magnitude /= 100;
    }
    // What is left is below 100. A single digit has its own branch so that no leading zero is
    // written, and it also writes the "0" of a zero value.
    if (magnitude >= 10) {
        std::memcpy(p - 2, &kPclDigitPairs[2 * magnitude], 2);
    } else {
        *(p - 1) = static_cast<char>('0' + magnitude);
    }
    return end;
}

// The 16-bit code bytes of a label character above 255.
void pclAppendWide(std::string& out, uint16_t code)
{
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

}  // namespace

// The parts of a string that writeText needs.
struct GPcl5e::TextRun {
    GPcl5eDownloadedFontRef* record = nullptr;
    GFont* font = nullptr;
    // Runs parallel to text: index i is the same character in both. This one is what gets printed,
    // while the other is used to look up glyph cells for clipping.
    const GTextString* codes = nullptr;  // printer codes
    const GTextString* text = nullptr;   // the command's codes
    const GTextEscapements* escapements = nullptr;
    int16_t x = 0;
    int16_t y = 0;
    // True when the string went through no conversion, that is, codes and text are the same
    // string. writeText uses it to choose the text parsing method.
    bool ownCodes = true;
    const GDeviceFontDescription* description = nullptr;
    int32_t deviceSet = 0;
};

// ---- Symbol sets and encodings ----

int32_t GPcl5e::downloadEncoding(int32_t characterSet)
{
    return characterSet == kCharSetGlyphIndex || (characterSet >= 16 && characterSet <= 23) ? kCharSetRemapped
                                                                                            : characterSet;
}

int16_t GPcl5e::symbolSetFor(int32_t characterSet)
{
    return static_cast<int16_t>(GPdlGenerator::symbolSetFor(characterSet));
}

// Prefers the text's own set, which saves converting the string, if the printer font lists it;
// Unicode also counts when it is the font's main set. Otherwise the answer is fontSet and the
// caller converts. Symbol text in a font whose main set is 53 to 55 takes that more exact set.
int32_t GPcl5e::deviceFontSet(const GDeviceFontDescription& description, int32_t textSet, int32_t fontSet)
{
    const std::vector<int32_t>& sets = description.characterSets();
    if (std::find(sets.begin(), sets.end(), textSet) == sets.end() &&
        !(textSet == kCharSetUnicode && description.characterSet() == kCharSetUnicode))
        return fontSet;
    const int32_t own = description.characterSet();
    if (textSet == kCharSetSymbol && own >= 53 && own <= 55) return own;
    return textSet;
}

// The em height in hundredths of a point, the unit the height templates expect: an em of 50 at 300
// dots per inch and scale 1 gives 50 * 7200 / 300 = 1200, or 12 points. A resolution of 0 gives 0,
// and the clamp keeps the conversion to an integer defined.
int32_t GPcl5e::textHeight(const GFont& font)
{
    const double scale = pageScale().y();
    const double h = m_yResolution != 0 ? font.emSize() * 7200.0 * scale / m_yResolution : 0.0;
    return static_cast<int32_t>(std::clamp(h, -2.0e9, 2.0e9));
}

// ---- Records ----

GPcl5eDownloadedFontRef* GPcl5e::attachedRecord(GFont& font)
{
    GDownloadedFontRef* attached = font.downloadedFont();
    if (attached == nullptr) return nullptr;
    auto* own = dynamic_cast<GPcl5eDownloadedFontRef*>(attached);
    if (own != nullptr && own->isNew() != 0 && own->record()->generator() == this) return own;
    delete font.takeDownloadedFont();
    return nullptr;
}

GPcl5eDownloadedFontRef* GPcl5e::findDeviceFont(GFont& font)
{
    const GFontInfo* info = font.info();
    const GFontRendition* rendition = font.rendition();
    // Without the info and rendition there is nothing to match on or to list the record under.
    if (info == nullptr || rendition == nullptr || (font.flags() & kPclTextFlagNoDeviceFont) != 0) return nullptr;
    const DeviceFontMatch match = findMatchingDeviceFont(deviceFontList(), *info);
    if (match.description == nullptr) return nullptr;

    auto* made = new GPcl5eDownloadedFontRef(this);
    (void)made->setKind(kPclTextDevice);
    made->setName(match.description->selectionString());
    // The record carries the description as a bare integer value and cannot own it, so the
    // generator keeps a copy. Each copy is allocated on its own, so its address holds when the
    // vector grows.
    m_deviceFontCopies.push_back(std::make_unique<GDeviceFontDescription>(*match.description));
    (void)made->setValue(reinterpret_cast<intptr_t>(m_deviceFontCopies.back().get()));
    // The memory charged grows with the character range. 32 to 255 has span 223 and costs (1 + 0 +
    // 1) * 1024 = 2048 bytes; 0 to 255 has 256 characters, sets big and costs 3072; 0 to 65535 has
    // 256 blocks and costs 258 * 1024 = 264192.
    const int32_t span = static_cast<int32_t>(font.lastCharacter()) - font.firstCharacter();
    int32_t blocks = 1;
    int32_t big = 0;
    if (span + 1 > 255) {
        blocks = (span >> 8) + 1;
        big = 1;
    }
    (void)made->addSize((blocks + big + 1) * kPclTextBytesPerCharPage);
    // The list gets a clone and the font keeps the original, so detaching and deleting the font's
    // record leaves the list's entry alone.
    if (GDownloadedFontList* list = downloadedFonts()) list->add(*info, *rendition, made->clone());
    delete font.takeDownloadedFont();
    return static_cast<GPcl5eDownloadedFontRef*>(font.setDownloadedFont(made));
}

// Makes a soft font record, attaches it, sends its header and then lists a clone. Glyphs are sent
// later, string by string, apart from the special ones of a TrueType font. Answers null if the
// font is neither TrueType nor bitmap.
GPcl5eDownloadedFontRef* GPcl5e::createDownloadedFont(GFont& font, int32_t encoding)
{
    const GFontInfo* info = font.info();
    const GFontRendition* rendition = font.rendition();
    if (info == nullptr || rendition == nullptr) return nullptr;
    const int16_t kinds = font.fontKind();
    auto* outlines = dynamic_cast<GTTFont*>(&font);
    // The kind bit alone is not enough, since the outlines are read through GTTFont. A font that
    // fails the cast can still go down as a bitmap if that bit is set.
    const bool trueType = (kinds & kPclTextKindTrueType) != 0 && outlines != nullptr;
    if (!trueType && (kinds & kPclTextKindBitmap) == 0) return nullptr;

    char serial[16];
    // The serial number in front of the face name tells apart two soft fonts of one face: number
    // 12 gives "12TT" or "12BM" followed by the face.
    std::snprintf(serial, sizeof serial, trueType ? "%dTT" : "%dBM", nextFontNameSerial());
    auto* made = new GPcl5eDownloadedFontRef(this);
    (void)made->setKind(trueType ? kPclTextTrueType : kPclTextBitmap);
    made->setName(RWCString(serial) + info->faceName);
    (void)made->setExtra(encoding);
    delete font.takeDownloadedFont();
    auto* record = static_cast<GPcl5eDownloadedFontRef*>(font.setDownloadedFont(made));
    if (record == nullptr) return nullptr;
    if (trueType) {
        // When the header cannot be made the record stays, with printer id 0, and
        // visitTextStringGraphic takes that as the sign to print nothing with it.
        if (downloadTrueTypeHeader(*outlines, *record)) {
            downloadSpecialGlyphs(*outlines, *record);
        } else {
            (void)record->setPrinterId(0);
            (void)record->setUseStamp(nextFontUseClock());
        }
    } else {
        // Bitmaps are made for the device size, so the font is wrapped with the page scale;
        // outlines are passed unscaled.
        const GScaleFactors scale = pageScale();
        GScaledFont scaled(&font, scale.x(), scale.y());
        downloadBitmapFontHeader(scaled, *record);
    }
    // Listed after the header was sent, so that the clone is taken from a filled-in record.
    if (GDownloadedFontList* list = downloadedFonts()) list->add(*info, *rendition, record->clone());
    return record;
}

// Tries the sources in order of cost: the record on the font, the generator's list, a font in the
// printer and last a download.
GPcl5eDownloadedFontRef* GPcl5e::fontRecordFor(GFont& font, int32_t encoding)
{
    if (GPcl5eDownloadedFontRef* own = attachedRecord(font)) return own;
    if (auto* list = dynamic_cast<GPcl5eDownloadedFontList*>(downloadedFonts())) {
        if (GPcl5eDownloadedFontRef* found = list->findFont(font)) return found;
    }
    // Glyph indexes number the glyphs of one particular font file, so they mean nothing to a
    // printer font and skip that search.
    if (encoding != kCharSetGlyphIndex) {
        if (GPcl5eDownloadedFontRef* device = findDeviceFont(font)) return device;
    }
    return createDownloadedFont(font, downloadEncoding(encoding));
}

// ---- Strings ----

// Prints a text string in a printer font or a TrueType or bitmap soft
// font (or glyph by glyph, drawGlyphText, for a font the printer cannot
// take whole): characters at their positions through PCL cursor moves,
// or as vector labels when the text is rotated or the clip cuts them.
uint16_t GPcl5e::visitTextStringGraphic(GTextStringGraphic* object)
{
    GFont* font = object != nullptr ? object->font() : nullptr;
    const GTextString* text = object != nullptr ? object->textString() : nullptr;
    // Codes are read as one or two bytes each; a string with another width, an empty one or one
    // without a font prints nothing.
    if (font == nullptr || text == nullptr || text->length() == 0 || (text->charWidth() != 1 && text->charWidth() != 2))
        return takePendingError();
    // Without universal downloads three cases go glyph by glyph: a font past character 255 without
    // the wide flag, a weight above the font's own, and italics the font does not have. With them,
    // selectTrueTypeFont asks the printer for the bold or italic effect instead.
    if (m_downloadsUniversal == 0 &&
        ((font->lastCharacter() > 255 && (font->flags() & kPclTextFlagWideDownload) == 0) ||
            font->requestedWeight() > font->weight() || (font->requestedItalic() != 0 && font->isItalic() == 0)))
        return drawGlyphText(*object);

    GPcl5eDownloadedFontRef* record = fontRecordFor(*font, text->encoding());
    if (record == nullptr) return takePendingError();
    // Set before any string is converted below, because the conversions take their codes from the
    // same allocator.
    if (auto* allocator = dynamic_cast<GPcl5eFontIDAllocator*>(codeRemap()))
        (void)allocator->setHighRange(m_downloadsUniversal);

    TextRun run;
    run.record = record;
    run.font = font;
    run.text = text;
    run.escapements = object->escapements();
    run.x = object->x();
    run.y = object->y();
    // Declared outside the switch so that the converted string, if there is one, lives as long as
    // the run that points to it.
    std::optional<GTextString> converted;
    switch (record->kind()) {
    case kPclTextDevice: {
        const auto* description = reinterpret_cast<const GDeviceFontDescription*>(record->value());
        if (description == nullptr) break;
        const int32_t set = deviceFontSet(*description, text->encoding(), font->characterSet());
        selectDeviceFont(*font, *description, set, false);
        // Converted only if the printer font cannot take the text's own set; otherwise the
        // original string is printed without a copy.
        if (set != text->encoding()) converted.emplace(*text, set, codeRemap());
        run.description = description;
        run.deviceSet = set;
        run.ownCodes = !converted;
        run.codes = converted ? &*converted : text;
        writeText(run);
        break;
    }
    case kPclTextTrueType: {
        auto* outlines = dynamic_cast<GTTFont*>(font);
        if (outlines == nullptr) break;
        // The encoding fixed when the record was made, perhaps for another string, decides the
        // codes here, not the encoding of the present text.
        const int32_t encoding = record->extra();
        if (encoding != text->encoding()) converted.emplace(*text, encoding, codeRemap());
        run.ownCodes = !converted;
        run.codes = converted ? &*converted : text;
        // The glyphs go down before the font is selected and printed. Both strings are passed: the
        // original codes and the printer codes, index by index. A failing download ends the string
        // with its status.
        const uint16_t status = downloadTrueTypeGlyphs(*outlines, *record, *text, *run.codes);
        if (status != 0) return status;
        // A font whose header could not be made has nothing to print with.
        if (record->printerId() == 0 || record->size() == 0) break;
        selectTrueTypeFont(*font, *record, encoding);
        writeText(run);
        (void)record->setUseStamp(nextFontUseClock());
        break;
    }
    case kPclTextBitmap: {
        const GScaleFactors scale = pageScale();
        GScaledFont scaled(font, scale.x(), scale.y());
        const int32_t encoding = record->extra();
        if (encoding != text->encoding()) converted.emplace(*text, encoding, codeRemap());
        run.ownCodes = !converted;
        run.codes = converted ? &*converted : text;
        // Same order as for TrueType, but with the scaled font, so the cells sent match the page
        // scale.
        const uint16_t status = downloadBitmapGlyphs(scaled, *record, *text, *run.codes);
        if (status != 0) return status;
        selectBitmapFont(scaled, *record, encoding);
        writeText(run);
        (void)record->setUseStamp(nextFontUseClock());
        break;
    }
    default:
        break;
    }
    return takePendingError();
}

// ---- Font selection ----

bool GPcl5e::updateSelection(const RWCString& text, int32_t fontId, float size, int16_t symbolSet, int16_t path)
{
    if (text == m_selectionText && fontId == m_selectionFontId && size == m_selectionSize &&
        symbolSet == m_selectionSymbolSet && path == m_selectionTextPath)
        return false;
    m_selectionText = text;
    m_selectionFontId = fontId;
    m_selectionSize = size;
    m_selectionSymbolSet = symbolSet;
    m_selectionTextPath = path;
    return true;
}

// The template is read up to its first NUL, as the formatter reads it.
const RWCString& GPcl5e::deviceSelectionTemplate(const GDeviceFontDescription& description)
{
    // Consecutive strings in one printer font reuse the built template; kind and source together
    // identify it, since the same string gives another template under kind 2.
    if (description.selectionKind() != m_templateKind || description.selectionString() != m_templateSource) {
        m_templateKind = description.selectionKind();
        m_templateSource = description.selectionString();
        m_deviceTemplate = RWCString(pclDeviceSelectionTemplate(description).c_str());
    }
    return m_deviceTemplate;
}

// Sends a printer font's selection if it changed, or regardless when forLabel is set, because a
// clipped character needs the font in vector mode even if PCL already has it.
void GPcl5e::selectDeviceFont(GFont& font, const GDeviceFontDescription& description, int32_t set, bool forLabel)
{
    flushPendingText();
    const RWCString& selection = deviceSelectionTemplate(description);
    const bool byName = description.selectionKind() == 2;
    // A font chosen by its attributes leaves no soft font number current, so the next soft font
    // has to be selected again.
    m_currentFontId = -1;
    const int16_t symbolSet = symbolSetFor(set == kCharSetUnicode ? 4 : set);
    const bool scalable = description.isScalable() != 0;
    // Fonts that cannot scale are treated as upright: angle and path stay 0 whatever the font asks
    // for.
    const float angle = scalable ? pclEscapementDegrees(font) : 0.0f;
    const int16_t path = scalable && font.isVertical() != 0 ? -1 : 0;
    // The angle counts as changed only in whole degrees here; setLabelDirection, called at the end
    // in any case, compares it exactly.
    const bool changed = updateSelection(selection, 0, static_cast<float>(font.emSize()), symbolSet, path) ||
        std::trunc(angle) != std::trunc(m_labelAngle);
    if (changed || forLabel) {
        const int32_t h = textHeight(font);
        // Stands in for a missing average width, which would otherwise divide by zero in the pitch
        // below.
        const int32_t average = font.averageCharWidth() != 0 ? font.averageCharWidth() : 50;
        const double yScale = pageScale().y();
        // Characters per inch: 300 dots per inch over an average width of 25 at scale 1 gives 12.
        const auto pitch = static_cast<int32_t>(m_yResolution / static_cast<double>(average) / yScale);
        const bool rotated = angle != 0.0f;
        if (forLabel) {
            if (byName) {
                (void)enterPclMode(0, false);
                PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>("\x1b*c999D"), 7);
            } else {
                enterVectorMode(0);
                put("SD1,%fA%A0", symbolSet);
            }
            if (rotated) enterVectorMode(0);
        } else {
            if (!rotated) {
                (void)enterPclMode(0, false);
                char prefix[16];
                // A symbol set number holds a figure and a letter, figure * 32 + letter - 64: 277
                // gives 277 >> 5 = 8 and (277 & 31) + 64 = 85, 'U', so the command reads ESC(8U.
                const int length = std::snprintf(
                    prefix, sizeof prefix, "\x1b(%d%c", symbolSet >> 5, static_cast<char>((symbolSet & 31) + 64));
                PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>(prefix), static_cast<uint32_t>(length));
            } else if (byName) {
                (void)enterPclMode(0, false);
                // Names 999 as the font ID that the copy command after the template will assign
                // to.
                PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>("\x1b*c999D"), 7);
            } else {
                enterVectorMode(0);
                put("SD1,%fA%A0", symbolSet);
            }
            if (rotated)
                enterVectorMode(0);
            else
                (void)enterPclMode(0, false);
        }
        // The arguments are A to D of the template, in this order: height, pitch, a flag for
        // vector use and the length of the unescaped selection string.
        m_formatter.setArguments(
            h, pitch, rotated || forLabel ? 1 : 0, static_cast<int32_t>(description.selectionString().length()));
        m_formatter.setTemplate(selection.data());
        (void)m_formatter.write();
        // A selection by name is made of PCL escapes, so rotated text cannot get it in vector mode
        // directly. The font just selected is copied to ID 999, and FI999 then picks it up for the
        // labels.
        if (rotated && byName) {
            (void)enterPclMode(0, false);
            PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>("\x1b*c6F"), 5);
            enterVectorMode(0);
            put("FI999;");
        }
    }
    setLabelDirection(angle);
}

// Rotated text gets its height and font number as vector commands; upright text gets PCL escapes,
// the font number and, where the font lacks them, the printer's own slant and weight.
void GPcl5e::selectTrueTypeFont(GFont& font, GPcl5eDownloadedFontRef& record, int32_t encoding)
{
    flushPendingText();
    const int32_t number = record.fontNumber();
    const int16_t symbolSet = symbolSetFor(encoding);
    const float angle = pclEscapementDegrees(font);
    const int8_t path = font.isVertical() != 0 ? -1 : 0;
    const bool italic = font.requestedItalic() != 0 && font.isItalic() == 0;
    const bool bold = font.requestedWeight() > font.weight();
    const int32_t h = textHeight(font);
    // The placeholder text cannot be taken for a printer font's template, so switching between the
    // two kinds shows up as a change; the number tells soft fonts apart.
    bool changed = updateSelection(RWCString(kPclNoFont), number, static_cast<float>(font.emSize()), symbolSet, path);
    // The cache does not cover italic, bold or the current font number, and other routes change
    // these, so upright text also compares them with what was last sent.
    changed = changed ||
        (angle == 0.0f &&
            (number != m_currentFontId || path != m_textPath || italic != (m_italicOn != 0) ||
                bold != (m_boldOn != 0)));
    if (changed) {
        if (angle != 0.0f) {
            enterVectorMode(0);
            put("SD4,%f25 2/A+25/i25*100/%F2", h);
            put("FI%fA%A0", number);
        } else {
            (void)enterPclMode(0, false);
            PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>("\x1b(16A"), 5);
            const int32_t average = font.averageCharWidth();
            // A fixed pitch font is sent with spacing 0 and its pitch, for instance 300 / 25 = 12.
            // The average must be above 0 because it is the divisor; otherwise the font goes out
            // as proportional.
            if (font.isFixedPitch() != 0 && average > 0)
                put("#1B(s0p%fA%F2h%f25 2/B+25/i25*100/%F2V", m_yResolution / average, h);
            else
                put("#1B(s1p%f25 2/A+25/i25*100/%F2V", h);
            setTextPath(path);
            // The attribute escapes above let the printer choose again.
            m_currentFontId = -1;
            selectFontId(number);
            // The slant is switched off only when an earlier font switched it on; bold below works
            // the same way.
            if (italic) {
                PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>("\x1b(s1S"), 5);
                m_italicOn = 1;
            } else if (m_italicOn != 0) {
                PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>("\x1b(s0S"), 5);
                m_italicOn = 0;
            }
            // Weights up to 700 ask for stroke weight 3, heavier ones for 4.
            if (bold) {
                PclWriteBytes(m_stream,
                    reinterpret_cast<const uint8_t*>(font.requestedWeight() <= 700 ? "\x1b(s3B" : "\x1b(s4B"), 5);
                m_boldOn = 1;
            } else if (m_boldOn != 0) {
                PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>("\x1b(s0B"), 5);
                m_boldOn = 0;
            }
        }
    }
    setLabelDirection(angle);
}

// No angle or text path is handled, because bitmap glyphs print as they were downloaded. The cache
// is updated so that a later printer or TrueType font sees the change, but its answer is not
// needed: the font number is selected each time.
void GPcl5e::selectBitmapFont(GScaledFont& font, GPcl5eDownloadedFontRef& record, int32_t encoding)
{
    flushPendingText();
    const int32_t number = record.fontNumber();
    (void)updateSelection(RWCString(kPclNoFont), number, font.scaledSize(), symbolSetFor(encoding), 0);
    (void)enterPclMode(0, false);
    selectFontId(number);
}

// Sent only on a change; -1 is the path used for vertical fonts, and writeText looks at m_textPath
// to know which way the cursor runs.
void GPcl5e::setTextPath(int8_t path)
{
    if (path == m_textPath) return;
    put("#1B&c%fA%A0T", path);
    m_textPath = path;
}

void GPcl5e::setLabelDirection(float degrees)
{
    if (degrees == m_labelAngle) return;
    // The pending characters belong in PCL mode, so they have to leave before vector mode is
    // entered.
    flushPendingText();
    enterVectorMode(0);
    if (degrees != 0.0f) {
        // The angle is looked up in tenths of a degree, so 30 degrees is 300. DI takes a run and a
        // rise of which only the ratio counts, so dividing both by 4 leaves the direction as it
        // is.
        const auto tenths = static_cast<int32_t>(degrees * 10.0f);
        put("SB0");
        put("DI%fA%A0,%fB%A0", PclCosine(tenths) / 4, PclSine(tenths) / 4);
    } else {
        // DI without parameters returns labels to horizontal, and the stream goes back to PCL mode
        // for upright text.
        put("DI");
        (void)enterPclMode(0, false);
    }
    m_labelAngle = degrees;
}

// ---- Characters ----

GRect GPcl5e::textClipBox()
{
    const PageTransform transform = pageTransform();
    const GPoint origin = m_pageMedia != nullptr ? m_pageMedia->printableOrigin() : GPoint();
    const GPoint size = m_pageMedia != nullptr ? m_pageMedia->printableSize() : GPoint(0x7FFF, 0x7FFF);
    const double sx = transform.scale.x();
    const double sy = transform.scale.y();
    int16_t left = pclClamp16(origin.x() - transform.offsetX);
    int16_t right = pclClamp16(size.x() / sx - transform.offsetX + origin.x());
    int16_t top = pclClamp16(origin.y() - transform.offsetY);
    int16_t bottom = pclClamp16(size.y() / sy - transform.offsetY + origin.y());
    // A negative scale puts the edges in reverse order, and the comparisons in glyphClipTest need
    // left below right and top below bottom.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    GRect box(std::max<int16_t>(left, 0), std::max<int16_t>(top, 0), right, bottom);
    GState* graphic = stateComposite(eAttr_GraphicState);
    const auto* clip = graphic != nullptr ? dynamic_cast<const GClip*>(graphic->findKindOf(ClassID::GClip)) : nullptr;
    GRect bounds;
    // Only a clip that keeps its interior can shrink the box, and by its bounding box, not its
    // exact shape; other clips leave the printable area.
    if (clip != nullptr && clip->clipRegion() == GClip::eRegion_Interior && clip->boundingBox(bounds) != 0) {
        box = IntersectRects(bounds, box);
        box = GRect(std::max<int16_t>(box.left(), 0), std::max<int16_t>(box.top(), 0), box.right(), box.bottom());
    }
    return box;
}

// Gathers once per string what glyphClipTest needs for each character. Cells of single glyphs are
// used only for bitmap fonts printed as soft fonts, since a printer font's images may differ from
// the host's.
GPcl5e::GlyphClipFont GPcl5e::glyphClipFont(GFont& font, int32_t kind)
{
    GlyphClipFont clip;
    if (kind != kPclTextDevice && font.isKindOf(ClassID::GBitmapFont)) clip.cells = static_cast<GBitmapFont*>(&font);
    // At least one dot wide: an empty glyph inside the box is not cut.
    clip.widest = std::max<int32_t>(font.maxCharWidth(), 1);
    clip.ascent = font.ascent();
    clip.em = std::max<int32_t>(font.emSize(), 1);
    // Double-byte characters keep the font's widest width even where a glyph's own image is
    // narrower.
    clip.fullWidth = pclDoubleByteSet(font.info() != nullptr ? font.info()->characterSet : font.characterSet());
    return clip;
}

// The cell runs from the ascent above the baseline for an em below it,
// across the glyph's own image, or the font's widest character from the
// origin.
inline int32_t GPcl5e::glyphClipTest(const GlyphClipFont& font, uint16_t code, const GRect& box, int32_t x, int32_t y)
{
    int32_t left = x;
    int32_t width = font.widest;
    GGlyphCell cell;
    if (font.cells != nullptr && font.cells->glyphCell(code, cell) == 1) {
        left = x + cell.x;
        if (!font.fullWidth) width = std::max<int32_t>(cell.width, 1);
    }
    const int32_t right = left + width;
    const int32_t top = y - font.ascent;
    const int32_t bottom = top + font.em;
    const bool meets = left < box.right() && right > box.left() && top < box.bottom() && bottom > box.top();
    if (meets) {
        const bool inside = left >= box.left() && right <= box.right() && top >= box.top() && bottom <= box.bottom();
        return inside ? 0 : 1;
    }
    // A cell that misses the box while its origin lies inside still counts as cut: with the right
    // edge at 100, x = 95 and a cell offset of 8 start the image at 103, and the answer is 1. It
    // is then drawn as a label instead of being dropped.
    const bool outside = x < box.left() || x >= box.right() || y < box.top() || y >= box.bottom();
    return outside ? 2 : 1;
}

int32_t GPcl5e::printableLeft() const { return m_pageMedia != nullptr ? m_pageMedia->printableOrigin().x() : 0; }

inline GPoint GPcl5e::toDeviceCoordinates(int32_t x, int32_t y, const PageTransform& transform, int32_t printableX)
{
    const float sx = transform.scale.x();
    const float sy = transform.scale.y();
    // Unscaled pages, the common case, need no floating point.
    if (sx == 1.0f && sy == 1.0f)
        return GPoint(pclClamp16(x - printableX + transform.offsetX), pclClamp16(y + transform.offsetY));
    // Cut toward zero after the offsets are applied: x = 101 at scale 0.5 with a printable left of
    // 10 gives 50.5 - 10 = 40.5, so 40. The printable origin is taken off x only.
    return GPoint(pclClamp16(std::trunc(x * static_cast<double>(sx) - printableX + transform.offsetX)),
        pclClamp16(std::trunc(y * static_cast<double>(sy) + transform.offsetY)));
}

// The bytes are those of the cursor templates' "%A0" numbers.
inline void GPcl5e::formatCursorMove(int16_t x, int16_t y, bool forceX, bool forceY)
{
    if (m_penXUnknown != 0 || forceX) {
        m_penXUnknown = 0;
        // The complement of x is never equal to x, so the comparison below is sure to find a move.
        m_penX = static_cast<int16_t>(~x);
    }
    if (m_penYUnknown != 0 || forceY) {
        m_penYUnknown = 0;
        m_penY = static_cast<int16_t>(~y);
    }
    const bool moveX = x != m_penX;
    const bool moveY = y != m_penY;
    if (moveX || moveY) {
        // "ESC*p", two numbers of at most six characters and their letters.
        constexpr uint32_t kLongestMove = 17;
        // Room is made before the pointer is taken, because the move is written straight into the
        // buffer: 3 + 6 + 1 + 6 + 1 = 17 bytes at most, with -32768 as the longest number.
        if (m_pendingLength > kPendingCapacity - kLongestMove) flushPendingText();
        char* const move = m_pendingText.data() + m_pendingLength;
        char* at = move;
        *at++ = '\x1b';
        *at++ = '*';
        *at++ = 'p';
        // A lower-case letter keeps the escape open for another parameter and a capital ends it:
        // both axes give ESC*p120x45Y, x alone gives ESC*p120X.
        if (moveX) {
            at = pclDecimal(at, x);
            *at++ = moveY ? 'x' : 'X';
        }
        if (moveY) {
            at = pclDecimal(at, y);
            *at++ = 'Y';
        }
        m_pendingLength += static_cast<uint32_t>(at - move);
    }
    m_penX = x;
    m_penY = y;
}

// Has to run before anything is written directly to the stream; otherwise those bytes would
// overtake characters that were printed earlier.
inline void GPcl5e::flushPendingText()
{
    if (m_pendingLength == 0) return;
    PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>(m_pendingText.data()), m_pendingLength);
    m_pendingLength = 0;
}

inline void GPcl5e::appendPending(const char* bytes, uint32_t length)
{
    // Bytes are kept in one piece: if they do not fit, the buffer is written first, and a run
    // longer than the whole buffer goes straight out after it, which keeps the order.
    if (length > kPendingCapacity - m_pendingLength) {
        flushPendingText();
        if (length > kPendingCapacity) {
            PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>(bytes), length);
            return;
        }
    }
    std::memcpy(m_pendingText.data() + m_pendingLength, bytes, length);
    m_pendingLength += length;
}

inline void GPcl5e::appendPendingCharacter(uint8_t code)
{
    // Codes below 32 could be taken as control codes, so each is announced as one byte of
    // transparent data, which the printer prints as a character.
    if (code < 32) appendPending("\x1b&p1X", 5);
    if (m_pendingLength == kPendingCapacity) flushPendingText();
    m_pendingText[m_pendingLength++] = static_cast<char>(code);
    if (m_pendingLength > kPclPendingLimit) flushPendingText();
}

// Code 3 ends a label, so it is never written inside one.
void GPcl5e::writeLabelCode(uint16_t code, bool wide, bool cut)
{
    std::string label;
    // LM1 switches labels to 16-bit characters, so the terminator is two bytes as well, NUL and 3.
    // The mode is set back after the label because the others are written with one byte each.
    if (wide && code > 255) {
        label = "LM1LB";
        pclAppendWide(label, code);
        label += '\0';
        label += static_cast<char>(kPclLabelEnd);
        label += cut ? "LM0" : "LM";
    } else {
        label = "LB";
        // Code 65 gives LB, 'A' and the terminator, while code 3 gives an empty label. Codes below
        // 3 are written only for a cut character of a one-byte string.
        if (code != kPclLabelEnd && (code > kPclLabelEnd || (cut && !wide))) label += static_cast<char>(code);
        label += static_cast<char>(kPclLabelEnd);
    }
    PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>(label.data()), static_cast<uint32_t>(label.size()));
}

// Places each character by one of three routes: skipped if it is outside the box, drawn as a
// vector label if the text is rotated or the box cuts it, otherwise gathered as PCL moves and
// codes. The font must be selected and its glyphs downloaded beforehand.
void GPcl5e::writeText(const TextRun& run)
{
    const GTextString& codes = *run.codes;
    const bool wide = codes.charWidth() == 2;
    const int32_t kind = run.record->kind();
    flushPendingText();
    if (m_downloadsUniversal != 0) {
        (void)enterPclMode(0, false);
        // Converted 16-bit codes of a soft font need text parsing method 38; one-byte strings,
        // printer fonts and unconverted codes use method 0.
        const bool own = !wide || kind == kPclTextDevice || run.ownCodes;
        PclWriteBytes(m_stream, reinterpret_cast<const uint8_t*>(own ? "\x1b&t00P" : "\x1b&t38P"), 6);
    }
    const GRect box = textClipBox();
    const GlyphClipFont clipFont = glyphClipFont(*run.font, kind);
    const PageTransform transform = pageTransform();
    const int32_t printableX = printableLeft();
    const int32_t h = textHeight(*run.font);
    // Bitmap fonts are left out, so their characters print as PCL text even while a label angle is
    // set.
    const bool labelAll = m_labelAngle != 0.0f && kind != kPclTextBitmap;
    const int16_t* xs = run.escapements != nullptr ? run.escapements->xArray() : nullptr;
    const int16_t* ys = run.escapements != nullptr ? run.escapements->yArray() : nullptr;
    int32_t dx = 0;
    int32_t dy = 0;
    bool setUp = false;
    bool first = true;
    bool directionReset = false;
    // Both strings are read at the same index, so the shorter one sets the limit.
    const uint16_t count = std::min(codes.length(), run.text->length());
    for (uint16_t i = 0; i < count; ++i) {
        const int32_t x = run.x + dx;
        const int32_t y = run.y + dy;
        // Added after the position was taken, so escapement i moves character i + 1, and before
        // any continue, so that skipped characters still push the following ones along.
        if (xs != nullptr) dx += run.escapements->x(i);
        if (ys != nullptr) dy += run.escapements->y(i);
        const uint16_t code = codes.charAt(i);
        if (kind == kPclTextBitmap && run.record->containsCode(code | kPclTextEmptyGlyph) != 0) continue;
        // The cell is looked up with the command's code, which the host font knows; the printer
        // code may be a remapped one.
        const int32_t test = glyphClipTest(clipFont, run.text->charAt(i), box, x, y);
        if (test == 2) continue;
        if (labelAll) {
            // Codes up to 3 have no place in a rotated one-byte label, where 3 would end it.
            if (!wide && code <= kPclLabelEnd) continue;
            enterVectorMode(kFigureRefresh);
            selectPaintFor(m_brushPaintKind, 2);
            put("PU%fA%A0,%fB%A0", x, y);
            writeLabelCode(code, wide, false);
            continue;
        }
        if (test == 1) {
            flushPendingText();
            enterVectorMode(kFigureRefresh);
            // An angle left by an earlier string would turn this label, so the direction is set
            // back once, on the first cut character.
            if (kind == kPclTextBitmap && m_labelAngle != 0.0f && !directionReset) {
                put("DI1,0");
                m_labelAngle = 0.0f;
                directionReset = true;
            }
            selectPaintFor(m_brushPaintKind, 2);
            put("LO21");
            if (kind == kPclTextDevice && run.description != nullptr) {
                selectDeviceFont(*run.font, *run.description, run.deviceSet, true);
                enterVectorMode(0);
            } else {
                // Soft fonts are already in the printer, so the label selects the font by number;
                // a TrueType font also needs its height.
                put("FI%fA%A0", m_currentFontId);
                if (kind == kPclTextTrueType) put("SD4,%f25 2/A+25/i25*100/%F2", h);
                put("SS");
            }
            put("PU%fA%A0,%fB%A0", x, y);
            writeLabelCode(code, wide, true);
            // The label left the stream in vector mode, so the next whole character has to enter
            // PCL mode and set its paint again.
            setUp = false;
            continue;
        }
        if (!setUp) {
            (void)enterPclMode(kRefreshLogicalOperation, false);
            setSourceTransparency(1);
            selectPaintFor(m_brushPaintKind, 2);
            setUp = true;
        }
        const GPoint at = toDeviceCoordinates(x, y, transform, printableX);
        const bool vertical = m_textPath != 0;
        // Printing moves the cursor along the text, so that axis is sent for each character; the
        // other is sent only if it changed. Horizontal text forces x, vertical text y, and the
        // first character both.
        formatCursorMove(at.x(), at.y(), first || !vertical, first || vertical);
        first = false;
        // A 16-bit code above 255 goes out as its two bytes.
        if (!wide || code < 256) {
            appendPendingCharacter(static_cast<uint8_t>(code));
            continue;
        }
        const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        appendPending(pair, 2);
        if (m_pendingLength > kPclPendingLimit) flushPendingText();
    }
    flushPendingText();
    // Printed characters moved the printer's cursor on.
    m_penXUnknown = 1;
    m_penYUnknown = 1;
}

// ---- Glyph by glyph ----

uint16_t GPcl5e::drawGlyphText(GTextStringGraphic& object)
{
    GFont* font = object.font();
    const GTextString* text = object.textString();
    if (font == nullptr || text == nullptr || font->info() == nullptr || font->rendition() == nullptr)
        return takePendingError();
    flushPendingText();
    if (auto* allocator = dynamic_cast<GPcl5eFontIDAllocator*>(codeRemap())) (void)allocator->setHighRange(1);
    // Remapped whatever the text's encoding is, after the high range was opened for these codes.
    const GTextString codes(*text, kCharSetRemapped, codeRemap());

    GPcl5eDownloadedFontRef* record = attachedRecord(*font);
    // Glyph fonts hang off a bitmap record only.
    if (record != nullptr && record->kind() != kPclTextBitmap) {
        delete font->takeDownloadedFont();
        record = nullptr;
    }
    if (record == nullptr) {
        // In this record the printer id is no font number but the count of codes it may hold,
        // which the check below compares with.
        auto* made = new GPcl5eDownloadedFontRef(this);
        (void)made->setKind(kPclTextBitmap);
        (void)made->setExtra(kCharSetRemapped);
        (void)made->setPrinterId(kPclGlyphFontSlots);
        made->markWholeFont();
        record = static_cast<GPcl5eDownloadedFontRef*>(font->setDownloadedFont(made));
        if (record == nullptr) return takePendingError();
        if (GDownloadedFontList* list = downloadedFonts())
            list->add(*font->info(), *font->rendition(), record->clone());
    }
    const GScaleFactors scale = pageScale();
    GScaledFont scaled(font, scale.x(), scale.y());

    const uint16_t count = std::min(codes.length(), text->length());
    int32_t missing = 0;
    // A character that occurs twice is counted twice, so this is an upper estimate: "aaa" counts 3
    // for one glyph.
    for (uint16_t i = 0; i < count; ++i)
        if (record->containsCode(codes.charAt(i)) == 0) ++missing;
    // With 32760 glyphs held and 10 missing, 32770 exceeds the 32767 slots, so the whole record is
    // released and starts empty. Each character of the string then counts as missing, and the
    // current font number is dropped because that font may be gone.
    if (record->printerId() < missing + record->glyphCount()) {
        record->release();
        m_currentFontId = -1;
        missing = count;
    }
    const auto size = static_cast<int64_t>(scaled.scaledSize());
    // An estimate of one bit per dot in a square cell: size 50 with 10 missing glyphs gives 50 *
    // (50 / 8 = 6) * 10 = 3000 bytes. It is computed in 64 bits and clamped, so a huge size cannot
    // wrap. The room is made before the first glyph goes down.
    makeFontRoom(static_cast<uint32_t>(std::clamp<int64_t>(size * (size / 8) * missing, 0, 0xFFFFFFFF)));
    // Used before the loop and again after each cut character, whose label switches to vector
    // mode.
    const auto enterText = [&] {
        (void)enterPclMode(kRefreshLogicalOperation, false);
        setSourceTransparency(1);
        selectPaintFor(m_brushPaintKind, 2);
    };
    enterText();

    const GRect box = textClipBox();
    const GlyphClipFont clipFont = glyphClipFont(*font, kPclTextBitmap);
    const PageTransform transform = pageTransform();
    const int32_t printableX = printableLeft();
    const GTextEscapements* escapements = object.escapements();
    const int16_t* xs = escapements != nullptr ? escapements->xArray() : nullptr;
    const int16_t* ys = escapements != nullptr ? escapements->yArray() : nullptr;
    int32_t dx = 0;
    int32_t dy = 0;
    for (uint16_t i = 0; i < count; ++i) {
        const int32_t x = object.x() + dx;
        const int32_t y = object.y() + dy;
        if (xs != nullptr) dx += escapements->x(i);
        if (ys != nullptr) dy += escapements->y(i);
        const int32_t test = glyphClipTest(clipFont, text->charAt(i), box, x, y);
        if (test == 2) continue;
        const uint16_t code = codes.charAt(i);
        const int32_t number = record->pageFontNumber(code);
        // Glyphs are downloaded on first use, and those outside the box were skipped above, so
        // they cost no memory. The header of a page font must precede its first glyph; the page
        // mark keeps it from being sent twice.
        if (record->containsCode(code) == 0) {
            flushPendingText();
            if (record->isPageMarked(code) == 0) {
                downloadGlyphFontHeader(scaled, *record, number);
                record->markPage(code);
            }
            downloadGlyph(scaled, *record, text->charAt(i), code, number);
        }
        // Asked after the download step, so a glyph first met in this string is covered as well.
        if (record->containsCode(code | kPclTextEmptyGlyph) != 0) continue;
        // The page font is picked by number, so the low byte is enough to name the character
        // inside it.
        const auto low = static_cast<uint8_t>(code & 0xFF);
        if (test == 1) {
            flushPendingText();
            enterVectorMode(kFigureRefresh);
            selectPaintFor(m_brushPaintKind, 2);
            put("DI;");
            m_labelAngle = 0.0f;
            put("PU%fA%A0,%fB%A0;", x, y);
            // The label is drawn with the vector rotation taken off. The value is kept here and
            // the sent state cleared, so that setRotation sees a difference and sends it again
            // afterwards.
            const int16_t rotation = m_rotationSent;
            std::string label = "LO21;";
            if (rotation != 0) {
                label += "RO;";
                m_rotationSent = 0;
            }
            // Number 7 with 'A' gives SB1FI7;LBA, the terminator 3 and a semicolon; code 3 itself
            // is left out because it would end the label early.
            label += "SB1FI" + std::to_string(number) + ";LB";
            if (low != kPclLabelEnd) label += static_cast<char>(low);
            label += static_cast<char>(kPclLabelEnd);
            label += ';';
            PclWriteBytes(
                m_stream, reinterpret_cast<const uint8_t*>(label.data()), static_cast<uint32_t>(label.size()));
            if (rotation > 0) setRotation(rotation);
            put("SB;");
            enterText();
            // Forces the font selection to be sent again for the next character printed in PCL
            // mode.
            m_currentFontId = -1;
            continue;
        }
        // The cursor move, the glyph font's selection and the character
        // gather in the pending characters, as the templates would write
        // them.
        const GPoint at = toDeviceCoordinates(x, y, transform, printableX);
        // Both axes are forced, so no character depends on where the one before it left the
        // cursor.
        formatCursorMove(at.x(), at.y(), true, true);
        // Compared in place first, so the usual case of a character in the same page font builds
        // no strings.
        if (number != m_selectionFontId || m_selectionText.str() != std::string_view(kPclNoFont))
            (void)updateSelection(
                RWCString(kPclNoFont), number, scaled.scaledSize(), symbolSetFor(kCharSetRemapped), 0);
        // Neighbouring characters of one page font share a single selection; it is sent again on a
        // page change or after a label set the number to -1.
        if (number != m_currentFontId || m_currentFontId < 0) {
            // ESC, the bracket, at most 11 characters of number and the X make 14, so 16 bytes are
            // enough.
            char select[16] = {'\x1b', '('};
            char* const end = pclDecimal(select + 2, number);
            *end = 'X';
            appendPending(select, static_cast<uint32_t>(end + 1 - select));
            m_currentFontId = static_cast<int16_t>(number);
        }
        appendPendingCharacter(low);
    }
    flushPendingText();
    m_penXUnknown = 1;
    m_penYUnknown = 1;
    (void)record->setUseStamp(nextFontUseClock());
    return takePendingError();
}

// ---- The rendering driver's questions ----

uint8_t GPcl5e::fontDownloadKind(const GFont& font)
{
    if (m_downloadsUniversal == 0 &&
        (pclDoubleByteSet(font.characterSet()) || font.requestedWeight() > font.weight() ||
            (font.requestedItalic() != 0 && font.isItalic() == 0)))
        return kPclAnswerHostGlyphs;
    const int16_t kinds = font.fontKind();
    uint8_t answer = (kinds & kPclTextKindTrueType) != 0 ? kPclAnswerTrueType : 0;
    // The parts add up: TrueType with bitmap gives 16 + 32 = 48, TrueType alone 16 + 4 = 20, and
    // neither 4.
    answer = static_cast<uint8_t>(answer + ((kinds & kPclTextKindBitmap) != 0 ? kPclAnswerDownload : kPclAnswerOther));
    const GFontInfo* info = font.info();
    const DeviceFontMatch match =
        info != nullptr ? findMatchingDeviceFont(deviceFontList(), *info) : DeviceFontMatch {};
    // A matching printer font replaces the sum, but only for a font with the bitmap bit.
    if ((kinds & kPclTextKindBitmap) != 0 && match.description != nullptr)
        answer = pclPrinterFontAnswer(*match.description);
    // A printer font can cover characters above 255 itself; without a match such a font is left to
    // host glyphs.
    if (m_downloadsUniversal == 0 && font.lastCharacter() > 255 && match.description == nullptr)
        return kPclAnswerHostGlyphs;
    return answer;
}

uint8_t GPcl5e::queryFont(const GFontInfo& info, int32_t requestKind, int32_t mappingKind, const char*& mapping,
    int32_t requestedItalic, int32_t requestedWeight, const GDeviceFontDescription*& match)
{
    // Cleared before the first return, so a caller that gets host glyphs finds null in both.
    mapping = nullptr;
    match = nullptr;
    if (m_downloadsUniversal == 0 &&
        (pclDoubleByteSet(info.characterSet) || info.weight < requestedWeight ||
            (requestedItalic != 0 && info.isItalic == 0)))
        return kPclAnswerHostGlyphs;
    uint8_t answer = kPclAnswerOther;
    if (requestKind == 0)
        answer = kPclAnswerDownload;
    else if (requestKind == 1 || requestKind == 2)
        answer = kPclAnswerRequestOther;
    DeviceFontMatch found;
    // Request kinds outside 0 to 2 are not searched and keep the plain answer 4, with no match and
    // no mapping.
    if (requestKind >= 0 && requestKind <= 2) {
        // The search uses a copy changed to the requested style, so it looks for the printer font
        // the user asked for and not the one at hand. A requested weight of 0 or less keeps the
        // font's own; the italic flag is taken over in any case.
        GFontInfo requested = info;
        if (requestedWeight > 0) requested.weight = static_cast<uint16_t>(requestedWeight);
        requested.isItalic = requestedItalic;
        found = findMatchingDeviceFont(deviceFontList(), requested);
        if (found.description != nullptr) {
            // Points at the description the search found, not at a copy such as findDeviceFont
            // keeps for its records.
            match = found.description;
            // Mapping kind 0 looks the table up by the font's mapping id, where 0 means it has
            // none; kind 1 looks it up by the character set. Otherwise mapping stays null.
            if (mappingKind == 0 && found.description->mappingId() != 0)
                mapping = found.list->mappingById(found.description->mappingId());
            else if (mappingKind == 1)
                mapping = found.list->mappingByKey(static_cast<uint32_t>(info.characterSet));
            answer = pclPrinterFontAnswer(*found.description);
        }
    }
    // Uses the search result above: characters from 256 on need a printer font here, or the text
    // falls back to host glyphs.
    if (m_downloadsUniversal == 0 && info.lastCharacter >= 256 && found.description == nullptr)
        return kPclAnswerHostGlyphs;
    return answer;
}
