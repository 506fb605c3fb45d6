/*
 * Turns a CapabilitySources snapshot into the two records that describe a PDEV to the graphics
 * engine. FillGdiInfo overwrites selected fields of the record it is given, while FillDevInfo
 * clears its record first and returns the palette its caller has to make. In raster mode both
 * choose a pixel format from colourDepthMode and twoLevelPalette by the same chain of tests, so
 * the halftone output format and the dither format agree; change the two chains together.
 */
#include "render/DeviceCapabilityRecords.h"

#include "engine/device/GMedia.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/GCapabilities.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr FLONG kVectorGraphicsCaps =
    GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL | GCAPS_HALFTONE | GCAPS_OPAQUERECT | GCAPS_DONTJOURNAL;
constexpr FLONG kRasterGraphicsCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;
constexpr LONG kNormalWeight = 400;
constexpr USHORT kDitherCell = 16;
constexpr ULONG kDevicePelsDPI = 600;
constexpr ULONG kBlackWhite[] = {0x000000, 0xFFFFFF};

// The main text table's bits and the capability each stands for.
constexpr struct {
    uint32_t bit;
    ULONG capability;
} kTextCaps[] = {
    {14, TC_OP_CHARACTER},
    {16, TC_OP_STROKE},
    {15, TC_CP_STROKE},
    {4, TC_CR_90},
    {5, TC_CR_ANY},
    {6, TC_SF_X_YINDEP},
    {7, TC_SA_DOUBLE},
    {8, TC_SA_INTEGER},
    {9, TC_SA_CONTIN},
    {11, TC_IA_ABLE},
    {12, TC_UA_ABLE},
    {13, TC_SO_ABLE},
};
// Looked up in the vertical table, not the main one, so it stays out of kTextCaps.
constexpr uint32_t kVerticalBit = 3;

// The primaries, white and dyes of the device, in units of 1/10000.
constexpr COLORINFO kColourInfo = {{6810, 3050, 0}, {2260, 6550, 0}, {1810, 500, 0}, {2000, 2450, 0}, {5210, 2100, 0},
    {4750, 5100, 0}, {3324, 3474, 10000}, 10000, 10000, 10000, 1422, 952, 787, 495, 324, 248};

// A missing table counts as one with no bits set, so callers pass optional tables unchecked.
bool isSet(const GCapabilities* table, uint32_t bit) { return table != nullptr && table->isSet(bit); }

ULONG textCaps(const CapabilitySources& s)
{
    ULONG caps = 0;
    for (const auto& each : kTextCaps)
        if (isSet(s.textTable, each.bit)) caps |= each.capability;
    if (isSet(s.verticalTable, kVerticalBit)) caps |= TC_VA_ABLE;
    return caps;
}

// Millimetres of a length in dots at a resolution, truncated.
ULONG millimetres(int32_t dots, uint16_t dpi)
{
    // An inch is 25.4 mm, kept in integers as 254 / 10 with a 64-bit product: 4800 dots at 600 dpi
    // give 1219200 / 6000 = 203. A resolution of 0 answers 0 instead of dividing by it.
    return dpi == 0 ? 0 : static_cast<ULONG>(int64_t(dots) * 254 / (int64_t(dpi) * 10));
}

void setFace(LOGFONTW& font, const char16_t* face)
{
    // Clearing the whole array supplies the terminator: the loop copies none and stops one short
    // of LF_FACESIZE.
    std::memset(font.lfFaceName, 0, sizeof font.lfFaceName);
    for (size_t i = 0; face[i] != u'\0' && i + 1 < LF_FACESIZE; ++i)
        font.lfFaceName[i] = face[i];
}

}  // namespace

