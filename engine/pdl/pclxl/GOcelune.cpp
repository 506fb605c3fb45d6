/*
 * Translates the engine's drawing commands and graphic state objects into PCL XL operators,
 * buffered in a stream whose sink passes them to the output channel. Document start connects the
 * channel, reads the settings and opens the session; page start and end bracket the drawing, and
 * endJob closes the session. Figures either paint themselves or add to an enclosing path, and
 * relative steps continue from m_currentPoint, which has to match the printer's cursor. The
 * remembered pen and brush kinds and the transparency flag decide how paintPath sets the transfer
 * modes.
 */
#include "engine/pdl/pclxl/GOcelune.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GChordGraphic.h"
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPieGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyBezierToGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GRoundedRectangleGraphic.h"
#include "engine/device/GMedia.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/EngineVersion.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MCompositeIterator.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GColorMap.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GDashedPen.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GHalftone.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/pclxl/GOceluneCodeRemapTable.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontList.h"
#include "engine/attributes/SettingReader.h"
#include "engine/pdl/pclxl/XLOperators.h"
#include "engine/pdl/pclxl/XLStream.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GRasterPaint.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

KV_REGISTER_CLASS(GOcelune);

// The generator's own mix table (see GPdlGenerator::mixToRop3).
constexpr std::array<uint8_t, 16> kOceluneMixTable = {
    0xCC, 0x01, 0x02, 0x03, 0x54, 0xDD, 0x56, 0x57, 0xA8, 0xA9, 0xAA, 0xAB, 0xFC, 0xFD, 0xFC, 0x33};

// Attribute IDs and operators written through the element writers.
constexpr uint8_t kAttrOrientation = 0x28;
constexpr uint8_t kAttrMediaSize = 0x25;
constexpr uint8_t kAttrMediaSource = 0x26;
constexpr uint8_t kAttrMediaType = 0x27;
constexpr uint8_t kAttrCustomMediaSize = 0x2F;
constexpr uint8_t kAttrCustomMediaSizeUnits = 0x30;
constexpr uint8_t kAttrVUExtension = 0x91;
constexpr uint8_t kAttrVUAttr1 = 0x93;
constexpr uint8_t kOpBeginPage = 0x43;
constexpr uint8_t kOpVendorUnique = 0x46;
constexpr uint32_t kColorMapExtension = 0x6B761001;
constexpr uint32_t kHalftoneExtension = 0x6B761002;

// Point types of the relative path operators.
constexpr uint8_t kPointTypeByte = 1;
// emitRun packs a word step as two bytes, low byte first, and a byte step as one signed byte.
constexpr uint8_t kPointTypeWord = 3;
// Points a relative operator carries at most; NumberOfPoints stays within
// the signed 16-bit counts the printers expect.
constexpr uint32_t kMaxRunPoints = 32766;
// A stretch of small steps longer than this many points goes out in bytes.
constexpr uint32_t kByteRunThreshold = 5;

// Transfer mode and raster operation code kinds.
constexpr uint8_t kTxTransparent = 1;
constexpr uint8_t kTxOpaque = 0;
// What BeginPage gives a page: non-zero winding fill, raster operation 252,
// a solid black pen one unit wide with butt caps and miter joins (limit 10)
// and a black brush, in the grey colour space.
constexpr uint8_t kPageFillMode = 0;
constexpr uint8_t kPageRop = 252;
constexpr uint16_t kPagePenWidth = 1;
constexpr uint16_t kPageMiterLimit = 10;
constexpr uint8_t kGraySpace = 1;
// Compared with the upper four bits of the code's second byte, so the codes 0xA000 to 0xAFFF count
// as transparent.
constexpr uint16_t kTransparentModeBits = 0xA0;

// The manual duplex mark: a Comment whose data is 120 "H" characters.
constexpr size_t kDuplexCommentLength = 120;

// Session units per inch when the document names no resolution.
constexpr int16_t kDefaultResolution = 600;

// The stream header's comment: the maker's notice and the engine version.
std::string headerComment()
{
    uint32_t first = 0;
    uint32_t second = 0;
    EngineVersion(&first, &second);
    // Each 32-bit half holds two numbers, the higher in the upper 16 bits: a first half of
    // 0x00050002 prints as 5.2.
    return " Copyright (c) Quarrow Systems 2000. Version " + std::to_string(first >> 16) + "." +
        std::to_string(first & 0xFFFF) + "." + std::to_string(second >> 16) + "." + std::to_string(second & 0xFFFF);
}

// A VendorUnique extension with one ubyte value as VUAttr1.
void writeByteExtension(XLStream* stream, uint32_t tag, uint8_t value)
{
    // PCL XL puts a value before the attribute ID that names it, and the operator after its whole
    // attribute list, so this order cannot change.
    XLWriteUInt32(stream, tag);
    XLWriteAttribute(stream, kAttrVUExtension);
    XLWriteUByte(stream, value);
    XLWriteAttribute(stream, kAttrVUAttr1);
    XLWriteOperator(stream, kOpVendorUnique);
}

// The result has 16 bits, so it is the true distance only for coordinates at most 32767 apart.
int16_t difference(int16_t to, int16_t from) { return static_cast<int16_t>(to - from); }

// Accepts -127 to 127; a step of -128 goes out as a word.
bool fitsInByte(int16_t value) { return value > -128 && value < 128; }

// Relative steps of a figure, x then y, and the scanner that packs them into
// byte runs and word runs; a unit is one line point or one Bezier segment.
class RelativeRuns {
public:
    RelativeRuns(XLStream* stream, bool bezier, uint32_t points)
        : m_stream(stream), m_bezier(bezier), m_unit(bezier ? 3 : 1)
    {
        m_steps.reserve(static_cast<size_t>(points) * 2);
        // Four bytes per point cover the larger case, two coordinates of two bytes each.
        m_bytes.reserve(static_cast<size_t>(points) * 4);
    }

    // Steps are stored as x, y, x, y; unitFits and emitRun index the vector on that basis. For
    // Beziers the caller has to add three points per segment.
    void add(int16_t dx, int16_t dy)
    {
        m_steps.push_back(dx);
        m_steps.push_back(dy);
    }

