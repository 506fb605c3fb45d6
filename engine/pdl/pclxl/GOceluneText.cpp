#include "engine/pdl/pclxl/GOcelune.h"

#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GDownloadedFontList.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GScaledFont.h"
#include "engine/fonts/GTextEscapements.h"
#include "engine/fonts/GTextString.h"
#include "engine/fonts/unicode.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontRef.h"
#include "engine/pdl/TextCodes.h"
#include "engine/pdl/pclxl/XLOperators.h"

#include <algorithm>
#include <optional>
#include <typeinfo>
#include <vector>

namespace {

// Font kind bits (GFont::fontKind) and rendition flags.
constexpr int16_t kTextKindBitmap = 1;
constexpr int16_t kTextKindTrueType = 2;
constexpr uint32_t kTextFlagHostGlyphs = 1;

// Record kinds.
constexpr int32_t kTextRecordDevice = 1;
constexpr int32_t kTextRecordBitmap = 2;
constexpr int32_t kTextRecordTrueType = 3;

// Emboldening and slant the printer applies when the font itself lacks the
// weight or the italic asked for.
constexpr float kTextBoldValue = 0.015f;
constexpr float kTextItalicShear = 0.31623f;
// The smallest character size sent for a size that is not positive.
constexpr float kTextMinimumCharSize = 0.000001f;
// The name the remembered state takes when its font leaves the printer, so
// that the next text selects its font again.
constexpr const char* kTextNoFont = "No Font";

// Bytes of printer memory a printer font takes per page of 256 characters.
constexpr int32_t kTextBytesPerCharPage = 1024;

// Font handling answers for the rendering driver.
constexpr uint8_t kTextAnswerBase = 4;
constexpr uint8_t kTextAnswerTrueType = 16;
constexpr uint8_t kTextAnswerBitmap = 28;
constexpr uint8_t kTextAnswerRequestOutline = 32;
constexpr uint8_t kTextAnswerRequestOther = 48;
constexpr uint8_t kTextAnswerPrinterFont = 8;
constexpr uint8_t kTextAnswerSpecialPrinterFont = 72;

bool textContainsSet(const std::vector<int32_t>& sets, int32_t set)
{
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

struct TextDeviceMatch {
    const GDeviceFontList* list = nullptr;
    const GDeviceFontDescription* description = nullptr;
};

int textMatchesInfo(const GDeviceFontDescription& description, void* info)
{
    return GOcelune::matchesDeviceFont(*static_cast<const GFontInfo*>(info), description) ? 1 : 0;
}

// The first printer font of the lists, in order, that can stand for `info`.
TextDeviceMatch textFindDeviceFont(const GDeviceFontListComposite* lists, const GFontInfo& info)
{
    TextDeviceMatch match;
    if (lists == nullptr) return match;
    for (uint32_t i = 0; i < lists->entries(); ++i) {
        const GDeviceFontList* list = lists->listAt(i);
        const GDeviceFontDescription* found = nullptr;
        if (list != nullptr && list->findIf(textMatchesInfo, const_cast<GFontInfo*>(&info), found) != 0) {
            match.list = list;
            match.description = found;
            return match;
        }
    }
    return match;
}

uint8_t textPrinterFontAnswer(const GDeviceFontDescription& description)
{
    const int32_t kind = description.selectionKind();
    return kind >= 4 && kind <= 6 ? kTextAnswerSpecialPrinterFont : kTextAnswerPrinterFont;
}

float textEscapementDegrees(const GFont& font)
{
    GAngle angle;
    return font.escapement(angle).degrees();
}

// The escapements of one axis as `count` values; empty without the axis.
std::vector<int16_t> textSpacing(const GTextEscapements* escapements, bool xAxis, uint16_t count)
{
    std::vector<int16_t> spacing;
    if (escapements == nullptr) return spacing;
    if ((xAxis ? escapements->xArray() : escapements->yArray()) == nullptr) return spacing;
    spacing.resize(count);
    for (uint16_t i = 0; i < count; ++i)
        spacing[i] = xAxis ? escapements->x(i) : escapements->y(i);
    return spacing;
}

// The Text operator's forms for one code size: without spacing, with x,
// with y, with both.
template <class Code>
struct TextWriters {
    void (*plain)(XLStream*, const Code*, uint16_t);
    void (*xOnly)(XLStream*, const Code*, uint16_t, const int16_t*);
    void (*yOnly)(XLStream*, const Code*, uint16_t, const int16_t*);
    void (*both)(XLStream*, const Code*, uint16_t, const int16_t*, const int16_t*);
};

// The codes of a text held whole as 16-bit codes when all are ASCII, which
// every remap table passes unchanged; null otherwise.
const uint16_t* textAsciiCodes(const GTextString& text)
{
    const uint16_t* codes = text.allWideChars();
    return codes != nullptr && textCodesBelow(codes, text.length(), 0x80) ? codes : nullptr;
}

template <class Code>
std::vector<Code> textCodes(const GTextString& text)
{
    std::vector<Code> codes(text.length());
    text.forEachCode([&](uint16_t i, uint16_t code) { codes[i] = static_cast<Code>(code); });
    return codes;
}

template <class Code>
void textWrite(XLStream* stream, const TextWriters<Code>& writers, const Code* codes, uint16_t count, const int16_t* xs,
    const int16_t* ys)
{
    if (xs != nullptr && ys != nullptr)
        writers.both(stream, codes, count, xs, ys);
    else if (xs != nullptr)
        writers.xOnly(stream, codes, count, xs);
    else if (ys != nullptr)
        writers.yOnly(stream, codes, count, ys);
    else
        writers.plain(stream, codes, count);
}

template <class Code>
void textWrite(XLStream* stream, const TextWriters<Code>& writers, const std::vector<Code>& codes, const int16_t* xs,
    const int16_t* ys)
{
    textWrite(stream, writers, codes.data(), static_cast<uint16_t>(codes.size()), xs, ys);
}

}  // namespace

// The font information of this engine carries the font's character-set code
// itself, which a printer font must list among its sets.
bool GOcelune::matchesDeviceFont(const GFontInfo& info, const GDeviceFontDescription& description)
{
    if (description.weight() != info.weight || description.isItalic() != info.isItalic ||
        !textContainsSet(description.characterSets(), info.characterSet) || description.faceName() != info.faceName)
        return false;
    if (description.isScalable() != 0) return true;
    return description.height() == info.emSize && info.xScale == 1.0f && info.yScale == 1.0f;
}

GOceluneDownloadedFontRef* GOcelune::findDeviceFont(GFont& font)
{
    const GFontInfo* info = font.info();
    const GFontRendition* rendition = font.rendition();
    if (info == nullptr || rendition == nullptr || (font.flags() & kTextFlagHostGlyphs) != 0) return nullptr;
    const TextDeviceMatch match = textFindDeviceFont(deviceFontList(), *info);
    if (match.description == nullptr) return nullptr;

    auto* handle = new GOceluneDownloadedFontRef(this);
    (void)handle->setKind(kTextRecordDevice);
    handle->setName(match.description->selectionString());
    m_deviceFontCopies.push_back(std::make_unique<GDeviceFontDescription>(*match.description));
    (void)handle->setValue(reinterpret_cast<intptr_t>(m_deviceFontCopies.back().get()));
    const int32_t characters = static_cast<int32_t>(font.lastCharacter()) - font.firstCharacter() + 1;
    int32_t pages = 1;
    int32_t extra = 0;
    if (characters > 255) {
        pages = (static_cast<int32_t>(font.lastCharacter()) - font.firstCharacter()) / 256 + 1;
        extra = 1;
    }
    (void)handle->addSize((pages + extra + 1) * kTextBytesPerCharPage);
    if (GDownloadedFontList* list = downloadedFonts()) list->add(*info, *rendition, handle->clone());
    // The new record takes the place of one still attached.
    delete font.takeDownloadedFont();
    return static_cast<GOceluneDownloadedFontRef*>(font.setDownloadedFont(handle));
}

const GDeviceFontDescription* GOcelune::deviceFontOf(const GDownloadedFontRef& handle)
{
    if (handle.kind() != kTextRecordDevice) return nullptr;
    return reinterpret_cast<const GDeviceFontDescription*>(handle.value());
}

uint8_t GOcelune::fontDownloadKind(const GFont& font)
{
    const int16_t kindBits = font.fontKind();
    uint8_t answer = kTextAnswerBase;
    if ((kindBits & kTextKindTrueType) != 0) answer += kTextAnswerTrueType;
    if ((kindBits & kTextKindBitmap) != 0) {
        answer += kTextAnswerBitmap;
        if (const GFontInfo* info = font.info()) {
            const TextDeviceMatch match = textFindDeviceFont(deviceFontList(), *info);
            if (match.description != nullptr) answer = textPrinterFontAnswer(*match.description);
        }
    }
    return answer;
}

uint8_t GOcelune::queryFont(const GFontInfo& info, int32_t requestKind, int32_t mappingKind, const char*& mapping,
    int32_t, int32_t, const GDeviceFontDescription*& match)
{
    mapping = nullptr;
    uint8_t answer = 0;
    if (requestKind == 0)
        answer = kTextAnswerRequestOutline;
    else if (requestKind == 1 || requestKind == 2)
        answer = kTextAnswerRequestOther;
    else
        return kTextAnswerBase;
    const TextDeviceMatch found = textFindDeviceFont(deviceFontList(), info);
    match = found.description;
    if (found.description == nullptr) return answer;
    if (mappingKind == 0 && found.description->mappingId() != 0)
        mapping = found.list->mappingById(found.description->mappingId());
    else if (mappingKind == 1)
        mapping = found.list->mappingByKey(static_cast<uint32_t>(info.characterSet));
    return textPrinterFontAnswer(*found.description);
}

void GOcelune::removeFont(const RWCString& printerName)
{
    XLRemoveFont(
        m_stream, reinterpret_cast<const uint8_t*>(printerName.data()), static_cast<uint16_t>(printerName.length()));
    if (printerName == m_textState.fontName) m_textState.fontName = kTextNoFont;
}

void GOcelune::resetTextState() { m_textState = TextState {}; }

void GOcelune::selectFont(const TextState& state)
{
    TextState& current = m_textState;
    if (state.boldValue != current.boldValue) {
        XLSetCharBoldValue(m_stream, state.boldValue);
        current.boldValue = state.boldValue;
    }
    if (state.shearX != current.shearX || state.shearY != current.shearY || state.scaleX != current.scaleX ||
        state.scaleY != current.scaleY || state.angle != current.angle) {
        XLSetCharShear(m_stream, state.shearX, state.shearY);
        XLSetCharScale(m_stream, state.scaleX, state.scaleY);
        XLSetCharAngle(m_stream, state.angle);
        current.shearX = state.shearX;
        current.shearY = state.shearY;
        current.scaleX = state.scaleX;
        current.scaleY = state.scaleY;
        current.angle = state.angle;
    }
    if (state.subMode != current.subMode) {
        XLSetCharSubMode(m_stream, &state.subMode, 1);
        current.subMode = state.subMode;
    }
    if (state.writingMode != current.writingMode) {
        XLSetCharAttributes(m_stream, state.writingMode);
        current.writingMode = state.writingMode;
    }
    if (state.fontName == current.fontName && state.charSize == current.charSize &&
        state.symbolSet == current.symbolSet)
        return;
    current.fontName = state.fontName;
    current.charSize = state.charSize;
    current.symbolSet = state.symbolSet;
    XLSetFont(m_stream, reinterpret_cast<const uint8_t*>(state.fontName.data()),
        static_cast<uint16_t>(state.fontName.length()), state.charSize > 0.0f ? state.charSize : kTextMinimumCharSize,
        state.symbolSet);
}

void GOcelune::writeText(const GTextString& text, const GTextEscapements* escapements, int16_t x, int16_t y)
{
    const int32_t width = text.charWidth();
    if (width != 1 && width != 2) return;
    XLSetCursor(m_stream, x, y);
    const uint16_t count = text.length();
    // Arrays that hold every value go out as they are; others are copied,
    // what they lack read as 0.
    std::vector<int16_t> xSpacing;
    std::vector<int16_t> ySpacing;
    const int16_t* xs = escapements != nullptr ? escapements->xValues(count) : nullptr;
    const int16_t* ys = escapements != nullptr ? escapements->yValues(count) : nullptr;
    // A text without spacing on an axis has nothing there to copy.
    if (xs == nullptr && escapements != nullptr && escapements->xArray() != nullptr) {
        xSpacing = textSpacing(escapements, true, count);
        xs = xSpacing.empty() ? nullptr : xSpacing.data();
    }
    if (ys == nullptr && escapements != nullptr && escapements->yArray() != nullptr) {
        ySpacing = textSpacing(escapements, false, count);
        ys = ySpacing.empty() ? nullptr : ySpacing.data();
    }
    static constexpr TextWriters<uint16_t> kWordWriters {XLText16, XLText16X, XLText16Y, XLText16XY};
    if (width == 1) {
        static constexpr TextWriters<uint8_t> kByteWriters {XLText, XLTextX, XLTextY, XLTextXY};
        textWrite(m_stream, kByteWriters, textCodes<uint8_t>(text), xs, ys);
    } else if (const uint16_t* codes = text.allWideChars()) {
        textWrite(m_stream, kWordWriters, codes, count, xs, ys);
    } else {
        textWrite(m_stream, kWordWriters, textCodes<uint16_t>(text), xs, ys);
    }
}

// A handle left on the font by an earlier job or another generator is stale
// and is dropped.
GOceluneDownloadedFontRef* GOcelune::printerFontFor(GFont& font, int32_t encoding, uint16_t& status)
{
    status = 0;
    if (GDownloadedFontRef* attached = font.downloadedFont()) {
        // The handle class is final, so its exact type tells a handle of
        // this kind without a search of the class tree.
        auto* own = typeid(*attached) == typeid(GOceluneDownloadedFontRef)
            ? static_cast<GOceluneDownloadedFontRef*>(attached)
            : nullptr;
        if (own != nullptr && own->isNew() != 0 && own->record()->generator() == this) return own;
        delete font.takeDownloadedFont();
    }
    if (GDownloadedFontList* list = downloadedFonts()) {
        if (GDownloadedFontRef* found = list->findMatching(font))
            return dynamic_cast<GOceluneDownloadedFontRef*>(font.setDownloadedFont(found));
    }
    if (encoding != kCharSetGlyphIndex) {
        if (GOceluneDownloadedFontRef* device = findDeviceFont(font)) return device;
    }
    const int32_t mapping =
        encoding == kCharSetGlyphIndex || (encoding >= 16 && encoding <= 23) ? kCharSetRemapped : encoding;
    GOceluneDownloadedFontRef* made = nullptr;
    status = downloadFont(font, mapping, encoding, made);
    return status == 0 ? made : nullptr;
}

uint16_t GOcelune::printWithDeviceFont(
    GFont& font, GOceluneDownloadedFontRef& handle, const GTextString& text, const GTextStringGraphic& object)
{
    const GDeviceFontDescription* description = deviceFontOf(handle);
    if (description == nullptr) return 0;
    int32_t encoding = text.encoding();
    int32_t printed = font.characterSet();
    if (textContainsSet(description->characterSets(), encoding) ||
        (encoding == kCharSetUnicode && description->characterSet() == kCharSetUnicode)) {
        const int32_t own = description->characterSet();
        if (encoding == kCharSetSymbol && own >= 53 && own <= 55) encoding = own;
        printed = encoding;
    }

    TextState state;
    state.fontName = description->selectionString();
    state.charSize = font.emSize();
    state.symbolSet = symbolSetFor(printed);
    if (description->isScalable() != 0) {
        if (description->weight() < font.requestedWeight()) state.boldValue = kTextBoldValue;
        if (description->isItalic() == 0 && font.requestedItalic() != 0) state.shearX = kTextItalicShear;
        state.scaleX = font.xScale();
        state.scaleY = font.yScale();
        state.angle = textEscapementDegrees(font);
        if (font.isVertical() != 0) state.subMode = state.writingMode = 1;
    }
    selectFont(state);
    if (printed == encoding) {
        writeText(text, object.escapements(), object.x(), object.y());
    } else {
        const GTextString converted(text, printed, codeRemap());
        writeText(converted, object.escapements(), object.x(), object.y());
    }
    return 0;
}

uint16_t GOcelune::printWithSoftFont(
    GFont& font, GOceluneDownloadedFontRef& handle, const GTextString& text, const GTextStringGraphic& object)
{
    const int32_t encoding = handle.extra();
    // Codes remapped for the soft font stay as they are when the text is
    // ASCII or there is no remap table: the text itself serves.
    const bool remapped = encoding == kCharSetRemapped && text.encoding() != kCharSetRemapped && text.charWidth() == 2;
    const uint16_t* ascii = remapped ? textAsciiCodes(text) : nullptr;
    std::optional<GTextString> converted;
    if (encoding != text.encoding() && !(remapped && (ascii != nullptr || codeRemap() == nullptr)))
        converted.emplace(text, encoding, codeRemap());
    const GTextString& printed = converted ? *converted : text;

    TextState state;
    state.fontName = *handle.name();
    state.symbolSet = symbolSetFor(encoding);
    if (handle.kind() == kTextRecordTrueType) {
        // ASCII codes the font holds need nothing sent, nor another look.
        if (ascii == nullptr || !handle.containsLowCodes(ascii, text.length())) {
            const uint16_t status = downloadMissingGlyphs(font, handle, printed, text);
            if (status != 0) return status;
        }
        // A font whose header could not be sent (its file unreadable, or
        // without the tables a header needs) is never selected: the printer
        // would take the name for a font of its own.
        if (handle.size() == 0 || handle.printerId() <= 0) return kDamagedFontStatus;
        state.charSize = font.emSize();
        if (font.weight() < font.requestedWeight()) state.boldValue = kTextBoldValue;
        if (font.isItalic() == 0 && font.requestedItalic() != 0) state.shearX = kTextItalicShear;
        state.scaleX = font.xScale();
        state.scaleY = font.yScale();
        state.angle = textEscapementDegrees(font);
        if (font.isVertical() != 0) state.writingMode = 1;
    } else {
        const GScaleFactors scale = pageScale();
        GScaledFont scaled(&font, scale.x(), scale.y());
        const uint16_t status = downloadMissingBitmapGlyphs(scaled, handle, printed, text);
        if (status != 0) return status;
        state.charSize = scaled.scaledSize();
    }
    selectFont(state);
    writeText(printed, object.escapements(), object.x(), object.y());
    (void)handle.setUseStamp(nextFontUseClock());
    return 0;
}

// Prints a text string: finds or makes the printer-side font, sends the
// glyphs the printer lacks, selects the font and writes the text.
// Answers the pending output error, or the error status of a damaged
// font.
uint16_t GOcelune::visitTextStringGraphic(GTextStringGraphic* object)
{
    if (!isInPath()) XLNewPath(m_stream);
    writeBrushTxModes(true);
    uint16_t status = 0;
    GFont* font = object != nullptr ? object->font() : nullptr;
    const GTextString* text = object != nullptr ? object->textString() : nullptr;
    if (font != nullptr && text != nullptr) {
        GOceluneDownloadedFontRef* handle = printerFontFor(*font, text->encoding(), status);
        if (handle != nullptr && status == 0) {
            switch (handle->kind()) {
            case kTextRecordDevice:
                status = printWithDeviceFont(*font, *handle, *text, *object);
                break;
            case kTextRecordBitmap:
            case kTextRecordTrueType:
                status = printWithSoftFont(*font, *handle, *text, *object);
                break;
            default:
                break;
            }
        }
    }
    writeBrushTxModes(false);
    return status != 0 ? status : takePendingError();
}
