/*
 * Encodes PCL XL operators onto an XLStream: each public call writes its operands, each value
 * followed by the attribute that names it, and then the operator that consumes them. Small helpers
 * write one attribute or a whole family of operators, and the public functions mostly pick the
 * attribute IDs and the operator byte. Text and absolute 16-bit cursor moves instead describe
 * their output once and run it through either of two writers, depending on the room in the buffer.
 * No state is kept here and no nesting is checked, so callers must pair Begin with End and push
 * with pop themselves.
 */
#include "engine/pdl/pclxl/XLOperators.h"

#include "engine/pdl/pclxl/XLStream.h"

#include <array>
#include <cstddef>
#include <type_traits>

namespace {

// Operator bytes.
enum XLOperator : uint8_t {
    // These values go into the stream as they stand, so the numbers are part of the protocol and
    // must not be renumbered or closed up where there are gaps.
    eXLOp_BeginSession = 0x41,
    eXLOp_EndSession = 0x42,
    eXLOp_BeginPage = 0x43,
    eXLOp_EndPage = 0x44,
    eXLOp_VendorUnique = 0x46,
    eXLOp_Comment = 0x47,
    eXLOp_OpenDataSource = 0x48,
    eXLOp_CloseDataSource = 0x49,
    eXLOp_EchoComment = 0x4A,
    eXLOp_Query = 0x4B,
    eXLOp_BeginFontHeader = 0x4F,
    eXLOp_ReadFontHeader = 0x50,
    eXLOp_EndFontHeader = 0x51,
    eXLOp_BeginChar = 0x52,
    eXLOp_ReadChar = 0x53,
    eXLOp_EndChar = 0x54,
    eXLOp_RemoveFont = 0x55,
    eXLOp_SetCharAttributes = 0x56,
    eXLOp_BeginStream = 0x5B,
    eXLOp_ReadStream = 0x5C,
    eXLOp_EndStream = 0x5D,
    eXLOp_ExecStream = 0x5E,
    eXLOp_RemoveStream = 0x5F,
    // Pop has the lower byte and push the higher one, against the order one would expect, so check
    // the value and not the position when editing here.
    eXLOp_PopGS = 0x60,
    eXLOp_PushGS = 0x61,
    eXLOp_SetClipReplace = 0x62,
    eXLOp_SetBrushSource = 0x63,
    eXLOp_SetCharAngle = 0x64,
    eXLOp_SetCharScale = 0x65,
    eXLOp_SetCharShear = 0x66,
    eXLOp_SetClipIntersect = 0x67,
    eXLOp_SetClipRectangle = 0x68,
    eXLOp_SetClipToPage = 0x69,
    eXLOp_SetColorSpace = 0x6A,
    eXLOp_SetCursor = 0x6B,
    eXLOp_SetCursorRel = 0x6C,
    eXLOp_SetHalftoneMethod = 0x6D,
    eXLOp_SetFillMode = 0x6E,
    eXLOp_SetFont = 0x6F,
    eXLOp_SetLineDash = 0x70,
    eXLOp_SetLineCap = 0x71,
    eXLOp_SetLineJoin = 0x72,
    eXLOp_SetMiterLimit = 0x73,
    eXLOp_SetPageDefaultCTM = 0x74,
    eXLOp_SetPageOrigin = 0x75,
    eXLOp_SetPageRotation = 0x76,
    eXLOp_SetPageScale = 0x77,
    eXLOp_SetPatternTxMode = 0x78,
    eXLOp_SetPenSource = 0x79,
    eXLOp_SetPenWidth = 0x7A,
    eXLOp_SetROP = 0x7B,
    eXLOp_SetSourceTxMode = 0x7C,
    eXLOp_SetCharBoldValue = 0x7D,
    eXLOp_SetClipMode = 0x7F,
    eXLOp_SetPathToClip = 0x80,
    eXLOp_SetCharSubMode = 0x81,
    eXLOp_CloseSubPath = 0x84,
    eXLOp_NewPath = 0x85,
    eXLOp_PaintPath = 0x86,
    eXLOp_ArcPath = 0x91,
    eXLOp_BezierPath = 0x93,
    eXLOp_BezierRelPath = 0x95,
    eXLOp_Chord = 0x96,
    eXLOp_ChordPath = 0x97,
    eXLOp_Ellipse = 0x98,
    eXLOp_EllipsePath = 0x99,
    eXLOp_LinePath = 0x9B,
    eXLOp_LineRelPath = 0x9D,
    eXLOp_Pie = 0x9E,
    eXLOp_PiePath = 0x9F,
    eXLOp_Rectangle = 0xA0,
    eXLOp_RectanglePath = 0xA1,
    eXLOp_RoundRectangle = 0xA2,
    eXLOp_RoundRectanglePath = 0xA3,
    eXLOp_Text = 0xA8,
    eXLOp_TextPath = 0xA9,
    eXLOp_BeginImage = 0xB0,
    eXLOp_ReadImage = 0xB1,
    eXLOp_EndImage = 0xB2,
    eXLOp_BeginRastPattern = 0xB3,
    eXLOp_ReadRastPattern = 0xB4,
    eXLOp_EndRastPattern = 0xB5,
    eXLOp_BeginScan = 0xB6,
    eXLOp_EndScan = 0xB8,
    eXLOp_ScanLineRel = 0xB9
};

// Attribute IDs.
enum XLAttribute : uint8_t {
    // Attribute IDs and operators share the same byte range: 0x41 is BeginSession as an operator
    // and ArcDirection as an attribute. Being separate enum types, they cannot be swapped by
    // mistake in the helpers below, since one enum does not convert to the other.
    eXLAttr_PaletteDepth = 0x02,
    eXLAttr_ColorSpace = 0x03,
    eXLAttr_NullBrush = 0x04,
    eXLAttr_NullPen = 0x05,
    eXLAttr_PaletteData = 0x06,
    eXLAttr_PatternSelectID = 0x08,
    eXLAttr_GrayLevel = 0x09,
    eXLAttr_RGBColor = 0x0B,
    eXLAttr_NewDestinationSize = 0x0D,
    eXLAttr_PrimaryArray = 0x0E,
    eXLAttr_PrimaryDepth = 0x0F,
    eXLAttr_DeviceMatrix = 0x21,
    eXLAttr_DitherMatrixDataType = 0x22,
    eXLAttr_DitherOrigin = 0x23,
    eXLAttr_MediaSize = 0x25,
    eXLAttr_MediaSource = 0x26,
    eXLAttr_MediaType = 0x27,
    eXLAttr_Orientation = 0x28,
    eXLAttr_PageAngle = 0x29,
    eXLAttr_PageOrigin = 0x2A,
    eXLAttr_PageScale = 0x2B,
    eXLAttr_ROP3 = 0x2C,
    eXLAttr_TxMode = 0x2D,
    eXLAttr_CustomMediaSize = 0x2F,
    eXLAttr_CustomMediaSizeUnits = 0x30,
    eXLAttr_PageCopies = 0x31,
    eXLAttr_DitherMatrixSize = 0x32,
    eXLAttr_DitherMatrixDepth = 0x33,
    eXLAttr_ArcDirection = 0x41,
    eXLAttr_BoundingBox = 0x42,
    eXLAttr_DashOffset = 0x43,
    eXLAttr_EllipseDimension = 0x44,
    eXLAttr_EndPoint = 0x45,
    eXLAttr_FillMode = 0x46,
    eXLAttr_LineCapStyle = 0x47,
    eXLAttr_LineJoinStyle = 0x48,
    eXLAttr_MiterLength = 0x49,
    eXLAttr_LineDashStyle = 0x4A,
    eXLAttr_PenWidth = 0x4B,
    eXLAttr_Point = 0x4C,
    eXLAttr_NumberOfPoints = 0x4D,
    eXLAttr_SolidLine = 0x4E,
    eXLAttr_StartPoint = 0x4F,
    eXLAttr_PointType = 0x50,
    eXLAttr_ControlPoint1 = 0x51,
    eXLAttr_ControlPoint2 = 0x52,
    eXLAttr_ClipRegion = 0x53,
    eXLAttr_ClipMode = 0x54,
    eXLAttr_ColorDepth = 0x62,
    eXLAttr_BlockHeight = 0x63,
    eXLAttr_ColorMapping = 0x64,
    eXLAttr_CompressMode = 0x65,
    eXLAttr_DestinationSize = 0x67,
    eXLAttr_PatternPersistence = 0x68,
    eXLAttr_PatternDefineID = 0x69,
    eXLAttr_SourceHeight = 0x6B,
    eXLAttr_SourceWidth = 0x6C,
    eXLAttr_StartLine = 0x6D,
    eXLAttr_CommentData = 0x81,
    eXLAttr_DataOrg = 0x82,
    eXLAttr_Measure = 0x86,
    eXLAttr_SourceType = 0x88,
    eXLAttr_UnitsPerMeasure = 0x89,
    eXLAttr_QueryKey = 0x8A,
    eXLAttr_StreamName = 0x8B,
    eXLAttr_StreamDataLength = 0x8C,
    eXLAttr_ErrorReport = 0x8F,
    eXLAttr_VUExtension = 0x91,
    eXLAttr_VUDataLength = 0x92,
    // The nine vendor attributes run without a gap from 0x93 to 0x9B. Their width is not fixed by
    // the ID: VUAttr2 is written as a byte by XLVendorUnique0001 and as 16 bits by xlVendorPair.
    eXLAttr_VUAttr1 = 0x93,
    eXLAttr_VUAttr2 = 0x94,
    eXLAttr_VUAttr3 = 0x95,
    eXLAttr_VUAttr4 = 0x96,
    eXLAttr_VUAttr5 = 0x97,
    eXLAttr_VUAttr6 = 0x98,
    eXLAttr_VUAttr7 = 0x99,
    eXLAttr_VUAttr8 = 0x9A,
    eXLAttr_VUAttr9 = 0x9B,
    eXLAttr_CharAngle = 0xA1,
    eXLAttr_CharCode = 0xA2,
    eXLAttr_CharDataSize = 0xA3,
    eXLAttr_CharScale = 0xA4,
    eXLAttr_CharShear = 0xA5,
    eXLAttr_CharSize = 0xA6,
    eXLAttr_FontHeaderLength = 0xA7,
    eXLAttr_FontName = 0xA8,
    eXLAttr_FontFormat = 0xA9,
    eXLAttr_SymbolSet = 0xAA,
    eXLAttr_TextData = 0xAB,
    eXLAttr_CharSubModeArray = 0xAC,
    eXLAttr_WritingMode = 0xAD,
    eXLAttr_XSpacingData = 0xAF,
    eXLAttr_YSpacingData = 0xB0,
    eXLAttr_CharBoldValue = 0xB1
};

// The scalar helpers differ only in the type tag and width that the value gets in the stream.
// Choose by the type the operator expects and not by the size of the number, because a small value
// passed to xlUInt16Attr still goes out as 16 bits.
void xlUByteAttr(XLStream* stream, uint8_t value, XLAttribute id)
{
    XLWriteUByte(stream, value);
    XLWriteAttribute(stream, id);
}

void xlUInt16Attr(XLStream* stream, uint16_t value, XLAttribute id)
{
    XLWriteUInt16(stream, value);
    XLWriteAttribute(stream, id);
}

// Used where a negative value has to survive, as for pattern IDs and the page angle; the unsigned
// form would send -90 as 65446.
void xlSInt16Attr(XLStream* stream, int16_t value, XLAttribute id)
{
    XLWriteSInt16(stream, value);
    XLWriteAttribute(stream, id);
}

void xlUInt32Attr(XLStream* stream, uint32_t value, XLAttribute id)
{
    XLWriteUInt32(stream, value);
    XLWriteAttribute(stream, id);
}

void xlReal32Attr(XLStream* stream, float value, XLAttribute id)
{
    XLWriteReal32(stream, value);
    XLWriteAttribute(stream, id);
}

// The pair and box writers of each coordinate type.
void xlXY(XLStream* stream, int16_t x, int16_t y) { XLWriteSInt16XY(stream, x, y); }
// Overloads rather than one template, so that the coordinate type alone picks the matching stream
// type in xlPointAttr and xlBoxAttr. A new coordinate type needs an overload of both xlXY and
// xlBox.
void xlXY(XLStream* stream, uint16_t x, uint16_t y) { XLWriteUInt16XY(stream, x, y); }
void xlXY(XLStream* stream, int32_t x, int32_t y) { XLWriteSInt32XY(stream, x, y); }
void xlXY(XLStream* stream, float x, float y) { XLWriteReal32XY(stream, x, y); }
void xlBox(XLStream* stream, int16_t l, int16_t t, int16_t r, int16_t b) { XLWriteSInt16Box(stream, l, t, r, b); }
void xlBox(XLStream* stream, uint16_t l, uint16_t t, uint16_t r, uint16_t b) { XLWriteUInt16Box(stream, l, t, r, b); }
void xlBox(XLStream* stream, int32_t l, int32_t t, int32_t r, int32_t b) { XLWriteSInt32Box(stream, l, t, r, b); }
void xlBox(XLStream* stream, float l, float t, float r, float b) { XLWriteReal32Box(stream, l, t, r, b); }

// Sends both coordinates as one pair value under a single ID, so a point costs one attribute and
// not two.
template <class T>
void xlPointAttr(XLStream* stream, XLPoint<T> point, XLAttribute id)
{
    xlXY(stream, point.x, point.y);
    XLWriteAttribute(stream, id);
}

// The ID is fixed because every figure and path here that has a box sends it as BoundingBox. The
// corners go out as left, top, right, bottom, and are neither sorted nor checked.
template <class T>
void xlBoxAttr(XLStream* stream, const XLBox<T>& box)
{
    xlBox(stream, box.left, box.top, box.right, box.bottom);
    XLWriteAttribute(stream, eXLAttr_BoundingBox);
}

// The arc, chord and pie figures and paths.
template <class T>
void xlBoxStartEnd(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end, XLOperator op)
{
    // The box comes first, then the start and end points. XLArcPathOf repeats this sequence
    // instead of calling here, because it has to put the arc direction between the end point and
    // the operator.
    xlBoxAttr(stream, box);
    xlPointAttr(stream, start, eXLAttr_StartPoint);
    xlPointAttr(stream, end, eXLAttr_EndPoint);
    XLWriteOperator(stream, op);
}

// The ellipse and rectangle figures and paths.
template <class T>
void xlBoxOnly(XLStream* stream, const XLBox<T>& box, XLOperator op)
{
    xlBoxAttr(stream, box);
    XLWriteOperator(stream, op);
}

// The ellipse has its own type, XLExtent<T>, which need not be T: the int16_t callers pass a
// uint16_t width and height. It holds the two dimensions of the corner ellipse, not a position,
// though it travels in an XLPoint.
template <class T>
void xlRoundRectangle(XLStream* stream, const XLBox<T>& box, XLPoint<XLExtent<T>> ellipse, XLOperator op)
{
    xlBoxAttr(stream, box);
    xlPointAttr(stream, ellipse, eXLAttr_EllipseDimension);
    XLWriteOperator(stream, op);
}

// A point and the operator: the cursor's moves.
template <class T>
void xlPointOnly(XLStream* stream, XLPoint<T> point, XLAttribute id, XLOperator op)
{
    xlPointAttr(stream, point, id);
    XLWriteOperator(stream, op);
}

// A byte array attribute and the operator: comments, queries and stream
// names.
void xlBytesOnly(XLStream* stream, const uint8_t* data, uint16_t length, XLAttribute id, XLOperator op)
{
    // The length is 16 bits, so one call carries at most 65535 bytes of comment, key or name.
    XLWriteUByteArray(stream, data, length);
    XLWriteAttribute(stream, id);
    XLWriteOperator(stream, op);
}

// Orientation and the media size by name or as a custom size, then the
// media type and the media source when given.
struct XLPageMedia {
    // A null sizeName selects the custom size, and then width, height and units are used;
    // otherwise those three are ignored. The public page functions fill in one group or the other
    // by designated initialisers and leave the rest at these defaults.
    const uint8_t* sizeName = nullptr;
    uint16_t sizeNameLength = 0;
    float width = 0;
    float height = 0;
    uint8_t units = 0;
    const uint8_t* type = nullptr;
    uint16_t typeLength = 0;
    // A pointer and not a value, so that "no source given" stays distinct from source 0. The
    // callers point it at their own by-value parameter, which outlives the call to xlBeginPage.
    const uint8_t* source = nullptr;
};

// The single body behind the six XLBeginPage forms. It reads the media description only during the
// call, so the names and the source need not live longer than that.
void xlBeginPage(XLStream* stream, uint8_t orientation, const XLPageMedia& media)
{
    xlUByteAttr(stream, orientation, eXLAttr_Orientation);
    if (media.sizeName != nullptr) {
        XLWriteUByteArray(stream, media.sizeName, media.sizeNameLength);
        XLWriteAttribute(stream, eXLAttr_MediaSize);
    } else {
        XLWriteReal32XY(stream, media.width, media.height);
        XLWriteAttribute(stream, eXLAttr_CustomMediaSize);
        // The units go with the custom width and height only; a named size carries none.
        xlUByteAttr(stream, media.units, eXLAttr_CustomMediaSizeUnits);
    }
    if (media.type != nullptr) {
        XLWriteUByteArray(stream, media.type, media.typeLength);
        XLWriteAttribute(stream, eXLAttr_MediaType);
    }
    if (media.source != nullptr) xlUByteAttr(stream, *media.source, eXLAttr_MediaSource);
    XLWriteOperator(stream, eXLOp_BeginPage);
}

// The other forms of a brush or pen source: a real gray level or colour,
// primaries of a given depth, or a pattern drawn at a new size.
void xlSourceGrayReal(XLStream* stream, float grayLevel, XLOperator op)
{
    xlReal32Attr(stream, grayLevel, eXLAttr_GrayLevel);
    XLWriteOperator(stream, op);
}

// Uses the same RGBColor attribute as xlRGBAttr. What tells the two forms apart in the stream is
// the array's element type, here three 32-bit reals and there three bytes.
void xlSourceRGBReal(XLStream* stream, float red, float green, float blue, XLOperator op)
{
    const float rgb[3] = {red, green, blue};
    XLWriteReal32Array(stream, rgb, 3);
    XLWriteAttribute(stream, eXLAttr_RGBColor);
    XLWriteOperator(stream, op);
}

// The count is the number of bytes in the primaries array. It is not derived from the depth or
// checked against it, so the caller must make the two agree.
void xlSourcePrimaries(XLStream* stream, uint8_t depth, const uint8_t* primaries, uint16_t count, XLOperator op)
{
    xlUByteAttr(stream, depth, eXLAttr_PrimaryDepth);
    XLWriteUByteArray(stream, primaries, count);
    XLWriteAttribute(stream, eXLAttr_PrimaryArray);
    XLWriteOperator(stream, op);
}

// The new destination size is written before the pattern ID. The plain pattern forms,
// XLSetBrushSourcePattern and XLSetPenSourcePattern, leave the size out and send the ID alone.
void xlSourcePatternAt(XLStream* stream, uint16_t width, uint16_t height, int16_t patternId, XLOperator op)
{
    XLWriteUInt16XY(stream, width, height);
    XLWriteAttribute(stream, eXLAttr_NewDestinationSize);
    xlSInt16Attr(stream, patternId, eXLAttr_PatternSelectID);
    XLWriteOperator(stream, op);
}

// Shared by the font header, character, font removal and font selection operators, so that a font
// is named with the same bytes when it is defined and when it is used. A name that differs in
// length or padding would refer to another font.
void xlNameAttr(XLStream* stream, const uint8_t* name, uint16_t length)
{
    XLWriteUByteArray(stream, name, length);
    XLWriteAttribute(stream, eXLAttr_FontName);
}

void xlRGBAttr(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue)
{
    const uint8_t rgb[3] = {red, green, blue};
    XLWriteUByteArray(stream, rgb, 3);
    XLWriteAttribute(stream, eXLAttr_RGBColor);
}

// Only the count and the type of the points are sent. The points themselves are data that follows
// the operator, and the caller has to write them in the announced type and number.
void xlRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType, XLOperator op)
{
    xlUInt16Attr(stream, numberOfPoints, eXLAttr_NumberOfPoints);
    xlUByteAttr(stream, pointType, eXLAttr_PointType);
    XLWriteOperator(stream, op);
}