    // Scans the units once and switches to bytes when a stretch of small steps is long enough to
    // repay a second operator. Units from `start` on are not yet written, and `candidate` is where
    // the current small stretch began. With ten line steps of which the first two are large, the
    // stretch starts at 2 and passes the threshold at six points; units 0 and 1 then go out as
    // words and 2 to 9 as bytes.
    void write()
    {
        enum class Mode {
            eWord,
            eCandidate,
            eByte
        };
        const uint32_t units = pointCount() / m_unit;
        if (units == 0) return;
        Mode mode = Mode::eWord;
        uint32_t start = 0;
        uint32_t candidate = 0;
        uint32_t i = 0;
        while (i < units) {
            const bool fits = unitFits(i);
            switch (mode) {
            case Mode::eWord:
                // A last unit cannot open a stretch, so a figure of one unit is sent as words even
                // when its steps are small.
                if (fits && i + 1 < units) {
                    candidate = i;
                    mode = Mode::eCandidate;
                }
                ++i;
                break;
            case Mode::eCandidate:
                if (!fits) {
                    // The index stays put, and word mode looks at the same unit again and steps
                    // past it.
                    mode = Mode::eWord;
                    break;
                }
                ++i;
                // The threshold counts points, not units: six line steps pass it, and so do two
                // Bezier segments.
                if ((i - candidate) * m_unit > kByteRunThreshold) {
                    // When the stretch began at `start` this range is empty and emit writes
                    // nothing.
                    emit(start, candidate, kPointTypeWord);
                    start = candidate;
                    mode = Mode::eByte;
                }
                break;
            case Mode::eByte:
                if (!fits) {
                    emit(start, i, kPointTypeByte);
                    start = i;
                    mode = Mode::eWord;
                    break;
                }
                ++i;
                break;
            }
        }
        // A figure made wholly of small steps may end before the threshold, as three small line
        // steps do; with the stretch starting at unit 0 it still goes out in bytes. A short
        // stretch after larger steps stays with the words before it.
        const bool allFit = mode == Mode::eByte || (mode == Mode::eCandidate && candidate == 0);
        emit(start, units, allFit ? kPointTypeByte : kPointTypeWord);
    }

private:
    uint32_t pointCount() const { return static_cast<uint32_t>(m_steps.size() / 2); }

    bool unitFits(uint32_t unit) const
    {
        // A unit covers m_unit points of two values, so Bezier segment 2 starts at value 12.
        const size_t from = static_cast<size_t>(unit) * m_unit * 2;
        for (size_t k = from; k < from + m_unit * 2; ++k)
            if (!fitsInByte(m_steps[k])) return false;
        return true;
    }

    // Units [from, to) as runs of one point type, split where a run would
    // exceed the operator's point count.
    void emit(uint32_t from, uint32_t to, uint8_t pointType)
    {
        // Divides to whole units so that no Bezier segment is cut in two: 10922 segments make
        // exactly 32766 points. A line of 70000 steps goes out as 32766, 32766 and 4468.
        const uint32_t maxUnits = kMaxRunPoints / m_unit;
        while (from < to) {
            const uint32_t count = std::min(to - from, maxUnits);
            emitRun(from * m_unit, count * m_unit, pointType);
            from += count;
        }
    }

    // The operator must be followed directly by its data length and the step bytes. Nothing else
    // may be written to the stream in between.
    void emitRun(uint32_t firstPoint, uint32_t points, uint8_t pointType)
    {
        const auto count = static_cast<uint16_t>(points);
        if (m_bezier)
            XLBezierRelPath(m_stream, count, pointType);
        else
            XLLineRelPath(m_stream, count, pointType);
        const int16_t* step = m_steps.data() + static_cast<size_t>(firstPoint) * 2;
        const size_t values = static_cast<size_t>(points) * 2;
        m_bytes.clear();
        if (pointType == kPointTypeByte) {
            for (size_t k = 0; k < values; ++k)
                m_bytes.push_back(static_cast<uint8_t>(step[k]));
        } else {
            for (size_t k = 0; k < values; ++k) {
                const auto word = static_cast<uint16_t>(step[k]);
                // Splitting by shifts fixes the byte order whatever the host uses: a step of -300
                // is 0xFED4 and is written as D4 FE.
                m_bytes.push_back(static_cast<uint8_t>(word & 0xFF));
                m_bytes.push_back(static_cast<uint8_t>(word >> 8));
            }
        }
        XLWriteDataLength(m_stream, static_cast<uint32_t>(m_bytes.size()));
        XLWriteRawBytes(m_stream, m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    }

    XLStream* m_stream;
    bool m_bezier;
    uint32_t m_unit;
    std::vector<int16_t> m_steps;
    // Scratch space for the run being written, cleared by each emitRun and kept only to reuse its
    // memory.
    std::vector<uint8_t> m_bytes;
};

// Regions 0 and 1 pass through; other values become 0, so the clip operators get one of these two.
uint8_t clipRegionOf(const GClip& clip)
{
    const int32_t region = clip.clipRegion();
    return region == 0 || region == 1 ? static_cast<uint8_t>(region) : 0;
}

}  // namespace

// The stream is absent from the list because the destructor frees m_stream: two generators with
// the same stream would free it twice.
GOcelune::GOcelune(const GOcelune& other)
    : PdlGeneratorClass(other),
      m_reserved(other.m_reserved),
      m_xResolution(other.m_xResolution),
      m_yResolution(other.m_yResolution),
      m_colorOutput(other.m_colorOutput),
      m_colorModeOne(other.m_colorModeOne),
      m_twoBitsPerPixel(other.m_twoBitsPerPixel),
      m_rasterEncoding(other.m_rasterEncoding),
      m_ditherMatrix(other.m_ditherMatrix),
      m_currentPoint(other.m_currentPoint)
{
    copyLatch(other);
}

GOcelune& GOcelune::operator=(const GOcelune& other)
{
    // Assigning an object to itself or from an equal one changes nothing, which also keeps the
    // bytes still buffered in the stream.
    if (this == &other || !isDifferent(&other)) return *this;
    GPdlGenerator::operator=(other);
    renewStream();
    m_reserved = other.m_reserved;
    copyLatch(other);
    // Detaches the output, so the assigned generator writes to no channel until visitDocumentStart
    // connects one.
    m_sink.setChannel(nullptr);
    m_xResolution = other.m_xResolution;
    m_yResolution = other.m_yResolution;
    m_colorOutput = other.m_colorOutput;
    m_colorModeOne = other.m_colorModeOne;
    m_twoBitsPerPixel = other.m_twoBitsPerPixel;
    m_rasterEncoding = other.m_rasterEncoding;
    m_ditherMatrix = other.m_ditherMatrix;
    m_currentPoint = other.m_currentPoint;
    // The media belongs to a page this generator was working on, and after the assignment that
    // page is no longer its own.
    m_currentMedia = nullptr;
    prepareFonts();
    return *this;
}

