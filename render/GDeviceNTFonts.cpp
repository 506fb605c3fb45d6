// Font realisation: which engine font a graphics-engine font becomes, per
// font object and slot, and the description it rests on.
#include "render/GDeviceNT.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GFontInfo.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFont.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/osfactry.h"
#include "engine/pdl/GPdlGenerator.h"
#include "platform/bytes/BigEndian.h"
#include "render/winnt/GFontConsumerRecord.h"
#include "render/winnt/GFontKeyTableNT.h"
#include "render/winnt/MetricsText.h"
#include "render/winnt/ttflplnt.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr uint8_t kSymbolCharSet = 2;
constexpr uint32_t kMaxpTag = 0x6D617870;  // "maxp"

// floor(tan((k - 0.5) degrees) × 65536), k = 1 to 90.
constexpr int64_t kHalfDegreeTangents[91] = {0, 571, 1716, 2861, 4008, 5157, 6310, 7466, 8627, 9794, 10966, 12146,
    13333, 14528, 15733, 16948, 18174, 19412, 20663, 21928, 23207, 24502, 25815, 27145, 28495, 29866, 31259, 32675,
    34115, 35583, 37078, 38603, 40160, 41751, 43377, 45041, 46746, 48494, 50287, 52129, 54023, 55973, 57981, 60052,
    62191, 64402, 66689, 69060, 71519, 74074, 76732, 79501, 82390, 85408, 88566, 91878, 95355, 99014, 102870, 106945,
    111258, 115834, 120702, 125893, 131444, 137399, 143805, 150722, 158217, 166372, 175283, 185067, 195866, 207853,
    221245, 236315, 253408, 272977, 295613, 322119, 353600, 391627, 438511, 497795, 575202, 680617, 832713, 1071504,
    1501021, 2502718, 7509681};

// Zero means not yet looked up. Threads that find zero at the same time each do the lookup and
// store their own result.
std::atomic<uint16_t> gOsMajorVersion {0};

// The 16 Windows character sets of the metrics; DEFAULT_CHARSET (1) past
// the record.
void characterSets(const IFIMETRICS& metrics, uint8_t (&sets)[16])
{
    std::fill(std::begin(sets), std::end(sets), uint8_t {1});
    // dpCharSets is a byte offset from the start of the metrics. Zero means no table, and a table
    // whose 16 bytes would run past cjThis is ignored, so the filler of 1 stays in place.
    if (metrics.dpCharSets <= 0 || static_cast<ULONG>(metrics.dpCharSets) + 16 > metrics.cjThis) return;
    std::memcpy(sets, reinterpret_cast<const uint8_t*>(&metrics) + metrics.dpCharSets, 16);
}

// The family name in the ANSI code page, through the engine's conversion.
std::string ansiOf(std::u16string text)
{
    if (text.empty()) return {};
    // A multibyte ANSI code page takes at most two bytes a character.
    std::string out(text.size() * 2, '\0');
    // Starts at zero so that a conversion that reports no bytes leaves an empty name after the
    // resize, not a run of null characters.
    ULONG written = 0;
    EngUnicodeToMultiByteN(out.data(), static_cast<ULONG>(out.size()), &written, text.data(),
        static_cast<ULONG>(text.size() * sizeof(char16_t)));
    out.resize(written);
    return out;
}

// A notional vector mapped to device units; (0, 0) without a transform.
POINTL transformed(FONTOBJ* font, POINTL notional)
{
    POINTL out {0, 0};
    XFORMOBJ* transform = FONTOBJ_pxoGetXform(font);
    if (transform == nullptr || !XFORMOBJ_bApplyXform(transform, XF_LTOL, 1, &notional, &out)) return {0, 0};
    return out;
}

// Gives a length without direction, so the result is never negative. Axis-aligned vectors need no
// root; slanted ones go through vectorLength, which rounds up. The cap at 0x7FFF keeps the cast to
// 16 bits from wrapping.
int16_t deviceLength(FONTOBJ* font, POINTL notional)
{
    const POINTL v = transformed(font, notional);
    uint32_t length = 0;
    if (v.y == 0)
        length = static_cast<uint32_t>(std::abs(v.x));
    else if (v.x == 0)
        length = static_cast<uint32_t>(std::abs(v.y));
    else
        length = GDeviceNT::vectorLength(v.x, v.y);
    return static_cast<int16_t>(std::min<uint32_t>(length, 0x7FFF));
}