// The attributes that images and raster patterns have in common, without an operator, because
// XLBeginRastPattern still has to add the pattern's ID and persistence before its own.
void xlImageHead(XLStream* stream, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
    uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight)
{
    xlUByteAttr(stream, colorMapping, eXLAttr_ColorMapping);
    xlUByteAttr(stream, colorDepth, eXLAttr_ColorDepth);
    xlUInt16Attr(stream, sourceWidth, eXLAttr_SourceWidth);
    xlUInt16Attr(stream, sourceHeight, eXLAttr_SourceHeight);
    // The source size went out as two separate attributes, but the destination size is one pair
    // under a single ID.
    XLWriteUInt16XY(stream, destinationWidth, destinationHeight);
    XLWriteAttribute(stream, eXLAttr_DestinationSize);
}

// Announces one block of lines, counted from the top of the source. An image of 128 lines sent in
// blocks of 64 takes two calls, with startLine 0 and 64 and blockHeight 64 both times. The pixel
// data follows the operator and is written by the caller in the given compression.
void xlReadBlock(XLStream* stream, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode, XLOperator op)
{
    xlUInt16Attr(stream, startLine, eXLAttr_StartLine);
    xlUInt16Attr(stream, blockHeight, eXLAttr_BlockHeight);
    xlUByteAttr(stream, compressMode, eXLAttr_CompressMode);
    XLWriteOperator(stream, op);
}