// Frees without flushing; endJob and visitPageEnd are the places that deliver buffered output.
GOcelune::~GOcelune() { (void)XLFreeStream(m_stream); }

bool GOcelune::sameStoredState(const GOcelune& other) const
{
    return other.m_reserved == m_reserved && other.m_colorOutput == m_colorOutput &&
        other.m_currentPoint == m_currentPoint;
}

uint16_t GPrinter::visitOcelune(GOcelune* object) { return object == nullptr ? 0 : installGenerator(*object); }

// ---- Figures and paths ----

template <class Body>
uint16_t GOcelune::standaloneFigure(Body body)
{
    // Inside a path the figure only adds its outline, and visitPathGraphic paints the whole. The
    // answer is taken before the body runs, as some bodies call enterPath and leavePath
    // themselves.
    const bool standalone = !isInPath();
    if (standalone) XLNewPath(m_stream);
    body();
    if (standalone) paintPath();
    return takePendingError();
}

// `op` selects the figure by its operator code. The last case serves chord and pie, where 0x97
// means chord and every other code draws a pie.
void GOcelune::writeBoxFigure(uint8_t op, const GFigureGraphic& figure)
{
    const GRect& box = figure.boundingBox();
    switch (op) {
    case 0x99:
        XLEllipsePath(m_stream, box.left(), box.top(), box.right(), box.bottom());
        break;
    case 0xA1:
        XLRectanglePath(m_stream, box.left(), box.top(), box.right(), box.bottom());
        break;
    case 0xA3:
        XLRoundRectanglePath(m_stream, box.left(), box.top(), box.right(), box.bottom(),
            static_cast<uint16_t>(figure.cornerSize().x()), static_cast<uint16_t>(figure.cornerSize().y()));
        break;
    default: {
        // Chord and pie run from the start to the end point counter-clockwise;
        // direction 0 draws the other way round, so the points swap.
        const bool forward = figure.arcDirection() != 0;
        const GPoint& from = forward ? figure.startPoint() : figure.endPoint();
        const GPoint& to = forward ? figure.endPoint() : figure.startPoint();
        if (op == 0x97)
            XLChordPath(m_stream, box.left(), box.top(), box.right(), box.bottom(), from.x(), from.y(), to.x(), to.y());
        else
            XLPiePath(m_stream, box.left(), box.top(), box.right(), box.bottom(), from.x(), from.y(), to.x(), to.y());
        break;
    }
    }
    // Later relative steps are computed from this point, so it has to be set after each figure.
    m_currentPoint = box.topLeft();
}

// The arc leaves the cursor on the ellipse in the direction of its end
// point, seen from the centre (y grows downwards).
void GOcelune::writeArc(const GFigureGraphic& figure)
{
    const GRect& box = figure.boundingBox();
    const GPoint& start = figure.startPoint();
    const GPoint& end = figure.endPoint();
    XLArcPath(m_stream, box.left(), box.top(), box.right(), box.bottom(), start.x(), start.y(), end.x(), end.y(),
        figure.arcDirection() != 0 ? 1 : 0);
    const double rx = box.width() / 2.0;
    const double ry = box.height() / 2.0;
    const double cx = box.left() + rx;
    const double cy = box.top() + ry;
    constexpr double kPi = 3.14159265358979323846;
    double degrees = 0.0;
    // An end point straight above or below the centre would divide by zero. In a box 200 wide and
    // 100 high at the origin, an end point of (100, 200) gives 90 degrees and the cursor (100,
    // 100).
    if (end.x() == cx) {
        degrees = end.y() >= cy ? 90.0 : -90.0;
    } else {
        degrees = std::atan((end.y() - cy) / (end.x() - cx)) * 180.0 / kPi;
        // The arc tangent answers -90 to 90 degrees, the right half of the ellipse; half a turn
        // takes the angle to the left half.
        if (end.x() < cx) degrees += 180.0;
    }
    const double radians = degrees * kPi / 180.0;
    m_currentPoint =
        GPoint(static_cast<int16_t>(cx + rx * std::cos(radians)), static_cast<int16_t>(cy + ry * std::sin(radians)));
}

// Points from `from` on as steps: the first from the current point (or from
// itself), each later one from the point before.
void GOcelune::writeLinesTo(const GFigureGraphic& figure, uint32_t from, bool firstFromItself)
{
    const uint32_t count = figure.pointCount();
    if (from >= count) return;
    RelativeRuns runs(m_stream, false, count - from);
    // Callers that pass false rely on m_currentPoint being where the printer's cursor is. With
    // true the first step is (0, 0), for a caller that has already moved the cursor to that point.
    GPoint previous = firstFromItself ? figure.point(from) : m_currentPoint;
    for (uint32_t i = from; i < count; ++i) {
        const GPoint& p = figure.point(i);
        runs.add(difference(p.x(), previous.x()), difference(p.y(), previous.y()));
        previous = p;
    }
    // Moves on to the last point, so a following figure continues from there. An empty range
    // returned earlier and left the point alone.
    m_currentPoint = previous;
    runs.write();
}

// Whole segments only; each segment's three points are steps from the
// segment's start.
void GOcelune::writeBeziersTo(const GFigureGraphic& figure)
{
    const uint32_t segments = figure.bezierCount();
    if (segments == 0) return;
    RelativeRuns runs(m_stream, true, segments * GFigureGraphic::pointsPerBezier);
    // From (100, 100), the points (110, 100), (120, 110) and (130, 130) become the steps (10, 0),
    // (20, 10) and (30, 30). The next segment then counts from (130, 130).
    GPoint segmentStart = m_currentPoint;
    for (uint32_t s = 0; s < segments; ++s) {
        for (uint32_t k = 0; k < GFigureGraphic::pointsPerBezier; ++k) {
            const GPoint& p = figure.point(s * GFigureGraphic::pointsPerBezier + k);
            runs.add(difference(p.x(), segmentStart.x()), difference(p.y(), segmentStart.y()));
        }
        segmentStart = figure.point(s * GFigureGraphic::pointsPerBezier + 2);
    }
    m_currentPoint = segmentStart;
    runs.write();
}

