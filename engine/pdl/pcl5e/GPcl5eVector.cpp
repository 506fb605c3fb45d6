// The PCL 5e generator's figures and paths in KV-GL/2: polygons, arcs and
// Bezier segments in the 16-bit device coordinates of the figures, which the
// page's scaling maps onto the page. Absolute coordinates are decimal text,
// relative ones the polyline-encoded numbers of "PE", counted from the pen
// position the generator keeps in step with the printer's.
#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GChordGraphic.h"
#include "engine/commands/GEllipseGraphic.h"
#include "engine/commands/GEndScanLine.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/commands/GPieGraphic.h"
#include "engine/commands/GPolyBezierGraphic.h"
#include "engine/commands/GPolyBezierToGraphic.h"
#include "engine/commands/GPolyLineGraphic.h"
#include "engine/commands/GPolyLineToGraphic.h"
#include "engine/commands/GPolygonGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GRoundedRectangleGraphic.h"
#include "engine/commands/GScanLineGraphic.h"
#include "engine/commands/GStartScanLine.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/pdl/pcl5e/PclArcs.h"

#include <algorithm>
#include <cmath>

namespace {

// Draws each figure by filling small command templates with its coordinates and sending them
// through put. A visit method enters vector mode, normally moves the pen to the start, and puts
// the outline between beginFigure and endFigure; the variants that continue a line skip the move
// and draw on from the current pen. Arcs, chords, pies and ellipses first turn into Bezier points
// in the shared m_arcPoints. m_penX and m_penY have to follow the commands sent, since relative
// steps are measured from them, and m_figureFlags carries the fill state of an enclosing path into
// its members. Plain rectangle fills and scan lines take a shorter route with RR and no outline.
constexpr const char* kPointTemplate = "%fA%A0,%fB%A0,";
constexpr const char* kLastPointTemplate = "%fA%A0,%fB%A0";
// The G format doubles the value, adds 1 if it is negative and writes base-64 digits. So 100
// becomes 200 = 8 + 3 * 64, the bytes 71 and 194, and -2 becomes 5, the single byte 196. The last
// digit of a number has its own byte range, which is why no separator stands between the two
// coordinates.
constexpr const char* kStepTemplate = "%fA%G0%fB%G0";
constexpr const char* kLastStepTemplate = "%fA%G0%fB%G0;";
constexpr const char* kPenUpTemplate = "PU%fA%A0,%fB%A0";
constexpr const char* kPenDownTemplate = "PD%fA%A0,%fB%A0";
// Inside PE the = makes the next pair absolute and the < lifts the pen for it, so this moves
// without drawing. The semicolon ends the PE, and the outline that follows has to start a new one.
constexpr const char* kAbsoluteMoveTemplate = "PE=<%fA%G0%fB%G0;";

// Arc kinds of drawArcFigure.
constexpr int32_t kArcOpen = 0;
constexpr int32_t kArcChord = 1;
constexpr int32_t kArcPie = 2;

// The subtraction is done in int and then narrowed, so the result is the true distance as long as
// it lies within -32768 to 32767.
int16_t step(int16_t to, int16_t from) { return static_cast<int16_t>(to - from); }

}  // namespace

// ---- Coordinate lists ----

void GPcl5e::writeAbsolutePoints(uint32_t first, uint32_t last, const GFigureGraphic& figure)
{
    // Both ends are included, so the range cannot express an empty list; callers check for that
    // before they compute last. The final point goes without a comma because another command may
    // follow directly.
    for (uint32_t i = first; i <= last; ++i)
        put(i == last ? kLastPointTemplate : kPointTemplate, figure.point(i).x(), figure.point(i).y());
}

void GPcl5e::writeArcPoints(uint32_t first, uint32_t last)
{
    for (uint32_t i = first; i <= last; ++i)
        put(i == last ? kLastPointTemplate : kPointTemplate, m_arcPoints[i].x(), m_arcPoints[i].y());
}

void GPcl5e::writeRelativePoint(int16_t x, int16_t y, bool last)
{
    // Both steps are computed before the pen is updated. From pen (10, 10) to (13, 8) the steps
    // are 3 and -2, sent as the bytes 197 and 196. The last point also closes the PE with a
    // semicolon.
    put(last ? kLastStepTemplate : kStepTemplate, step(x, m_penX), step(y, m_penY));
    m_penX = x;
    m_penY = y;
}