// The two ways an operator with its attributes goes out: value by value
// through the stream, the sink taking each full buffer, or stored in one go
// where the buffer has room for all of it. An operator's body, written once
// for both, takes either.
struct XLValueWriter {
    // This writer and XLBlockWriter must offer the same methods and produce the same bytes:
    // xlWriteInOneGo compiles the body for both, and which one runs depends only on how full the
    // buffer happens to be.
    XLStream* stream;

    void point(int16_t x, int16_t y) { XLWriteSInt16XY(stream, x, y); }
    void array(const uint8_t* data, uint16_t count) { XLWriteUByteArray(stream, data, count); }
    void array(const uint16_t* data, uint16_t count) { XLWriteUInt16Array(stream, data, count); }
    void array(const int16_t* data, uint16_t count) { XLWriteSInt16Array(stream, data, count); }
    void bytesWhenTheyFit(const int16_t* data, uint16_t count)
    {
        XLWriteSInt16ArrayAsBytesWhenTheyFit(stream, data, count);
    }
    void attribute(XLAttribute id) { XLWriteAttribute(stream, id); }
    void op(XLOperator op) { XLWriteOperator(stream, op); }
};

// Stores straight into the buffer with no check of room, so it may be used only after XLRoomFor
// has granted enough for everything the body writes.
struct XLBlockWriter {
    // The next free byte. Each store returns the position after what it wrote, and dropping that
    // result would make the next value overwrite this one.
    uint8_t* out;

    void point(int16_t x, int16_t y) { out = XLStoreSInt16XY(out, x, y); }
    void array(const uint8_t* data, uint16_t count) { out = XLStoreUByteArray(out, data, count); }
    void array(const uint16_t* data, uint16_t count) { out = XLStoreUInt16Array(out, data, count); }
    void array(const int16_t* data, uint16_t count) { out = XLStoreSInt16Array(out, data, count); }
    void bytesWhenTheyFit(const int16_t* data, uint16_t count)
    {
        out = XLStoreSInt16ArrayAsBytesWhenTheyFit(out, data, count);
    }
    void attribute(XLAttribute id) { out = XLStoreAttribute(out, id); }
    void op(XLOperator op) { out = XLStoreOperator(out, op); }
};

// `body` with a block writer when `mostBytes`, all that it can write, fit
// the room left, else with a value writer: a text takes one check of room
// rather than one per value.
template <class Body>
void xlWriteInOneGo(XLStream* stream, uint32_t mostBytes, Body body)
{
    // mostBytes is a promise by the caller. Too high a figure only sends some calls down the
    // slower path, while too low a figure lets the block writer run past the room that was
    // checked.
    if (uint8_t* start = XLRoomFor(stream, mostBytes)) {
        XLBlockWriter block {start};
        body(block);
        // Until this call the stream does not know of the stored bytes, so the body must write
        // through its writer alone and never to the stream directly. The end is taken from the
        // writer because fewer than mostBytes bytes may have been stored.
        XLAdvanceTo(stream, block.out);
    } else {
        XLValueWriter values {stream};
        body(values);
    }
}

// The codes, then the spacing arrays that are given: a lone spacing array
// is sent as bytes when every value fits in one.
template <class Code>
void xlText(XLStream* stream, const Code* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing,
    XLOperator op = eXLOp_Text)
{
    // A spacing array at its widest: 4 bytes of array head (type tag, length tag and a 16-bit
    // length), 2 bytes per value, and 2 for the attribute. The count is widened first so that the
    // sum is done in 32 bits.
    const uint32_t spacingBytes = 4 + 2 * static_cast<uint32_t>(count) + 2;
    // The same layout for the codes, plus one byte for the operator. Ten byte codes with X spacing
    // alone give 4 + 10 + 2 = 16, then 4 + 20 + 2 = 26, then 1, so 43 bytes. If the spacing then
    // fits in bytes, 33 are used. The largest case, 65535 wide codes with both arrays, is 393229
    // and cannot overflow.
    const uint32_t mostBytes = 4 + static_cast<uint32_t>(count) * sizeof(Code) + 2 +
        (xSpacing != nullptr ? spacingBytes : 0) + (ySpacing != nullptr ? spacingBytes : 0) + 1;
    // The lambda is generic so that one text body serves both writers. It captures by reference,
    // which is fine because xlWriteInOneGo runs it once and before returning.
    xlWriteInOneGo(stream, mostBytes, [&](auto& writer) {
        writer.array(codes, count);
        writer.attribute(eXLAttr_TextData);
        // Also true when neither array is given, which has no effect since the helper below
        // returns on null. With both present, neither is narrowed, even if all the values are
        // small.
        const bool alone = xSpacing == nullptr || ySpacing == nullptr;
        // Both arrays are read for count values, one for each code, so a spacing array shorter
        // than the text would be read past its end.
        const auto spacing = [&](const int16_t* values, XLAttribute id) {
            if (values == nullptr) return;
            if (alone)
                writer.bytesWhenTheyFit(values, count);
            else
                writer.array(values, count);
            writer.attribute(id);
        };
        // X goes before Y, and both follow the codes and precede the operator, which takes
        // whatever attributes have been sent up to that point.
        spacing(xSpacing, eXLAttr_XSpacingData);
        spacing(ySpacing, eXLAttr_YSpacingData);
        writer.op(op);
    });
}