uint16_t GOcelune::visitArcGraphic(GArcGraphic* object)
{
    return standaloneFigure([&] { writeArc(*object); });
}

uint16_t GOcelune::visitChordGraphic(GChordGraphic* object)
{
    return standaloneFigure([&] { writeBoxFigure(0x97, *object); });
}

uint16_t GOcelune::visitEllipseGraphic(GEllipseGraphic* object)
{
    return standaloneFigure([&] { writeBoxFigure(0x99, *object); });
}

uint16_t GOcelune::visitPieGraphic(GPieGraphic* object)
{
    return standaloneFigure([&] { writeBoxFigure(0x9F, *object); });
}

uint16_t GOcelune::visitRectangleGraphic(GRectangleGraphic* object)
{
    return standaloneFigure([&] { writeBoxFigure(0xA1, *object); });
}

uint16_t GOcelune::visitRoundedRectangleGraphic(GRoundedRectangleGraphic* object)
{
    return standaloneFigure([&] { writeBoxFigure(0xA3, *object); });
}

uint16_t GOcelune::visitPolyLineGraphic(GPolyLineGraphic* object)
{
    return standaloneFigure([&] {
        // The cursor and m_currentPoint are set to the same start, because the printer adds the
        // first relative step to the one and writeLinesTo subtracts the other.
        XLSetCursor(m_stream, object->startPoint().x(), object->startPoint().y());
        m_currentPoint = object->startPoint();
        enterPath();
        writeLinesTo(*object, 0, false);
        leavePath();
    });
}

uint16_t GOcelune::visitPolyLineToGraphic(GPolyLineToGraphic* object)
{
    // No NewPath is written: the lines continue from the cursor left by earlier commands, and a
    // new path would discard it.
    writeLinesTo(*object, 0, false);
    if (!isInPath()) paintPath();
    return takePendingError();
}

// An empty polygon leaves the NewPath alone and paints nothing.
uint16_t GOcelune::visitPolygonGraphic(GPolygonGraphic* object)
{
    const bool standalone = !isInPath();
    if (standalone) XLNewPath(m_stream);
    if (object->pointCount() == 0) return takePendingError();
    const GPoint& first = object->point(0);
    XLSetCursor(m_stream, first.x(), first.y());
    m_currentPoint = first;
    // A triangle sends three steps, the first of them (0, 0), and the close then draws the side
    // back to the first point.
    writeLinesTo(*object, 0, true);
    XLCloseSubPath(m_stream);
    if (standalone) paintPath();
    return takePendingError();
}

uint16_t GOcelune::visitPolyBezierGraphic(GPolyBezierGraphic* object)
{
    return standaloneFigure([&] {
        // Returns from the body alone; standaloneFigure still paints the empty path, unlike the
        // early return for an empty polygon.
        if (object->bezierCount() == 0) return;
        XLSetCursor(m_stream, object->startPoint().x(), object->startPoint().y());
        m_currentPoint = object->startPoint();
        enterPath();
        writeBeziersTo(*object);
        leavePath();
    });
}

uint16_t GOcelune::visitPolyBezierToGraphic(GPolyBezierToGraphic* object)
{
    // As with the line variant, the curve continues from the present cursor and the path already
    // begun.
    writeBeziersTo(*object);
    if (!isInPath()) paintPath();
    return takePendingError();
}

// A nested path adds to the current path; the outermost one is painted
// unless it is a clip, which stays current for the clip that follows.
uint16_t GOcelune::visitPathGraphic(GPathGraphic* object)
{
    if (!isInPath()) XLNewPath(m_stream);
    // Marks the path as open while the children are visited, which keeps each figure among them
    // from starting or painting a path of its own.
    enterPath();
    const GCountedPtrVector& children = object->children().children();
    for (uint32_t i = 0; i < children.length(); ++i)
        if (auto* child = dynamic_cast<GCommand*>(children.at(i).get())) (void)child->accept(this);
    leavePath();
    // Asked after leavePath, so a yes means that an outer path is still open and this one was
    // nested in it.
    if (isInPath()) {
        if (object->isClosed() != 0) XLCloseSubPath(m_stream);
    } else if (!isClipPath()) {
        paintPath();
    }
    return takePendingError();
}

void GOcelune::paintPath()
{
    const auto opaquePaint = [](int32_t kind) { return kind == ePaint_Color || kind == ePaint_Pattern; };
    // With a transparent raster operation, solid and ordinary pattern fills are painted opaque.
    // The brush decides, and the pen counts only when there is no brush. A scaled pattern keeps
    // the transparent modes.
    const bool makeOpaque =
        m_ropTransparent == 1 && (opaquePaint(m_brushKind) || (m_brushKind == ePaint_None && opaquePaint(m_penKind)));
    if (makeOpaque) {
        XLSetPatternTxMode(m_stream, kTxOpaque);
        XLSetSourceTxMode(m_stream, kTxOpaque);
    }
    XLPaintPath(m_stream);
    // m_ropTransparent is still 1, so the printer has to return to transparent modes for whatever
    // is drawn next.
    if (makeOpaque) {
        XLSetPatternTxMode(m_stream, kTxTransparent);
        XLSetSourceTxMode(m_stream, kTxTransparent);
    }
}

void GOcelune::writeBrushTxModes(bool opaque)
{
    // Makes the same change as paintPath but in separate calls for opaque and transparent, and
    // looks at the brush alone. Calls that switch to opaque need a second one to switch back.
    if (m_ropTransparent != 1 || (m_brushKind != ePaint_Color && m_brushKind != ePaint_Pattern)) return;
    const uint8_t mode = opaque ? kTxOpaque : kTxTransparent;
    XLSetPatternTxMode(m_stream, mode);
    XLSetSourceTxMode(m_stream, mode);
}

// ---- Job and page brackets ----

uint16_t GOcelune::visitDocumentStart(GDocumentStart* object)
{
    const uint16_t status = beginDocument(object);
    if (status != 0) return status;
    // The channel has to be in place before the stream header, the first bytes of the job, is
    // written.
    m_sink.setChannel(outputChannel());
    const std::string comment = headerComment();
    XLWriteStreamHeader(m_stream, 2, 0, comment.data(), static_cast<uint32_t>(comment.size()));
    GState* document = stateComposite(eAttr_DocumentState);
    // Must come before BeginSession, which carries the resolution found here.
    readDocumentSettings(document);
    XLBeginSession(m_stream, static_cast<uint16_t>(m_xResolution), static_cast<uint16_t>(m_yResolution), 0, 3);
    XLOpenDataSource(m_stream, 0, 1);
    // Forgets the tray and media type of an earlier job, so the first page of this one names its
    // own.
    m_lastPaperSource = -1;
    m_lastMediaType = RWCString();
    if (const std::optional<int32_t> extension = SettingNumber(SettingEntry(document, eAttr_VendorExtension)))
        XLVendorUnique0002(m_stream, static_cast<uint8_t>(*extension));
    if (document != nullptr) document->markAllUnchanged();
    enterDocument();
    return takePendingError();
}

