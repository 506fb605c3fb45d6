/*
 * Encodes PCL XL operators into a stream. A value goes out first, then the attribute ID that names
 * it, and the operator byte closes the list, so attributes belong to the operator that follows
 * them. Small helpers write a value with its ID and hold the sequences that several operators
 * share. Text and cursor moves ask once for room for the whole operator and store it directly, or
 * else go through the stream value by value. Embedded data comes after the operator byte, and most
 * functions leave it to the caller. None returns a status; a failed flush shows in the stream's
 * errorCode.
 */
#include "engine/pdl/XLOperators.h"

#include "engine/pdl/XLStream.h"

#include <array>

namespace {

// Operator bytes.
enum XLOperator : uint8_t {
    eXLOp_BeginSession = 0x41,
    eXLOp_EndSession = 0x42,
    eXLOp_EndPage = 0x44,
    eXLOp_VendorUnique = 0x46,
    eXLOp_OpenDataSource = 0x48,
    eXLOp_CloseDataSource = 0x49,
    eXLOp_BeginFontHeader = 0x4F,
    eXLOp_ReadFontHeader = 0x50,
    eXLOp_EndFontHeader = 0x51,
    eXLOp_BeginChar = 0x52,
    eXLOp_ReadChar = 0x53,
    eXLOp_EndChar = 0x54,
    eXLOp_RemoveFont = 0x55,
    eXLOp_SetCharAttributes = 0x56,
    eXLOp_SetClipReplace = 0x62,
    // One operator serves gray, RGB, pattern and null brushes, and the attribute sent before it
    // tells which. SetPenSource works the same way.
    eXLOp_SetBrushSource = 0x63,
    eXLOp_SetCharAngle = 0x64,
    eXLOp_SetCharScale = 0x65,
    eXLOp_SetCharShear = 0x66,
    eXLOp_SetClipRectangle = 0x68,
    eXLOp_SetClipToPage = 0x69,
    eXLOp_SetColorSpace = 0x6A,
    eXLOp_SetCursor = 0x6B,
    eXLOp_SetHalftoneMethod = 0x6D,
    eXLOp_SetFillMode = 0x6E,
    eXLOp_SetFont = 0x6F,
    // Carries dashed and solid lines alike: the former send a dash array with it, the latter the
    // SolidLine attribute.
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
    eXLOp_SetCharSubMode = 0x81,
    eXLOp_CloseSubPath = 0x84,
    eXLOp_NewPath = 0x85,
    eXLOp_PaintPath = 0x86,
    eXLOp_ArcPath = 0x91,
    eXLOp_BezierPath = 0x93,
    eXLOp_BezierRelPath = 0x95,
    eXLOp_ChordPath = 0x97,
    eXLOp_EllipsePath = 0x99,
    eXLOp_LinePath = 0x9B,
    eXLOp_LineRelPath = 0x9D,
    eXLOp_PiePath = 0x9F,
    eXLOp_RectanglePath = 0xA1,
    eXLOp_RoundRectanglePath = 0xA3,
    eXLOp_Text = 0xA8,
    eXLOp_BeginImage = 0xB0,
    eXLOp_ReadImage = 0xB1,
    eXLOp_EndImage = 0xB2,
    eXLOp_BeginRastPattern = 0xB3,
    eXLOp_ReadRastPattern = 0xB4,
    eXLOp_EndRastPattern = 0xB5,
    eXLOp_BeginScan = 0xB6,
    eXLOp_EndScan = 0xB8,
    // Takes its values as embedded data after the operator byte, not as attributes before it.
    eXLOp_ScanLineRel = 0xB9
};

// Attribute IDs.
enum XLAttribute : uint8_t {
    eXLAttr_PaletteDepth = 0x02,
    eXLAttr_ColorSpace = 0x03,
    eXLAttr_NullBrush = 0x04,
    eXLAttr_NullPen = 0x05,
    eXLAttr_PaletteData = 0x06,
    // Refers to a pattern by the number that XLBeginRastPattern gave it under PatternDefineID.
    eXLAttr_PatternSelectID = 0x08,
    eXLAttr_GrayLevel = 0x09,
    eXLAttr_RGBColor = 0x0B,
    eXLAttr_DitherMatrixDataType = 0x22,
    eXLAttr_PageAngle = 0x29,
    eXLAttr_PageOrigin = 0x2A,
    eXLAttr_PageScale = 0x2B,
    eXLAttr_ROP3 = 0x2C,
    // SetPatternTxMode and SetSourceTxMode both send this ID, so the operator byte alone tells
    // them apart.
    eXLAttr_TxMode = 0x2D,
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
    eXLAttr_DataOrg = 0x82,
    eXLAttr_Measure = 0x86,
    eXLAttr_SourceType = 0x88,
    eXLAttr_UnitsPerMeasure = 0x89,
    eXLAttr_ErrorReport = 0x8F,
    eXLAttr_VUExtension = 0x91,
    eXLAttr_VUDataLength = 0x92,
    // The numbered attributes have no fixed type: VUAttr2 goes out as a byte in XLVendorUnique0001
    // and as 16 bits in XLVendorUnique1001.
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

// The ID names the value just written, so the value has to go first. The helpers below keep the
// same order.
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

// The stream records each value's type with it, so fields that are signed, such as pattern numbers
// and the page angle, go through here and not through xlUInt16Attr.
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

// Both coordinates form one signed pair under a single ID, not two attributes.
void xlPointAttr(XLStream* stream, int16_t x, int16_t y, XLAttribute id)
{
    XLWriteSInt16XY(stream, x, y);
    XLWriteAttribute(stream, id);
}

// The ID is fixed because the clip rectangle and the path shapes all send their box as
// BoundingBox. The edges go out as given, in the order left, top, right, bottom.
void xlBoxAttr(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    XLWriteSInt16Box(stream, left, top, right, bottom);
    XLWriteAttribute(stream, eXLAttr_BoundingBox);
}

// The name is a counted byte array and needs no terminating zero. The same bytes and length must
// be used to define a font, add characters to it, select it and remove it, since the name is what
// ties those operators together.
void xlNameAttr(XLStream* stream, const uint8_t* name, uint16_t length)
{
    XLWriteUByteArray(stream, name, length);
    XLWriteAttribute(stream, eXLAttr_FontName);
}

// The colour is one array of three bytes in the order red, green, blue, not three attributes.
void xlRGBAttr(XLStream* stream, uint8_t red, uint8_t green, uint8_t blue)
{
    const uint8_t rgb[3] = {red, green, blue};
    XLWriteUByteArray(stream, rgb, 3);
    XLWriteAttribute(stream, eXLAttr_RGBColor);
}

// Shared by arcs, chords and pies. It writes no operator, which lets XLArcPath add its direction
// before the operator byte.
void xlBoxStartEnd(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY)
{
    xlBoxAttr(stream, left, top, right, bottom);
    xlPointAttr(stream, startX, startY, eXLAttr_StartPoint);
    xlPointAttr(stream, endX, endY, eXLAttr_EndPoint);
}

// Writes the announcement only. The coordinates are not sent here, so the caller has to follow the
// operator with numberOfPoints points of the announced type.
void xlRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType, XLOperator op)
{
    xlUInt16Attr(stream, numberOfPoints, eXLAttr_NumberOfPoints);
    xlUByteAttr(stream, pointType, eXLAttr_PointType);
    XLWriteOperator(stream, op);
}

// Leaves the operator to the caller, because XLBeginRastPattern must still add the pattern number
// and persistence to the same attribute list.
void xlImageHead(XLStream* stream, uint8_t colorMapping, uint8_t colorDepth, uint16_t sourceWidth,
    uint16_t sourceHeight, uint16_t destinationWidth, uint16_t destinationHeight)
{
    xlUByteAttr(stream, colorMapping, eXLAttr_ColorMapping);
    xlUByteAttr(stream, colorDepth, eXLAttr_ColorDepth);
    xlUInt16Attr(stream, sourceWidth, eXLAttr_SourceWidth);
    xlUInt16Attr(stream, sourceHeight, eXLAttr_SourceHeight);
    XLWriteUInt16XY(stream, destinationWidth, destinationHeight);
    XLWriteAttribute(stream, eXLAttr_DestinationSize);
}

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
    XLStream* stream;