// The extension tag leads every vendor operator here. It tells which extension the numbered
// attributes after it belong to, since the operator byte is the same for all of them.
void xlVendorHead(XLStream* stream, uint32_t tag) { xlUInt32Attr(stream, tag, eXLAttr_VUExtension); }

void xlVendorPair(XLStream* stream, uint32_t tag, uint8_t attr1, uint16_t attr2)
{
    xlVendorHead(stream, tag);
    xlUByteAttr(stream, attr1, eXLAttr_VUAttr1);
    xlUInt16Attr(stream, attr2, eXLAttr_VUAttr2);
    XLWriteOperator(stream, eXLOp_VendorUnique);
}

// The numbered extensions: which attributes each carries depends on its kind.
struct XLVendorEntry {
    // The full extension number as sent in VUExtension, not just its low part.
    uint32_t tag;
    // From 1 to 5, where a smaller number mostly means more attributes: 5 has the tag alone, 4
    // adds attribute 5, and 3 adds attributes 4 to 1. Kinds 2 and 1 both add attribute 6 and then
    // part, 2 with attribute 9 and 1 with attributes 8 and 7. XLWriteVendorUnique relies on this
    // order in its comparisons.
    uint8_t kind;
};

// Takes only the low part of the tag. Numbers not listed get kind 5, which here covers 0x1A to
// 0x1E: 0x0A gives 2, 0x0C gives 1, and 0x1B falls through to 5.
constexpr uint8_t xlVendorKind(uint32_t low)
{
    if (low >= 0x01 && low <= 0x08) return 4;
    if (low == 0x09 || low == 0x0B || (low >= 0x10 && low <= 0x19)) return 3;
    if (low == 0x0A || low == 0x0D) return 2;
    if (low == 0x0C || low == 0x0E || low == 0x0F) return 1;
    return 5;
}

// The position in this table is the index that callers pass, so the order of the two loops
// matters. The first fills indices 0 to 3 with 0x1B to 0x1E, the second 4 to 29 with 0x01 to 0x1A.
// Index 0 is therefore 0x6B76301B, index 4 is 0x6B763001 and index 15 is 0x6B76300C.
constexpr std::array<XLVendorEntry, 30> xlVendorTable()
{
    std::array<XLVendorEntry, 30> table {};
    size_t i = 0;
    for (uint32_t low = 0x1B; low <= 0x1E; ++low)
        table[i++] = {0x6B763000u + low, xlVendorKind(low)};
    // The ranges hold 4 and 26 numbers, which exactly fill the 30 places. Extending a range
    // without enlarging the array fails to compile, since the table is built at compile time, but
    // shortening one would leave zeroed entries at the end.
    for (uint32_t low = 0x01; low <= 0x1A; ++low)
        table[i++] = {0x6B763000u + low, xlVendorKind(low)};
    return table;
}

constexpr std::array<XLVendorEntry, 30> kXLVendorTable = xlVendorTable();

}  // namespace

// Opens the stream's outermost level and comes before any page. The units per measure, one figure
// for each axis, together with the measure set the scale of the coordinates sent later, so these
// values must match the ones the caller computes with.
void XLBeginSession(XLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport)
{
    XLWriteUInt16XY(stream, unitsX, unitsY);
    XLWriteAttribute(stream, eXLAttr_UnitsPerMeasure);
    xlUByteAttr(stream, measure, eXLAttr_Measure);
    xlUByteAttr(stream, errorReport, eXLAttr_ErrorReport);
    XLWriteOperator(stream, eXLOp_BeginSession);
}

void XLEndSession(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndSession); }

// The copy count belongs to the end of the page and not to its start, so it can be decided after
// the page's content has been written. XLEndPageWithoutCopies sends no count at all, which is not
// the same as sending 1 or 0 here.
void XLEndPage(XLStream* stream, uint16_t copies)
{
    xlUInt16Attr(stream, copies, eXLAttr_PageCopies);
    XLWriteOperator(stream, eXLOp_EndPage);
}

void XLBeginPage(XLStream* stream, uint8_t orientation, const uint8_t* mediaSize, uint16_t sizeLength)
{
    xlBeginPage(stream, orientation, {.sizeName = mediaSize, .sizeNameLength = sizeLength});
}

// Adds the media source to the named size. It is always sent, even when it is 0, because the
// address passed is never null.
void XLBeginPageFromSource(
    XLStream* stream, uint8_t orientation, const uint8_t* mediaSize, uint16_t sizeLength, uint8_t mediaSource)
{
    xlBeginPage(stream, orientation, {.sizeName = mediaSize, .sizeNameLength = sizeLength, .source = &mediaSource});
}

// The type is optional: a null mediaType leaves its attribute out, and the result is then the same
// as that of XLBeginPageFromSource.
void XLBeginPageOfType(XLStream* stream, uint8_t orientation, const uint8_t* mediaSize, uint16_t sizeLength,
    const uint8_t* mediaType, uint16_t typeLength, uint8_t mediaSource)
{
    xlBeginPage(stream, orientation,
        {.sizeName = mediaSize,
            .sizeNameLength = sizeLength,
            .type = mediaType,
            .typeLength = typeLength,
            .source = &mediaSource});
}

// Leaves sizeName null, which is what makes xlBeginPage choose the custom size. Width and height
// are reals in the given units, unlike the mostly integer coordinates used on the page.
void XLBeginPageCustom(XLStream* stream, uint8_t orientation, float width, float height, uint8_t units)
{
    xlBeginPage(stream, orientation, {.width = width, .height = height, .units = units});
}

void XLBeginPageCustomFromSource(
    XLStream* stream, uint8_t orientation, float width, float height, uint8_t units, uint8_t mediaSource)
{
    xlBeginPage(stream, orientation, {.width = width, .height = height, .units = units, .source = &mediaSource});
}

void XLBeginPageCustomOfType(XLStream* stream, uint8_t orientation, float width, float height, uint8_t units,
    const uint8_t* mediaType, uint16_t typeLength, uint8_t mediaSource)
{
    xlBeginPage(stream, orientation,
        {.width = width,
            .height = height,
            .units = units,
            .type = mediaType,
            .typeLength = typeLength,
            .source = &mediaSource});
}

void XLEndPageWithoutCopies(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndPage); }

void XLEndPageFromSource(XLStream* stream, uint16_t copies, uint8_t mediaSource)
{
    xlUInt16Attr(stream, copies, eXLAttr_PageCopies);
    xlUByteAttr(stream, mediaSource, eXLAttr_MediaSource);
    XLWriteOperator(stream, eXLOp_EndPage);
}

// XLEchoComment sends the same attribute and differs only in its operator.
void XLComment(XLStream* stream, const uint8_t* data, uint16_t length)
{
    xlBytesOnly(stream, data, length, eXLAttr_CommentData, eXLOp_Comment);
}

void XLEchoComment(XLStream* stream, const uint8_t* data, uint16_t length)
{
    xlBytesOnly(stream, data, length, eXLAttr_CommentData, eXLOp_EchoComment);
}

void XLQuery(XLStream* stream, const uint8_t* key, uint16_t length)
{
    xlBytesOnly(stream, key, length, eXLAttr_QueryKey, eXLOp_Query);
}

// Starts the definition of a named stream. The definition goes on with XLReadStream and its data
// and ends with XLEndStream; after that XLExecStream and XLRemoveStream refer to it by the same
// name bytes.
void XLBeginStream(XLStream* stream, const uint8_t* name, uint16_t nameLength)
{
    xlBytesOnly(stream, name, nameLength, eXLAttr_StreamName, eXLOp_BeginStream);
}

// Announces dataLength bytes and writes none of them. The caller must send exactly that many
// afterwards, or the reader will take data for operators or the other way round.
void XLReadStream(XLStream* stream, uint32_t dataLength)
{
    xlUInt32Attr(stream, dataLength, eXLAttr_StreamDataLength);
    XLWriteOperator(stream, eXLOp_ReadStream);
}

void XLEndStream(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndStream); }

void XLExecStream(XLStream* stream, const uint8_t* name, uint16_t nameLength)
{
    xlBytesOnly(stream, name, nameLength, eXLAttr_StreamName, eXLOp_ExecStream);
}

void XLRemoveStream(XLStream* stream, const uint8_t* name, uint16_t nameLength)
{
    xlBytesOnly(stream, name, nameLength, eXLAttr_StreamName, eXLOp_RemoveStream);
}

void XLOpenDataSource(XLStream* stream, uint8_t sourceType, uint8_t dataOrg)
{
    xlUByteAttr(stream, sourceType, eXLAttr_SourceType);
    xlUByteAttr(stream, dataOrg, eXLAttr_DataOrg);
    XLWriteOperator(stream, eXLOp_OpenDataSource);
}

void XLCloseDataSource(XLStream* stream) { XLWriteOperator(stream, eXLOp_CloseDataSource); }

