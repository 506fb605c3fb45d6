#pragma once
#include <concepts>
#include <cstdint>
#include <type_traits>

struct XLStream;

// One writer per PCL XL operator and form: each writes the operator's
// attributes in a fixed order with fixed value types, then the operator
// byte. Coordinates are signed 16-bit device units; the operators that take
// coordinates are offered in the other coordinate types too (below).

void XLBeginSession(XLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport);
void XLEndSession(XLStream* stream);
void XLEndPage(XLStream* stream, uint16_t copies);

// Pages by media size name or by custom size (CustomMediaSizeUnits: 0
// inches, 1 millimetres, 2 tenths of millimetres), with the media source,
// or with a media type and source.
void XLBeginPage(XLStream* stream, uint8_t orientation, const uint8_t* mediaSize, uint16_t sizeLength);
void XLBeginPageFromSource(
    XLStream* stream, uint8_t orientation, const uint8_t* mediaSize, uint16_t sizeLength, uint8_t mediaSource);
void XLBeginPageOfType(XLStream* stream, uint8_t orientation, const uint8_t* mediaSize, uint16_t sizeLength,
    const uint8_t* mediaType, uint16_t typeLength, uint8_t mediaSource);
void XLBeginPageCustom(XLStream* stream, uint8_t orientation, float width, float height, uint8_t units);
void XLBeginPageCustomFromSource(
    XLStream* stream, uint8_t orientation, float width, float height, uint8_t units, uint8_t mediaSource);
void XLBeginPageCustomOfType(XLStream* stream, uint8_t orientation, float width, float height, uint8_t units,
    const uint8_t* mediaType, uint16_t typeLength, uint8_t mediaSource);
void XLEndPageWithoutCopies(XLStream* stream);
void XLEndPageFromSource(XLStream* stream, uint16_t copies, uint8_t mediaSource);

// Comments (EchoComment asks the printer to send the data back) and
// queries.
void XLComment(XLStream* stream, const uint8_t* data, uint16_t length);
void XLEchoComment(XLStream* stream, const uint8_t* data, uint16_t length);
void XLQuery(XLStream* stream, const uint8_t* key, uint16_t length);

// Streams kept by the printer and played back by name. The bytes of each
// ReadStream follow it as embedded data, written by the caller.
void XLBeginStream(XLStream* stream, const uint8_t* name, uint16_t nameLength);
void XLReadStream(XLStream* stream, uint32_t dataLength);
void XLEndStream(XLStream* stream);
void XLExecStream(XLStream* stream, const uint8_t* name, uint16_t nameLength);
void XLRemoveStream(XLStream* stream, const uint8_t* name, uint16_t nameLength);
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
void XLSetClipIntersect(XLStream* stream, uint8_t clipRegion);
// The current path becomes the clip.
void XLSetPathToClip(XLStream* stream);
// Saves and restores the whole graphic state.
void XLPushGS(XLStream* stream);
void XLPopGS(XLStream* stream);
void XLSetBrushSourceGray(XLStream* stream, uint8_t grayLevel);
void XLSetBrushSourceNull(XLStream* stream);
void XLSetBrushSourcePattern(XLStream* stream, int16_t patternId);
void XLSetBrushSourceRGB(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue);
void XLSetPenSourceGray(XLStream* stream, uint8_t grayLevel);
void XLSetPenSourceNull(XLStream* stream);
void XLSetPenSourcePattern(XLStream* stream, int16_t patternId);
void XLSetPenSourceRGB(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue);
// The other source forms: a real gray level or colour (0 to 1), primaries
// of `depth` bits, or a pattern drawn at a new size.
void XLSetBrushSourceGrayReal(XLStream* stream, float grayLevel);
void XLSetBrushSourceRGBReal(XLStream* stream, float red, float green, float blue);
void XLSetBrushSourcePrimaries(XLStream* stream, uint8_t depth, const uint8_t* primaries, uint16_t count);
void XLSetBrushSourcePatternAt(XLStream* stream, uint16_t width, uint16_t height, int16_t patternId);
void XLSetPenSourceGrayReal(XLStream* stream, float grayLevel);
void XLSetPenSourceRGBReal(XLStream* stream, float red, float green, float blue);
void XLSetPenSourcePrimaries(XLStream* stream, uint8_t depth, const uint8_t* primaries, uint16_t count);
void XLSetPenSourcePatternAt(XLStream* stream, uint16_t width, uint16_t height, int16_t patternId);
void XLSetColorSpace(XLStream* stream, uint8_t colorSpace);
void XLSetColorSpacePalette(
    XLStream* stream, uint8_t colorSpace, uint8_t paletteDepth, const uint8_t* palette, uint16_t paletteLength);