    void point(int16_t x, int16_t y) { XLWriteSInt16XY(stream, x, y); }
    void array(const uint8_t* data, uint16_t count) { XLWriteUByteArray(stream, data, count); }
    void array(const uint16_t* data, uint16_t count) { XLWriteUInt16Array(stream, data, count); }
    void array(const int16_t* data, uint16_t count) { XLWriteSInt16Array(stream, data, count); }
    // Kept apart from `array` so that the operator's body decides where the narrower form may be
    // used.
    void bytesWhenTheyFit(const int16_t* data, uint16_t count)
    {
        XLWriteSInt16ArrayAsBytesWhenTheyFit(stream, data, count);
    }
    void attribute(XLAttribute id) { XLWriteAttribute(stream, id); }
    void op(XLOperator op) { XLWriteOperator(stream, op); }
};

// Makes no check of room. Each call stores at `out` and moves it on, so whoever creates the writer
// must know beforehand that everything fits.
struct XLBlockWriter {
    // The next free byte, and once the body has run, the end of what was stored.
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
    // A null result means too little room and leaves nothing stored, so the other branch can write
    // the operator from its start. `mostBytes` may be too high, which merely gives up the direct
    // path, but it must not be too low, as the block writer would then run past the room it was
    // granted.
    if (uint8_t* start = XLRoomFor(stream, mostBytes)) {
        XLBlockWriter block {start};
        body(block);
        // Tells the stream how far the buffer is now filled. The end comes from the writer and not
        // from `mostBytes`, since the body may store less, as it does when spacing goes out as
        // bytes.
        XLAdvanceTo(stream, block.out);
    } else {
        XLValueWriter values {stream};
        body(values);
    }
}