// A font is defined by this call, then XLReadFontHeader with its data, then XLEndFontHeader. Only
// this first step carries the name and the format.
void XLBeginFontHeader(XLStream* stream, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat)
{
    xlNameAttr(stream, fontName, nameLength);
    xlUByteAttr(stream, fontFormat, eXLAttr_FontFormat);
    XLWriteOperator(stream, eXLOp_BeginFontHeader);
}

// The length is 16 bits, so a single call announces at most 65535 bytes of header. The bytes
// themselves come from the caller, after the operator.
void XLReadFontHeader(XLStream* stream, uint16_t headerLength)
{
    xlUInt16Attr(stream, headerLength, eXLAttr_FontHeaderLength);
    XLWriteOperator(stream, eXLOp_ReadFontHeader);
}

void XLEndFontHeader(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndFontHeader); }

void XLBeginChar(XLStream* stream, const uint8_t* fontName, uint16_t nameLength)
{
    xlNameAttr(stream, fontName, nameLength);
    XLWriteOperator(stream, eXLOp_BeginChar);
}

// The character code goes out as 16 bits even for fonts whose text is sent with byte codes. The
// size is 32 bits and counts the glyph data that the caller writes next. The font is not repeated
// here, since XLBeginChar has already named it.
void XLReadChar(XLStream* stream, uint16_t charCode, uint32_t charDataSize)
{
    xlUInt16Attr(stream, charCode, eXLAttr_CharCode);
    xlUInt32Attr(stream, charDataSize, eXLAttr_CharDataSize);
    XLWriteOperator(stream, eXLOp_ReadChar);
}

void XLEndChar(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndChar); }

void XLRemoveFont(XLStream* stream, const uint8_t* fontName, uint16_t nameLength)
{
    xlNameAttr(stream, fontName, nameLength);
    XLWriteOperator(stream, eXLOp_RemoveFont);
}

void XLSetCharAttributes(XLStream* stream, uint8_t writingMode)
{
    xlUByteAttr(stream, writingMode, eXLAttr_WritingMode);
    XLWriteOperator(stream, eXLOp_SetCharAttributes);
}

void XLSetCharAngle(XLStream* stream, float angle)
{
    xlReal32Attr(stream, angle, eXLAttr_CharAngle);
    XLWriteOperator(stream, eXLOp_SetCharAngle);
}

void XLSetCharScale(XLStream* stream, float x, float y)
{
    XLWriteReal32XY(stream, x, y);
    XLWriteAttribute(stream, eXLAttr_CharScale);
    XLWriteOperator(stream, eXLOp_SetCharScale);
}

void XLSetCharShear(XLStream* stream, float x, float y)
{
    XLWriteReal32XY(stream, x, y);
    XLWriteAttribute(stream, eXLAttr_CharShear);
    XLWriteOperator(stream, eXLOp_SetCharShear);
}

void XLSetCharBoldValue(XLStream* stream, float value)
{
    xlReal32Attr(stream, value, eXLAttr_CharBoldValue);
    XLWriteOperator(stream, eXLOp_SetCharBoldValue);
}

// One byte per mode, with count as the number of modes. The array form is kept even for a single
// mode.
void XLSetCharSubMode(XLStream* stream, const uint8_t* modes, uint16_t count)
{
    XLWriteUByteArray(stream, modes, count);
    XLWriteAttribute(stream, eXLAttr_CharSubModeArray);
    XLWriteOperator(stream, eXLOp_SetCharSubMode);
}

// Name, size and symbol set travel together in one operator, so changing the size alone still
// means sending the whole selection again.
void XLSetFont(XLStream* stream, const uint8_t* fontName, uint16_t nameLength, float charSize, uint16_t symbolSet)
{
    xlNameAttr(stream, fontName, nameLength);
    xlReal32Attr(stream, charSize, eXLAttr_CharSize);
    xlUInt16Attr(stream, symbolSet, eXLAttr_SymbolSet);
    XLWriteOperator(stream, eXLOp_SetFont);
}

void XLSetClipReplace(XLStream* stream, uint8_t clipRegion)
{
    xlUByteAttr(stream, clipRegion, eXLAttr_ClipRegion);
    XLWriteOperator(stream, eXLOp_SetClipReplace);
}

// Has both a box and a clip region attribute, while XLSetClipReplace and XLSetClipIntersect send
// the region alone and take their shape from the current path.
void XLSetClipRectangle(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t clipRegion)
{
    xlBoxAttr(stream, XLBox<int16_t> {left, top, right, bottom});
    xlUByteAttr(stream, clipRegion, eXLAttr_ClipRegion);
    XLWriteOperator(stream, eXLOp_SetClipRectangle);
}

void XLSetClipToPage(XLStream* stream) { XLWriteOperator(stream, eXLOp_SetClipToPage); }

void XLSetClipIntersect(XLStream* stream, uint8_t clipRegion)
{
    xlUByteAttr(stream, clipRegion, eXLAttr_ClipRegion);
    XLWriteOperator(stream, eXLOp_SetClipIntersect);
}

void XLSetPathToClip(XLStream* stream) { XLWriteOperator(stream, eXLOp_SetPathToClip); }
// Saves the graphics state that XLPopGS later restores. Callers that cache the current pen, brush,
// font or clip to avoid sending them twice must drop or restore that cache at the pop, since the
// device goes back to the older values.
void XLPushGS(XLStream* stream) { XLWriteOperator(stream, eXLOp_PushGS); }
void XLPopGS(XLStream* stream) { XLWriteOperator(stream, eXLOp_PopGS); }

void XLSetClipMode(XLStream* stream, uint8_t clipMode)
{
    xlUByteAttr(stream, clipMode, eXLAttr_ClipMode);
    XLWriteOperator(stream, eXLOp_SetClipMode);
}

// The brush forms down to XLSetBrushSourcePatternAt share one operator, and the attribute in front
// of it decides what kind of source is set. The pen forms after them mirror this with
// SetPenSource.
void XLSetBrushSourceGray(XLStream* stream, uint8_t grayLevel)
{
    xlUByteAttr(stream, grayLevel, eXLAttr_GrayLevel);
    XLWriteOperator(stream, eXLOp_SetBrushSource);
}

// It is the presence of NullBrush that turns the brush off; the 0 is only there because an
// attribute needs a value in front of it. XLSetPenSourceNull and XLSetLineSolid work in the same
// way.
void XLSetBrushSourceNull(XLStream* stream)
{
    xlUByteAttr(stream, 0, eXLAttr_NullBrush);
    XLWriteOperator(stream, eXLOp_SetBrushSource);
}

void XLSetBrushSourcePattern(XLStream* stream, int16_t patternId)
{
    xlSInt16Attr(stream, patternId, eXLAttr_PatternSelectID);
    XLWriteOperator(stream, eXLOp_SetBrushSource);
}

void XLSetBrushSourceRGB(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue)
{
    xlRGBAttr(stream, red, green, blue);
    XLWriteOperator(stream, eXLOp_SetBrushSource);
}

void XLSetBrushSourceGrayReal(XLStream* stream, float grayLevel)
{
    xlSourceGrayReal(stream, grayLevel, eXLOp_SetBrushSource);
}

void XLSetBrushSourceRGBReal(XLStream* stream, float red, float green, float blue)
{
    xlSourceRGBReal(stream, red, green, blue, eXLOp_SetBrushSource);
}

void XLSetBrushSourcePrimaries(XLStream* stream, uint8_t depth, const uint8_t* primaries, uint16_t count)
{
    xlSourcePrimaries(stream, depth, primaries, count, eXLOp_SetBrushSource);
}

void XLSetBrushSourcePatternAt(XLStream* stream, uint16_t width, uint16_t height, int16_t patternId)
{
    xlSourcePatternAt(stream, width, height, patternId, eXLOp_SetBrushSource);
}

void XLSetPenSourceGray(XLStream* stream, uint8_t grayLevel)
{
    xlUByteAttr(stream, grayLevel, eXLAttr_GrayLevel);
    XLWriteOperator(stream, eXLOp_SetPenSource);
}

// NullPen and NullBrush are different attributes, so this form needs more than a swapped operator
// when compared with XLSetBrushSourceNull. The other pen forms reuse the brush's attribute IDs.
void XLSetPenSourceNull(XLStream* stream)
{
    xlUByteAttr(stream, 0, eXLAttr_NullPen);
    XLWriteOperator(stream, eXLOp_SetPenSource);
}

void XLSetPenSourcePattern(XLStream* stream, int16_t patternId)
{
    xlSInt16Attr(stream, patternId, eXLAttr_PatternSelectID);
    XLWriteOperator(stream, eXLOp_SetPenSource);
}

void XLSetPenSourceRGB(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue)
{
    xlRGBAttr(stream, red, green, blue);
    XLWriteOperator(stream, eXLOp_SetPenSource);
}

void XLSetPenSourceGrayReal(XLStream* stream, float grayLevel)
{
    xlSourceGrayReal(stream, grayLevel, eXLOp_SetPenSource);
}