void GOcelune::readDocumentSettings(GState* document)
{
    // The setting asks for grey while the field says colour, hence the inversion: 0 gives 1.
    // Without the setting the field keeps its value.
    if (const std::optional<int32_t> mode = SettingNumber(SettingEntry(document, eAttr_GrayscaleOutput)))
        m_colorOutput = *mode == 0 ? 1 : 0;
    const auto resolution = documentResolution(document);
    m_xResolution = resolution ? static_cast<int16_t>(resolution->first) : kDefaultResolution;
    m_yResolution = resolution ? static_cast<int16_t>(resolution->second) : kDefaultResolution;
    if (const std::optional<int32_t> mode = SettingNumber(SettingEntry(document, eAttr_ColorMode)))
        m_colorModeOne = *mode == 1 ? 1 : 0;
    const std::optional<int32_t> bits = SettingNumber(SettingEntry(document, eAttr_BitsPerPixel));
    if (bits && *bits == 2) m_twoBitsPerPixel = 1;
    if (const std::optional<int32_t> value = SettingNumber(SettingEntry(document, eAttr_RasterEncoding)))
        m_rasterEncoding = static_cast<int16_t>(*value);

    // Cleared first, so a matrix from an earlier document does not survive when the configuration
    // lists none.
    m_ditherMatrix = nullptr;
    auto* matrices = dynamic_cast<MPersistentComposite*>(SettingEntry(configuration(), eAttr_DitherMatrices));
    if (matrices != nullptr) {
        const int32_t ditherMode = SettingNumber(SettingEntry(document, eAttr_DitherMode)).value_or(0);
        const int32_t ditherKind = SettingNumber(SettingEntry(document, eAttr_DitherKind)).value_or(0);
        // The search uses the resolution, which therefore has to be read above; missing mode, kind
        // or bit settings count as 0.
        m_ditherMatrix = FindDitherMatrix(static_cast<uint16_t>(m_xResolution), static_cast<uint16_t>(m_yResolution),
            static_cast<uint8_t>(ditherMode), static_cast<uint8_t>(bits.value_or(0)), static_cast<int16_t>(ditherKind),
            MCompositeIterator(matrices));
    }
}

uint16_t GOcelune::visitPageStart(GPageStart* object)
{
    (void)GPdlGenerator::visitPageStart(object);
    startPageGraphicState();
    GState* page = stateComposite(eAttr_PageState);

    resetTextState();

    const uint8_t orientation = orientationIndex(SettingNumber(SettingEntry(page, eAttr_Orientation)));
    // The values up to writePageMedia form the attribute list of BeginPage, so no other operator
    // may be written before it.
    XLWriteUByte(m_stream, orientation);
    XLWriteAttribute(m_stream, kAttrOrientation);
    const MPersistentObject* source = SettingEntry(page, eAttr_PaperSource);
    // The tray is named only when it differs from the one last written, as the printer keeps the
    // last choice.
    if (const std::optional<int32_t> paperSource = SettingNumber(source);
        paperSource && *paperSource != m_lastPaperSource) {
        m_lastPaperSource = static_cast<int16_t>(*paperSource);
        // A copy serves as the search key because its own key is set to 0, and the page's setting
        // must keep the key it is stored under.
        std::unique_ptr<MPersistentObject> probe(source->copy());
        probe->setKey(0);
        const MPersistentObject* code =
            associatedValue(SettingEntry(configuration(), eAttr_TraySourceCode), probe.get());
        // A tray that the configuration does not list is written as code 0.
        XLWriteUByte(m_stream, static_cast<uint8_t>(SettingNumber(code).value_or(0)));
        XLWriteAttribute(m_stream, kAttrMediaSource);
    }
    writePageMedia(page, orientation);
    XLWriteOperator(m_stream, kOpBeginPage);
    // Belongs after BeginPage, since it acts on the graphic state of the open page.
    XLSetClipMode(m_stream, 0);

    if (m_ditherMatrix != nullptr && m_ditherMatrix->halftoneDownload() != 0) {
        const uint8_t width = m_ditherMatrix->width();
        const uint8_t height = m_ditherMatrix->height();
        XLSetHalftoneMethod(m_stream, width, height, 2, 0);
        // One byte per matrix cell, so an 8 by 8 matrix sends 64 bytes. They follow the halftone
        // operator directly as its data.
        std::vector<uint8_t> thresholds(static_cast<size_t>(width) * height);
        m_ditherMatrix->copyThresholds(thresholds.data(), height, width);
        XLWriteDataLength(m_stream, static_cast<uint32_t>(thresholds.size()));
        XLWriteRawBytes(m_stream, thresholds.data(), static_cast<uint32_t>(thresholds.size()));
    }
    if (page != nullptr) page->markAllUnchanged();
    // From here on visitTransformAttribute writes the transform instead of leaving it for later.
    enterPage();
    return takePendingError();
}

// A further page on an open sheet: the printer's state is set back to what
// BeginPage gives a page (with the clip mode the page start writes), and the
// state this generator keeps with it, so the page draws as on a sheet of its
// own. The page's transform follows in its own state.
uint16_t GOcelune::visitCellStart(GCellStart*)
{
    startPageGraphicState();
    resetTextState();
    // These three fields mirror the operators below: opaque transfer modes and a solid black pen
    // and brush. If they disagreed, paintPath would choose its transfer modes for a state the
    // printer no longer has.
    m_ropTransparent = 0;
    m_penKind = ePaint_Color;
    m_brushKind = ePaint_Color;
    XLSetClipToPage(m_stream);
    XLSetClipMode(m_stream, 0);
    XLSetFillMode(m_stream, kPageFillMode);
    XLSetROP(m_stream, kPageRop);
    XLSetPatternTxMode(m_stream, kTxOpaque);
    XLSetSourceTxMode(m_stream, kTxOpaque);
    XLSetLineSolid(m_stream);
    XLSetPenWidth(m_stream, kPagePenWidth);
    XLSetLineCap(m_stream, 0);
    XLSetLineJoin(m_stream, 0);
    XLSetMiterLimit(m_stream, kPageMiterLimit);
    // The colour space must be set before the two grey sources, which are read in the space then
    // in force.
    XLSetColorSpace(m_stream, kGraySpace);
    XLSetPenSourceGray(m_stream, 0);
    XLSetBrushSourceGray(m_stream, 0);
    if (GState* page = stateComposite(eAttr_PageState)) page->markAllUnchanged();
    return takePendingError();
}