// The codes, then the spacing arrays that are given: a lone spacing array
// is sent as bytes when every value fits in one.
template <class Code>
void xlText(XLStream* stream, const Code* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing)
{
    // The most one spacing array can take: 4 bytes of array head, 2 for each value and 2 for the
    // attribute ID. Ten values give 4 + 20 + 2 = 26. Spacing sent as bytes takes less, so the
    // bound holds for it too.
    const uint32_t spacingBytes = 4 + 2 * static_cast<uint32_t>(count) + 2;
    // The codes need a head and an ID as well, and the operator adds the last byte. Ten 8-bit
    // codes with x spacing come to 4 + 10 + 2 + 26 + 1 = 43, ten 16-bit codes to 53. The largest
    // case, 65,535 16-bit codes with both spacings, is 393,229 and fits 32 bits. Anything added to
    // the body below must be added to this sum.
    const uint32_t mostBytes = 4 + static_cast<uint32_t>(count) * sizeof(Code) + 2 +
        (xSpacing != nullptr ? spacingBytes : 0) + (ySpacing != nullptr ? spacingBytes : 0) + 1;
    // The generic parameter compiles the body once for each writer, so it may use only the calls
    // that both structs offer.
    xlWriteInOneGo(stream, mostBytes, [&](auto& writer) {
        writer.array(codes, count);
        writer.attribute(eXLAttr_TextData);
        // Also true when neither array is given, which has no effect because `spacing` then
        // returns at once for both.
        const bool alone = xSpacing == nullptr || ySpacing == nullptr;
        const auto spacing = [&](const int16_t* values, XLAttribute id) {
            // A missing array leaves out the attribute ID as well, so that no ID goes out without
            // a value.
            if (values == nullptr) return;
            // When both arrays are given, both stay at 16 bits, even if the values of one would
            // fit in bytes.
            if (alone)
                writer.bytesWhenTheyFit(values, count);
            else
                writer.array(values, count);
            // The ID is the same for both forms, as the element type is part of the array that was
            // just written.
            writer.attribute(id);
        };
        spacing(xSpacing, eXLAttr_XSpacingData);
        spacing(ySpacing, eXLAttr_YSpacingData);
        writer.op(eXLOp_Text);
    });
}