void XLSetPenSourceRGBReal(XLStream* stream, float red, float green, float blue)
{
    xlSourceRGBReal(stream, red, green, blue, eXLOp_SetPenSource);
}

void XLSetPenSourcePrimaries(XLStream* stream, uint8_t depth, const uint8_t* primaries, uint16_t count)
{
    xlSourcePrimaries(stream, depth, primaries, count, eXLOp_SetPenSource);
}

void XLSetPenSourcePatternAt(XLStream* stream, uint16_t width, uint16_t height, int16_t patternId)
{
    xlSourcePatternAt(stream, width, height, patternId, eXLOp_SetPenSource);
}

void XLSetColorSpace(XLStream* stream, uint8_t colorSpace)
{
    xlUByteAttr(stream, colorSpace, eXLAttr_ColorSpace);
    XLWriteOperator(stream, eXLOp_SetColorSpace);
}

// The same operator as XLSetColorSpace, with a palette added. paletteLength counts bytes and not
// colours: 16 colours of three one-byte components make 48.
void XLSetColorSpacePalette(
    XLStream* stream, uint8_t colorSpace, uint8_t paletteDepth, const uint8_t* palette, uint16_t paletteLength)
{
    xlUByteAttr(stream, colorSpace, eXLAttr_ColorSpace);
    xlUByteAttr(stream, paletteDepth, eXLAttr_PaletteDepth);
    XLWriteUByteArray(stream, palette, paletteLength);
    XLWriteAttribute(stream, eXLAttr_PaletteData);
    XLWriteOperator(stream, eXLOp_SetColorSpace);
}

// Goes through xlWriteInOneGo, as text does, so that this small operator takes one check of room
// in place of three.
void XLSetCursor(XLStream* stream, int16_t x, int16_t y)
{
    // The exact size: 1 type tag and 4 bytes for the 16-bit pair, 2 for the attribute and 1 for
    // the operator. It holds for 16-bit coordinates only; a pair of 32-bit values would need 12.
    xlWriteInOneGo(stream, 8, [&](auto& writer) {
        writer.point(x, y);
        writer.attribute(eXLAttr_Point);
        writer.op(eXLOp_SetCursor);
    });
}

void XLSetCursorRel(XLStream* stream, int16_t x, int16_t y) { XLSetCursorRelOf<int16_t>(stream, {x, y}); }

// Describes a dither matrix by its size, depth and data type. The matrix's cells are not written
// here and are left to the caller. The two Device forms use the same operator but select a matrix
// built into the device, so no cells go with them.
void XLSetHalftoneMethod(XLStream* stream, uint16_t sizeX, uint16_t sizeY, uint8_t depth, uint8_t dataType)
{
    XLWriteUInt16XY(stream, sizeX, sizeY);
    XLWriteAttribute(stream, eXLAttr_DitherMatrixSize);
    xlUByteAttr(stream, depth, eXLAttr_DitherMatrixDepth);
    xlUByteAttr(stream, dataType, eXLAttr_DitherMatrixDataType);
    XLWriteOperator(stream, eXLOp_SetHalftoneMethod);
}

void XLSetHalftoneMethodDevice(XLStream* stream, uint8_t deviceMatrix)
{
    xlUByteAttr(stream, deviceMatrix, eXLAttr_DeviceMatrix);
    XLWriteOperator(stream, eXLOp_SetHalftoneMethod);
}

// The origin is signed, so the dither pattern may be anchored outside the page's positive
// quadrant. It goes out before the matrix choice.
void XLSetHalftoneMethodDeviceAt(XLStream* stream, int16_t originX, int16_t originY, uint8_t deviceMatrix)
{
    xlPointAttr(stream, XLPoint<int16_t> {originX, originY}, eXLAttr_DitherOrigin);
    xlUByteAttr(stream, deviceMatrix, eXLAttr_DeviceMatrix);
    XLWriteOperator(stream, eXLOp_SetHalftoneMethod);
}

void XLSetFillMode(XLStream* stream, uint8_t fillMode)
{
    xlUByteAttr(stream, fillMode, eXLAttr_FillMode);
    XLWriteOperator(stream, eXLOp_SetFillMode);
}

// The lengths are 16-bit values, and count is the number of array entries and not of bytes. The
// offset into the pattern is always sent, even when it is 0.
void XLSetLineDash(XLStream* stream, const uint16_t* dashes, uint16_t count, uint16_t offset)
{
    XLWriteUInt16Array(stream, dashes, count);
    XLWriteAttribute(stream, eXLAttr_LineDashStyle);
    xlUInt16Attr(stream, offset, eXLAttr_DashOffset);
    XLWriteOperator(stream, eXLOp_SetLineDash);
}

// Shares SetLineDash with the dashed form: SolidLine in place of the dash array is what ends
// dashing.
void XLSetLineSolid(XLStream* stream)
{
    xlUByteAttr(stream, 0, eXLAttr_SolidLine);
    XLWriteOperator(stream, eXLOp_SetLineDash);
}

void XLSetLineCap(XLStream* stream, uint8_t cap)
{
    xlUByteAttr(stream, cap, eXLAttr_LineCapStyle);
    XLWriteOperator(stream, eXLOp_SetLineCap);
}

void XLSetLineJoin(XLStream* stream, uint8_t join)
{
    xlUByteAttr(stream, join, eXLAttr_LineJoinStyle);
    XLWriteOperator(stream, eXLOp_SetLineJoin);
}

void XLSetMiterLimit(XLStream* stream, uint16_t miterLength)
{
    xlUInt16Attr(stream, miterLength, eXLAttr_MiterLength);
    XLWriteOperator(stream, eXLOp_SetMiterLimit);
}

void XLSetPageDefaultCTM(XLStream* stream) { XLWriteOperator(stream, eXLOp_SetPageDefaultCTM); }

void XLSetPageOrigin(XLStream* stream, int16_t x, int16_t y)
{
    xlPointAttr(stream, XLPoint<int16_t> {x, y}, eXLAttr_PageOrigin);
    XLWriteOperator(stream, eXLOp_SetPageOrigin);
}

void XLSetPageRotation(XLStream* stream, int16_t angle)
{
    xlSInt16Attr(stream, angle, eXLAttr_PageAngle);
    XLWriteOperator(stream, eXLOp_SetPageRotation);
}

void XLSetPageScale(XLStream* stream, float x, float y)
{
    XLWriteReal32XY(stream, x, y);
    XLWriteAttribute(stream, eXLAttr_PageScale);
    XLWriteOperator(stream, eXLOp_SetPageScale);
}

void XLSetPatternTxMode(XLStream* stream, uint8_t txMode)
{
    xlUByteAttr(stream, txMode, eXLAttr_TxMode);
    XLWriteOperator(stream, eXLOp_SetPatternTxMode);
}

void XLSetPenWidth(XLStream* stream, uint16_t width)
{
    xlUInt16Attr(stream, width, eXLAttr_PenWidth);
    XLWriteOperator(stream, eXLOp_SetPenWidth);
}

void XLSetROP(XLStream* stream, uint8_t rop3)
{
    xlUByteAttr(stream, rop3, eXLAttr_ROP3);
    XLWriteOperator(stream, eXLOp_SetROP);
}

void XLSetSourceTxMode(XLStream* stream, uint8_t txMode)
{
    xlUByteAttr(stream, txMode, eXLAttr_TxMode);
    XLWriteOperator(stream, eXLOp_SetSourceTxMode);
}

void XLCloseSubPath(XLStream* stream) { XLWriteOperator(stream, eXLOp_CloseSubPath); }
void XLNewPath(XLStream* stream) { XLWriteOperator(stream, eXLOp_NewPath); }
void XLPaintPath(XLStream* stream) { XLWriteOperator(stream, eXLOp_PaintPath); }

// The templates from here to XLSetCursorRelOf hold the actual encoding for any coordinate type,
// and the plain functions after them forward to the int16_t version. A change to the attributes of
// a figure or path is therefore made once, here.
template <XLCoordinate T>
void XLArcPathOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end, uint8_t direction)
{
    xlBoxAttr(stream, box);
    xlPointAttr(stream, start, eXLAttr_StartPoint);
    xlPointAttr(stream, end, eXLAttr_EndPoint);
    xlUByteAttr(stream, direction, eXLAttr_ArcDirection);
    XLWriteOperator(stream, eXLOp_ArcPath);
}

// The curve starts at the current position, so only the two control points and the end are sent.
template <XLCoordinate T>
void XLBezierPathOf(XLStream* stream, XLPoint<T> control1, XLPoint<T> control2, XLPoint<T> end)
{
    xlPointAttr(stream, control1, eXLAttr_ControlPoint1);
    xlPointAttr(stream, control2, eXLAttr_ControlPoint2);
    xlPointAttr(stream, end, eXLAttr_EndPoint);
    XLWriteOperator(stream, eXLOp_BezierPath);
}