// ---- Arc geometry ----

// Points are stretched onto a circle of the larger radius before their angle
// is taken, so that the angle is the ellipse's parameter.
uint32_t GPcl5e::arcPoints(const GRect& box, const GPoint& first, const GPoint& second, int32_t direction)
{
    // The results are points in m_arcPoints, which the next call overwrites, and the returned
    // count says how many of them are valid.
    const int32_t rx = (box.right() - box.left()) / 2;
    const int32_t ry = (box.bottom() - box.top()) / 2;
    const int32_t cx = (box.right() + box.left()) / 2;
    const int32_t cy = (box.top() + box.bottom()) / 2;
    const auto angleOf = [&](const GPoint& point) {
        int32_t dx = point.x() - cx;
        int32_t dy = point.y() - cy;
        // With rx 100 and ry 50, a point 80 right of and 30 above the centre gets dy = 100 * -30 /
        // 50 = -60, and (80, -60) lies on the circle of radius 100. The product fits in 32 bits
        // for 16-bit coordinates, at most 32767 * 65535. A radius of 0 is never divided by.
        if (ry < rx && ry != 0)
            dy = rx * dy / ry;
        else if (rx != 0)
            dx = ry * dx / rx;
        return PclAngleOf(dx, dy);
    };
    // Direction 1 swaps the ends here and reverses the finished points below, so the list still
    // begins at the figure's first point although the curve was computed from the other end.
    const GPoint& from = direction == 0 ? first : second;
    const GPoint& to = direction == 0 ? second : first;
    const int32_t toAngle = angleOf(to);
    // Angles are in tenths of a degree. Equal end points mean a full turn, not an empty arc, so
    // the start is set 3600 past the end.
    const int32_t fromAngle = &first == &second || first == second ? toAngle + 3600 : angleOf(from);
    const uint32_t count = PclArcBeziers(cx, cy, rx, ry, fromAngle, toAngle, m_arcPoints.data());
    if (direction == 1) std::reverse(m_arcPoints.begin(), m_arcPoints.begin() + count);
    return count;
}

// ---- Figures ----

uint16_t GPcl5e::drawArcFigure(const GFigureGraphic& figure, int32_t kind)
{
    enterVectorMode(kFigureRefresh);
    const GRect& box = figure.boundingBox();
    const uint32_t count = arcPoints(box, figure.startPoint(), figure.endPoint(), figure.arcDirection());
    const GPoint centre(
        static_cast<int16_t>((box.right() + box.left()) / 2), static_cast<int16_t>((box.top() + box.bottom()) / 2));
    closeSubpolygon();
    // Taken before beginFigure, so that a closed figure hands endFigure the flags as they stood
    // before it. An open arc passes the current flags instead.
    const uint8_t saved = m_figureFlags;
    // A pie starts at the centre and draws a line to the arc's first point before the curve. The
    // other kinds move straight to that point with the pen up.
    if (kind == kArcPie) {
        put(kPenUpTemplate, centre.x(), centre.y());
        beginFigure(true);
        put("PD%fA%A0,%fB%A0PD", m_arcPoints[0].x(), m_arcPoints[0].y());
        put("BZ");
    } else {
        put(kPenUpTemplate, m_arcPoints[0].x(), m_arcPoints[0].y());
        beginFigure(kind == kArcChord);
        put("PDBZ");
    }
    // BZ takes the current pen position as the start of its first segment, so point 0 is left out
    // here; the move before has already put the pen on it.
    if (count > 1) writeArcPoints(1, count - 1);
    GPoint pen = m_arcPoints[count - 1];
    // The closing line decides where the pen ends: on the arc's first point for a chord, on the
    // centre for a pie, and on the arc's last point for an open arc.
    if (kind == kArcChord) {
        put(kPenDownTemplate, m_arcPoints[0].x(), m_arcPoints[0].y());
        pen = m_arcPoints[0];
    } else if (kind == kArcPie) {
        put(kPenDownTemplate, centre.x(), centre.y());
        pen = centre;
    }
    endFigure(kind == kArcOpen ? m_figureFlags : saved);
    m_penX = pen.x();
    m_penY = pen.y();
    return takePendingError();
}

uint16_t GPcl5e::visitArcGraphic(GArcGraphic* object) { return drawArcFigure(*object, kArcOpen); }