// The tag says which extension the attributes after it belong to, so the vendor functions write it
// before anything else.
void xlVendorHead(XLStream* stream, uint32_t tag) { xlUInt32Attr(stream, tag, eXLAttr_VUExtension); }

// Here VUAttr1 is the byte and VUAttr2 the 16-bit value; XLVendorUnique1003 has them the other way
// round.
void xlVendorPair(XLStream* stream, uint32_t tag, uint8_t attr1, uint16_t attr2)
{
    xlVendorHead(stream, tag);
    xlUByteAttr(stream, attr1, eXLAttr_VUAttr1);
    xlUInt16Attr(stream, attr2, eXLAttr_VUAttr2);
    XLWriteOperator(stream, eXLOp_VendorUnique);
}

// The numbered extensions: which attributes each carries depends on its kind.
struct XLVendorEntry {
    uint32_t tag;
    // Runs from 1 to 5, and XLWriteVendorUnique compares it by size. Kind 5 sends the tag alone, 4
    // adds one attribute and 3 adds four more; 2 and 1 each extend 3 in their own way. Renumbering
    // the kinds would break those comparisons.
    uint8_t kind;
};

// Maps the low part of a tag to the attributes it carries. The ranges do not overlap, so the order
// of the tests does not matter, except that the last return takes what is left.
constexpr uint8_t xlVendorKind(uint32_t low)
{
    if (low >= 0x01 && low <= 0x08) return 4;
    // Leaves out 0x0A and 0x0C to 0x0F, which carry more than this kind and are caught by the next
    // two tests.
    if (low == 0x09 || low == 0x0B || (low >= 0x10 && low <= 0x19)) return 3;
    if (low == 0x0A || low == 0x0D) return 2;
    if (low == 0x0C || low == 0x0E || low == 0x0F) return 1;
    // Within the table this is reached by 0x1A to 0x1E, which go out with their tag and no other
    // attribute.
    return 5;
}

// An entry's position is the index that callers pass to XLWriteVendorUnique and XLVendorUniqueTag.
// Swapping the loops or inserting an entry would therefore make existing indexes send a different
// extension.
constexpr std::array<XLVendorEntry, 30> xlVendorTable()
{
    std::array<XLVendorEntry, 30> table {};
    size_t i = 0;
    // Indexes 0 to 3 hold 0x1B to 0x1E, ahead of the lower numbers.
    for (uint32_t low = 0x1B; low <= 0x1E; ++low)
        table[i++] = {0x6B763000u + low, xlVendorKind(low)};
    // Indexes 4 to 29 hold 0x01 to 0x1A, so the index is the low part plus 3: 0x0A sits at 13. The
    // loops fill 4 + 26 = 30 entries, exactly the array's size. If a bound shrinks, the size has
    // to shrink with it, or entries with a zero tag and kind remain at the end.
    for (uint32_t low = 0x01; low <= 0x1A; ++low)
        table[i++] = {0x6B763000u + low, xlVendorKind(low)};
    return table;
}

// Evaluated at compile time, so a loop running past the array's end would stop the build instead
// of writing out of bounds.
constexpr std::array<XLVendorEntry, 30> kXLVendorTable = xlVendorTable();

}  // namespace

// The units for x and y go out as one pair under one ID, and `measure` names the length they are
// counted in.
void XLBeginSession(XLStream* stream, uint16_t unitsX, uint16_t unitsY, uint8_t measure, uint8_t errorReport)
{
    XLWriteUInt16XY(stream, unitsX, unitsY);
    XLWriteAttribute(stream, eXLAttr_UnitsPerMeasure);
    xlUByteAttr(stream, measure, eXLAttr_Measure);
    xlUByteAttr(stream, errorReport, eXLAttr_ErrorReport);
    XLWriteOperator(stream, eXLOp_BeginSession);
}

void XLEndSession(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndSession); }

// The copy count travels with the end of the page, so it need not be known while the page's
// content is being written.
void XLEndPage(XLStream* stream, uint16_t copies)
{
    xlUInt16Attr(stream, copies, eXLAttr_PageCopies);
    XLWriteOperator(stream, eXLOp_EndPage);
}