int16_t clampedShort(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

// The major version is the high half of the 32-bit version. It is looked up once and then served
// from gOsMajorVersion until forgetOsVersion clears it.
uint16_t GDeviceNT::osMajorVersion()
{
    uint16_t known = gOsMajorVersion.load();
    if (known != 0) return known;
    GPlatformInfo info;
    if (GOSFactory* factory = GOSFactory::instance()) (void)factory->platformInfo(info);
    known = static_cast<uint16_t>(info.version() >> 16);
    // Zero cannot be cached because it marks an empty cache, so a failed or missing lookup counts
    // as version 5. That also keeps callers off their branches for versions below 5.
    if (known == 0) known = 5;
    gOsMajorVersion.store(known);
    return known;
}

void GDeviceNT::forgetOsVersion() { gOsMajorVersion.store(0); }

// Returns 1 for TrueType, 0 for raster and -1 for the rest, null included. A font flagged TrueType
// whose iTTUniq is zero does not count as TrueType, so its file image is never asked for.
int32_t GDeviceNT::fontKind(FONTOBJ* font)
{
    if (font == nullptr) return -1;
    if ((font->flFontType & FO_TYPE_TRUETYPE) != 0 && font->iTTUniq != 0) return 1;
    if ((font->flFontType & FO_TYPE_RASTER) != 0) return 0;
    return -1;
}

// Attaches a record to the font object on first use and returns the same one afterwards. It has to
// run before the methods that read the record through GFontConsumerRecord::of. A null return means
// no font, no key or no memory, and pvConsumer is then left untouched.
GFontConsumerRecord* GDeviceNT::prepareFontRecord(FONTOBJ* font)
{
    if (font == nullptr) return nullptr;
    auto* record = static_cast<GFontConsumerRecord*>(font->pvConsumer);
    const bool trueType = fontKind(font) == 1;
    if (record == nullptr) {
        const uint32_t key = GFontKeyTableNT::keyOf(font);
        if (key == 0) return nullptr;
        record = new (std::nothrow) GFontConsumerRecord;
        if (record == nullptr) return nullptr;
        record->fontKey = key;
        if (trueType) {
            ULONG size = 0;
            record->image = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
            record->imageSize = record->image != nullptr ? size : 0;
            const IFIMETRICS* metrics = FONTOBJ_pifi(font);
            // The face name picks the member when the file is a collection. The offset found is
            // kept for the life of the record, unlike the image pointer, which later calls fetch
            // again.
            const std::u16string face = metrics != nullptr ? metricsString(*metrics, metrics->dpwszFaceName) : u"";
            (void)TrueTypeImage::TTFontOffset(record->image, record->imageSize, face.c_str(), record->fontOffset);
        }
        std::memcpy(&record->engineValue, reinterpret_cast<const uint8_t*>(font) + FONTOBJ_ENGINE_VALUE_OFFSET,
            sizeof record->engineValue);
        font->pvConsumer = record;
    } else if (trueType) {
        // The image address and size are fetched anew on each call, so the record does not go on
        // using an address from an earlier call. If the file cannot be had now, the size drops to
        // zero along with the pointer.
        ULONG size = 0;
        record->image = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, &size));
        record->imageSize = record->image != nullptr ? size : 0;
    }
    return record;
}

// Maps a Windows code page to its character set number, for example 932 to 128 (Shift-JIS). 255
// stands for no match, which is also what code page 0 gives; selectFontSlot tests for exactly that
// value.
uint32_t GDeviceNT::charSetForCodePage(uint32_t codePage)
{
    switch (codePage) {
    case 874:
        return 222;
    case 932:
        return 128;
    case 936:
        return 134;
    case 949:
        return 129;
    case 950:
        return 136;
    case 1250:
        return 238;
    case 1251:
        return 204;
    case 1252:
        return 0;
    case 1253:
        return 161;
    case 1254:
        return 162;
    case 1255:
        return 177;
    case 1256:
        return 178;
    case 1257:
        return 186;
    case 1361:
        return 130;
    default:
        return 255;
    }
}

int32_t GDeviceNT::symbolSetForCharSet(uint32_t charSet, const IFIMETRICS& metrics)
{
    switch (charSet) {
    case 0:
        return 4;
    case 2:
        return 3;
    case 128:
        return 17;
    case 129:
        return 21;
    case 130:
        return 22;
    case 136:
        return 23;
    case 161:
        return 7;
    case 162:
        return 6;
    case 177:
        return 8;
    case 178:
        return 9;
    case 186:
        return 12;
    case 204:
        return 14;
    case 222:
        return 15;
    case 238:
        return 5;
    case 134:
        break;
    default:
        return 0;
    }
    // Character set 134 covers both GB2312 and the larger GBK, so the number alone does not
    // decide. The family name does: 18 if it names GB2312, otherwise 19.
    std::u16string family = metricsString(metrics, metrics.dpwszFamilyName);
    if (!family.empty() && family[0] == u'@') family.erase(0, 1);
    // Full-width letters and digits as the code page 936 bytes the name
    // would have.
    for (size_t i = 0; i < family.size(); ++i) {
        // The marker may stand anywhere in the name: "FangSong_GB2312" matches at index 9.
        if (family.compare(i, 6, u"GB2312") == 0) return 18;
        // The first full-width "GB" settles the answer, with the digits accepted in either width.
        // The test on i + 1 also keeps i + 2 within the size of the string, as compare throws for
        // a start position beyond it.
        if (family[i] == u'\uFF27' && i + 1 < family.size() && family[i + 1] == u'\uFF22') {
            if (family.compare(i + 2, 4, u"2312") == 0 || family.compare(i + 2, 4, u"\uFF12\uFF13\uFF11\uFF12") == 0)
                return 18;
            return 19;
        }
    }
    return 19;
}