void FillGdiInfo(const CapabilitySources& s, GDIINFO& info)
{
    const ULONG x = static_cast<ULONG>(s.xResolution);
    const ULONG y = static_cast<ULONG>(s.yResolution);
    info.ulVersion = s.specVersion;
    info.ulTechnology = DT_RASPRINTER;
    if (s.media != nullptr) {
        const GMedia& media = *s.media;
        info.ulHorzSize = millimetres(media.printableSize().x(), media.xResolution());
        info.ulVertSize = millimetres(media.printableSize().y(), media.yResolution());
        info.ulHorzRes = static_cast<ULONG>(media.printableSize().x());
        info.ulVertRes = static_cast<ULONG>(media.printableSize().y());
        info.ptlPhysOffset = {media.printableOrigin().x(), media.printableOrigin().y()};
        info.szlPhysSize = {media.paperSize().x(), media.paperSize().y()};
    }
    info.cBitsPixel = s.colourDepthMode == 1                           ? 24
        : (s.applicationFlags & ApplicationFlag::kEightBitPixels) != 0 ? 8
                                                                       : 1;
    info.cPlanes = 1;
    if (s.twoColours) {
        info.ulNumColors = 2;
    } else {
        // The product of bits and planes is taken as 8 bits.
        const auto shift = static_cast<uint8_t>(info.cBitsPixel * info.cPlanes);
        // 24 bits give 16777216, whose low 16 bits are zero, so it drops to 16777215; 8 bits give
        // 256, and 1 bit gives 2, raised to 256. The guard keeps the shift below the width of a
        // ULONG.
        ULONG colours = shift < 32 ? ULONG(1) << shift : 0;
        colours = std::max<ULONG>(colours, 256);
        if ((colours & 0xFFFF) == 0) --colours;
        info.ulNumColors = colours;
    }
    info.flRaster = 0;
    info.ulLogPixelsX = x;
    info.ulLogPixelsY = y;
    info.flTextCaps = textCaps(s);
    info.ulDACRed = info.ulDACGreen = info.ulDACBlue = 0;
    info.ulAspectX = x;
    info.ulAspectY = y;
    // Approximates the diagonal by the square root of 2, from the horizontal resolution alone: 600
    // gives 848.
    info.ulAspectXY = static_cast<ULONG>(uint64_t(x) * 1414 / 1000);
    info.xStyleStep = 1;
    info.yStyleStep = 1;
    info.denStyleStep = s.xResolution / 25;
    info.ulDevicePelsDPI = kDevicePelsDPI;
    info.ulPrimaryOrder = PRIMARY_ORDER_ABC;
    info.ulHTPatternSize = s.rasterMode ? HT_PATSIZE_16x16_M : HT_PATSIZE_6x6_M;
    info.flHTFlags = HT_FLAG_HAS_BLACK_DYE;
    // Without raster mode the palette count and ciDevice keep what the record held.
    if (!s.rasterMode) {
        info.ulHTOutputFormat = HT_FORMAT_4BPP;
        return;
    }
    if (s.colourDepthMode == 1) {
        info.ulHTOutputFormat = HT_FORMAT_24BPP;
        info.ulNumPalReg = 0;
    } else if (s.twoLevelPalette && s.colourDepthMode != 0) {
        info.ulHTOutputFormat = HT_FORMAT_1BPP;
        info.ulNumPalReg = 2;
    } else {
        info.ulHTOutputFormat = HT_FORMAT_8BPP;
        info.ulNumPalReg = 256;
    }
    info.ciDevice = kColourInfo;
    // A count of 0 marks the 24-bit case. Otherwise both counts end at the smaller one: 2 colours
    // against 256 registers leave 2 and 2.
    if (info.ulNumPalReg != 0) {
        info.ulNumColors = std::min(info.ulNumColors, info.ulNumPalReg);
        info.ulNumPalReg = info.ulNumColors;
    } else {
        info.ulNumColors = 0xFFFFFF;
    }
}

DevicePalette FillDevInfo(const CapabilitySources& s, DEVINFO& info)
{
    info = DEVINFO {};
    info.flGraphicsCaps =
        kVectorGraphicsCaps | ((s.applicationFlags & ApplicationFlag::kWideLines) != 0 ? GCAPS_GEOMETRICWIDE : 0);
    // At 600 dpi the height is (-6000 - 36) / 72 = -83; the 36 is half the divisor, so truncation
    // rounds to the nearest. GDI reads a negative height as character height, not cell height.
    LOGFONTW& font = info.lfDefaultFont;
    // A 10-point font at the vertical resolution; the division truncates
    // toward zero.
    font.lfHeight = (-10 * LONG(s.yResolution) - 36) / 72;
    font.lfWeight = kNormalWeight;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    setFace(font, u"Courier");
    info.lfAnsiVarFont = font;
    info.lfAnsiVarFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    setFace(info.lfAnsiVarFont, u"Helvetica");
    info.lfAnsiFixFont = font;
    info.cFonts = 0;

    DevicePalette palette;
    if (!s.rasterMode) {
        info.iDitherFormat = BMF_24BPP;
        return palette;
    }
    info.cxDither = info.cyDither = kDitherCell;
    if (s.colourDepthMode == 1) {
        info.iDitherFormat = BMF_24BPP;
    } else if (s.twoLevelPalette && s.colourDepthMode != 0) {
        info.iDitherFormat = BMF_1BPP;
        palette = {PAL_INDEXED, {std::begin(kBlackWhite), std::end(kBlackWhite)}};
    } else {
        info.iDitherFormat = BMF_8BPP;
        palette = {PAL_INDEXED, GreyRamp()};
    }
    // Replaces the vector capabilities set above rather than adding to them, so beziers, fills and
    // wide lines are no longer announced in raster mode.
    info.flGraphicsCaps = kRasterGraphicsCaps | (s.rasterPath ? GCAPS_DONTJOURNAL : 0);
    return palette;
}

const std::vector<ULONG>& GreyRamp()
{
    // Built once, on the first call; the reference handed out stays valid afterwards, and
    // FillDevInfo copies the entries.
    static const std::vector<ULONG> ramp = [] {
        std::vector<ULONG> entries(256);
        for (ULONG i = 0; i < entries.size(); ++i)
            entries[i] = i * 0x010101;
        return entries;
    }();
    return ramp;
}
