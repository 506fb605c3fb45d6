#pragma once
#include <cstdint>

struct XLStream;

// One writer per PCL XL operator and form the PCL XL generator emits: each
// writes the operator's attributes in a fixed order with fixed value types,
// then the operator byte. Coordinates are signed 16-bit device units.

void XLBeginSession(XLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport);
void XLEndSession(XLStream* stream);
void XLEndPage(XLStream* stream, uint16_t copies);
void XLOpenDataSource(XLStream* stream, uint8_t sourceType, uint8_t dataOrg);
void XLCloseDataSource(XLStream* stream);

// Fonts and characters.
void XLBeginFontHeader(XLStream* stream, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat);
void XLReadFontHeader(XLStream* stream, uint16_t headerLength);
void XLEndFontHeader(XLStream* stream);
void XLBeginChar(XLStream* stream, const uint8_t* fontName, uint16_t nameLength);
void XLReadChar(XLStream* stream, uint16_t charCode, uint32_t charDataSize);
void XLEndChar(XLStream* stream);
void XLRemoveFont(XLStream* stream, const uint8_t* fontName, uint16_t nameLength);
void XLSetCharAttributes(XLStream* stream, uint8_t writingMode);
void XLSetCharAngle(XLStream* stream, float angle);
void XLSetCharScale(XLStream* stream, float x, float y);
void XLSetCharShear(XLStream* stream, float x, float y);
void XLSetCharBoldValue(XLStream* stream, float value);
void XLSetCharSubMode(XLStream* stream, const uint8_t* modes, uint16_t count);
void XLSetFont(XLStream* stream, const uint8_t* fontName, uint16_t nameLength, float charSize, uint16_t symbolSet);

// Graphic state.
void XLSetClipReplace(XLStream* stream, uint8_t clipRegion);
void XLSetClipRectangle(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t clipRegion);
void XLSetClipToPage(XLStream* stream);
void XLSetClipMode(XLStream* stream, uint8_t clipMode);
void XLSetBrushSourceGray(XLStream* stream, uint8_t grayLevel);
void XLSetBrushSourceNull(XLStream* stream);
void XLSetBrushSourcePattern(XLStream* stream, int16_t patternId);
void XLSetBrushSourceRGB(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue);
void XLSetPenSourceGray(XLStream* stream, uint8_t grayLevel);
void XLSetPenSourceNull(XLStream* stream);
void XLSetPenSourcePattern(XLStream* stream, int16_t patternId);
void XLSetPenSourceRGB(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue);
void XLSetColorSpace(XLStream* stream, uint8_t colorSpace);
void XLSetColorSpacePalette(
    XLStream* stream, uint8_t colorSpace, uint8_t paletteDepth, const uint8_t* palette, uint16_t paletteLength);
void XLSetCursor(XLStream* stream, int16_t x, int16_t y);
void XLSetHalftoneMethod(XLStream* stream, uint16_t sizeX, uint16_t sizeY, uint8_t depth, uint8_t dataType);
void XLSetFillMode(XLStream* stream, uint8_t fillMode);
void XLSetLineDash(XLStream* stream, const uint16_t* dashes, uint16_t count, uint16_t offset);
void XLSetLineSolid(XLStream* stream);
void XLSetLineCap(XLStream* stream, uint8_t cap);
void XLSetLineJoin(XLStream* stream, uint8_t join);
void XLSetMiterLimit(XLStream* stream, uint16_t miterLength);
void XLSetPageDefaultCTM(XLStream* stream);
void XLSetPageOrigin(XLStream* stream, int16_t x, int16_t y);
void XLSetPageRotation(XLStream* stream, int16_t angle);
void XLSetPageScale(XLStream* stream, float x, float y);
void XLSetPatternTxMode(XLStream* stream, uint8_t txMode);
void XLSetPenWidth(XLStream* stream, uint16_t width);
void XLSetROP(XLStream* stream, uint8_t rop3);
void XLSetSourceTxMode(XLStream* stream, uint8_t txMode);

// Paths.
void XLCloseSubPath(XLStream* stream);
void XLNewPath(XLStream* stream);
void XLPaintPath(XLStream* stream);
void XLArcPath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY, uint8_t direction);
void XLBezierPath(XLStream* stream, int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t endX, int16_t endY);
// The points follow as embedded data, written by the caller.
void XLBezierRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType);
void XLChordPath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY);
void XLEllipsePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLLinePath(XLStream* stream, int16_t x, int16_t y);
// The points follow as embedded data, written by the caller.
void XLLineRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType);
void XLPiePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY);
void XLRectanglePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLRoundRectanglePath(
    XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t width, uint16_t height);

// Text with 8-bit or 16-bit codes, optionally with X and/or Y spacing. A
// single spacing array whose values all lie in 0 to 255 goes out as a ubyte
// array, otherwise as a sint16 array; both together are always sint16.
void XLText(XLStream* stream, const uint8_t* codes, uint16_t count);
void XLTextX(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing);
void XLTextY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* ySpacing);
void XLTextXY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing);
void XLText16(XLStream* stream, const uint16_t* codes, uint16_t count);
void XLText16X(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* xSpacing);
void XLText16Y(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* ySpacing);
void XLText16XY(
    XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing);

// Raster images, patterns and scan lines.
void XLBeginImage(XLStream* stream, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
    uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight);
// The rows follow as embedded data, written by the caller.
void XLReadImage(XLStream* stream, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode);
void XLEndImage(XLStream* stream);
void XLBeginRastPattern(XLStream* stream, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
    uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight, int16_t patternId,
    uint8_t persistence);
void XLReadRastPattern(XLStream* stream, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode);
void XLEndRastPattern(XLStream* stream);
void XLBeginScan(XLStream* stream);
void XLEndScan(XLStream* stream);
// The operator and the head of its data block; the caller then writes the
// pairs as raw uint16 values, 4 bytes a pair.
void XLScanLineRel(XLStream* stream, uint16_t y, uint16_t x, uint16_t pairCount);

// VendorUnique extensions (the high half of each tag is 0x6B76).
void XLVendorUnique0002(XLStream* stream, uint8_t attr1);
void XLVendorUnique0001(XLStream* stream, uint8_t attr1, uint8_t attr2);
void XLVendorUnique1001(XLStream* stream, uint8_t attr1, uint16_t attr2);
void XLVendorUnique1002(XLStream* stream, uint8_t attr1, uint16_t attr2);
// The data bytes follow the operator raw, without an embedded-data prefix.
void XLVendorUnique1003(XLStream* stream, uint8_t attr2, uint16_t attr1, const uint8_t* data, uint32_t length);
// One of the 30 extensions 0x6B763001 to 0x6B76301E, by table index 0 to 29
// (index 0 is 0x6B76301B); an index outside the table writes nothing.
void XLWriteVendorUnique(XLStream* stream, int index, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t e,
    uint8_t f, float g, float h, uint16_t l);
// The tag at a table index, or 0 outside the table.
uint32_t XLVendorUniqueTag(int index);