// The special slots are decided before the symbol test, so a symbol font still gets 16 or 1 there;
// only the general slot before version 5 gives it 3. The remaining slots index the font's 16
// character sets.
int32_t GDeviceNT::slotSymbolSet(const IFIMETRICS& metrics, uint32_t slot)
{
    if (slot == kGeneralSlot) return osMajorVersion() < 5 && metrics.jWinCharSet == kSymbolCharSet ? 3 : 16;
    if (slot == kPrinterFontSlot) return 16;
    if (slot == kGlyphIndexSlot || slot == 19) return 1;
    if (metrics.jWinCharSet == kSymbolCharSet) return 3;
    uint8_t sets[16];
    characterSets(metrics, sets);
    // Slots of 16 and above must not index the array; 255 has no case in symbolSetForCharSet and
    // yields 0. The filler value 1 ends up at 0 in the same way.
    return symbolSetForCharSet(slot < 16 ? sets[slot] : 255, metrics);
}

// Rounds up to a whole unit: (3, 4) gives 5 and (1, 1) gives 2.
uint32_t GDeviceNT::vectorLength(int32_t x, int32_t y)
{
    // Widened before the absolute value is taken, as -2147483648 has no positive counterpart in 32
    // bits. The squares then sum to at most 2^63, which fits the unsigned 64-bit total.
    const uint64_t ax = static_cast<uint64_t>(std::abs(static_cast<int64_t>(x)));
    const uint64_t ay = static_cast<uint64_t>(std::abs(static_cast<int64_t>(y)));
    const uint64_t square = ax * ax + ay * ay;
    // The least length whose square reaches the sum: the root in floating
    // point, then corrected by a step or two.
    auto length = static_cast<uint64_t>(std::sqrt(static_cast<long double>(square)));
    while (length * length < square)
        ++length;
    while (length > 0 && (length - 1) * (length - 1) >= square)
        --length;
    return static_cast<uint32_t>(std::min<uint64_t>(length, 0xFFFFFFFF));
}

// Returns whole degrees from 0 to 359, measured from the positive y axis towards the positive x
// axis: (0, 1) is 0, (1, 0) is 90, (0, -1) is 180 and (-1, 0) is 270. The zero vector gives 0.
int32_t GDeviceNT::vectorAngle(int32_t x, int32_t y)
{
    int64_t vx = x, vy = y;
    // Both parts are halved together to keep the direction. Division truncates, so a tiny part can
    // vanish: (100000, 1) becomes (25000, 0) and counts as exactly 90 degrees.
    while (vx > 32767 || vx < -32768 || vy > 32767 || vy < -32768) {
        vx /= 2;
        vy /= 2;
    }
    int32_t theta = 0;
    if (vx == 0) {
        theta = 0;
    } else if (vy == 0) {
        theta = 90;
    } else {
        const int64_t ax = std::abs(vx), ay = std::abs(vy);
        // Finds the largest k whose boundary tan(k - 0.5) lies below ax / ay, which is the angle
        // rounded to the nearest degree, with no floating point. For (1, 1), entry 45 is 64402,
        // below 65536, and entry 46 is 66689, above it, so the result is 45. Entry 0 is zero and
        // ax is positive here, so low = 0 always qualifies.
        int32_t low = 0, high = 91;  // the answer lies in [low, high)
        while (high - low > 1) {
            const int32_t middle = (low + high) / 2;
            if (kHalfDegreeTangents[middle] * ay < ax * 65536)
                low = middle;
            else
                high = middle;
        }
        theta = low;
    }
    // theta is the angle to the y axis within one quadrant; the signs now place it on the full
    // circle. With theta 45, (1, -1) gives 135, (-1, -1) gives 225 and (-1, 1) gives 315.
    if (vx >= 0 && vy >= 0) return theta;
    if (vx >= 0) return 180 - theta;
    if (vy <= 0) return 180 + theta;
    // A vector just left of the y axis rounds to theta 0 and must give 0, not 360.
    return theta == 0 ? 0 : 360 - theta;
}