void GOcelune::writePageMedia(GState* page, uint8_t orientation)
{
    auto* media = dynamic_cast<GMedia*>(SettingEntry(page, eAttr_PageMedia));
    const MPersistentObject* sizeNames = SettingEntry(configuration(), eAttr_MediaSize);
    // An object of a class derived from GMedia is turned away as well as a missing one, and the
    // page then starts without media attributes.
    if (media == nullptr || media->isA() != ClassID::GMedia || sizeNames == nullptr) return;
    m_currentMedia = media;
    const RWCString& type = media->thirdName();
    // Written only when the page names a type and it differs from the last one sent.
    if (!type.isNull() && type != m_lastMediaType) {
        XLWriteUByteArray(
            m_stream, reinterpret_cast<const uint8_t*>(type.data()), static_cast<uint16_t>(type.length()));
        XLWriteAttribute(m_stream, kAttrMediaType);
        m_lastMediaType = type;
    }
    // The media code is looked up in the configuration's size names. A match sends the name and
    // ends here; otherwise the measured size below is sent.
    const GValueAttribute probe(media->mediaCode(), 0);
    if (const RWCString* name = SettingText(associatedValue(sizeNames, &probe))) {
        XLWriteUByteArray(
            m_stream, reinterpret_cast<const uint8_t*>(name->data()), static_cast<uint16_t>(name->length()));
        XLWriteAttribute(m_stream, kAttrMediaSize);
        return;
    }
    // Device units divided by units per inch: 5100 at 600 is 8.5 inches.
    const float width = static_cast<float>(media->paperSize().x()) / static_cast<float>(media->xResolution());
    const float height = static_cast<float>(media->paperSize().y()) / static_cast<float>(media->yResolution());
    const bool turned = orientation == 1 || orientation == 3;
    // Orientations 1 and 3 swap the sides, so a page 11 wide and 8.5 high is announced as 8.5 by
    // 11.
    XLWriteReal32XY(m_stream, turned ? height : width, turned ? width : height);
    XLWriteAttribute(m_stream, kAttrCustomMediaSize);
    // Unit 0 is the inch in PCL XL, matching the division above.
    XLWriteUByte(m_stream, 0);
    XLWriteAttribute(m_stream, kAttrCustomMediaSizeUnits);
}

uint16_t GOcelune::visitPageEnd(GPageEnd*)
{
    // Leaves the page state first, so a transform visited between pages stays marked as changed.
    enterDocument();
    GState* page = stateComposite(eAttr_PageState);
    const std::optional<int32_t> copies = SettingNumber(SettingEntry(page, eAttr_PageCopies));
    // A page without a copies setting is printed once.
    XLEndPage(m_stream, static_cast<uint16_t>(copies.value_or(1)));
    flush();
    // A path or clip left open on this page must not make the first figure of the next one believe
    // it is nested.
    clearPathFlags();
    m_currentMedia = nullptr;
    return takePendingError();
}

// The list goes first: its records may name the device font copies.
void GOcelune::renewFontBookkeeping()
{
    PdlGeneratorClass::renewFontBookkeeping();
    m_deviceFontCopies.clear();
}

void GOcelune::endJob()
{
    // Fonts are released while the session is open, so anything written for their release still
    // falls inside it.
    if (downloadedFonts() != nullptr) downloadedFonts()->releaseAll();
    XLCloseDataSource(m_stream);
    XLEndSession(m_stream);
    resetTextState();
    // Last, so that the closing operators reach the channel; freeing the stream does not deliver
    // them.
    flush();
}

uint16_t GOcelune::visitManualDuplexFirstHalf(GManualDuplexFirstHalf*)
{
    // Three bytes precede the text and three follow it, 126 in all. The length goes into a single
    // byte, so the text may not grow beyond 255 characters.
    std::array<uint8_t, kDuplexCommentLength + 6> mark {};
    mark[0] = 0xC8;
    mark[1] = 0xC0;
    mark[2] = static_cast<uint8_t>(kDuplexCommentLength);
    std::memset(mark.data() + 3, 'H', kDuplexCommentLength);
    mark[kDuplexCommentLength + 3] = 0xF8;
    mark[kDuplexCommentLength + 4] = 0x81;
    mark[kDuplexCommentLength + 5] = 0x47;
    XLWriteRawBytes(m_stream, mark.data(), static_cast<uint32_t>(mark.size()));
    // Delivers the mark and everything before it at once instead of waiting for the buffer to
    // fill.
    flush();
    return takePendingError();
}

// Nothing reaches a channel that has failed before.
uint16_t GOcelune::visitPassThroughCommand(GPassThroughCommand* object)
{
    // Data addressed to another generator is ignored and counts as success.
    if (object == nullptr || object->generatorClassID() != ClassID::GOcelune) return 0;
    // The data goes straight to the channel, past the stream's buffer, so the buffered operators
    // have to go out first to keep the order.
    flush();
    if (!m_sink.outputEnabled() || outputChannel() == nullptr) return takePendingError();
    uint32_t written = 0;
    const uint16_t status = outputChannel()->write(object->data(), object->length(), written);
    // A failed write ends the job's output as a failed buffer does.
    if (status != 0) m_sink.setLatch(false, 0);
    return status;
}

// ---- Graphic state ----

uint16_t GOcelune::visitBrush(GBrush* object)
{
    object->setChanged(0);
    // A brush without a paint writes nothing, and both the printer's brush and m_brushKind stay as
    // they were.
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsBrush(this);
        if (status != 0) return status;
    }
    return takePendingError();
}