uint16_t GPcl5e::visitChordGraphic(GChordGraphic* object) { return drawArcFigure(*object, kArcChord); }

uint16_t GPcl5e::visitPieGraphic(GPieGraphic* object) { return drawArcFigure(*object, kArcPie); }

// A full turn from the top centre.
uint16_t GPcl5e::visitEllipseGraphic(GEllipseGraphic* object)
{
    enterVectorMode(kFigureRefresh);
    const GRect& box = object->boundingBox();
    const GPoint top(static_cast<int16_t>((box.left() + box.right()) / 2), box.top());
    // Passing the same point as both ends makes arcPoints produce the full turn.
    const uint32_t count = arcPoints(box, top, top, object->arcDirection());
    closeSubpolygon();
    put(kPenUpTemplate, m_arcPoints[0].x(), m_arcPoints[0].y());
    const uint8_t saved = m_figureFlags;
    beginFigure(true);
    put("PDBZ");
    if (count > 1) writeArcPoints(1, count - 1);
    endFigure(saved);
    m_penX = m_arcPoints[count - 1].x();
    m_penY = m_arcPoints[count - 1].y();
    return takePendingError();
}

uint16_t GPcl5e::visitPolyBezierGraphic(GPolyBezierGraphic* object)
{
    // Checked before any output, so an object without segments neither moves the pen nor closes
    // the current sub-polygon.
    if (object->bezierCount() == 0) return takePendingError();
    enterVectorMode(kFigureRefresh);
    closeSubpolygon();
    put(kPenUpTemplate, object->startPoint().x(), object->startPoint().y());
    const uint8_t saved = m_figureFlags;
    beginFigure(object->polygonMode() != 0);
    m_penX = object->startPoint().x();
    m_penY = object->startPoint().y();
    // drawBeziersTo has its own beginFigure and endFigure, which run nested inside this figure and
    // its path. The outer endFigure comes last and gets the flags saved before the figure began.
    enterPath();
    drawBeziersTo(*object);
    leavePath();
    endFigure(saved);
    return takePendingError();
}

uint16_t GPcl5e::visitPolyBezierToGraphic(GPolyBezierToGraphic* object)
{
    drawBeziersTo(*object);
    return takePendingError();
}

void GPcl5e::drawBeziersTo(const GFigureGraphic& figure)
{
    // The points are absolute, so they don't depend on m_penX and m_penY, but both are set at the
    // end because a following PE counts its steps from them.
    const uint32_t points = figure.bezierCount() * GFigureGraphic::pointsPerBezier;
    if (points == 0) return;
    enterVectorMode(kFigureRefresh);
    beginFigure(false);
    put("PDBZ");
    writeAbsolutePoints(0, points - 1, figure);
    endFigure(m_figureFlags);
    m_penX = figure.point(points - 1).x();
    m_penY = figure.point(points - 1).y();
}

uint16_t GPcl5e::visitPolyLineGraphic(GPolyLineGraphic* object)
{
    enterVectorMode(kFigureRefresh);
    closeSubpolygon();
    // Sent even if the object has no further points; drawLinesTo then returns without drawing, and
    // only the pen has moved.
    put(kAbsoluteMoveTemplate, object->startPoint().x(), object->startPoint().y());
    m_penX = object->startPoint().x();
    m_penY = object->startPoint().y();
    enterPath();
    drawLinesTo(*object);
    leavePath();
    return takePendingError();
}

uint16_t GPcl5e::visitPolyLineToGraphic(GPolyLineToGraphic* object)
{
    drawLinesTo(*object);
    return takePendingError();
}

void GPcl5e::drawLinesTo(const GFigureGraphic& figure)
{
    // The first step is counted from m_penX and m_penY, so these must match the printer's pen on
    // entry. An empty list must stop here, because PE would otherwise be left without its closing
    // semicolon.
    const uint32_t count = figure.pointCount();
    if (count == 0) return;
    enterVectorMode(kFigureRefresh);
    beginFigure(false);
    put("PE");
    for (uint32_t i = 0; i < count; ++i)
        writeRelativePoint(figure.point(i).x(), figure.point(i).y(), i + 1 == count);
    endFigure(m_figureFlags);
}