// Splits the font transform into an angle and two mirror flags by looking at where the notional up
// and right vectors land. On the axes only 0 or 90 is returned, and a half turn is expressed by
// setting both flags. At other angles the flags stay 0.
int32_t GDeviceNT::escapementAngle(FONTOBJ* font, int32_t& mirrorX, int32_t& mirrorY)
{
    mirrorX = mirrorY = 0;
    const POINTL up = transformed(font, {0, 5760});
    const POINTL right = transformed(font, {5760, 0});
    // This also catches a transform that failed, since transformed then returns (0, 0): the result
    // is angle 0 without mirroring.
    if (up.x == 0) {
        mirrorX = right.x < 0 ? 1 : 0;
        mirrorY = up.y < 0 ? 1 : 0;
        return 0;
    }
    // The text runs along the other axis. Up at (-n, 0) with right at (0, n) sets both flags, so a
    // direction of 270 degrees is reported as 90 plus a half turn.
    if (up.y == 0) {
        mirrorX = right.y > 0 ? 1 : 0;
        mirrorY = up.x < 0 ? 1 : 0;
        return 90;
    }
    return vectorAngle(up.x, up.y);
}

// Gives the full angle of the up vector, including 180 and 270, which escapementAngle reports as 0
// or 90 with mirror flags.
int32_t GDeviceNT::orientationAngle(FONTOBJ* font)
{
    const POINTL up = transformed(font, {0, 5760});
    return vectorAngle(up.x, up.y);
}

// The vertical scale is the reference and stays 1; the horizontal one becomes device width over
// device height for equal notional lengths. Lengths of 12000 across and 10000 down give 1.2. Fonts
// that are not TrueType keep 1 for both.
void GDeviceNT::fontScaleFactors(FONTOBJ* font, GFontInfo& info)
{
    info.xScale = info.yScale = 1.0f;
    if (fontKind(font) != 1) return;
    LONG probe = 10000;
    POINTL across {}, down {};
    for (;;) {
        across = transformed(font, {probe, 0});
        down = transformed(font, {0, probe});
        const bool large = std::abs(across.x) > 40000 || std::abs(across.y) > 40000 || std::abs(down.x) > 40000 ||
            std::abs(down.y) > 40000;
        // A large probe keeps rounding error in the ratio small, but it is halved until each
        // device coordinate is at most 40000. The test on probe ends the loop at 1 even for an
        // extreme transform.
        if (!large || probe <= 1) break;
        probe /= 2;
    }
    const int32_t width = static_cast<int32_t>(vectorLength(across.x, across.y));
    const int32_t height = static_cast<int32_t>(vectorLength(down.x, down.y));
    // A failed or collapsed transform gives height 0; both scales then stay 1 and there is no
    // division by zero.
    if (height == 0) return;
    FLOATOBJ quotient, divisor;
    FLOATOBJ_SetLong(&quotient, width);
    FLOATOBJ_SetLong(&divisor, height);
    FLOATOBJ_Div(&quotient, &divisor);
    info.xScale = FLOATOBJ_GetFloat(&quotient);
}

// Fills the description from the font metrics, with lengths converted to device units. The slot
// affects only the character set and, for glyph indices, the character range. Without metrics the
// description is left as the caller passed it.
void GDeviceNT::describeFont(GFontInfo& info, FONTOBJ* font, uint32_t slot)
{
    const IFIMETRICS* metrics = FONTOBJ_pifi(font);
    if (metrics == nullptr) return;
    info.yResolution = clampedShort(font->sizLogResPpi.cy);
    info.xResolution = clampedShort(font->sizLogResPpi.cx);
    info.ascent = deviceLength(font, {0, metrics->fwdWinAscender});
    // The part of ascender plus descender that exceeds the em: 1854 + 434 - 2048 leaves 240
    // notional units.
    info.internalLeading =
        deviceLength(font, {0, metrics->fwdWinDescender + metrics->fwdWinAscender - metrics->fwdUnitsPerEm});
    const int32_t em = deviceLength(font, {0, metrics->fwdUnitsPerEm});
    // The Mac descender is negative below the baseline, so subtracting it adds its depth. Ascender
    // 1854, line gap 67 and descender -434 make 2355; less the Windows height of 2288, 67 units
    // remain.
    const int32_t gap = metrics->fwdMacAscender + metrics->fwdMacLineGap - metrics->fwdMacDescender -
        metrics->fwdWinAscender - metrics->fwdWinDescender;
    // Scales the gap by the device em and rounds up: 67 units at em 100 and 2048 units per em give
    // (6700 + 2047) / 2048 = 4. Adding the divisor less one rounds up only for positive values,
    // which the test ensures.
    info.externalLeading = gap > 0 && metrics->fwdUnitsPerEm > 0
        ? clampedShort((int64_t(gap) * em + metrics->fwdUnitsPerEm - 1) / metrics->fwdUnitsPerEm)
        : 0;
    info.isItalic = (metrics->fsSelection & FM_SEL_ITALIC) != 0 ? 1 : 0;
    info.isUnderline = (metrics->fsSelection & FM_SEL_UNDERSCORE) != 0 ? 1 : 0;
    info.isStrikeOut = (metrics->fsSelection & FM_SEL_STRIKEOUT) != 0 ? 1 : 0;
    info.weight = metrics->usWinWeight;
    info.characterSet = slotSymbolSet(*metrics, slot);
    fontScaleFactors(font, info);
    info.emSize = static_cast<int16_t>(em);
    info.isFixedPitch = (metrics->flInfo & FM_INFO_CONSTANT_WIDTH) != 0 ? 1 : 0;
    // The high four bits hold the Windows font family; values outside 0x10 (roman) to 0x50
    // (decorative) become 0, meaning don't care.
    const int32_t family = metrics->jWinPitchAndFamily & 0xF0;
    info.family = family >= 0x10 && family <= 0x50 ? family : 0;
    info.averageCharWidth = deviceLength(font, {metrics->fwdAveCharWidth, 0});
    info.maxCharWidth = deviceLength(font, {metrics->fwdMaxCharInc, 0});
    info.firstCharacter = metrics->wcFirstChar;
    info.lastCharacter = metrics->wcLastChar;
    info.defaultCharacter = metrics->wcDefaultChar;
    info.breakCharacter = metrics->wcBreakChar;
    // In this slot the characters are glyph numbers, so the range runs from 0 to the glyph count
    // less one. The count is the 16-bit value at byte 4 of "maxp", hence the demand for at least 6
    // bytes. Without the table the last character is 0xFFFE.
    if (slot == kGlyphIndexSlot && fontKind(font) == 1) {
        const GFontConsumerRecord* record = GFontConsumerRecord::of(font);
        uint32_t offset = 0;
        uint16_t glyphs = 0xFFFF;
        if (record != nullptr &&
            TrueTypeImage::TTFindTable(record->image, record->imageSize, record->fontOffset, kMaxpTag, offset) >= 6)
            glyphs = kv::platform::ReadBigEndian16(record->image + offset + 4);
        info.firstCharacter = 0;
        info.lastCharacter = static_cast<uint16_t>(glyphs - 1);
    }
    const std::u16string family16 = metricsString(*metrics, metrics->dpwszFamilyName);
    // A leading '@' is the Windows mark for the vertical variant of a font. It becomes a flag here
    // and is dropped from the face name.
    info.isVertical = !family16.empty() && family16[0] == u'@' ? 1 : 0;
    info.faceName = RWCString(ansiOf(info.isVertical != 0 ? family16.substr(1) : family16).c_str());
    info.unitsPerEm = metrics->fwdUnitsPerEm;
}