// `dataOrg` declares the byte order of embedded data, so it has to agree with the raw writers that
// produce such data, for example XLWriteRawUInt16 in XLScanLineRel.
void XLOpenDataSource(XLStream* stream, uint8_t sourceType, uint8_t dataOrg)
{
    xlUByteAttr(stream, sourceType, eXLAttr_SourceType);
    xlUByteAttr(stream, dataOrg, eXLAttr_DataOrg);
    XLWriteOperator(stream, eXLOp_OpenDataSource);
}

void XLCloseDataSource(XLStream* stream) { XLWriteOperator(stream, eXLOp_CloseDataSource); }

// Opens a font definition. XLReadFontHeader and XLEndFontHeader carry no name, so they apply to
// the font opened here and definitions cannot be interleaved.
void XLBeginFontHeader(XLStream* stream, const uint8_t* fontName, uint16_t nameLength, uint8_t fontFormat)
{
    xlNameAttr(stream, fontName, nameLength);
    xlUByteAttr(stream, fontFormat, eXLAttr_FontFormat);
    XLWriteOperator(stream, eXLOp_BeginFontHeader);
}

// Announces a piece of the header, whose bytes the caller sends after the operator. The length has
// 16 bits, so a header above 65,535 bytes needs several calls.
void XLReadFontHeader(XLStream* stream, uint16_t headerLength)
{
    xlUInt16Attr(stream, headerLength, eXLAttr_FontHeaderLength);
    XLWriteOperator(stream, eXLOp_ReadFontHeader);
}

void XLEndFontHeader(XLStream* stream) { XLWriteOperator(stream, eXLOp_EndFontHeader); }

// Names the font that the following XLReadChar calls add to. They do not repeat the name, so
// XLEndChar has to close this font before characters for another one begin.
void XLBeginChar(XLStream* stream, const uint8_t* fontName, uint16_t nameLength)
{
    xlNameAttr(stream, fontName, nameLength);
    XLWriteOperator(stream, eXLOp_BeginChar);
}

// The size has 32 bits, unlike a font header piece, so one call can announce more than 65,535
// bytes. The character data itself is left to the caller, who must send exactly charDataSize bytes
// next.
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

// The modes are an array even when there is just one, and `count` is the number of bytes read from
// `modes`.
void XLSetCharSubMode(XLStream* stream, const uint8_t* modes, uint16_t count)
{
    XLWriteUByteArray(stream, modes, count);
    XLWriteAttribute(stream, eXLAttr_CharSubModeArray);
    XLWriteOperator(stream, eXLOp_SetCharSubMode);
}

// For a downloaded font the name must match the one given to XLBeginFontHeader. The size is a real
// number, so fractional sizes are kept.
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

void XLSetClipRectangle(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t clipRegion)
{
    xlBoxAttr(stream, left, top, right, bottom);
    xlUByteAttr(stream, clipRegion, eXLAttr_ClipRegion);
    XLWriteOperator(stream, eXLOp_SetClipRectangle);
}

void XLSetClipToPage(XLStream* stream) { XLWriteOperator(stream, eXLOp_SetClipToPage); }

void XLSetClipMode(XLStream* stream, uint8_t clipMode)
{
    xlUByteAttr(stream, clipMode, eXLAttr_ClipMode);
    XLWriteOperator(stream, eXLOp_SetClipMode);
}

void XLSetBrushSourceGray(XLStream* stream, uint8_t grayLevel)
{
    xlUByteAttr(stream, grayLevel, eXLAttr_GrayLevel);
    XLWriteOperator(stream, eXLOp_SetBrushSource);
}

// The 0 is only a carrier, because an attribute ID needs a value in front of it. The NullBrush ID
// itself is what turns filling off.
void XLSetBrushSourceNull(XLStream* stream)
{
    xlUByteAttr(stream, 0, eXLAttr_NullBrush);
    XLWriteOperator(stream, eXLOp_SetBrushSource);
}

// The number is signed, matching the type XLBeginRastPattern uses when it defines the pattern.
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

void XLSetPenSourceGray(XLStream* stream, uint8_t grayLevel)
{
    xlUByteAttr(stream, grayLevel, eXLAttr_GrayLevel);
    XLWriteOperator(stream, eXLOp_SetPenSource);
}

