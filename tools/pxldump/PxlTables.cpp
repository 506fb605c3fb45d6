/*
 * Answers two separate questions about a code from constant tables: the spans decide whether it is
 * defined, the name lists what to call it. Neither lookup consults the other, so a defined code
 * may have no name and then gets a fallback text built from its number. printableText stands apart
 * from the tables and makes raw bytes fit for a quoted line of output.
 */
#include "tools/pxldump/PxlTables.h"

#include <cstdio>

namespace pxldump {

namespace {

// Both ends belong to the span, so a single code is written twice, as in {0x91, 0x91}.
struct Span {
    uint8_t first;
    uint8_t last;
};

// Operator numbers of protocol class 2.0.
constexpr Span kOperatorSpans[] = {
    {0x41, 0x44},
    {0x46, 0x4C},
    {0x4F, 0x56},
    {0x5B, 0x82},
    {0x84, 0x86},
    {0x91, 0x91},
    {0x93, 0x93},
    {0x95, 0x99},
    {0x9B, 0x9B},
    {0x9D, 0xA3},
    {0xA8, 0xAA},
    {0xB0, 0xB6},
    {0xB8, 0xB9},
    {0xBF, 0xBF},
};

// Attribute identifiers of protocol class 2.0.
constexpr Span kAttributeSpans[] = {
    {0x01, 0x1C},
    {0x21, 0x2D},
    {0x2F, 0x36},
    {0x41, 0x54},
    {0x61, 0x69},
    {0x6B, 0x73},
    {0x81, 0x82},
    {0x86, 0x86},
    {0x88, 0x8C},
    {0x8F, 0x8F},
    {0x91, 0xAD},
    {0xAF, 0xB1},
};

struct Named {
    uint8_t code;
    const char* name;
};

// Each code here also lies in kOperatorSpans, but not the other way round: 0x5B to 0x61 are
// defined and have no name. Nothing ties the two tables together, so a name added for a code
// outside the spans would not make isOperator accept it.
constexpr Named kOperatorNames[] = {
    {0x41, "BeginSession"},
    {0x42, "EndSession"},
    {0x43, "BeginPage"},
    {0x44, "EndPage"},
    {0x46, "VendorUnique"},
    {0x47, "Comment"},
    {0x48, "OpenDataSource"},
    {0x49, "CloseDataSource"},
    {0x4F, "BeginFontHeader"},
    {0x50, "ReadFontHeader"},
    {0x51, "EndFontHeader"},
    {0x52, "BeginChar"},
    {0x53, "ReadChar"},
    {0x54, "EndChar"},
    {0x55, "RemoveFont"},
    {0x56, "SetCharAttributes"},
    {0x62, "SetClipReplace"},
    {0x63, "SetBrushSource"},
    {0x64, "SetCharAngle"},
    {0x65, "SetCharScale"},
    {0x66, "SetCharShear"},
    {0x68, "SetClipRectangle"},
    {0x69, "SetClipToPage"},
    {0x6A, "SetColorSpace"},
    {0x6B, "SetCursor"},
    {0x6D, "SetHalftoneMethod"},
    {0x6E, "SetFillMode"},
    {0x6F, "SetFont"},
    {0x70, "SetLineDash"},
    {0x71, "SetLineCap"},
    {0x72, "SetLineJoin"},
    {0x73, "SetMiterLimit"},
    {0x74, "SetPageDefaultCTM"},
    {0x75, "SetPageOrigin"},
    {0x76, "SetPageRotation"},
    {0x77, "SetPageScale"},
    {0x78, "SetPatternTxMode"},
    {0x79, "SetPenSource"},
    {0x7A, "SetPenWidth"},
    {0x7B, "SetROP"},
    {0x7C, "SetSourceTxMode"},
    {0x7D, "SetCharBoldValue"},
    {0x7F, "SetClipMode"},
    {0x81, "SetCharSubMode"},
    {0x84, "CloseSubPath"},
    {0x85, "NewPath"},
    {0x86, "PaintPath"},
    {0x91, "ArcPath"},
    {0x93, "BezierPath"},
    {0x95, "BezierRelPath"},
    {0x97, "ChordPath"},
    {0x99, "EllipsePath"},
    {0x9B, "LinePath"},
    {0x9D, "LineRelPath"},
    {0x9F, "PiePath"},
    {0xA1, "RectanglePath"},
    {0xA3, "RoundRectanglePath"},
    {0xA8, "Text"},
    {0xB0, "BeginImage"},
    {0xB1, "ReadImage"},
    {0xB2, "EndImage"},
    {0xB3, "BeginRastPattern"},
    {0xB4, "ReadRastPattern"},
    {0xB5, "EndRastPattern"},
    {0xB6, "BeginScan"},
    {0xB8, "EndScan"},
    {0xB9, "ScanLineRel"},
};

// As with the operators, these codes all lie in their spans, while some defined ones, such as 0x01
// and 0x07, are left to the fallback.
constexpr Named kAttributeNames[] = {
    {0x02, "PaletteDepth"},
    {0x03, "ColorSpace"},
    {0x04, "NullBrush"},
    {0x05, "NullPen"},
    {0x06, "PaletteData"},
    {0x08, "PatternSelectID"},
    {0x09, "GrayLevel"},
    {0x0B, "RGBColor"},
    {0x0D, "NewDestinationSize"},
    {0x0E, "PrimaryArray"},
    {0x0F, "PrimaryDepth"},
    {0x21, "DeviceMatrix"},
    {0x22, "DitherMatrixDataType"},
    {0x23, "DitherOrigin"},
    {0x25, "MediaSize"},
    {0x26, "MediaSource"},
    {0x27, "MediaType"},
    {0x28, "Orientation"},
    {0x29, "PageAngle"},
    {0x2A, "PageOrigin"},
    {0x2B, "PageScale"},
    {0x2C, "ROP3"},
    {0x2D, "TxMode"},
    {0x2F, "CustomMediaSize"},
    {0x30, "CustomMediaSizeUnits"},
    {0x31, "PageCopies"},
    {0x32, "DitherMatrixSize"},
    {0x33, "DitherMatrixDepth"},
    {0x41, "ArcDirection"},
    {0x42, "BoundingBox"},
    {0x43, "DashOffset"},
    {0x44, "EllipseDimension"},
    {0x45, "EndPoint"},
    {0x46, "FillMode"},
    {0x47, "LineCapStyle"},
    {0x48, "LineJoinStyle"},
    {0x49, "MiterLength"},
    {0x4A, "LineDashStyle"},
    {0x4B, "PenWidth"},
    {0x4C, "Point"},
    {0x4D, "NumberOfPoints"},
    {0x4E, "SolidLine"},
    {0x4F, "StartPoint"},
    {0x50, "PointType"},
    {0x51, "ControlPoint1"},
    {0x52, "ControlPoint2"},
    {0x53, "ClipRegion"},
    {0x54, "ClipMode"},
    {0x62, "ColorDepth"},
    {0x63, "BlockHeight"},
    {0x64, "ColorMapping"},
    {0x65, "CompressMode"},
    {0x67, "DestinationSize"},
    {0x68, "PatternPersistence"},
    {0x69, "PatternDefineID"},
    {0x6B, "SourceHeight"},
    {0x6C, "SourceWidth"},
    {0x6D, "StartLine"},
    {0x81, "CommentData"},
    {0x82, "DataOrg"},
    {0x86, "Measure"},
    {0x88, "SourceType"},
    {0x89, "UnitsPerMeasure"},
    {0x8A, "QueryKey"},
    {0x8B, "StreamName"},
    {0x8C, "StreamDataLength"},
    {0x8F, "ErrorReport"},
    {0x91, "VUExtension"},
    {0x92, "VUDataLength"},
    {0x93, "VUAttr1"},
    {0x94, "VUAttr2"},
    {0x95, "VUAttr3"},
    {0x96, "VUAttr4"},
    {0x97, "VUAttr5"},
    {0x98, "VUAttr6"},
    {0x99, "VUAttr7"},
    {0x9A, "VUAttr8"},
    {0x9B, "VUAttr9"},
    {0xA1, "CharAngle"},
    {0xA2, "CharCode"},
    {0xA3, "CharDataSize"},
    {0xA4, "CharScale"},
    {0xA5, "CharShear"},
    {0xA6, "CharSize"},
    {0xA7, "FontHeaderLength"},
    {0xA8, "FontName"},
    {0xA9, "FontFormat"},
    {0xAA, "SymbolSet"},
    {0xAB, "TextData"},
    {0xAC, "CharSubModeArray"},
    {0xAD, "WritingMode"},
    {0xAF, "XSpacingData"},
    {0xB0, "YSpacingData"},
    {0xB1, "CharBoldValue"},
};

// N is deduced from the array, so a table can grow without a count to keep in step. For operator
// 0x45, the first span ends at 0x44 and the second begins at 0x46, so no span matches and the
// result is false.
template <size_t N>
bool inSpans(const Span (&spans)[N], uint8_t code)
{
    for (const Span& span : spans)
        if (code >= span.first && code <= span.last) return true;
    return false;
}

// Searches from the front, so if a code were listed twice the first name would win. The fallback
// is only the prefix of the text made for a code without a name.
template <size_t N>
std::string nameOf(const Named (&names)[N], uint8_t code, const char* fallback)
{
    for (const Named& named : names)
        if (named.code == code) return named.name;
    // The longest text, such as "Attribute_0x1c", takes 14 characters and the terminator, well
    // within the 32. The two-digit format keeps the leading zero, so 0x07 ends in "0x07".
    char text[32];
    std::snprintf(text, sizeof text, "%s_0x%02x", fallback, code);
    return text;
}

}  // namespace

bool isOperator(uint8_t code) { return inSpans(kOperatorSpans, code); }
bool isAttribute(uint8_t id) { return inSpans(kAttributeSpans, id); }
// An undefined code is not refused: 0x45 gives "Operator_0x45", the same form as a defined code
// without a name. A caller that must tell them apart has to ask isOperator.
std::string operatorName(uint8_t code) { return nameOf(kOperatorNames, code, "Operator"); }
std::string attributeName(uint8_t id) { return nameOf(kAttributeNames, id, "Attribute"); }

// Works byte by byte with no regard to encoding, so a two-byte UTF-8 character becomes two
// escapes, C3 A9 giving \xc3\xa9. The result can be up to four times as long as the input.
std::string printableText(std::string_view bytes)
{
    std::string text;
    for (char c : bytes) {
        // char may be signed. Without the cast, a byte such as 0xE9 would be negative and would
        // reach the format as ffffffe9 instead of e9.
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, becoming \x5c, so that a backslash in the input cannot be
        // mistaken for the start of an escape. The quote is escaped so that it cannot end a quoted
        // text early.
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            // An escape is four characters and a terminator, five of the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace pxldump
