/*
 * Checks the bytes that each XL writer function puts into its stream. A table pairs a small lambda
 * with the exact bytes it must produce, and one test runs every row through `xlBytesOf` and
 * compares the whole result. A second test writes long and short texts and compares the output
 * across buffer sizes, since values may be written in one block or one by one. The last test pins
 * the order of the vendor tag table, which the indexed vendor rows of the case table depend on.
 * The cases are bare fragments, with no stream header or session around them.
 */
#include "engine/pdl/pclxl/XLOperators.h"

#include "tests/engine/pdl/XLTestSink.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

// One row of the table: a writer call and the full output it must give. Rows are independent of
// each other, so a new one can go anywhere.
struct OperatorCase {
    const char* name;
    // Takes the stream as its only argument, so fixed inputs are written into the lambda or taken
    // from the constants below. It may make several calls, as the ScanLineRel row does to add its
    // data.
    std::function<void(XLStream*)> write;
    // The complete output, not a prefix. An empty list means that the call must write nothing, as
    // for a vendor index of 30.
    Bytes expected;
};

// Not zero-terminated, so the length 2 is passed beside it everywhere. As a byte array it becomes
// 0xC8, then the count as 0xC1 2 0, then the two characters.
const uint8_t kName[] = {'F', '1'};
const uint8_t kCodes[] = {'H', 'i'};
// The first code has a nonzero high byte, so the byte order shows: 0x0148 goes out as 0x48 0x01
// and 0x0069 as 0x69 0x00, behind the word array tag 0xC9.
const uint16_t kCodes16[] = {0x0148, 0x0069};
// 255 is the largest spacing that still fits an unsigned byte. Passed alone, this array goes out
// as bytes, 0xC8 with 10, 255. Passed as one of an X and Y pair it goes out as sint16 values, 0xCB
// with 10, 0, 255, 0.
const int16_t kSmall[] = {10, 255};
// 256 is one past the byte range, and a single such value widens the whole array: 0xCB with 10, 0,
// 0, 1. With kSmall it marks both sides of the limit.
const int16_t kWideSpacing[] = {10, 256};
// A value below zero also rules out the byte form, even though 5 would fit. The result is 0xCB
// with 0xFF, 0xFF, 5, 0.
const int16_t kNegative[] = {-1, 5};
// Dash lengths are sent as 16-bit words even when they are small: 0xC9, count 2, then 3, 0, 1, 0.
const uint16_t kDashes[] = {3, 1};
// Some rows pass `kPalette + 1` with length 1 to send the single byte 255, so changing the second
// element changes their expected bytes too.
const uint8_t kPalette[] = {0, 255};
// The page size is sent as text in a byte array, with its length given by the caller, and not as a
// number from an enumeration.
const uint8_t kSize[] = {'A', '4'};
const uint8_t kType[] = {'P'};