uint16_t GOcelune::visitCap(GCap* object)
{
    object->setChanged(0);
    // The engine numbers caps differently from PCL XL: 0 becomes 1 (round), 1 becomes 2 (square)
    // and 2 becomes 0 (butt). Other styles leave the cap in force.
    switch (object->style()) {
    case 0:
        XLSetLineCap(m_stream, 1);
        break;
    case 1:
        XLSetLineCap(m_stream, 2);
        break;
    case 2:
        XLSetLineCap(m_stream, 0);
        break;
    default:
        break;
    }
    return takePendingError();
}

uint16_t GOcelune::visitClipToPage(GClipToPage* object)
{
    object->setChanged(0);
    XLSetClipToPage(m_stream);
    return takePendingError();
}

void GOcelune::writeClipRule(const GClip& clip)
{
    // The numbering is reversed: the engine's 0 is even-odd, PCL XL's 1, and its 1 is non-zero
    // winding, PCL XL's 0. Other rules leave the mode unchanged.
    if (clip.clipRule() == 0)
        XLSetClipMode(m_stream, 1);
    else if (clip.clipRule() == 1)
        XLSetClipMode(m_stream, 0);
}

uint16_t GOcelune::visitClipToPath(GClipToPath* object)
{
    object->setChanged(0);
    // While this flag is set, visitPathGraphic leaves the finished path unpainted, and the clip
    // operator below can take it as the current path. It is cleared afterwards, so later paths are
    // painted again.
    setClipPath(1);
    writeClipRule(*object);
    if (GCommand* path = object->path()) (void)path->accept(this);
    XLSetClipReplace(m_stream, clipRegionOf(*object));
    setClipPath(0);
    return takePendingError();
}

uint16_t GOcelune::visitClipToRectangle(GClipToRectangle* object)
{
    object->setChanged(0);
    writeClipRule(*object);
    const std::vector<GRect>& rectangles = object->rectangles();
    const uint8_t region = clipRegionOf(*object);
    // One rectangle has an operator of its own, while several are collected in a path that becomes
    // the clip. An empty list writes the clip rule alone and leaves the clip area as it is.
    if (rectangles.size() == 1) {
        const GRect& r = rectangles.front();
        XLSetClipRectangle(m_stream, r.left(), r.top(), r.right(), r.bottom(), region);
    } else if (rectangles.size() > 1) {
        XLNewPath(m_stream);
        for (const GRect& r : rectangles)
            XLRectanglePath(m_stream, r.left(), r.top(), r.right(), r.bottom());
        XLSetClipReplace(m_stream, region);
    }
    return takePendingError();
}

uint16_t GOcelune::visitClipToSingleRectangle(GClipToSingleRectangle* object)
{
    object->setChanged(0);
    writeClipRule(*object);
    // The rectangle is read without a test, so the object must have one.
    const GRect& r = *object->rectangle();
    XLSetClipRectangle(m_stream, r.left(), r.top(), r.right(), r.bottom(), clipRegionOf(*object));
    return takePendingError();
}

uint16_t GOcelune::visitColorMap(GColorMap* object)
{
    object->setChanged(0);
    // Holds a reference to the configuration for as long as applyTo works with it. The answer is
    // cut to the one byte that the extension carries.
    const GCountedPtr held(configuration());
    writeByteExtension(m_stream, kColorMapExtension, static_cast<uint8_t>(object->applyTo(held)));
    return takePendingError();
}

uint16_t GOcelune::visitHalftone(GHalftone* object)
{
    object->setChanged(0);
    const GCountedPtr held(configuration());
    writeByteExtension(m_stream, kHalftoneExtension, static_cast<uint8_t>(object->applyTo(held)));
    return takePendingError();
}

uint16_t GOcelune::visitDashedPen(GDashedPen* object)
{
    object->setChanged(0);
    // Copies the dash lengths into the 16-bit form the operator takes.
    std::vector<uint16_t> dashes(object->dashes(), object->dashes() + object->dashCount());
    XLSetLineDash(
        m_stream, dashes.data(), static_cast<uint16_t>(dashes.size()), static_cast<uint16_t>(object->dashOffset()));
    XLSetPenWidth(m_stream, static_cast<uint16_t>(object->width()));
    // Without a paint, the new width and dashes apply to the colour or pattern the pen already
    // had.
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsPen(this);
        if (status != 0) return status;
    }
    return takePendingError();
}

uint16_t GOcelune::visitPen(GPen* object)
{
    object->setChanged(0);
    // The printer keeps its dash pattern until told otherwise, so without this line a plain pen
    // after a dashed one would still draw dashes.
    XLSetLineSolid(m_stream);
    XLSetPenWidth(m_stream, static_cast<uint16_t>(object->width()));
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsPen(this);
        if (status != 0) return status;
    }
    return takePendingError();
}

uint16_t GOcelune::visitFillMode(GFillMode* object)
{
    object->setChanged(0);
    // Reversed like the clip rule: mode 0 is sent as 1 (even-odd) and mode 1 as 0 (non-zero
    // winding).
    if (object->mode() == 0)
        XLSetFillMode(m_stream, 1);
    else if (object->mode() == 1)
        XLSetFillMode(m_stream, 0);
    return takePendingError();
}

uint16_t GOcelune::visitJoint(GJoint* object)
{
    object->setChanged(0);
    // Styles 0 to 3 are sent unchanged; another value keeps the present join.
    if (object->style() >= 0 && object->style() <= 3) XLSetLineJoin(m_stream, static_cast<uint8_t>(object->style()));
    return takePendingError();
}

uint16_t GOcelune::visitMiterJoint(GMiterJoint* object)
{
    object->setChanged(0);
    // The operator takes a whole number, so the limit is rounded: 9.5 is sent as 10.
    XLSetMiterLimit(m_stream, static_cast<uint16_t>(std::lround(object->miterLimit())));
    XLSetLineJoin(m_stream, 0);
    return takePendingError();
}

uint16_t GOcelune::visitNoBrush(GNoBrush* object)
{
    object->setChanged(0);
    // With the brush recorded as none, paintPath lets the pen decide about opaque painting.
    m_brushKind = ePaint_None;
    XLSetBrushSourceNull(m_stream);
    return takePendingError();
}

uint16_t GOcelune::visitNoPen(GNoPen* object)
{
    object->setChanged(0);
    // With no brush either, paintPath leaves the transfer modes alone.
    m_penKind = ePaint_None;
    XLSetPenSourceNull(m_stream);
    return takePendingError();
}