// Asks the PDL generator for a printer font like the description and returns 1 when bit 0x08 of
// the result is set. The font must not be null. Without a generator the answer is 0, with
// queryResult 1 and no entry.
int GDeviceNT::queryDeviceFont(
    GFontInfo& description, int32_t kind, FONTOBJ* font, uint32_t& queryResult, const GDeviceFontDescription** entry)
{
    queryResult = 1;
    if (entry != nullptr) *entry = nullptr;
    GPdlGenerator* pdl = generator();
    if (pdl == nullptr) return 0;
    uint16_t weight = description.weight;
    // Simulated bold adds 300 only to weights up to 400, so 400 is queried as 700 while a font
    // already at 600 stays there. The description itself is not changed.
    if ((font->flFontType & FO_SIM_BOLD) != 0 && weight <= 400)
        weight = static_cast<uint16_t>(std::min(weight + 300, 1000));
    const int32_t italic = (font->flFontType & FO_SIM_ITALIC) != 0 ? 1 : description.isItalic;
    const char* mapping = nullptr;
    const GDeviceFontDescription* match = nullptr;
    queryResult = pdl->queryFont(description, kind, 0, mapping, italic, weight, match);
    if (entry != nullptr) *entry = match;
    GFontConsumerRecord* record = GFontConsumerRecord::of(font);
    // The first word of the mapping is its length in words. The table is copied, so the record
    // does not rely on the generator's memory, and the first one received is kept for all slots of
    // the font.
    if (mapping != nullptr && record != nullptr && !record->coverage) {
        uint16_t words = 0;
        std::memcpy(&words, mapping, sizeof words);
        if (words != 0) {
            record->coverage.reset(new (std::nothrow) uint16_t[words]);
            if (record->coverage) std::memcpy(record->coverage.get(), mapping, size_t(words) * 2);
        }
    }
    return (queryResult & 0x08) != 0 ? 1 : 0;
}

// Returns 1 when the printer font has each character of the string. With coverage mode off the
// answer is 0; with it on but no table stored, the font counts as complete and the answer is 1. An
// empty string passes once the table is accepted.
int GDeviceNT::isStringCovered(STROBJ* string, FONTOBJ* font)
{
    const GFontConsumerRecord* record = GFontConsumerRecord::of(font);
    if (record == nullptr || record->coverageMode == 0) return 0;
    if (!record->coverage) return 1;
    const uint16_t* table = record->coverage.get();
    const uint16_t words = table[0];
    if (words < 5) return 0;
    // Word 1 holds twice the segment count. A value of 4 means two segments: range ends in words 5
    // and 6, one word skipped, range starts in words 8 and 9, so the table needs at least 10
    // words.
    const uint32_t segments = table[1] / 2;
    if (5 + 2 * uint64_t(segments) + 1 > words) return 0;
    const uint16_t* ends = table + 5;
    const uint16_t* starts = ends + segments + 1;
    if (string == nullptr || string->pwszOrg == nullptr) return 0;
    for (ULONG i = 0; i < string->cGlyphs; ++i) {
        const uint16_t c = static_cast<uint16_t>(string->pwszOrg[i]);
        uint32_t s = 0;
        // Relies on the ends being in ascending order: the first segment that ends at or after the
        // character is the only one that can contain it, so a start above the character means a
        // gap.
        while (s < segments && ends[s] < c)
            ++s;
        if (s == segments || starts[s] > c) return 0;
    }
    return 1;
}