// In the expected bytes an attribute is a type tag, its value with the low byte first, 0xF8 and
// the attribute's number; the operator's own byte follows the last attribute. ReadStream with 300
// shows this: 0xC2 marks a uint32, 300 is 0x012C and so 0x2C 0x01 0 0, then 0xF8 0x8C names the
// attribute and 0x5C is the operator. Arrays add a count between tag and elements, itself a tagged
// uint16. The order of attributes is part of what is checked, so reordering them in a writer fails
// the row.
const OperatorCase kOperatorCases[] = {
    {"BeginSession", [](XLStream* s) { XLBeginSession(s, 600, 600, 0, 0); },
        {0xD1, 0x58, 0x02, 0x58, 0x02, 0xF8, 0x89, 0xC0, 0x00, 0xF8, 0x86, 0xC0, 0x00, 0xF8, 0x8F, 0x41}},
    {"EndSession", [](XLStream* s) { XLEndSession(s); }, {0x42}},
    {"EndPage", [](XLStream* s) { XLEndPage(s, 2); }, {0xC1, 2, 0, 0xF8, 0x31, 0x44}},
    {"EndPage without copies", [](XLStream* s) { XLEndPageWithoutCopies(s); }, {0x44}},
    {"EndPage from a source", [](XLStream* s) { XLEndPageFromSource(s, 2, 5); },
        {0xC1, 2, 0, 0xF8, 0x31, 0xC0, 5, 0xF8, 0x26, 0x44}},
    {"BeginPage", [](XLStream* s) { XLBeginPage(s, 0, kSize, 2); },
        {0xC0, 0, 0xF8, 0x28, 0xC8, 0xC1, 2, 0, 'A', '4', 0xF8, 0x25, 0x43}},
    {"BeginPage from a source", [](XLStream* s) { XLBeginPageFromSource(s, 1, kSize, 2, 3); },
        {0xC0, 1, 0xF8, 0x28, 0xC8, 0xC1, 2, 0, 'A', '4', 0xF8, 0x25, 0xC0, 3, 0xF8, 0x26, 0x43}},
    {"BeginPage of a type", [](XLStream* s) { XLBeginPageOfType(s, 0, kSize, 2, kType, 1, 4); },
        {0xC0, 0, 0xF8, 0x28, 0xC8, 0xC1, 2, 0, 'A', '4', 0xF8, 0x25, 0xC8, 0xC1, 1, 0, 'P', 0xF8, 0x27, 0xC0, 4, 0xF8,
            0x26, 0x43}},
    {"BeginPage custom", [](XLStream* s) { XLBeginPageCustom(s, 0, 8.5f, 11.0f, 0); },
        {0xC0, 0, 0xF8, 0x28, 0xD5, 0, 0, 0x08, 0x41, 0, 0, 0x30, 0x41, 0xF8, 0x2F, 0xC0, 0, 0xF8, 0x30, 0x43}},
    {"BeginPage custom from a source", [](XLStream* s) { XLBeginPageCustomFromSource(s, 3, 8.5f, 11.0f, 1, 2); },
        {0xC0, 3, 0xF8, 0x28, 0xD5, 0, 0, 0x08, 0x41, 0, 0, 0x30, 0x41, 0xF8, 0x2F, 0xC0, 1, 0xF8, 0x30, 0xC0, 2, 0xF8,
            0x26, 0x43}},
    {"BeginPage custom of a type", [](XLStream* s) { XLBeginPageCustomOfType(s, 0, 8.5f, 11.0f, 0, kType, 1, 7); },
        {0xC0, 0, 0xF8, 0x28, 0xD5, 0, 0, 0x08, 0x41, 0, 0, 0x30, 0x41, 0xF8, 0x2F, 0xC0, 0, 0xF8, 0x30, 0xC8, 0xC1, 1,
            0, 'P', 0xF8, 0x27, 0xC0, 7, 0xF8, 0x26, 0x43}},
    {"Comment", [](XLStream* s) { XLComment(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0x81, 0x47}},
    {"EchoComment", [](XLStream* s) { XLEchoComment(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0x81, 0x4A}},
    {"Query", [](XLStream* s) { XLQuery(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0x8A, 0x4B}},
    {"BeginStream", [](XLStream* s) { XLBeginStream(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0x8B, 0x5B}},
    {"ReadStream", [](XLStream* s) { XLReadStream(s, 300); }, {0xC2, 0x2C, 0x01, 0, 0, 0xF8, 0x8C, 0x5C}},
    {"EndStream", [](XLStream* s) { XLEndStream(s); }, {0x5D}},
    {"ExecStream", [](XLStream* s) { XLExecStream(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0x8B, 0x5E}},
    {"RemoveStream", [](XLStream* s) { XLRemoveStream(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0x8B, 0x5F}},
    {"OpenDataSource", [](XLStream* s) { XLOpenDataSource(s, 0, 1); },
        {0xC0, 0, 0xF8, 0x88, 0xC0, 1, 0xF8, 0x82, 0x48}},
    {"CloseDataSource", [](XLStream* s) { XLCloseDataSource(s); }, {0x49}},
    {"BeginFontHeader", [](XLStream* s) { XLBeginFontHeader(s, kName, 2, 0); },
        {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0xA8, 0xC0, 0, 0xF8, 0xA9, 0x4F}},
    {"ReadFontHeader", [](XLStream* s) { XLReadFontHeader(s, 88); }, {0xC1, 88, 0, 0xF8, 0xA7, 0x50}},
    {"EndFontHeader", [](XLStream* s) { XLEndFontHeader(s); }, {0x51}},
    {"BeginChar", [](XLStream* s) { XLBeginChar(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0xA8, 0x52}},
    {"ReadChar", [](XLStream* s) { XLReadChar(s, 65, 300); },
        {0xC1, 65, 0, 0xF8, 0xA2, 0xC2, 0x2C, 0x01, 0, 0, 0xF8, 0xA3, 0x53}},
    {"EndChar", [](XLStream* s) { XLEndChar(s); }, {0x54}},
    {"RemoveFont", [](XLStream* s) { XLRemoveFont(s, kName, 2); }, {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0xA8, 0x55}},
    {"SetCharAttributes", [](XLStream* s) { XLSetCharAttributes(s, 1); }, {0xC0, 1, 0xF8, 0xAD, 0x56}},
    {"SetCharAngle", [](XLStream* s) { XLSetCharAngle(s, 90.0f); }, {0xC5, 0, 0, 0xB4, 0x42, 0xF8, 0xA1, 0x64}},
    {"SetCharScale", [](XLStream* s) { XLSetCharScale(s, 1.0f, 2.0f); },
        {0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0xF8, 0xA4, 0x65}},
    {"SetCharShear", [](XLStream* s) { XLSetCharShear(s, 0.0f, 0.5f); },
        {0xD5, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xF8, 0xA5, 0x66}},
    {"SetCharBoldValue", [](XLStream* s) { XLSetCharBoldValue(s, 0.5f); }, {0xC5, 0, 0, 0, 0x3F, 0xF8, 0xB1, 0x7D}},
    {"SetCharSubMode", [](XLStream* s) { XLSetCharSubMode(s, kPalette + 1, 1); },
        {0xC8, 0xC1, 1, 0, 255, 0xF8, 0xAC, 0x81}},
    {"SetFont", [](XLStream* s) { XLSetFont(s, kName, 2, 1.0f, 590); },
        {0xC8, 0xC1, 2, 0, 'F', '1', 0xF8, 0xA8, 0xC5, 0, 0, 0x80, 0x3F, 0xF8, 0xA6, 0xC1, 0x4E, 0x02, 0xF8, 0xAA,
            0x6F}},
    {"SetClipReplace", [](XLStream* s) { XLSetClipReplace(s, 1); }, {0xC0, 1, 0xF8, 0x53, 0x62}},
    {"SetClipRectangle", [](XLStream* s) { XLSetClipRectangle(s, 1, 2, 3, 4, 0); },
        {0xE3, 1, 0, 2, 0, 3, 0, 4, 0, 0xF8, 0x42, 0xC0, 0, 0xF8, 0x53, 0x68}},
    {"SetClipToPage", [](XLStream* s) { XLSetClipToPage(s); }, {0x69}},
    {"SetClipIntersect", [](XLStream* s) { XLSetClipIntersect(s, 1); }, {0xC0, 1, 0xF8, 0x53, 0x67}},
    {"SetPathToClip", [](XLStream* s) { XLSetPathToClip(s); }, {0x80}},
    {"PopGS", [](XLStream* s) { XLPopGS(s); }, {0x60}},
    {"PushGS", [](XLStream* s) { XLPushGS(s); }, {0x61}},
    {"SetCursorRel", [](XLStream* s) { XLSetCursorRel(s, -1, 2); }, {0xD3, 0xFF, 0xFF, 2, 0, 0xF8, 0x4C, 0x6C}},
    {"SetClipMode", [](XLStream* s) { XLSetClipMode(s, 1); }, {0xC0, 1, 0xF8, 0x54, 0x7F}},
    {"SetBrushSourceGray", [](XLStream* s) { XLSetBrushSourceGray(s, 128); }, {0xC0, 128, 0xF8, 0x09, 0x63}},
    {"SetBrushSourceNull", [](XLStream* s) { XLSetBrushSourceNull(s); }, {0xC0, 0, 0xF8, 0x04, 0x63}},
    {"SetBrushSourcePattern", [](XLStream* s) { XLSetBrushSourcePattern(s, -3); },
        {0xC3, 0xFD, 0xFF, 0xF8, 0x08, 0x63}},
    {"SetBrushSourceRGB", [](XLStream* s) { XLSetBrushSourceRGB(s, 1, 2, 3); },
        {0xC8, 0xC1, 3, 0, 1, 2, 3, 0xF8, 0x0B, 0x63}},
    {"SetPenSourceGray", [](XLStream* s) { XLSetPenSourceGray(s, 0); }, {0xC0, 0, 0xF8, 0x09, 0x79}},
    {"SetPenSourceNull", [](XLStream* s) { XLSetPenSourceNull(s); }, {0xC0, 0, 0xF8, 0x05, 0x79}},
    {"SetPenSourcePattern", [](XLStream* s) { XLSetPenSourcePattern(s, 7); }, {0xC3, 7, 0, 0xF8, 0x08, 0x79}},
    {"SetPenSourceRGB", [](XLStream* s) { XLSetPenSourceRGB(s, 255, 0, 9); },
        {0xC8, 0xC1, 3, 0, 255, 0, 9, 0xF8, 0x0B, 0x79}},
    {"SetBrushSourceGrayReal", [](XLStream* s) { XLSetBrushSourceGrayReal(s, 0.5f); },
        {0xC5, 0, 0, 0, 0x3F, 0xF8, 0x09, 0x63}},
    {"SetBrushSourceRGBReal", [](XLStream* s) { XLSetBrushSourceRGBReal(s, 1.0f, 0.0f, 0.5f); },
        {0xCD, 0xC1, 3, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0xF8, 0x0B, 0x63}},
    {"SetBrushSourcePrimaries", [](XLStream* s) { XLSetBrushSourcePrimaries(s, 8, kPalette, 2); },
        {0xC0, 8, 0xF8, 0x0F, 0xC8, 0xC1, 2, 0, 0, 255, 0xF8, 0x0E, 0x63}},
    {"SetBrushSourcePatternAt", [](XLStream* s) { XLSetBrushSourcePatternAt(s, 32, 16, 3); },
        {0xD1, 32, 0, 16, 0, 0xF8, 0x0D, 0xC3, 3, 0, 0xF8, 0x08, 0x63}},
    {"SetPenSourceGrayReal", [](XLStream* s) { XLSetPenSourceGrayReal(s, 1.0f); },
        {0xC5, 0, 0, 0x80, 0x3F, 0xF8, 0x09, 0x79}},
    {"SetPenSourceRGBReal", [](XLStream* s) { XLSetPenSourceRGBReal(s, 0.0f, 1.0f, 0.0f); },
        {0xCD, 0xC1, 3, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0xF8, 0x0B, 0x79}},
    {"SetPenSourcePrimaries", [](XLStream* s) { XLSetPenSourcePrimaries(s, 1, kPalette + 1, 1); },
        {0xC0, 1, 0xF8, 0x0F, 0xC8, 0xC1, 1, 0, 255, 0xF8, 0x0E, 0x79}},
    {"SetPenSourcePatternAt", [](XLStream* s) { XLSetPenSourcePatternAt(s, 8, 8, -2); },
        {0xD1, 8, 0, 8, 0, 0xF8, 0x0D, 0xC3, 0xFE, 0xFF, 0xF8, 0x08, 0x79}},
    {"SetHalftoneMethodDevice", [](XLStream* s) { XLSetHalftoneMethodDevice(s, 1); }, {0xC0, 1, 0xF8, 0x21, 0x6D}},
    {"SetHalftoneMethodDeviceAt", [](XLStream* s) { XLSetHalftoneMethodDeviceAt(s, 4, -4, 2); },
        {0xD3, 4, 0, 0xFC, 0xFF, 0xF8, 0x23, 0xC0, 2, 0xF8, 0x21, 0x6D}},
    {"SetColorSpace", [](XLStream* s) { XLSetColorSpace(s, 2); }, {0xC0, 2, 0xF8, 0x03, 0x6A}},
    {"SetColorSpacePalette", [](XLStream* s) { XLSetColorSpacePalette(s, 1, 0, kPalette, 2); },
        {0xC0, 1, 0xF8, 0x03, 0xC0, 0, 0xF8, 0x02, 0xC8, 0xC1, 2, 0, 0, 255, 0xF8, 0x06, 0x6A}},
    {"SetCursor", [](XLStream* s) { XLSetCursor(s, 100, -100); }, {0xD3, 100, 0, 0x9C, 0xFF, 0xF8, 0x4C, 0x6B}},
    {"SetHalftoneMethod", [](XLStream* s) { XLSetHalftoneMethod(s, 16, 16, 8, 0); },
        {0xD1, 16, 0, 16, 0, 0xF8, 0x32, 0xC0, 8, 0xF8, 0x33, 0xC0, 0, 0xF8, 0x22, 0x6D}},
    {"SetFillMode", [](XLStream* s) { XLSetFillMode(s, 0); }, {0xC0, 0, 0xF8, 0x46, 0x6E}},
    {"SetLineDash", [](XLStream* s) { XLSetLineDash(s, kDashes, 2, 1); },
        {0xC9, 0xC1, 2, 0, 3, 0, 1, 0, 0xF8, 0x4A, 0xC1, 1, 0, 0xF8, 0x43, 0x70}},
    {"SetLineSolid", [](XLStream* s) { XLSetLineSolid(s); }, {0xC0, 0, 0xF8, 0x4E, 0x70}},
    {"SetLineCap", [](XLStream* s) { XLSetLineCap(s, 2); }, {0xC0, 2, 0xF8, 0x47, 0x71}},
    {"SetLineJoin", [](XLStream* s) { XLSetLineJoin(s, 1); }, {0xC0, 1, 0xF8, 0x48, 0x72}},
    {"SetMiterLimit", [](XLStream* s) { XLSetMiterLimit(s, 10); }, {0xC1, 10, 0, 0xF8, 0x49, 0x73}},
    {"SetPageDefaultCTM", [](XLStream* s) { XLSetPageDefaultCTM(s); }, {0x74}},
    {"SetPageOrigin", [](XLStream* s) { XLSetPageOrigin(s, 50, 60); }, {0xD3, 50, 0, 60, 0, 0xF8, 0x2A, 0x75}},
    {"SetPageRotation", [](XLStream* s) { XLSetPageRotation(s, 90); }, {0xC3, 90, 0, 0xF8, 0x29, 0x76}},
    {"SetPageScale", [](XLStream* s) { XLSetPageScale(s, 2.0f, 2.0f); },
        {0xD5, 0, 0, 0, 0x40, 0, 0, 0, 0x40, 0xF8, 0x2B, 0x77}},
    {"SetPatternTxMode", [](XLStream* s) { XLSetPatternTxMode(s, 1); }, {0xC0, 1, 0xF8, 0x2D, 0x78}},
    {"SetPenWidth", [](XLStream* s) { XLSetPenWidth(s, 5); }, {0xC1, 5, 0, 0xF8, 0x4B, 0x7A}},
    {"SetROP", [](XLStream* s) { XLSetROP(s, 0xCC); }, {0xC0, 0xCC, 0xF8, 0x2C, 0x7B}},
    {"SetSourceTxMode", [](XLStream* s) { XLSetSourceTxMode(s, 0); }, {0xC0, 0, 0xF8, 0x2D, 0x7C}},
    {"CloseSubPath", [](XLStream* s) { XLCloseSubPath(s); }, {0x84}},
    {"NewPath", [](XLStream* s) { XLNewPath(s); }, {0x85}},
    {"PaintPath", [](XLStream* s) { XLPaintPath(s); }, {0x86}},
    {"ArcPath", [](XLStream* s) { XLArcPath(s, 0, 0, 100, 50, 100, 25, 0, 25, 1); },
        {0xE3, 0, 0, 0, 0, 100, 0, 50, 0, 0xF8, 0x42, 0xD3, 100, 0, 25, 0, 0xF8, 0x4F, 0xD3, 0, 0, 25, 0, 0xF8, 0x45,
            0xC0, 1, 0xF8, 0x41, 0x91}},
    {"BezierPath", [](XLStream* s) { XLBezierPath(s, 1, 2, 3, 4, 5, 6); },
        {0xD3, 1, 0, 2, 0, 0xF8, 0x51, 0xD3, 3, 0, 4, 0, 0xF8, 0x52, 0xD3, 5, 0, 6, 0, 0xF8, 0x45, 0x93}},
    {"BezierRelPath", [](XLStream* s) { XLBezierRelPath(s, 3, 0); },
        {0xC1, 3, 0, 0xF8, 0x4D, 0xC0, 0, 0xF8, 0x50, 0x95}},
    {"ChordPath", [](XLStream* s) { XLChordPath(s, 0, 0, 2, 2, 1, 0, 0, 1); },
        {0xE3, 0, 0, 0, 0, 2, 0, 2, 0, 0xF8, 0x42, 0xD3, 1, 0, 0, 0, 0xF8, 0x4F, 0xD3, 0, 0, 1, 0, 0xF8, 0x45, 0x97}},
    {"EllipsePath", [](XLStream* s) { XLEllipsePath(s, -1, -1, 1, 1); },
        {0xE3, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 1, 0, 0xF8, 0x42, 0x99}},
    {"LinePath", [](XLStream* s) { XLLinePath(s, 300, 400); }, {0xD3, 0x2C, 0x01, 0x90, 0x01, 0xF8, 0x45, 0x9B}},
    {"LineRelPath", [](XLStream* s) { XLLineRelPath(s, 2, 3); }, {0xC1, 2, 0, 0xF8, 0x4D, 0xC0, 3, 0xF8, 0x50, 0x9D}},
    {"PiePath", [](XLStream* s) { XLPiePath(s, 0, 0, 2, 2, 1, 0, 0, 1); },
        {0xE3, 0, 0, 0, 0, 2, 0, 2, 0, 0xF8, 0x42, 0xD3, 1, 0, 0, 0, 0xF8, 0x4F, 0xD3, 0, 0, 1, 0, 0xF8, 0x45, 0x9F}},
    {"RectanglePath", [](XLStream* s) { XLRectanglePath(s, 10, 20, 30, 40); },
        {0xE3, 10, 0, 20, 0, 30, 0, 40, 0, 0xF8, 0x42, 0xA1}},
    {"RoundRectanglePath", [](XLStream* s) { XLRoundRectanglePath(s, 10, 20, 30, 40, 5, 6); },
        {0xE3, 10, 0, 20, 0, 30, 0, 40, 0, 0xF8, 0x42, 0xD1, 5, 0, 6, 0, 0xF8, 0x44, 0xA3}},
    {"Chord", [](XLStream* s) { XLChord(s, 0, 0, 2, 2, 1, 0, 0, 1); },
        {0xE3, 0, 0, 0, 0, 2, 0, 2, 0, 0xF8, 0x42, 0xD3, 1, 0, 0, 0, 0xF8, 0x4F, 0xD3, 0, 0, 1, 0, 0xF8, 0x45, 0x96}},
    {"Ellipse", [](XLStream* s) { XLEllipse(s, -1, -1, 1, 1); },
        {0xE3, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 1, 0, 0xF8, 0x42, 0x98}},
    {"Pie", [](XLStream* s) { XLPie(s, 0, 0, 2, 2, 1, 0, 0, 1); },
        {0xE3, 0, 0, 0, 0, 2, 0, 2, 0, 0xF8, 0x42, 0xD3, 1, 0, 0, 0, 0xF8, 0x4F, 0xD3, 0, 0, 1, 0, 0xF8, 0x45, 0x9E}},
    {"Rectangle", [](XLStream* s) { XLRectangle(s, 10, 20, 30, 40); },
        {0xE3, 10, 0, 20, 0, 30, 0, 40, 0, 0xF8, 0x42, 0xA0}},
    {"RoundRectangle", [](XLStream* s) { XLRoundRectangle(s, 10, 20, 30, 40, 5, 6); },
        {0xE3, 10, 0, 20, 0, 30, 0, 40, 0, 0xF8, 0x42, 0xD1, 5, 0, 6, 0, 0xF8, 0x44, 0xA2}},
    // The coordinate forms: the same attributes in other value types.
    {"ArcPath real32", [](XLStream* s) { XLArcPathOf<float>(s, {0, 0, 1, 2}, {1, 1}, {0, 1}, 1); },
        {0xE5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0xF8, 0x42, 0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0x80,
            0x3F, 0xF8, 0x4F, 0xD5, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0xF8, 0x45, 0xC0, 1, 0xF8, 0x41, 0x91}},
    {"BezierPath sint32",
        [](XLStream* s) {
            // 70000 does not fit 16 bits, so it proves that the full width is kept: it is
            // 0x00011170 and goes out as 0x70 0x11 0x01 0. The -1 becomes four 0xFF bytes. Each of
            // the three points carries the sint32 pair tag 0xD4.
            XLBezierPathOf<int32_t>(s, {1, 2}, {3, 4}, {-1, 70000});
        },
        {0xD4, 1, 0, 0, 0, 2, 0, 0, 0, 0xF8, 0x51, 0xD4, 3, 0, 0, 0, 4, 0, 0, 0, 0xF8, 0x52, 0xD4, 0xFF, 0xFF, 0xFF,
            0xFF, 0x70, 0x11, 0x01, 0, 0xF8, 0x45, 0x93}},
    {"ChordPath uint16",
        [](XLStream* s) {
            // 40000 is above the sint16 maximum of 32767 but fits uint16. It is 0x9C40, sent as
            // 0x40 0x9C, and the tags 0xE1 and 0xD1 tell the reader to take it as unsigned.
            XLChordPathOf<uint16_t>(s, {0, 0, 2, 40000}, {1, 0}, {0, 1});
        },
        {0xE1, 0, 0, 0, 0, 2, 0, 0x40, 0x9C, 0xF8, 0x42, 0xD1, 1, 0, 0, 0, 0xF8, 0x4F, 0xD1, 0, 0, 1, 0, 0xF8, 0x45,
            0x97}},
    {"Chord real32",
        [](XLStream* s) {
            // With every coordinate zero, only the tags and the number of zero bytes tell the
            // type: 16 bytes after 0xE5 for the box and 8 after each 0xD5 for the points.
            XLChordOf<float>(s, {0, 0, 0, 0}, {0, 0}, {0, 0});
        },
        {0xE5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x42, 0xD5, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x4F,
            0xD5, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x45, 0x96}},
    {"EllipsePath sint32",
        [](XLStream* s) {
            // The box keeps the order of the braces, four bytes a value behind 0xE4. The path form
            // ends in 0x99, one above the 0x98 of the plain Ellipse; the other shapes that have
            // both forms pair up the same way.
            XLEllipsePathOf<int32_t>(s, {-1, 0, 1, 2});
        },
        {0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xF8, 0x42, 0x99}},
    {"Ellipse uint16",
        [](XLStream* s) {
            XLEllipseOf<uint16_t>(s, {1, 2, 3, 4});
        },
        {0xE1, 1, 0, 2, 0, 3, 0, 4, 0, 0xF8, 0x42, 0x98}},
    {"LinePath sint32",
        [](XLStream* s) {
            // A negative and a large value in one point: -2 becomes 0xFE 0xFF 0xFF 0xFF, and 70000
            // needs its third byte.
            XLLinePathOf<int32_t>(s, {-2, 70000});
        },
        {0xD4, 0xFE, 0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0, 0xF8, 0x45, 0x9B}},
    {"LinePath real32",
        [](XLStream* s) {
            // Reals go out as their IEEE single bits, low byte first: 0.5 is 0x3F000000, so 0, 0,
            // 0, 0x3F, and 2.0 is 0x40000000, so 0, 0, 0, 0x40.
            XLLinePathOf<float>(s, {0.5f, 2.0f});
        },
        {0xD5, 0, 0, 0, 0x3F, 0, 0, 0, 0x40, 0xF8, 0x45, 0x9B}},
    {"PiePath real32",
        [](XLStream* s) {
            // The integer literals become floats before they are written, so 1 appears as 0, 0,
            // 0x80, 0x3F and not as an integer 1.
            XLPiePathOf<float>(s, {0, 0, 1, 1}, {1, 0}, {0, 1});
        },
        {0xE5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0xF8, 0x42, 0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0,
            0, 0xF8, 0x4F, 0xD5, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0xF8, 0x45, 0x9F}},
    {"Pie uint16",
        [](XLStream* s) {
            // The same coordinates as the plain Pie row, so the two outputs differ just in their
            // tags: 0xE1 and 0xD1 here, 0xE3 and 0xD3 there.
            XLPieOf<uint16_t>(s, {0, 0, 2, 2}, {1, 0}, {0, 1});
        },
        {0xE1, 0, 0, 0, 0, 2, 0, 2, 0, 0xF8, 0x42, 0xD1, 1, 0, 0, 0, 0xF8, 0x4F, 0xD1, 0, 0, 1, 0, 0xF8, 0x45, 0x9E}},
    {"RectanglePath uint16",
        [](XLStream* s) {
            // 0x0400 is written as 0, 4. The other three values are below 256, with a zero high
            // byte.
            XLRectanglePathOf<uint16_t>(s, {1, 2, 3, 0x0400});
        },
        {0xE1, 1, 0, 2, 0, 3, 0, 0, 4, 0xF8, 0x42, 0xA1}},
    {"Rectangle sint32",
        [](XLStream* s) {
            // The negative value stands last, so its sign bytes come right before the 0xF8 of the
            // attribute.
            XLRectangleOf<int32_t>(s, {0, 0, 1, -1});
        },
        {0xE4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xF8, 0x42, 0xA0}},
    {"RoundRectanglePath sint32",
        [](XLStream* s) {
            // The corner size does not follow the type of the box here: the box is sint32 (0xE4),
            // but the pair 2, 3 is still sent as uint16 (0xD1), as in the plain form.
            XLRoundRectanglePathOf<int32_t>(s, {0, 0, 1, 1}, {2, 3});
        },
        {0xE4, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xF8, 0x42, 0xD1, 2, 0, 3, 0, 0xF8, 0x44, 0xA3}},
    {"RoundRectangle real32",
        [](XLStream* s) {
            // For a real32 box the corner size is real32 as well, tag 0xD5, which lets it hold a
            // fraction such as 0.5.
            XLRoundRectangleOf<float>(s, {0, 0, 1, 1}, {0.5f, 0.5f});
        },
        {0xE5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0xF8, 0x42, 0xD5, 0, 0, 0, 0x3F, 0, 0, 0,
            0x3F, 0xF8, 0x44, 0xA2}},
    {"SetCursor real32",
        [](XLStream* s) {
            // The point is eight bytes of real data behind 0xD5, while the attribute number 0x4C
            // and the operator 0x6B stay those of the integer form.
            XLSetCursorOf<float>(s, {1, 2});
        },
        {0xD5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0xF8, 0x4C, 0x6B}},
    {"SetCursor sint16",
        [](XLStream* s) {
            // Must give the same bytes as `XLSetCursor(s, 100, -100)`, because that call also
            // writes a sint16 pair; -100 is 0xFF9C, sent as 0x9C 0xFF.
            XLSetCursorOf<int16_t>(s, {100, -100});
        },
        {0xD3, 100, 0, 0x9C, 0xFF, 0xF8, 0x4C, 0x6B}},
    {"SetCursorRel uint16",
        [](XLStream* s) {
            // The unsigned pair tag 0xD1 replaces the 0xD3 that the plain SetCursorRel writes.
            XLSetCursorRelOf<uint16_t>(s, {1, 2});
        },
        {0xD1, 1, 0, 2, 0, 0xF8, 0x4C, 0x6C}},
    {"SetCursorRel sint32",
        [](XLStream* s) {
            XLSetCursorRelOf<int32_t>(s, {-1, 1});
        },
        {0xD4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0xF8, 0x4C, 0x6C}},
    {"TextPath", [](XLStream* s) { XLTextPath(s, kCodes, 2); }, {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xA9}},
    {"TextPathX bytes", [](XLStream* s) { XLTextPathX(s, kCodes, 2, kSmall); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xC8, 0xC1, 2, 0, 10, 255, 0xF8, 0xAF, 0xA9}},
    {"TextPathY wide", [](XLStream* s) { XLTextPathY(s, kCodes, 2, kWideSpacing); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 10, 0, 0, 1, 0xF8, 0xB0, 0xA9}},
    {"TextPathXY", [](XLStream* s) { XLTextPathXY(s, kCodes, 2, kSmall, kNegative); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 10, 0, 255, 0, 0xF8, 0xAF, 0xCB, 0xC1, 2, 0, 0xFF,
            0xFF, 5, 0, 0xF8, 0xB0, 0xA9}},
    {"TextPath16", [](XLStream* s) { XLTextPath16(s, kCodes16, 2); },
        {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xA9}},
    {"TextPath16X", [](XLStream* s) { XLTextPath16X(s, kCodes16, 2, kNegative); },
        {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 0xFF, 0xFF, 5, 0, 0xF8, 0xAF, 0xA9}},
    {"TextPath16Y", [](XLStream* s) { XLTextPath16Y(s, kCodes16, 2, kSmall); },
        {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xC8, 0xC1, 2, 0, 10, 255, 0xF8, 0xB0, 0xA9}},
    {"TextPath16XY", [](XLStream* s) { XLTextPath16XY(s, kCodes16, 2, kSmall, kSmall); },
        {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 10, 0, 255, 0, 0xF8, 0xAF, 0xCB, 0xC1, 2, 0,
            10, 0, 255, 0, 0xF8, 0xB0, 0xA9}},
    {"Text", [](XLStream* s) { XLText(s, kCodes, 2); }, {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xA8}},
    {"TextX bytes", [](XLStream* s) { XLTextX(s, kCodes, 2, kSmall); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xC8, 0xC1, 2, 0, 10, 255, 0xF8, 0xAF, 0xA8}},
    {"TextX wide", [](XLStream* s) { XLTextX(s, kCodes, 2, kWideSpacing); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 10, 0, 0, 1, 0xF8, 0xAF, 0xA8}},
    {"TextY negative", [](XLStream* s) { XLTextY(s, kCodes, 2, kNegative); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 0xFF, 0xFF, 5, 0, 0xF8, 0xB0, 0xA8}},
    {"TextY bytes", [](XLStream* s) { XLTextY(s, kCodes, 2, kSmall); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xC8, 0xC1, 2, 0, 10, 255, 0xF8, 0xB0, 0xA8}},
    {"TextXY always sint16", [](XLStream* s) { XLTextXY(s, kCodes, 2, kSmall, kSmall); },
        {0xC8, 0xC1, 2, 0, 'H', 'i', 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 10, 0, 255, 0, 0xF8, 0xAF, 0xCB, 0xC1, 2, 0, 10, 0,
            255, 0, 0xF8, 0xB0, 0xA8}},
    {"Text16", [](XLStream* s) { XLText16(s, kCodes16, 2); }, {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xA8}},
    {"Text16X", [](XLStream* s) { XLText16X(s, kCodes16, 2, kSmall); },
        {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xC8, 0xC1, 2, 0, 10, 255, 0xF8, 0xAF, 0xA8}},
    {"Text16Y", [](XLStream* s) { XLText16Y(s, kCodes16, 2, kWideSpacing); },
        {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 10, 0, 0, 1, 0xF8, 0xB0, 0xA8}},
    {"Text16XY", [](XLStream* s) { XLText16XY(s, kCodes16, 2, kSmall, kNegative); },
        {0xC9, 0xC1, 2, 0, 0x48, 1, 0x69, 0, 0xF8, 0xAB, 0xCB, 0xC1, 2, 0, 10, 0, 255, 0, 0xF8, 0xAF, 0xCB, 0xC1, 2, 0,
            0xFF, 0xFF, 5, 0, 0xF8, 0xB0, 0xA8}},
    {"BeginImage", [](XLStream* s) { XLBeginImage(s, 0, 1, 8, 2, 16, 4); },
        {0xC0, 0, 0xF8, 0x64, 0xC0, 1, 0xF8, 0x62, 0xC1, 8, 0, 0xF8, 0x6C, 0xC1, 2, 0, 0xF8, 0x6B, 0xD1, 16, 0, 4, 0,
            0xF8, 0x67, 0xB0}},
    {"ReadImage", [](XLStream* s) { XLReadImage(s, 0, 2, 0); },
        {0xC1, 0, 0, 0xF8, 0x6D, 0xC1, 2, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB1}},
    {"EndImage", [](XLStream* s) { XLEndImage(s); }, {0xB2}},
    {"BeginRastPattern", [](XLStream* s) { XLBeginRastPattern(s, 0, 1, 8, 8, 8, 8, -1, 2); },
        {0xC0, 0, 0xF8, 0x64, 0xC0, 1, 0xF8, 0x62, 0xC1, 8, 0, 0xF8, 0x6C, 0xC1, 8, 0, 0xF8, 0x6B, 0xD1, 8, 0, 8, 0,
            0xF8, 0x67, 0xC3, 0xFF, 0xFF, 0xF8, 0x69, 0xC0, 2, 0xF8, 0x68, 0xB3}},
    {"ReadRastPattern", [](XLStream* s) { XLReadRastPattern(s, 1, 7, 0); },
        {0xC1, 1, 0, 0xF8, 0x6D, 0xC1, 7, 0, 0xF8, 0x63, 0xC0, 0, 0xF8, 0x65, 0xB4}},
    {"EndRastPattern", [](XLStream* s) { XLEndRastPattern(s); }, {0xB5}},
    {"BeginScan", [](XLStream* s) { XLBeginScan(s); }, {0xB6}},
    {"EndScan", [](XLStream* s) { XLEndScan(s); }, {0xB8}},
    {"ScanLineRel",
        [](XLStream* s) {
            // The 3 is written before the 7, against the order of the arguments. The length byte
            // 12 covers what this call writes after it, 1 + 2 + 2 + 2 + 1 = 8 bytes, plus 4 for
            // the one pair that the caller still has to add. Past 255 the length takes four bytes
            // behind 0xFA instead of one behind 0xFB: 70 pairs give 8 + 280 = 288, or 0x20 0x01 0
            // 0.
            XLScanLineRel(s, 7, 3, 1);
            // Raw values have no tag, just two bytes with the low one first. Exactly two per pair
            // must follow at once, since the length already written counts them; anything else
            // would make a reader lose its place.
            XLWriteRawUInt16(s, 10);
            XLWriteRawUInt16(s, 20);
        },
        {0xB9, 0xFB, 12, 0x03, 3, 0, 7, 0, 1, 0, 0x02, 10, 0, 20, 0}},
    {"ScanLineRel long form", [](XLStream* s) { XLScanLineRel(s, 0, 0, 70); },
        {0xB9, 0xFA, 0x20, 0x01, 0, 0, 0x03, 0, 0, 0, 0, 70, 0, 0x02}},
    {"VendorUnique 0002", [](XLStream* s) { XLVendorUnique0002(s, 1); },
        {0xC2, 0x02, 0x00, 0x76, 0x6B, 0xF8, 0x91, 0xC0, 1, 0xF8, 0x93, 0x46}},
    {"VendorUnique 0001", [](XLStream* s) { XLVendorUnique0001(s, 1, 2); },
        {0xC2, 0x01, 0x00, 0x76, 0x6B, 0xF8, 0x91, 0xC0, 1, 0xF8, 0x93, 0xC0, 2, 0xF8, 0x94, 0x46}},
    {"VendorUnique 1001", [](XLStream* s) { XLVendorUnique1001(s, 3, 0x0102); },
        {0xC2, 0x01, 0x10, 0x76, 0x6B, 0xF8, 0x91, 0xC0, 3, 0xF8, 0x93, 0xC1, 2, 1, 0xF8, 0x94, 0x46}},
    {"VendorUnique 1002", [](XLStream* s) { XLVendorUnique1002(s, 3, 4); },
        {0xC2, 0x02, 0x10, 0x76, 0x6B, 0xF8, 0x91, 0xC0, 3, 0xF8, 0x93, 0xC1, 4, 0, 0xF8, 0x94, 0x46}},
    {"VendorUnique 1003", [](XLStream* s) { XLVendorUnique1003(s, 1, 2, kName, 2); },
        {0xC2, 0x03, 0x10, 0x76, 0x6B, 0xF8, 0x91, 0xC0, 1, 0xF8, 0x94, 0xC1, 2, 0, 0xF8, 0x93, 0xC2, 2, 0, 0, 0, 0xF8,
            0x92, 0x46, 'F', '1'}},
    // Index 0 is 0x6B76301B, kind 5: VUExtension alone.
    {"VendorUnique table kind 5", [](XLStream* s) { XLWriteVendorUnique(s, 0, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); },
        {0xC2, 0x1B, 0x30, 0x76, 0x6B, 0xF8, 0x91, 0x46}},
    // Index 4 is 0x6B763001, kind 4: VUAttr5.
    {"VendorUnique table kind 4", [](XLStream* s) { XLWriteVendorUnique(s, 4, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); },
        {0xC2, 0x01, 0x30, 0x76, 0x6B, 0xF8, 0x91, 0xC2, 5, 0, 0, 0, 0xF8, 0x97, 0x46}},
    // Index 12 is 0x6B763009, kind 3: VUAttr5, then 4, 3, 2, 1.
    {"VendorUnique table kind 3", [](XLStream* s) { XLWriteVendorUnique(s, 12, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); },
        {0xC2, 0x09, 0x30, 0x76, 0x6B, 0xF8, 0x91, 0xC2, 5, 0, 0, 0, 0xF8, 0x97, 0xC1, 4, 0, 0xF8, 0x96, 0xC1, 3, 0,
            0xF8, 0x95, 0xC1, 2, 0, 0xF8, 0x94, 0xC1, 1, 0, 0xF8, 0x93, 0x46}},
    // Index 13 is 0x6B76300A, kind 2: then VUAttr6 and VUAttr9.
    {"VendorUnique table kind 2", [](XLStream* s) { XLWriteVendorUnique(s, 13, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); },
        {0xC2, 0x0A, 0x30, 0x76, 0x6B, 0xF8, 0x91, 0xC2, 5, 0, 0, 0, 0xF8, 0x97, 0xC1, 4, 0, 0xF8, 0x96, 0xC1, 3, 0,
            0xF8, 0x95, 0xC1, 2, 0, 0xF8, 0x94, 0xC1, 1, 0, 0xF8, 0x93, 0xC0, 6, 0xF8, 0x98, 0xC1, 9, 0, 0xF8, 0x9B,
            0x46}},
    // Index 15 is 0x6B76300C, kind 1: then VUAttr6, VUAttr8 (h) and VUAttr7 (g).
    {"VendorUnique table kind 1", [](XLStream* s) { XLWriteVendorUnique(s, 15, 1, 2, 3, 4, 5, 6, 2.0f, 1.0f, 9); },
        {0xC2, 0x0C, 0x30, 0x76, 0x6B, 0xF8, 0x91, 0xC2, 5, 0, 0, 0, 0xF8, 0x97, 0xC1, 4, 0, 0xF8, 0x96, 0xC1, 3, 0,
            0xF8, 0x95, 0xC1, 2, 0, 0xF8, 0x94, 0xC1, 1, 0, 0xF8, 0x93, 0xC0, 6, 0xF8, 0x98, 0xC5, 0, 0, 0x80, 0x3F,
            0xF8, 0x9A, 0xC5, 0, 0, 0, 0x40, 0xF8, 0x99, 0x46}},
    {"VendorUnique outside the table", [](XLStream* s) { XLWriteVendorUnique(s, 30, 1, 2, 3, 4, 5, 6, 7.0f, 8.0f, 9); },
        {}},
};

// Runs the whole table in a single test. The checks do not stop the loop, so one run reports every
// row that differs.
TEST(XLOperatorsTest, EachOperatorWritesItsAttributesInOrderThenItsByte)
{
    for (const OperatorCase& c : kOperatorCases) {
        // Adds the row's name to a failure message; without it a mismatch would show two byte
        // lists and no hint of the operator.
        SCOPED_TRACE(c.name);
        // Compares size as well as content, so a surplus byte at the end fails just as a wrong one
        // does.
        EXPECT_EQ(xlBytesOf(c.write), c.expected);
    }
}

// Covers the two ways an operator can reach the buffer. The inputs are chosen so that bytes that
// are swapped, lost or repeated change the output, and so that both the byte form and the sint16
// form of the spacing occur.
TEST(XLOperatorsTest, TextsAndCursorsWriteTheSameBytesWhateverRoomIsLeftInTheBuffer)
{
    // An operator that fits the room left goes in one block, others value
    // by value: both must give the same bytes, no value straddling two
    // buffers.
    std::vector<uint16_t> codes(37);
    // Byte codes for the calls that take 8-bit text; they run from 0x20 to 0x44.
    std::vector<uint8_t> narrowCodes(37);
    // Stays within a byte for all 37 entries: the last is 36 * 7 = 252. A longer array or a larger
    // step would pass 255 and switch the lone spacing arrays to sint16, which would break the
    // offsets checked below.
    std::vector<int16_t> narrow(37);
    // Runs from -200 to 36 * 29 - 200 = 844. The first five are all negative, so the short texts
    // use the sint16 form too.
    std::vector<int16_t> wide(37);
    for (size_t i = 0; i < codes.size(); ++i) {
        // The high byte is i and the low byte is i + 0x20, so the two halves always differ and
        // neighbouring codes are distinct: i = 1 gives 0x0121 and i = 36 gives 0x2444.
        codes[i] = static_cast<uint16_t>(0x0101 * i + 0x20);
        narrowCodes[i] = static_cast<uint8_t>(0x20 + i);
        narrow[i] = static_cast<int16_t>(i * 7);
        wide[i] = static_cast<int16_t>(i * 29 - 200);
    }
    const auto write = [&](XLStream* s) {
        // The long texts come first and outgrow small buffers; the short ones have more chances to
        // fit in the room left. Text16, for example, takes 4 + 74 + 3 = 81 bytes with 37 codes and
        // 17 with 5.
        for (const uint16_t count : {uint16_t {37}, uint16_t {5}}) {
            XLSetCursor(s, -3, 700);
            XLText16(s, codes.data(), count);
            XLText16X(s, codes.data(), count, narrow.data());
            XLText16Y(s, codes.data(), count, wide.data());
            // The longest operator here. With 37 codes each of its three arrays takes 4 + 74 + 2 =
            // 80 bytes, and the operator byte makes 241. The narrow values are sent as sint16 here
            // because both directions are given.
            XLText16XY(s, codes.data(), count, narrow.data(), wide.data());
            XLTextX(s, narrowCodes.data(), count, wide.data());
            XLTextY(s, narrowCodes.data(), count, narrow.data());
        }
    };
    // The reference for the comparison at the end. Equal output would only show that the sizes
    // agree with each other, so some parts are first checked against known bytes.
    const Bytes whole = xlBytesOf(write);
    // -3 is 0xFFFD and 700 is 0x02BC, both sent low byte first. These 8 bytes fix where the first
    // text starts.
    const Bytes cursor = {0xD3, 0xFD, 0xFF, 0xBC, 0x02, 0xF8, 0x4C, 0x6B};
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 8), cursor);
    // Text16: the codes as words, TextData, Text.
    EXPECT_EQ(Bytes(whole.begin() + 8, whole.begin() + 12), (Bytes {0xC9, 0xC1, 37, 0}));
    // 86 is 8 for the cursor, 4 for the array tag and count, and 2 * 37 = 74 for the codes.
    EXPECT_EQ(Bytes(whole.begin() + 86, whole.begin() + 89), (Bytes {0xF8, 0xAB, 0xA8}));
    // Text16X: a lone spacing array of values that fit a byte goes as bytes.
    EXPECT_EQ(Bytes(whole.begin() + 169, whole.begin() + 173), (Bytes {0xC8, 0xC1, 37, 0}));
    // The spacing data starts at 173 and has one byte per code, so it ends at 173 + 37 = 210. Sent
    // as sint16 it would end at 247.
    EXPECT_EQ(Bytes(whole.begin() + 210, whole.begin() + 213), (Bytes {0xF8, 0xAF, 0xA8}));
    // The longest value that cannot be split is the cursor's point, 5 bytes.
    expectTheSameBytesInEveryBufferSize(write, whole, 8, 300, 5);
}

TEST(XLOperatorsTest, TheVendorTableStartsWith301BAndRunsThrough301A)
{
    // The order is not numeric: indexes 0 to 3 hold 301B to 301E, and from index 4 on the low part
    // is the index minus 3, so index 15 gives 300C. The vendor rows of the case table use indexes
    // 0, 4, 12, 13 and 15 and would expect other tags if this order changed.
    const uint32_t expected[30] = {0x6B76301B, 0x6B76301C, 0x6B76301D, 0x6B76301E, 0x6B763001, 0x6B763002, 0x6B763003,
        0x6B763004, 0x6B763005, 0x6B763006, 0x6B763007, 0x6B763008, 0x6B763009, 0x6B76300A, 0x6B76300B, 0x6B76300C,
        0x6B76300D, 0x6B76300E, 0x6B76300F, 0x6B763010, 0x6B763011, 0x6B763012, 0x6B763013, 0x6B763014, 0x6B763015,
        0x6B763016, 0x6B763017, 0x6B763018, 0x6B763019, 0x6B76301A};
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(XLVendorUniqueTag(i), expected[i]) << i;
    // An index on either side of 0 to 29 gives 0 instead of a tag. The case table checks the
    // matching rule for the writer, which puts out nothing for index 30.
    EXPECT_EQ(XLVendorUniqueTag(-1), 0u);
    EXPECT_EQ(XLVendorUniqueTag(30), 0u);
}

}  // namespace