uint16_t GOcelune::visitRasterOperation(GRasterOperation* object)
{
    object->setChanged(0);
    const uint16_t code = object->code();
    const auto rop = static_cast<uint8_t>(code & 0xFF);
    // Kind 0 carries a raster operation alone and leaves the transfer modes and m_ropTransparent
    // as they are.
    if (object->codeKind() == 0) {
        XLSetROP(m_stream, rop);
    } else if (object->codeKind() == 1) {
        // Code 0xA0FC has 0xA0 in its second byte, so the modes become transparent and the
        // operation is 252. The flag is kept for paintPath and writeBrushTxModes.
        m_ropTransparent = ((code >> 8) & 0xF0) == kTransparentModeBits ? 1 : 0;
        const uint8_t mode = m_ropTransparent == 1 ? kTxTransparent : kTxOpaque;
        XLSetPatternTxMode(m_stream, mode);
        XLSetSourceTxMode(m_stream, mode);
        XLSetROP(m_stream, rop);
    }
    return takePendingError();
}

uint16_t GOcelune::visitEnumAttribute(GEnumAttribute* object)
{
    // Nothing is written; the attribute is only marked as dealt with.
    object->setChanged(0);
    return takePendingError();
}

// Outside a page the transform stays marked changed for the next page.
uint16_t GOcelune::visitTransformAttribute(GTransformAttribute* object)
{
    if (!isInPage()) return takePendingError();
    object->setChanged(0);
    // The page operators that follow build on the current matrix, so without this reset each
    // transform would add to the one before. Origin, rotation and scale are applied in that order,
    // and another order would give another matrix.
    XLSetPageDefaultCTM(m_stream);
    XLSetPageOrigin(m_stream, object->origin().x(), object->origin().y());
    XLSetPageRotation(m_stream, object->rotation());
    XLSetPageScale(m_stream, object->scale().x(), object->scale().y());
    return takePendingError();
}

uint16_t GOcelune::setColorSource(GColorPaint* paint, bool pen)
{
    (pen ? m_penKind : m_brushKind) = ePaint_Color;
    const GColor* color = paint != nullptr ? paint->color() : nullptr;
    // Without a colour the printer keeps its present source.
    if (color == nullptr) return 0;
    GRGBColor rgb;
    color->toRGB(rgb);
    if (m_colorOutput == 1) {
        // The colour space goes first because it settles how many components the source has: three
        // for RGB, one for grey.
        XLSetColorSpace(m_stream, 2);
        if (pen)
            XLSetPenSourceRGB(m_stream, rgb.red(), rgb.green(), rgb.blue());
        else
            XLSetBrushSourceRGB(m_stream, rgb.red(), rgb.green(), rgb.blue());
    } else {
        XLSetColorSpace(m_stream, 1);
        const uint8_t gray = LuminanceOf(rgb.red(), rgb.green(), rgb.blue());
        if (pen)
            XLSetPenSourceGray(m_stream, gray);
        else
            XLSetBrushSourceGray(m_stream, gray);
    }
    return 0;
}

uint16_t GOcelune::setPatternSource(GRasterPaint* paint, bool pen)
{
    (pen ? m_penKind : m_brushKind) = paint != nullptr && paint->builtIn() != 0 ? ePaint_ScaledPattern : ePaint_Pattern;
    // Every pattern pen and brush is pattern 1, each replacing the one before.
    const bool sent = paint != nullptr && downloadPattern(paint, 1);
    // When the pattern could not be sent, the source becomes null, so the figure is not filled or
    // stroked with whatever pattern 1 held before.
    if (pen) {
        if (sent)
            XLSetPenSourcePattern(m_stream, 1);
        else
            XLSetPenSourceNull(m_stream);
    } else {
        if (sent)
            XLSetBrushSourcePattern(m_stream, 1);
        else
            XLSetBrushSourceNull(m_stream);
    }
    return 0;
}

uint16_t GOcelune::setPenPattern(GRasterPaint* paint) { return setPatternSource(paint, true); }

uint16_t GOcelune::setPenColor(GColorPaint* paint) { return setColorSource(paint, true); }

uint16_t GOcelune::setBrushPattern(GRasterPaint* paint) { return setPatternSource(paint, false); }

uint16_t GOcelune::setBrushColor(GColorPaint* paint) { return setColorSource(paint, false); }

// Mixes count from 1: 13 reads entry 12, 0xFC. The mask keeps the index within the table, so 0
// wraps to entry 15 and the bits above the lowest four of `mix - 1` are ignored.
uint16_t GOcelune::mixToRop3(uint16_t mix) const { return kOceluneMixTable[(mix - 1u) & 15u]; }

// Searches up to the terminating zero, so a mark behind an embedded zero is not found.
bool GOcelune::hasBang(const RWCString& text) const { return std::strchr(text.data(), '!') != nullptr; }

// Creation fails only when memory runs out, which is reported as for any
// other allocation.
XLStream* GOcelune::newStream(XLChannelSink& sink)
{
    XLStream* stream = XLCreateStream(kStreamSize, &sink, 0);
    if (stream == nullptr) throw std::bad_alloc();
    return stream;
}

void GOcelune::renewStream()
{
    (void)XLFreeStream(m_stream);
    // If newStream throws, the destructor would otherwise free the old stream a second time.
    m_stream = nullptr;
    m_stream = newStream(m_sink);
}

void GOcelune::flush() { XLFlushStream(m_stream); }

template <class Sink>
void GOcelune::saveFields(Sink& sink) const
{
    // The version is written first so that restoreFields can test it before it reads further. The
    // order of the other fields has to match restoreOutputFields. Colour mode, raster encoding and
    // the dither matrix are not stored; readDocumentSettings finds them in the document.
    sink << version() << m_reserved;
    saveOutputFields<int16_t>(sink, m_xResolution, m_yResolution, m_colorOutput);
}

template <class Source>
void GOcelune::restoreFields(Source& source)
{
    // When the version is refused, the stream, fonts and fields stay as they were.
    if (!readVersion(source)) return;
    renewStream();
    prepareFonts();
    (void)restoreOutputFields<int16_t>(source, m_reserved, m_xResolution, m_yResolution, m_colorOutput);
}

// The save and restore templates are defined above, so the base classes that use them are
// instantiated here, where the definitions are visible.
template class MPersistentClass<GOcelune, GPdlGenerator, ClassID::GOcelune>;
template class PdlGeneratorClass<GOcelune, ClassID::GOcelune, &GVisitor::visitOcelune, GOceluneDownloadedFontList,
    GOceluneCodeRemapTable>;