// Infers an East Asian code page from the languages of the font's name records. The first matching
// Windows record wins, and in a collection the members are searched in order. Returns 0 with code
// page 0 when none matches.
int GDeviceNT::codePageFromNameTable(const uint8_t* image, uint32_t imageSize, uint32_t& codePage)
{
    codePage = 0;
    const uint32_t members = TrueTypeImage::memberCount(image, imageSize);
    const bool collection = image != nullptr && imageSize >= 4 && kv::platform::ReadBigEndian32(image) == 0x74746366;
    // A plain font goes through the loop once with start 0; only a file beginning with "ttcf" has
    // its member offsets looked up.
    for (uint32_t member = 0; member < (collection ? members : 1); ++member) {
        uint32_t start = 0, offset = 0, length = 0;
        if (collection && !TrueTypeImage::memberStart(image, imageSize, member, start)) continue;
        if (!TrueTypeImage::nameTable(image, imageSize, start, offset, length)) continue;
        const uint8_t* table = image + offset;
        const uint16_t count = kv::platform::ReadBigEndian16(table + 2);
        for (uint32_t i = 0; i < count; ++i) {
            // Name records are 12 bytes each and follow a 6-byte header. Platform 3 is Windows,
            // where the language at byte 4 is a Windows language identifier such as 0x0411 for
            // Japanese.
            const uint8_t* record = table + 6 + i * 12;
            if (kv::platform::ReadBigEndian16(record) != 3) continue;
            switch (kv::platform::ReadBigEndian16(record + 4)) {
            case 0x0411:
                codePage = 932;
                return 1;
            case 0x0404:
            case 0x0C04:
                codePage = 950;
                return 1;
            case 0x0804:
            case 0x1004:
                codePage = 936;
                return 1;
            case 0x0412:
                codePage = 949;
                return 1;
            default:
                break;
            }
        }
    }
    return 0;
}

// Chooses the slot for a string in three steps: find the character set, find its place among the
// font's 16 sets, then let printer font matches and coverage decide. It stores query results and
// the coverage mode in the record, so prepareFontRecord must have run first; without a record or
// metrics the general slot is returned.
uint32_t GDeviceNT::selectFontSlot(FONTOBJ* font, STROBJ* string)
{
    const IFIMETRICS* metrics = FONTOBJ_pifi(font);
    GFontConsumerRecord* record = GFontConsumerRecord::of(font);
    if (metrics == nullptr || record == nullptr) return kGeneralSlot;
    uint32_t charSet = 255;
    bool doubleByte = false;
    if (metrics->jWinCharSet == kSymbolCharSet) {
        charSet = kSymbolCharSet;
    } else {
        uint32_t codePage = STROBJ_dwGetCodePage(string);
        if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) doubleByte = true;
        // Only when the string reports no code page is the font's own name table consulted. The
        // code pages it can yield are all double-byte ones.
        if (codePage == 0 && fontKind(font) == 1 && record->image != nullptr) {
            uint32_t found = 0;
            if (codePageFromNameTable(record->image, record->imageSize, found) == 1) {
                codePage = found;
                doubleByte = true;
            }
        }
        charSet = charSetForCodePage(codePage);
    }
    uint32_t index = kGeneralSlot;
    if (charSet != 255) {
        uint8_t sets[16];
        characterSets(*metrics, sets);
        for (uint32_t i = 0; i < 16; ++i) {
            if (sets[i] == charSet) {
                index = i;
                break;
            }
        }
    }
    const FLONG accel = string != nullptr ? string->flAccel : 0;
    // The glyph index test comes first because such strings carry glyph numbers, for which
    // character sets have no meaning. Both early returns leave the slot unqueried, so a later
    // string can still trigger the query.
    if ((accel & SO_GLYPHINDEX_TEXTOUT) != 0) return kGlyphIndexSlot;
    if ((accel & SO_DO_NOT_SUBSTITUTE_DEVICE_FONT) != 0) return doubleByte ? index : kGeneralSlot;
    GFontConsumerRecord::SlotEntry& entry = record->slots[index];
    if (entry.queried == 0) {
        // Marked before the query, so an unsuccessful one is not repeated for every string.
        entry.queried = 1;
        if (fontKind(font) == 1 || ((metrics->flInfo & 0x80000000) != 0 && (metrics->flInfo & 0x40000) != 0)) {
            GFontInfo description;
            description.xScale = description.yScale = 0.0f;
            describeFont(description, font, index);
            entry.matched = static_cast<uint32_t>(queryDeviceFont(description, 1, font, entry.queryResult));
            GFontConsumerRecord::SlotEntry& general = record->slots[kGeneralSlot];
            // The general slot is queried along with the first character set slot, since the
            // coverage mode and the fallback below depend on its result. The same description is
            // reused with character set 16, the general value.
            if (index < 16 && general.queried == 0) {
                general.queried = 1;
                description.characterSet = 16;
                general.matched = static_cast<uint32_t>(queryDeviceFont(description, 1, font, general.queryResult));
            }
        }
        if (record->slots[kGeneralSlot].matched != 0 && charSet != kSymbolCharSet) record->coverageMode = 1;
    }
    if (entry.matched != 0) {
        // With coverage mode off, a match is enough to use the slot for the whole string. With it
        // on, each string is checked, so one font may give different slots for different strings.
        if (record->coverageMode == 0) return index;
        if (isStringCovered(string, font) != 0) {
            // realizeFont reads queryResult from the slot it is given, so the general slot's
            // result has to be carried over to the printer font slot.
            record->slots[kPrinterFontSlot].queryResult = record->slots[kGeneralSlot].queryResult;
            return kPrinterFontSlot;
        }
        return index == kGeneralSlot || doubleByte ? index : kGeneralSlot;
    }
    if ((osMajorVersion() < 5 && charSet == kSymbolCharSet) || doubleByte) return index;
    return kGeneralSlot;
}