// The printer's pen ends where the outline closes, on point 0.
uint16_t GPcl5e::visitPolygonGraphic(GPolygonGraphic* object)
{
    enterVectorMode(kFigureRefresh);
    // If the printer still holds this very polygon, it is filled and edged again without sending a
    // coordinate. An empty polygon never matches, but the test still drops the cached one.
    if (isCachedPolygon(*object)) {
        repaintCachedPolygon();
        return takePendingError();
    }
    const uint32_t count = object->pointCount();
    if (count == 0) return takePendingError();
    const GPoint first = object->point(0);
    closeSubpolygon();
    put(kAbsoluteMoveTemplate, first.x(), first.y());
    m_penX = first.x();
    m_penY = first.y();
    const uint8_t saved = m_figureFlags;
    beginFigure(true);
    put("PE");
    // The pen was just set to point 0, so the first step is (0, 0). For (0, 0), (10, 0), (10, 5)
    // the steps are (0, 0), (10, 0), (0, 5) and, to close, (-10, -5).
    for (uint32_t i = 0; i < count; ++i)
        writeRelativePoint(object->point(i).x(), object->point(i).y(), false);
    writeRelativePoint(first.x(), first.y(), true);
    endFigure(saved);
    // Tested after endFigure. Inside a path that fills, the polygon is only one part of a larger
    // figure and must not be remembered as a whole one.
    if ((m_figureFlags & kFigureFill) == 0) cachePolygon(*object);
    return takePendingError();
}

void GPcl5e::dropCachedPolygon() { m_cachedPolygon.reset(); }

bool GPcl5e::isCachedPolygon(const GPolygonGraphic& polygon)
{
    // More than a query: any mismatch, or a filling path, also drops the cached polygon, since the
    // caller goes on to draw something else.
    bool same = m_cachedPolygon != nullptr && (m_figureFlags & kFigureFill) == 0 &&
        m_cachedPolygon->pointCount() == polygon.pointCount();
    for (uint32_t i = 0; same && i < polygon.pointCount(); ++i)
        same = m_cachedPolygon->point(i) == polygon.point(i);
    if (!same) dropCachedPolygon();
    return same;
}

void GPcl5e::repaintCachedPolygon() { fillAndEdge(); }

void GPcl5e::cachePolygon(const GPolygonGraphic& polygon)
{
    dropCachedPolygon();
    // A copy is needed because later polygons are compared with it point by point, after this
    // visit has ended.
    m_cachedPolygon = std::make_unique<GPolygonGraphic>(polygon);
    m_cachedPolygon->ownData();
}

// With a clip of several rectangles each of them is drawn.
uint16_t GPcl5e::visitRectangleGraphic(GRectangleGraphic* object)
{
    if (m_clipKind == eClip_Other) {
        GState* graphic = stateComposite(eAttr_GraphicState);
        const auto* clip = graphic != nullptr
            ? dynamic_cast<const GClipToRectangle*>(graphic->findByClassID(ClassID::GClipToRectangle))
            : nullptr;
        // Without a graphic state, without a rectangle clip in it, or with fewer than two
        // rectangles, the object's own box is drawn below.
        if (clip != nullptr && clip->rectangles().size() >= 2) {
            for (const GRect& r : clip->rectangles()) {
                drawRectangle(r.left(), r.top(), r.right(), r.bottom());
                if (const uint16_t status = takePendingError(); status != 0) return status;
            }
            return 0;
        }
    }
    const GRect& box = object->boundingBox();
    drawRectangle(box.left(), box.top(), box.right(), box.bottom());
    return takePendingError();
}