void XLSetCursor(XLStream* stream, int16_t x, int16_t y);
void XLSetCursorRel(XLStream* stream, int16_t x, int16_t y);
void XLSetHalftoneMethod(XLStream* stream, uint16_t sizeX, uint16_t sizeY, uint8_t depth, uint8_t dataType);
// One of the printer's own matrices, optionally from a dither origin.
void XLSetHalftoneMethodDevice(XLStream* stream, uint8_t deviceMatrix);
void XLSetHalftoneMethodDeviceAt(XLStream* stream, int16_t originX, int16_t originY, uint8_t deviceMatrix);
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

// The figures: a new path holding the one shape, painted at once.
void XLChord(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX, int16_t startY,
    int16_t endX, int16_t endY);
void XLEllipse(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLPie(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX, int16_t startY,
    int16_t endX, int16_t endY);
void XLRectangle(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLRoundRectangle(
    XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t width, uint16_t height);

// The coordinate forms: sint16 (as the writers above), uint16, sint32 and
// real32. A rounded rectangle's ellipse is uint16 in the integer forms.
template <class T>
concept XLCoordinate =
    std::same_as<T, int16_t> || std::same_as<T, uint16_t> || std::same_as<T, int32_t> || std::same_as<T, float>;
template <class T>
struct XLPoint {
    T x;
    T y;
};
template <class T>
struct XLBox {
    T left;
    T top;
    T right;
    T bottom;
};
template <class T>
using XLExtent = std::conditional_t<std::is_same_v<T, float>, float, uint16_t>;

template <XLCoordinate T>
void XLArcPathOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end, uint8_t direction);
template <XLCoordinate T>
void XLBezierPathOf(XLStream* stream, XLPoint<T> control1, XLPoint<T> control2, XLPoint<T> end);
template <XLCoordinate T>
void XLChordPathOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end);
template <XLCoordinate T>
void XLChordOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end);
template <XLCoordinate T>
void XLEllipsePathOf(XLStream* stream, const XLBox<T>& box);
template <XLCoordinate T>
void XLEllipseOf(XLStream* stream, const XLBox<T>& box);
template <XLCoordinate T>
void XLLinePathOf(XLStream* stream, XLPoint<T> end);
template <XLCoordinate T>
void XLPiePathOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end);
template <XLCoordinate T>
void XLPieOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end);
template <XLCoordinate T>
void XLRectanglePathOf(XLStream* stream, const XLBox<T>& box);
template <XLCoordinate T>
void XLRectangleOf(XLStream* stream, const XLBox<T>& box);
template <XLCoordinate T>
void XLRoundRectanglePathOf(XLStream* stream, const XLBox<T>& box, XLPoint<XLExtent<T>> ellipse);
template <XLCoordinate T>
void XLRoundRectangleOf(XLStream* stream, const XLBox<T>& box, XLPoint<XLExtent<T>> ellipse);
template <XLCoordinate T>
void XLSetCursorOf(XLStream* stream, XLPoint<T> point);
template <XLCoordinate T>
void XLSetCursorRelOf(XLStream* stream, XLPoint<T> point);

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
// The same forms adding the characters' outlines to the path.
void XLTextPath(XLStream* stream, const uint8_t* codes, uint16_t count);
void XLTextPathX(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing);
void XLTextPathY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* ySpacing);
void XLTextPathXY(
    XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing);
void XLTextPath16(XLStream* stream, const uint16_t* codes, uint16_t count);
void XLTextPath16X(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* xSpacing);
void XLTextPath16Y(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* ySpacing);
void XLTextPath16XY(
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