// The path form and the figure form of a shape take identical attributes and differ in the
// operator alone: ChordPath adds to the current path, while Chord in XLChordOf draws at once. The
// ellipse, pie, rectangle and round rectangle pairs follow the same pattern.
template <XLCoordinate T>
void XLChordPathOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end)
{
    xlBoxStartEnd(stream, box, start, end, eXLOp_ChordPath);
}

template <XLCoordinate T>
void XLChordOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end)
{
    xlBoxStartEnd(stream, box, start, end, eXLOp_Chord);
}

template <XLCoordinate T>
void XLEllipsePathOf(XLStream* stream, const XLBox<T>& box)
{
    xlBoxOnly(stream, box, eXLOp_EllipsePath);
}

template <XLCoordinate T>
void XLEllipseOf(XLStream* stream, const XLBox<T>& box)
{
    xlBoxOnly(stream, box, eXLOp_Ellipse);
}

// A path of a single line needs just its end, which is sent as EndPoint and not as an array of
// points.
template <XLCoordinate T>
void XLLinePathOf(XLStream* stream, XLPoint<T> end)
{
    xlPointOnly(stream, end, eXLAttr_EndPoint, eXLOp_LinePath);
}

template <XLCoordinate T>
void XLPiePathOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end)
{
    xlBoxStartEnd(stream, box, start, end, eXLOp_PiePath);
}

template <XLCoordinate T>
void XLPieOf(XLStream* stream, const XLBox<T>& box, XLPoint<T> start, XLPoint<T> end)
{
    xlBoxStartEnd(stream, box, start, end, eXLOp_Pie);
}

template <XLCoordinate T>
void XLRectanglePathOf(XLStream* stream, const XLBox<T>& box)
{
    xlBoxOnly(stream, box, eXLOp_RectanglePath);
}

template <XLCoordinate T>
void XLRectangleOf(XLStream* stream, const XLBox<T>& box)
{
    xlBoxOnly(stream, box, eXLOp_Rectangle);
}

template <XLCoordinate T>
void XLRoundRectanglePathOf(XLStream* stream, const XLBox<T>& box, XLPoint<XLExtent<T>> ellipse)
{
    xlRoundRectangle(stream, box, ellipse, eXLOp_RoundRectanglePath);
}

template <XLCoordinate T>
void XLRoundRectangleOf(XLStream* stream, const XLBox<T>& box, XLPoint<XLExtent<T>> ellipse)
{
    xlRoundRectangle(stream, box, ellipse, eXLOp_RoundRectangle);
}

template <XLCoordinate T>
void XLSetCursorOf(XLStream* stream, XLPoint<T> point)
{
    // Only int16_t can take the short way, since both writers' point methods and the 8 bytes
    // reserved in XLSetCursor are for 16-bit pairs. The choice is made at compile time; for the
    // other types the first branch is discarded, so their values are never narrowed to fit it.
    if constexpr (std::is_same_v<T, int16_t>)
        XLSetCursor(stream, point.x, point.y);
    else
        xlPointOnly(stream, point, eXLAttr_Point, eXLOp_SetCursor);
}

// Uses the Point attribute like the absolute move, and only the operator makes the values an
// offset. It has no short way for int16_t, and XLSetCursorRel simply forwards here.
template <XLCoordinate T>
void XLSetCursorRelOf(XLStream* stream, XLPoint<T> point)
{
    xlPointOnly(stream, point, eXLAttr_Point, eXLOp_SetCursorRel);
}

void XLArcPath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY, uint8_t direction)
{
    XLArcPathOf<int16_t>(stream, {left, top, right, bottom}, {startX, startY}, {endX, endY}, direction);
}

void XLBezierPath(XLStream* stream, int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t endX, int16_t endY)
{
    XLBezierPathOf<int16_t>(stream, {c1x, c1y}, {c2x, c2y}, {endX, endY});
}

// Unlike XLBezierPath this sends no coordinates. The points follow as data that the caller writes,
// and numberOfPoints has to match them. XLLineRelPath works alike for straight lines.
void XLBezierRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType)
{
    xlRelPath(stream, numberOfPoints, pointType, eXLOp_BezierRelPath);
}

void XLChordPath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY)
{
    XLChordPathOf<int16_t>(stream, {left, top, right, bottom}, {startX, startY}, {endX, endY});
}

void XLEllipsePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    XLEllipsePathOf<int16_t>(stream, {left, top, right, bottom});
}

void XLLinePath(XLStream* stream, int16_t x, int16_t y) { XLLinePathOf<int16_t>(stream, {x, y}); }

void XLLineRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType)
{
    xlRelPath(stream, numberOfPoints, pointType, eXLOp_LineRelPath);
}

void XLPiePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY)
{
    XLPiePathOf<int16_t>(stream, {left, top, right, bottom}, {startX, startY}, {endX, endY});
}

void XLRectanglePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    XLRectanglePathOf<int16_t>(stream, {left, top, right, bottom});
}

// Width and height are unsigned, unlike the corners, and describe the ellipse that rounds the
// corners, not the rectangle's own size.
void XLRoundRectanglePath(
    XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t width, uint16_t height)
{
    XLRoundRectanglePathOf<int16_t>(stream, {left, top, right, bottom}, {width, height});
}

void XLChord(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX, int16_t startY,
    int16_t endX, int16_t endY)
{
    XLChordOf<int16_t>(stream, {left, top, right, bottom}, {startX, startY}, {endX, endY});
}

void XLEllipse(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    XLEllipseOf<int16_t>(stream, {left, top, right, bottom});
}

void XLPie(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX, int16_t startY,
    int16_t endX, int16_t endY)
{
    XLPieOf<int16_t>(stream, {left, top, right, bottom}, {startX, startY}, {endX, endY});
}

void XLRectangle(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    XLRectangleOf<int16_t>(stream, {left, top, right, bottom});
}

void XLRoundRectangle(
    XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t width, uint16_t height)
{
    XLRoundRectangleOf<int16_t>(stream, {left, top, right, bottom}, {width, height});
}

// All the text functions end in xlText. The element type of codes selects byte or 16-bit codes,
// null stands for a spacing that is not wanted, and count is the number of characters, not bytes.
void XLText(XLStream* stream, const uint8_t* codes, uint16_t count) { xlText(stream, codes, count, nullptr, nullptr); }

void XLTextX(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing)
{
    xlText(stream, codes, count, xSpacing, nullptr);
}

void XLTextY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* ySpacing)
{
    xlText(stream, codes, count, nullptr, ySpacing);
}

// A null in either place is accepted and drops that attribute. The remaining array then counts as
// a lone one and may be sent as bytes, just as from XLTextX or XLTextY.
void XLTextXY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing)
{
    xlText(stream, codes, count, xSpacing, ySpacing);
}

void XLText16(XLStream* stream, const uint16_t* codes, uint16_t count)
{
    xlText(stream, codes, count, nullptr, nullptr);
}

void XLText16X(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* xSpacing)
{
    xlText(stream, codes, count, xSpacing, nullptr);
}

void XLText16Y(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* ySpacing)
{
    xlText(stream, codes, count, nullptr, ySpacing);
}

void XLText16XY(
    XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing)
{
    xlText(stream, codes, count, xSpacing, ySpacing);
}

// The path forms pass TextPath explicitly in place of the default Text operator, which adds the
// glyph outlines to the current path and leaves painting to a later operator. Everything before
// the operator is encoded as for drawn text.
void XLTextPath(XLStream* stream, const uint8_t* codes, uint16_t count)
{
    xlText(stream, codes, count, nullptr, nullptr, eXLOp_TextPath);
}

void XLTextPathX(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing)
{
    xlText(stream, codes, count, xSpacing, nullptr, eXLOp_TextPath);
}

void XLTextPathY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* ySpacing)
{
    xlText(stream, codes, count, nullptr, ySpacing, eXLOp_TextPath);
}

void XLTextPathXY(
    XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing)
{
    xlText(stream, codes, count, xSpacing, ySpacing, eXLOp_TextPath);
}

void XLTextPath16(XLStream* stream, const uint16_t* codes, uint16_t count)
{
    xlText(stream, codes, count, nullptr, nullptr, eXLOp_TextPath);
}

void XLTextPath16X(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* xSpacing)
{
    xlText(stream, codes, count, xSpacing, nullptr, eXLOp_TextPath);
}

void XLTextPath16Y(XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* ySpacing)
{
    xlText(stream, codes, count, nullptr, ySpacing, eXLOp_TextPath);
}

void XLTextPath16XY(
    XLStream* stream, const uint16_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing)
{
    xlText(stream, codes, count, xSpacing, ySpacing, eXLOp_TextPath);
}

// Opens an image; XLReadImage with its data then follows for each block, and XLEndImage closes it.
// Source sizes count pixels, while the destination size is in page units, so the two together set
// the scaling. The position is not given here but comes from the cursor.
void XLBeginImage(XLStream* stream, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
    uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight)
{
    xlImageHead(stream, colorMapping, colorDepth, sourceWidth, sourceHeight, destinationWidth, destinationHeight);
    XLWriteOperator(stream, eXLOp_BeginImage);
}