// The pen moves only when something is drawn.
void GPcl5e::drawRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    if (right == left || bottom == top) return;
    // In a path or with a stroke the rectangle has to be a real outline, so that it can join the
    // polygon or be edged. Its four steps are (C, 0), (0, D), (-C, 0) and (0, -D), which bring the
    // pen back to the top left corner.
    if (isInPath() || (m_paintMode & kPaintStroke) != 0) {
        enterVectorMode(kFigureRefresh);
        closeSubpolygon();
        put(kAbsoluteMoveTemplate, left, top);
        const uint8_t saved = m_figureFlags;
        beginFigure(true);
        m_formatter.setArgument('C', step(right, left));
        m_formatter.setArgument('D', step(bottom, top));
        put("PE%fC%G0%f0%G0%f0%G0%fD%G0%f0C-%G0%f0%G0%f0%G0%f0D-%G0;");
        endFigure(saved);
    } else if (m_paintMode == kPaintFill) {
        // The generator clips a fill itself; the input window is reset to
        // the page for it and sent again before the next clipped drawing.
        if (m_clipKind == eClip_Rectangle) {
            // A rectangle from 0 to 100 under a clip from 20 to 50 becomes 20 to 50, so 30 wide.
            // One from 0 to 10 becomes left 20 and right 10, and the test below drops it before
            // anything is sent.
            left = std::max(left, m_clipRect.left());
            top = std::max(top, m_clipRect.top());
            right = std::min(right, m_clipRect.right());
            bottom = std::min(bottom, m_clipRect.bottom());
            if (right <= left || bottom <= top) return;
        }
        dropCachedPolygon();
        enterVectorMode(kFillRefresh);
        selectPaintFor(m_brushPaintKind, 2);
        m_formatter.setArguments(left, top, step(right, left), step(bottom, top));
        if (m_clipChanged == eClip_Rectangle) {
            put("IWPU%fA%A0,%fB%A0RR%fC%A0,%fD%A0");
            resetInputWindowAfterFill();
        } else {
            put("PU%fA%A0,%fB%A0RR%fC%A0,%fD%A0");
        }
    } else {
        return;
    }
    m_penX = left;
    m_penY = top;
}

void GPcl5e::resetInputWindowAfterFill()
{
    // Recording the page as the window keeps the next fill from sending IW again. The refresh is
    // requested only while a rectangle clip is in force; otherwise the page window is already
    // right and a waiting request is cancelled.
    m_clipChanged = eClip_Page;
    if (m_clipKind == eClip_Rectangle)
        m_pendingRefresh |= kRefreshInputWindow;
    else
        m_pendingRefresh &= ~kRefreshInputWindow;
}

// Circular corners as arcs, elliptic ones as Bezier segments whose control
// points lie 0.46 of the radius from the corner; the outline ends where it
// began, right of the top left corner.
uint16_t GPcl5e::visitRoundedRectangleGraphic(GRoundedRectangleGraphic* object)
{
    enterVectorMode(kFigureRefresh);
    closeSubpolygon();
    const GRect& box = object->boundingBox();
    const GPoint& corner = object->cornerSize();
    // Set once for both templates: A to D are the box, E and F the corner radii. They must still
    // hold these values when the second template runs, so nothing in between may change them.
    m_formatter.setArguments(box.left(), box.top(), box.right(), box.bottom(), corner.x() / 2, corner.y() / 2);
    put("PU%fAE+%A0,%fB%A0");
    const uint8_t saved = m_figureFlags;
    beginFigure(true);
    // The full sizes are compared, not the halved ones: a corner of 20 by 21 is drawn with Bezier
    // segments although both radii are 10. There, with right = 100 and E = 10, the control point
    // 100 - 4.6 = 95.4 is cut to 95.
    if (corner.x() == corner.y())
        put("PD%fCE-%A0,%fB%A0AA%fCE-%A0,%fBF+%A0,90PD%fC%A0,%fDF-%A0AA%fCE-%A0,%fDF-%A0,90PD%fAE+%A0,%fD%A0AA%fAE+%A0,"
            "%fDF-%A0,90PD%fA%A0,%fBF+%A0AA%fAE+%A0,%fBF+%A0,90PD%fCE-%A0,%fB%A0");
    else
        put("PD%fCE-%A0,%fB%A0BZ%fCE0.46*-%A0,%fB%A0,%fC%A0,%fBF0.46*+%A0,%fC%A0,%fBF+%A0PD%fC%A0,%fDF-%A0BZ%fC%A0,"
            "%fDF0.46*-%A0,%fCE0.46*-%A0,%fD%A0,%fCE-%A0,%fD%A0PD%fAE+%A0,%fD%A0BZ%fAE0.46*+%A0,%fD%A0,%fA%A0,%fDF0."
            "46*-%A0,%fA%A0,%fDF-%A0PD%fA%A0,%fBF+%A0BZ%fA%A0,%fBF0.46*+%A0,%fAE0.46*+%A0,%fB%A0,%fAE+%A0,%fB%A0PD%fCE-"
            "%"
            "A0,%fB%A0");
    endFigure(saved);
    // The last PD of both templates runs along the top edge to its right end, so a box from 0 to
    // 100 with a corner width of 20 leaves the pen at x = 90.
    m_penX = static_cast<int16_t>(box.right() - corner.x() / 2);
    m_penY = box.top();
    return takePendingError();
}