// Collects what both realising methods hand to an engine font. The font must have metrics, which
// both callers check, because describeFont would otherwise leave the description unfilled.
GFontRequest GDeviceNT::fontRequest(FONTOBJ* font, uint32_t fontKey, uint32_t slot, int32_t* escapementOut)
{
    GFontRequest request;
    request.fontId = static_cast<int32_t>(fontKey);
    request.owner = this;
    describeFont(request.info, font, slot);
    int32_t mirrorX = 0, mirrorY = 0;
    const int32_t escapement = escapementAngle(font, mirrorX, mirrorY);
    if (escapementOut != nullptr) *escapementOut = escapement;
    // Mirroring travels as a negative scale. realizeFont later tests for the sign when the printer
    // cannot stretch.
    if (mirrorX != 0) request.info.xScale = -request.info.xScale;
    if (mirrorY != 0) request.info.yScale = -request.info.yScale;
    GFontRendition& r = request.rendition;
    r.escapement = GAngle(static_cast<float>(escapement));
    r.orientation = r.escapement;
    r.requestedItalic = (font->flFontType & FO_SIM_ITALIC) != 0 ? 1 : request.info.isItalic;
    // Differs from queryDeviceFont in having no limit at 400: a simulated bold on weight 700
    // requests 1000, where the cap takes effect.
    r.requestedWeight = (font->flFontType & FO_SIM_BOLD) != 0
        ? static_cast<uint16_t>(std::min(request.info.weight + 300, 1000))
        : request.info.weight;
    r.requestedUnderline = request.info.isUnderline;
    r.requestedStrikeOut = request.info.isStrikeOut;
    r.flags = 1;
    r.auxiliaryAngle = GAngle(static_cast<float>(orientationAngle(font)));
    r.auxiliaryValue = 16;
    r.auxiliaryWord = 4;
    return request;
}