void XLReadImage(XLStream* stream, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode)
{
    xlReadBlock(stream, startLine, blockHeight, compressMode, eXLOp_ReadImage);
}

void XLEndImage(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndImage); }

// The same head as an image, with two attributes added. The ID given here is the one that the
// brush and pen pattern functions later select, and there it goes out under PatternSelectID in
// place of PatternDefineID.
void XLBeginRastPattern(XLStream* stream, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
    uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight, int16_t patternId,
    uint8_t persistence)
{
    xlImageHead(stream, colorMapping, colorDepth, sourceWidth, sourceHeight, destinationWidth, destinationHeight);
    xlSInt16Attr(stream, patternId, eXLAttr_PatternDefineID);
    xlUByteAttr(stream, persistence, eXLAttr_PatternPersistence);
    XLWriteOperator(stream, eXLOp_BeginRastPattern);
}

void XLReadRastPattern(XLStream* stream, uint16_t startLine, uint16_t blockHeight, uint8_t compressMode)
{
    xlReadBlock(stream, startLine, blockHeight, compressMode, eXLOp_ReadRastPattern);
}

void XLEndRastPattern(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndRastPattern); }
void XLBeginScan(XLStream* stream) { XLWriteOperator(stream, eXLOp_BeginScan); }
void XLEndScan(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndScan); }

// Mind the parameters: y comes before x in the signature, but x is written first. The function
// writes the head of the data, and the caller must go on with the pairs. XLBeginScan and XLEndScan
// enclose such calls.
void XLScanLineRel(XLStream* stream, uint16_t y, uint16_t x, uint16_t pairCount)
{
    // Here the operator comes first and carries no attributes, since everything else is embedded
    // data, which follows its operator.
    XLWriteOperator(stream, eXLOp_ScanLineRel);
    // The 8 covers what is written below: 1 + 2 + 2 + 2 + 1 bytes. The other 4 bytes for each pair
    // are still to come from the caller, so 3 pairs announce 20 bytes, of which 12 are left to
    // write. The multiplication is unsigned 32-bit and cannot overflow for a 16-bit count.
    XLWriteDataLength(stream, 8u + 4u * pairCount);
    XLWriteRawByte(stream, 0x03);
    XLWriteRawUInt16(stream, x);
    XLWriteRawUInt16(stream, y);
    XLWriteRawUInt16(stream, pairCount);
    XLWriteRawByte(stream, 0x02);
}

void XLVendorUnique0002(XLStream* stream, uint8_t attr1)
{
    xlVendorHead(stream, 0x6B760002);
    xlUByteAttr(stream, attr1, eXLAttr_VUAttr1);
    XLWriteOperator(stream, eXLOp_VendorUnique);
}

void XLVendorUnique0001(XLStream* stream, uint8_t attr1, uint8_t attr2)
{
    xlVendorHead(stream, 0x6B760001);
    xlUByteAttr(stream, attr1, eXLAttr_VUAttr1);
    xlUByteAttr(stream, attr2, eXLAttr_VUAttr2);
    XLWriteOperator(stream, eXLOp_VendorUnique);
}

// The digits in the names of these functions are the low half of the tag in hexadecimal. This one
// and 1002 share a layout, a byte followed by a 16-bit value, and differ only in the tag.
void XLVendorUnique1001(XLStream* stream, uint8_t attr1, uint16_t attr2)
{
    xlVendorPair(stream, 0x6B761001, attr1, attr2);
}
void XLVendorUnique1002(XLStream* stream, uint8_t attr1, uint16_t attr2)
{
    xlVendorPair(stream, 0x6B761002, attr1, attr2);
}

// The second attribute comes before the first, both in the parameters and in the stream, and here
// the first one is the 16-bit value. Keep that in mind when comparing it with xlVendorPair, where
// the widths are the other way round.
void XLVendorUnique1003(XLStream* stream, uint8_t attr2, uint16_t attr1, const uint8_t* data, uint32_t length)
{
    xlVendorHead(stream, 0x6B761003);
    xlUByteAttr(stream, attr2, eXLAttr_VUAttr2);
    xlUInt16Attr(stream, attr1, eXLAttr_VUAttr1);
    // Tells the reader how many raw bytes follow the operator, so it must be the same length that
    // is passed to XLWriteRawBytes below.
    xlUInt32Attr(stream, length, eXLAttr_VUDataLength);
    XLWriteOperator(stream, eXLOp_VendorUnique);
    XLWriteRawBytes(stream, data, length);
}

// One entry point for the 30 numbered extensions. The index is a position in kXLVendorTable and
// not the extension's number, and values that the entry's kind does not use are silently ignored.
// Index 13, for example, is 0x6B76300A of kind 2, which sends e, d, c, b, a, f and l, in that
// order.
void XLWriteVendorUnique(XLStream* stream, int index, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t e,
    uint8_t f, float g, float h, uint16_t l)
{
    // An index outside the table writes nothing at all, so the stream stays well formed. The test
    // for a negative index has to come before the cast to size_t, which would turn it into a huge
    // number.
    if (index < 0 || index >= static_cast<int>(kXLVendorTable.size())) return;
    const XLVendorEntry& entry = kXLVendorTable[static_cast<size_t>(index)];
    xlVendorHead(stream, entry.tag);
    // The comparisons build on each other from the least to the most attributes, and a kind of 5
    // passes none of them. The numbered attributes go out in falling order, from 5 down to 1.
    if (entry.kind < 5) xlUInt32Attr(stream, e, eXLAttr_VUAttr5);
    if (entry.kind < 4) {
        xlUInt16Attr(stream, d, eXLAttr_VUAttr4);
        xlUInt16Attr(stream, c, eXLAttr_VUAttr3);
        xlUInt16Attr(stream, b, eXLAttr_VUAttr2);
        xlUInt16Attr(stream, a, eXLAttr_VUAttr1);
    }
    if (entry.kind < 3) xlUByteAttr(stream, f, eXLAttr_VUAttr6);
    // Attribute 8 precedes attribute 7, so h is written before g. These are the only real values
    // among the extensions of the table.
    if (entry.kind == 1) {
        xlReal32Attr(stream, h, eXLAttr_VUAttr8);
        xlReal32Attr(stream, g, eXLAttr_VUAttr7);
    }
    if (entry.kind == 2) xlUInt16Attr(stream, l, eXLAttr_VUAttr9);
    XLWriteOperator(stream, eXLOp_VendorUnique);
}

// Lets a caller find out which extension an index stands for without writing it. The result is 0
// for an index outside the table, which no entry uses as its tag.
uint32_t XLVendorUniqueTag(int index)
{
    if (index < 0 || index >= static_cast<int>(kXLVendorTable.size())) return 0;
    return kXLVendorTable[static_cast<size_t>(index)].tag;
}

// Every coordinate form, compiled here once.
#define KV_XL_COORDINATE_FORMS(T)                                                                                      \
    template void XLArcPathOf<T>(XLStream*, const XLBox<T>&, XLPoint<T>, XLPoint<T>, uint8_t);                         \
    template void XLBezierPathOf<T>(XLStream*, XLPoint<T>, XLPoint<T>, XLPoint<T>);                                    \
    template void XLChordPathOf<T>(XLStream*, const XLBox<T>&, XLPoint<T>, XLPoint<T>);                                \
    template void XLChordOf<T>(XLStream*, const XLBox<T>&, XLPoint<T>, XLPoint<T>);                                    \
    template void XLEllipsePathOf<T>(XLStream*, const XLBox<T>&);                                                      \
    template void XLEllipseOf<T>(XLStream*, const XLBox<T>&);                                                          \
    template void XLLinePathOf<T>(XLStream*, XLPoint<T>);                                                              \
    template void XLPiePathOf<T>(XLStream*, const XLBox<T>&, XLPoint<T>, XLPoint<T>);                                  \
    template void XLPieOf<T>(XLStream*, const XLBox<T>&, XLPoint<T>, XLPoint<T>);                                      \
    template void XLRectanglePathOf<T>(XLStream*, const XLBox<T>&);                                                    \
    template void XLRectangleOf<T>(XLStream*, const XLBox<T>&);                                                        \
    template void XLRoundRectanglePathOf<T>(XLStream*, const XLBox<T>&, XLPoint<XLExtent<T>>);                         \
    template void XLRoundRectangleOf<T>(XLStream*, const XLBox<T>&, XLPoint<XLExtent<T>>);                             \
    template void XLSetCursorOf<T>(XLStream*, XLPoint<T>);                                                             \
    template void XLSetCursorRelOf<T>(XLStream*, XLPoint<T>);
// The template bodies are visible only in this source file, so other code can link only against
// the types listed here. A new coordinate type needs a line of its own, and a new template needs
// an entry in the macro; leaving either out shows up as an unresolved symbol at link time and not
// as a compile error.
KV_XL_COORDINATE_FORMS(int16_t)
KV_XL_COORDINATE_FORMS(uint16_t)
KV_XL_COORDINATE_FORMS(int32_t)
KV_XL_COORDINATE_FORMS(float)
#undef KV_XL_COORDINATE_FORMS