// Differs from the null brush in the attribute as well as the operator: a pen needs NullPen, while
// the gray, RGB and pattern forms share their IDs with the brush.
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

void XLSetColorSpace(XLStream* stream, uint8_t colorSpace)
{
    xlUByteAttr(stream, colorSpace, eXLAttr_ColorSpace);
    XLWriteOperator(stream, eXLOp_SetColorSpace);
}

// The palette goes out in the same attribute list as the colour space, so both change with one
// operator. `paletteLength` counts bytes, not colours: 16 RGB colours with one byte per component
// need 48.
void XLSetColorSpacePalette(
    XLStream* stream, uint8_t colorSpace, uint8_t paletteDepth, const uint8_t* palette, uint16_t paletteLength)
{
    xlUByteAttr(stream, colorSpace, eXLAttr_ColorSpace);
    xlUByteAttr(stream, paletteDepth, eXLAttr_PaletteDepth);
    XLWriteUByteArray(stream, palette, paletteLength);
    XLWriteAttribute(stream, eXLAttr_PaletteData);
    XLWriteOperator(stream, eXLOp_SetColorSpace);
}

void XLSetCursor(XLStream* stream, int16_t x, int16_t y)
{
    // The 8 bytes are exact: 5 for the signed pair with its type byte, 2 for the attribute ID and
    // 1 for the operator.
    xlWriteInOneGo(stream, 8, [&](auto& writer) {
        writer.point(x, y);
        writer.attribute(eXLAttr_Point);
        writer.op(eXLOp_SetCursor);
    });
}

// Announces the size, depth and element type of a dither matrix. The matrix is not among the
// attributes, so the caller sends it as embedded data after the operator.
void XLSetHalftoneMethod(XLStream* stream, uint16_t sizeX, uint16_t sizeY, uint8_t depth, uint8_t dataType)
{
    XLWriteUInt16XY(stream, sizeX, sizeY);
    XLWriteAttribute(stream, eXLAttr_DitherMatrixSize);
    xlUByteAttr(stream, depth, eXLAttr_DitherMatrixDepth);
    xlUByteAttr(stream, dataType, eXLAttr_DitherMatrixDataType);
    XLWriteOperator(stream, eXLOp_SetHalftoneMethod);
}

void XLSetFillMode(XLStream* stream, uint8_t fillMode)
{
    xlUByteAttr(stream, fillMode, eXLAttr_FillMode);
    XLWriteOperator(stream, eXLOp_SetFillMode);
}

// `count` is the number of 16-bit entries in `dashes`, not of bytes. A solid line has its own
// function and is not sent as an empty array.
void XLSetLineDash(XLStream* stream, const uint16_t* dashes, uint16_t count, uint16_t offset)
{
    XLWriteUInt16Array(stream, dashes, count);
    XLWriteAttribute(stream, eXLAttr_LineDashStyle);
    xlUInt16Attr(stream, offset, eXLAttr_DashOffset);
    XLWriteOperator(stream, eXLOp_SetLineDash);
}

// Uses the dash operator, with the SolidLine ID taking the place of the dash array. Its value 0 is
// just a carrier for the ID.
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
    xlPointAttr(stream, x, y, eXLAttr_PageOrigin);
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

// The direction is added after the shared box and points; chords and pies have no such attribute.
void XLArcPath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY, uint8_t direction)
{
    xlBoxStartEnd(stream, left, top, right, bottom, startX, startY, endX, endY);
    xlUByteAttr(stream, direction, eXLAttr_ArcDirection);
    XLWriteOperator(stream, eXLOp_ArcPath);
}

// Sends three points because the curve starts at the current cursor. Each has its own ID, which is
// what tells the control points from the end.
void XLBezierPath(XLStream* stream, int16_t c1x, int16_t c1y, int16_t c2x, int16_t c2y, int16_t endX, int16_t endY)
{
    xlPointAttr(stream, c1x, c1y, eXLAttr_ControlPoint1);
    xlPointAttr(stream, c2x, c2y, eXLAttr_ControlPoint2);
    xlPointAttr(stream, endX, endY, eXLAttr_EndPoint);
    XLWriteOperator(stream, eXLOp_BezierPath);
}

void XLBezierRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType)
{
    xlRelPath(stream, numberOfPoints, pointType, eXLOp_BezierRelPath);
}

void XLChordPath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY)
{
    xlBoxStartEnd(stream, left, top, right, bottom, startX, startY, endX, endY);
    XLWriteOperator(stream, eXLOp_ChordPath);
}

void XLEllipsePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    xlBoxAttr(stream, left, top, right, bottom);
    XLWriteOperator(stream, eXLOp_EllipsePath);
}

// The line starts at the current cursor, so the end point is all that is sent.
void XLLinePath(XLStream* stream, int16_t x, int16_t y)
{
    xlPointAttr(stream, x, y, eXLAttr_EndPoint);
    XLWriteOperator(stream, eXLOp_LinePath);
}

void XLLineRelPath(XLStream* stream, uint16_t numberOfPoints, uint8_t pointType)
{
    xlRelPath(stream, numberOfPoints, pointType, eXLOp_LineRelPath);
}

void XLPiePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t startX,
    int16_t startY, int16_t endX, int16_t endY)
{
    xlBoxStartEnd(stream, left, top, right, bottom, startX, startY, endX, endY);
    XLWriteOperator(stream, eXLOp_PiePath);
}

void XLRectanglePath(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    xlBoxAttr(stream, left, top, right, bottom);
    XLWriteOperator(stream, eXLOp_RectanglePath);
}

// The corner ellipse's width and height are sizes and go out as an unsigned pair, unlike the
// signed box.
void XLRoundRectanglePath(
    XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom, uint16_t width, uint16_t height)
{
    xlBoxAttr(stream, left, top, right, bottom);
    XLWriteUInt16XY(stream, width, height);
    XLWriteAttribute(stream, eXLAttr_EllipseDimension);
    XLWriteOperator(stream, eXLOp_RoundRectanglePath);
}

// The eight text functions differ only in the width of the codes and in which spacing arrays they
// pass to xlText, where null stands for one that is not given.
void XLText(XLStream* stream, const uint8_t* codes, uint16_t count) { xlText(stream, codes, count, nullptr, nullptr); }

// `xSpacing` must hold `count` values, one for each code, because xlText reads it with the same
// count as the codes.
void XLTextX(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing)
{
    xlText(stream, codes, count, xSpacing, nullptr);
}

void XLTextY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* ySpacing)
{
    xlText(stream, codes, count, nullptr, ySpacing);
}

// With both arrays given, neither is narrowed to bytes, even when the values are small.
void XLTextXY(XLStream* stream, const uint8_t* codes, uint16_t count, const int16_t* xSpacing, const int16_t* ySpacing)
{
    xlText(stream, codes, count, xSpacing, ySpacing);
}

// `count` is in codes, not bytes; the template takes the element width from the pointer's type and
// selects the 16-bit array writer by it.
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

// Opens an image that XLReadImage then fills block by block until XLEndImage. The source size is
// in samples, the destination size in the units of the page, so the two together set the scaling.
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

// Sends the image attributes and then the two that make it a pattern. XLSetBrushSourcePattern and
// XLSetPenSourcePattern later select it by the same patternId.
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