// Chooses between a bitmap font and a GTTFont from the slot, the printer's capabilities and the
// size. The caller owns the returned font; null means no record, no metrics or no memory.
GFont* GDeviceNT::realizeFont(FONTOBJ* font, uint32_t slot, int32_t forceBitmap)
{
    GFontConsumerRecord* record = GFontConsumerRecord::of(font);
    const IFIMETRICS* metrics = FONTOBJ_pifi(font);
    if (record == nullptr || metrics == nullptr) return nullptr;
    // Stands in for slots beyond the record's table, so the later tests on entry need no bounds
    // check of their own.
    const GFontConsumerRecord::SlotEntry noEntry;
    const GFontConsumerRecord::SlotEntry& entry = slot < GFontConsumerRecord::kSlots ? record->slots[slot] : noEntry;
    int32_t device = slot < 16 ? static_cast<int32_t>(entry.matched) : (slot == 17 || slot == 19 ? 1 : 0);
    const bool raster = fontKind(font) == 0;
    const bool simBold = (font->flFontType & FO_SIM_BOLD) != 0;
    const bool simItalic = (font->flFontType & FO_SIM_ITALIC) != 0;

    int32_t escapement = 0;
    GFontRequest request = fontRequest(font, record->fontKey, slot, &escapement);
    GFontRendition& r = request.rendition;
    r.flags = slot == kPrinterFontSlot ? 2 : 1;

    // These values hold only when there is no capabilities object at all. Once there is one, each
    // is replaced by its bit.
    bool rotate = true, stretch = true, italic = true, bold = true, flag22 = false, download = false;
    const GConfiguration* config = configuration();
    if (const MPersistentObject* caps = config != nullptr ? config->findByKey(eAttr_Capabilities) : nullptr) {
        // A missing table has no bit set.
        const auto* text = dynamic_cast<const GCapabilities*>(caps->findByKey(eAttr_TextCapabilities));
        const auto* alternate = dynamic_cast<const GCapabilities*>(caps->findByKey(eAttr_AlternateTextCapabilities));
        const auto bit = [](const GCapabilities* table, uint32_t n) { return table != nullptr && table->isSet(n); };
        rotate = bit(text, 19);
        stretch = bit(text, 20);
        italic = bit(text, 11);
        bold = bit(text, 10);
        flag22 = bit(text, 22);
        download = bit(alternate, 21);
    }
    bool bitmap = forceBitmap != 0;
    // A printer that cannot stretch or mirror a font gets bitmap glyphs; the
    // decision by size below must not undo that.
    if (!stretch &&
        (request.info.xScale != request.info.yScale || request.info.xScale < 0 || request.info.yScale < 0)) {
        bitmap = true;
        download = false;
    }
    // With this option at 1, a matched printer font is treated as if it had not matched. Flag bits
    // 1 and 2 are swapped together with device so that the two stay in agreement.
    if (postScriptOptionB() == 1) {
        if (device != 0) {
            r.flags = (r.flags | 1) & ~2u;
            device = 0;
        }
    } else if (device != 0) {
        r.flags = (r.flags & ~1u) | 2;
    }
    if ((entry.queryResult & 0x80) != 0) r.flags |= 4;
    if ((r.flags & 2) == 0 && flag22) r.flags |= 4;
    if (device == 0) {
        if ((escapement != 0 && !rotate) || (simItalic && !italic) || (simBold && !bold) || (r.flags & 4) != 0) {
            bitmap = true;
            download = false;
        }
        if (!download && escapement != 0 && (simBold || simItalic)) bitmap = true;
    }
    if (request.info.isVertical != 0) {
        bitmap = true;
        download = false;
    }
    if (download && device == 0) {
        // This drops earlier requests for bitmaps, forceBitmap included. Conditions that must
        // survive have cleared download above and so never reach this point.
        bitmap = false;
        const auto y = static_cast<uint16_t>(request.info.yResolution);
        const auto em = static_cast<uint16_t>(request.info.emSize);
        // Ten points in device units: at 600 dpi the limit is 6000 / 72 = 83, so an em of 83 or
        // less becomes a bitmap. The option below raises the limit to fifty points, which is 416
        // at 600 dpi.
        if (static_cast<uint16_t>(y * 10 / 72) >= em) bitmap = true;
        if (postScriptOptionA() == 1 && static_cast<uint16_t>(y * 50 / 72) >= em) bitmap = true;
        if (metrics->jWinCharSet == kSymbolCharSet) bitmap = true;
    }
    std::unique_ptr<GFont> made;
    // For a matched printer font, result bit 0x40 overrules the wish for bitmaps, and the GTTFont
    // below is made instead.
    if ((bitmap || raster) && (device == 0 || (entry.queryResult & 0x40) == 0)) {
        if (fontKind(font) == 1) r.flags = (r.flags | 1) & ~2u;
        made.reset(new (std::nothrow) GBitmapFont(request));
    }
    if (!made) {
        made.reset(new (std::nothrow) GTTFont(request));
        // A font that is not marked for the printer (bit 2 clear) needs its own data. If there is
        // none, a bitmap font takes its place.
        if (made && (r.flags & 2) == 0 && made->hasFontData() == 0) {
            r.flags = (r.flags | 1) & ~2u;
            made.reset(new (std::nothrow) GBitmapFont(request));
        }
    }
    return made.release();
}

// A shorter choice than realizeFont: capabilities, size and printer matches play no part, and the
// flags stay at 1 as fontRequest set them. Lack of font data always leads to a bitmap font. The
// caller owns the result, which may be null.
GFont* GDeviceNT::realizeFontForManagement(FONTOBJ* font, uint32_t slot, int32_t preferBitmap)
{
    GFontConsumerRecord* record = GFontConsumerRecord::of(font);
    if (record == nullptr || FONTOBJ_pifi(font) == nullptr) return nullptr;
    GFontRequest request = fontRequest(font, record->fontKey, slot);
    if (preferBitmap != 0 || fontKind(font) == 0) return new (std::nothrow) GBitmapFont(request);
    std::unique_ptr<GFont> made(new (std::nothrow) GTTFont(request));
    if (made && made->hasFontData() == 0) made.reset(new (std::nothrow) GBitmapFont(request));
    return made.release();
}