// The members share one polygon: closed ones open sub-polygons, open ones
// continue the current one, and the path fills and edges it once.
uint16_t GPcl5e::visitPathGraphic(GPathGraphic* object)
{
    enterVectorMode(kFigureRefresh);
    const uint8_t saved = m_figureFlags;
    // With both fill and stroke, or fill alone, the path always fills; in the lower paint modes
    // only a closed path does. The flag must be set before the members are visited, because they
    // test it.
    const bool fill = m_paintMode == kPaintFill || m_paintMode == (kPaintFill | kPaintStroke) ||
        (m_paintMode <= kPaintStroke && object->isClosed() != 0);
    if (fill) m_figureFlags |= kFigureFill;
    enterPath();
    uint16_t status = 0;
    const GCountedPtrVector& children = object->children().children();
    // The first failing member ends the loop, but leavePath and endFigure still run, so the path
    // state and flags stay balanced. Members that aren't commands are skipped.
    for (uint32_t i = 0; i < children.length() && status == 0; ++i)
        if (auto* child = dynamic_cast<GCommand*>(children.at(i).get())) status = child->accept(this);
    leavePath();
    endFigure(saved);
    return status != 0 ? status : takePendingError();
}

// ---- Scan lines ----

uint16_t GPcl5e::visitStartScanLine(GStartScanLine*)
{
    setScanLineBlockOpen(1);
    selectPaintFor(m_brushPaintKind, 2);
    return takePendingError();
}

uint16_t GPcl5e::visitEndScanLine(GEndScanLine*)
{
    setScanLineBlockOpen(0);
    return takePendingError();
}

// Span k (k from 1) fills row y + k - 1, one dot high at the page's y scale.
// The rectangle fills use the printer's polygon buffer, so a cached polygon
// is no longer there after them.
uint16_t GPcl5e::visitScanLineGraphic(GScanLineGraphic* object)
{
    const uint32_t spans = object->spanCount();
    if (spans == 0) return takePendingError();
    // Point 0 gives only the first row, in its y. Each later point is a span, with x as its start
    // and y as its end: with first row 100, point 3 = (20, 50) fills row 102 from 20, 30 wide.
    const int32_t firstRow = object->point(0).y();
    const bool clipped = m_clipKind == eClip_Rectangle;
    // The scale in whole hundredths, at least 1, because the formatter refuses a template that
    // divides by zero.
    const int32_t divisor = std::max<int32_t>(1, static_cast<int32_t>(std::trunc(m_transformYScale * 100.0)));
    bool entered = false;
    for (uint32_t k = 1; k <= spans; ++k) {
        const int32_t row = firstRow + static_cast<int32_t>(k) - 1;
        int32_t start = object->point(k).x();
        int32_t end = object->point(k).y();
        if (clipped) {
            // Rows and columns on the clip's edges still count as inside.
            if (row < m_clipRect.top() || row > m_clipRect.bottom()) continue;
            if (end < m_clipRect.left() || start > m_clipRect.right()) continue;
            start = std::max<int32_t>(start, m_clipRect.left());
            end = std::min<int32_t>(end, m_clipRect.right());
        }
        // Set up only at the first visible span, so a command that is clipped away entirely sends
        // nothing and keeps the cached polygon.
        if (!entered) {
            entered = true;
            dropCachedPolygon();
            enterVectorMode(kFillRefresh);
            setPatternTransparency(m_brushPaintKind == 0 || m_brushPaintKind == 2 ? 0 : m_patternTransparent);
            if (m_clipChanged == eClip_Rectangle) {
                put("IW");
                resetInputWindowAfterFill();
            }
        }
        // The height is 190 / D, cut to one decimal and not rounded. At scale 1 the divisor is
        // 100, and 1.9 in single precision lies just below 1.9, so 1.8 is written; at scale 2 it
        // is 0.9.
        put("PU%fA%A0,%fB%A0RR%fC%A0,%f190D/%F1", start, row, end - start, divisor);
        m_penX = static_cast<int16_t>(start);
        m_penY = static_cast<int16_t>(row);
    }
    return takePendingError();
}