// Starts the embedded data of a scan line block and leaves the pairs to the caller. With a
// pairCount of 3 it announces 8 + 12 = 20 bytes and writes 8, so 12 must follow, 4 for each pair.
void XLScanLineRel(XLStream* stream, uint16_t y, uint16_t x, uint16_t pairCount)
{
    XLWriteOperator(stream, eXLOp_ScanLineRel);
    // The 8 covers the fixed part written below: 1 + 2 + 2 + 2 + 1 bytes. It has to change
    // together with those lines, or the reader would lose its place in the stream.
    XLWriteDataLength(stream, 8u + 4u * pairCount);
    XLWriteRawByte(stream, 0x03);
    // x goes out before y, although the parameters come in the opposite order.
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

// Both attributes are bytes here, which is why this does not use xlVendorPair with its 16-bit
// second value.
void XLVendorUnique0001(XLStream* stream, uint8_t attr1, uint8_t attr2)
{
    xlVendorHead(stream, 0x6B760001);
    xlUByteAttr(stream, attr1, eXLAttr_VUAttr1);
    xlUByteAttr(stream, attr2, eXLAttr_VUAttr2);
    XLWriteOperator(stream, eXLOp_VendorUnique);
}

void XLVendorUnique1001(XLStream* stream, uint8_t attr1, uint16_t attr2)
{
    xlVendorPair(stream, 0x6B761001, attr1, attr2);
}
void XLVendorUnique1002(XLStream* stream, uint8_t attr1, uint16_t attr2)
{
    xlVendorPair(stream, 0x6B761002, attr1, attr2);
}

// The parameters follow the order of writing, in which VUAttr2 comes before VUAttr1. Unlike the
// other vendor functions, this one also sends embedded data.
void XLVendorUnique1003(XLStream* stream, uint8_t attr2, uint16_t attr1, const uint8_t* data, uint32_t length)
{
    xlVendorHead(stream, 0x6B761003);
    xlUByteAttr(stream, attr2, eXLAttr_VUAttr2);
    xlUInt16Attr(stream, attr1, eXLAttr_VUAttr1);
    // The length has to be announced among the attributes, before the operator, because the data
    // after it carries no length of its own.
    xlUInt32Attr(stream, length, eXLAttr_VUDataLength);
    XLWriteOperator(stream, eXLOp_VendorUnique);
    // Sends exactly the announced number of bytes, so `data` must hold at least `length` of them.
    XLWriteRawBytes(stream, data, length);
}

// Writes one extension from the table, using only the arguments its kind calls for and ignoring
// the rest. Index 4 is tag 0x6B763001 of kind 4 and sends just the tag and `e`. Index 13 is
// 0x6B76300A of kind 2 and sends the tag, `e`, `d`, `c`, `b`, `a`, `f` and `l`.
void XLWriteVendorUnique(XLStream* stream, int index, uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t e,
    uint8_t f, float g, float h, uint16_t l)
{
    // An index outside the table writes nothing at all. The test is made on the signed value,
    // since a negative index would turn into a huge one in the cast below.
    if (index < 0 || index >= static_cast<int>(kXLVendorTable.size())) return;
    const XLVendorEntry& entry = kXLVendorTable[static_cast<size_t>(index)];
    xlVendorHead(stream, entry.tag);
    if (entry.kind < 5) xlUInt32Attr(stream, e, eXLAttr_VUAttr5);
    // Kinds 1 to 3 get the four 16-bit values, written from VUAttr4 down to VUAttr1, the reverse
    // of the parameter order.
    if (entry.kind < 4) {
        xlUInt16Attr(stream, d, eXLAttr_VUAttr4);
        xlUInt16Attr(stream, c, eXLAttr_VUAttr3);
        xlUInt16Attr(stream, b, eXLAttr_VUAttr2);
        xlUInt16Attr(stream, a, eXLAttr_VUAttr1);
    }
    if (entry.kind < 3) xlUByteAttr(stream, f, eXLAttr_VUAttr6);
    // The two reals belong to kind 1 alone, and VUAttr8 is written before VUAttr7.
    if (entry.kind == 1) {
        xlReal32Attr(stream, h, eXLAttr_VUAttr8);
        xlReal32Attr(stream, g, eXLAttr_VUAttr7);
    }
    // Kind 2 ends with a 16-bit value where kind 1 has its two reals.
    if (entry.kind == 2) xlUInt16Attr(stream, l, eXLAttr_VUAttr9);
    XLWriteOperator(stream, eXLOp_VendorUnique);
}

// Uses the same index as XLWriteVendorUnique. The 0 for an index outside the table cannot be
// mistaken for an entry, as the tags there all start from 0x6B763000.
uint32_t XLVendorUniqueTag(int index)
{
    if (index < 0 || index >= static_cast<int>(kXLVendorTable.size())) return 0;
    return kXLVendorTable[static_cast<size_t>(index)].tag;
}
