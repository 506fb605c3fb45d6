// The PostScript generator's graphic state, figures, paths, clips and scan
// lines, as operators of the main procedure set in device dots.
#include "engine/pdl/postscript/GPostScript.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GArcGraphic.h"
#include "engine/commands/GChordGraphic.h"
#include "engine/commands/GClipToPath.h"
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
#include "engine/foundation/GCountedPtrVector.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClip.h"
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
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/postscript/PSLIB.h"
#include "engine/raster/GRasterPaint.h"

#include <cstdint>

namespace {

// Brush and pen uses of a pattern.
constexpr int32_t kPatternForBrush = 1;
constexpr int32_t kPatternForPen = 2;
// The colour spaces of the images that follow a paint.
constexpr int32_t kGraySpace = 0;
constexpr int32_t kRgbSpace = 1;

}  // namespace

// ---- Figures and paths ----

template <class Body>
uint16_t GPostScript::framedFigure(Body body)
{
    setCoordinateMode(eCoordinate_Device);
    // The answer is taken once, before the body runs, so the opening and the painting stay paired.
    // Inside a path neither is written, and the body merely adds its outline to the path being
    // built.
    const bool standalone = !isInPath();
    if (standalone) (void)m_writer->beginFigure();
    body();
    if (standalone) (void)m_writer->paintFigure();
    // The results of the writer calls are dropped along the way; the figure's status is whatever
    // error is pending by now.
    return takePendingError();
}

uint16_t GPostScript::visitArcGraphic(GArcGraphic* object)
{
    // The direction goes to the operator as 0 or 1, where chord and pie swap their end points
    // instead. The tracked current point is left as it was.
    return framedFigure([&] {
        const GRect& box = object->boundingBox();
        const GPoint& start = object->startPoint();
        const GPoint& end = object->endPoint();
        (void)m_writer->arc(box.left(), box.top(), box.right(), box.bottom(), start.x(), start.y(), end.x(), end.y(),
            object->arcDirection() != 0 ? 1 : 0);
    });
}

// Chord and pie run from the start to the end point with direction 1; the
// other direction swaps them.
uint16_t GPostScript::visitChordGraphic(GChordGraphic* object)
{
    return framedFigure([&] {
        const GRect& box = object->boundingBox();
        const bool forward = object->arcDirection() != 0;
        const GPoint& p1 = forward ? object->startPoint() : object->endPoint();
        const GPoint& p2 = forward ? object->endPoint() : object->startPoint();
        (void)m_writer->chord(box.left(), box.top(), box.right(), box.bottom(), p1.x(), p1.y(), p2.x(), p2.y());
        // The tracked point becomes the corner of the box, not an end of the arc. Pie, ellipse and
        // both rectangle figures do the same.
        m_currentPoint = box.topLeft();
    });
}

uint16_t GPostScript::visitPieGraphic(GPieGraphic* object)
{
    return framedFigure([&] {
        const GRect& box = object->boundingBox();
        const bool forward = object->arcDirection() != 0;
        const GPoint& p1 = forward ? object->startPoint() : object->endPoint();
        const GPoint& p2 = forward ? object->endPoint() : object->startPoint();
        (void)m_writer->pie(box.left(), box.top(), box.right(), box.bottom(), p1.x(), p1.y(), p2.x(), p2.y());
        m_currentPoint = box.topLeft();
    });
}

uint16_t GPostScript::visitEllipseGraphic(GEllipseGraphic* object)
{
    return framedFigure([&] {
        const GRect& box = object->boundingBox();
        (void)m_writer->ellipse(box.left(), box.top(), box.right(), box.bottom());
        m_currentPoint = box.topLeft();
    });
}

uint16_t GPostScript::visitRoundedRectangleGraphic(GRoundedRectangleGraphic* object)
{
    return framedFigure([&] {
        const GRect& box = object->boundingBox();
        (void)m_writer->roundRectangle(
            box.left(), box.top(), box.right(), box.bottom(), object->cornerSize().x(), object->cornerSize().y());
        m_currentPoint = box.topLeft();
    });
}

// Outside a path the rectangle's operator paints it as well.
uint16_t GPostScript::visitRectangleGraphic(GRectangleGraphic* object)
{
    setCoordinateMode(eCoordinate_Device);
    // framedFigure is not used because the rectangle operator is told by its last argument, 1, to
    // paint by itself; a paintFigure after it would be one too many. Inside a path the argument is
    // 0 and the outline just joins the path.
    const bool standalone = !isInPath();
    if (standalone) (void)m_writer->beginFigure();
    const GRect& box = object->boundingBox();
    (void)m_writer->rectangle(box.left(), box.top(), box.right(), box.bottom(), standalone ? 1 : 0);
    m_currentPoint = box.topLeft();
    return takePendingError();
}

// The points from the first on as lines from the current point.
void GPostScript::writeLinesTo(const GFigureGraphic& figure)
{
    const uint32_t count = figure.pointCount();
    // An empty figure writes nothing and keeps the current point; the count - 1 at the end relies
    // on this return.
    if (count == 0) return;
    (void)m_writer->lineToCount(static_cast<int32_t>(count));
    // The point count and the data length are announced before the coordinates, and must agree
    // with what the loop writes. Each point adds 4 to the length for its two integers, so three
    // points announce 3 and 12.
    m_writer->setDataLength(static_cast<int32_t>(4 * count));
    for (uint32_t i = 0; i < count; ++i) {
        const GPoint& p = figure.point(i);
        (void)m_writer->writeInteger(p.x());
        (void)m_writer->writeInteger(p.y());
    }
    m_currentPoint = figure.point(count - 1);
}

// Whole segments only: points beyond the last whole segment are not sent.
void GPostScript::writeBeziersTo(const GFigureGraphic& figure)
{
    const uint32_t segments = figure.bezierCount();
    if (segments == 0) return;
    // The operator is given the number of points, not of segments, and the loop sends exactly that
    // many.
    const uint32_t points = segments * GFigureGraphic::pointsPerBezier;
    (void)m_writer->curveToCount(static_cast<int32_t>(points));
    m_writer->setDataLength(static_cast<int32_t>(4 * points));
    for (uint32_t i = 0; i < points; ++i) {
        const GPoint& p = figure.point(i);
        (void)m_writer->writeInteger(p.x());
        (void)m_writer->writeInteger(p.y());
    }
    // The last point sent, not the figure's last point, which may belong to an unfinished segment.
    m_currentPoint = figure.point(points - 1);
}

uint16_t GPostScript::visitPolyLineGraphic(GPolyLineGraphic* object)
{
    return framedFigure([&] {
        (void)m_writer->moveTo(object->startPoint().x(), object->startPoint().y());
        m_currentPoint = object->startPoint();
        // enterPath and leavePath must stay balanced: a path left open would make isInPath true
        // for later figures, and they would no longer be painted.
        enterPath();
        writeLinesTo(*object);
        leavePath();
    });
}

uint16_t GPostScript::visitPolyLineToGraphic(GPolyLineToGraphic* object)
{
    // No beginFigure and no moveTo here: the lines continue from the point where the previous
    // output ended, and starting a new path would lose it. Outside a path the result is painted at
    // once.
    setCoordinateMode(eCoordinate_Device);
    if (object->pointCount() == 0) return takePendingError();
    writeLinesTo(*object);
    if (!isInPath()) (void)m_writer->paintFigure();
    return takePendingError();
}

// The lines start from point 0 itself, so the first line has no length; an
// empty polygon starts a new path and paints nothing.
uint16_t GPostScript::visitPolygonGraphic(GPolygonGraphic* object)
{
    setCoordinateMode(eCoordinate_Device);
    const bool standalone = !isInPath();
    if (standalone) (void)m_writer->beginFigure();
    if (object->pointCount() == 0) return takePendingError();
    // A triangle is written as a move to point 0, three lines, the first of them back to point 0,
    // and a closePath that draws the last edge.
    const GPoint& first = object->point(0);
    (void)m_writer->moveTo(first.x(), first.y());
    writeLinesTo(*object);
    (void)m_writer->closePath();
    if (standalone) (void)m_writer->paintFigure();
    return takePendingError();
}

uint16_t GPostScript::visitPolyBezierGraphic(GPolyBezierGraphic* object)
{
    return framedFigure([&] {
        // This leaves the body alone, not the visit: framedFigure still writes its paintFigure for
        // a standalone figure, unlike the empty polygon.
        if (object->bezierCount() == 0) return;
        (void)m_writer->moveTo(object->startPoint().x(), object->startPoint().y());
        m_currentPoint = object->startPoint();
        enterPath();
        writeBeziersTo(*object);
        leavePath();
        // writeBeziersTo has left the last point sent in m_currentPoint. When the curve ends
        // exactly where it began it is closed, so a stroke gets a join there instead of two caps.
        // This has to come before framedFigure paints.
        if (m_currentPoint == object->startPoint()) (void)m_writer->closePath();
    });
}

uint16_t GPostScript::visitPolyBezierToGraphic(GPolyBezierToGraphic* object)
{
    setCoordinateMode(eCoordinate_Device);
    // Too few points for one whole segment means that nothing is written and nothing is painted.
    if (object->bezierCount() == 0) return takePendingError();
    writeBeziersTo(*object);
    if (!isInPath()) (void)m_writer->paintFigure();
    return takePendingError();
}

// A nested path adds to the current path and closes its figure when it is
// closed; the outermost one is painted unless it is a clip, which stays
// current for the clip operator that follows.
uint16_t GPostScript::visitPathGraphic(GPathGraphic* object)
{
    setCoordinateMode(eCoordinate_Device);
    if (!isInPath()) (void)m_writer->beginFigure();
    // Entered before the children are visited, so that each finds itself inside a path and skips
    // its own beginFigure and painting. This gathers them into one path.
    enterPath();
    const GCountedPtrVector& children = object->children().children();
    // Children that are not commands are skipped, and a child's status is dropped, so a failing
    // child does not stop the ones after it.
    for (uint32_t i = 0; i < children.length(); ++i)
        if (auto* child = dynamic_cast<GCommand*>(children.at(i).get())) (void)child->accept(this);
    leavePath();
    // Asked after leavePath, so the answer is about an enclosing path and no longer about this
    // one.
    if (isInPath()) {
        if (object->isClosed() != 0) (void)m_writer->closePath();
    } else if (!isClipPath()) {
        (void)m_writer->paintFigure();
    }
    return takePendingError();
}

// ---- Scan lines ----

uint16_t GPostScript::visitStartScanLine(GStartScanLine*)
{
    setCoordinateMode(eCoordinate_Device);
    // Start and end write the same mark operator; the flag alone tells an open block from a closed
    // one.
    setScanLineBlockOpen(1);
    (void)m_writer->scanLineMark();
    return takePendingError();
}

// Point 0 carries the line's y; each later point is a run from x to y,
// written as its gap after the previous run and its length.
uint16_t GPostScript::visitScanLineGraphic(GScanLineGraphic* object)
{
    setCoordinateMode(eCoordinate_Device);
    const uint32_t count = object != nullptr ? object->pointCount() : 0;
    // A single point holds just the y, with no run to draw.
    if (count <= 1) return takePendingError();
    const int16_t y = object->point(0).y();
    // Starting at the first run's own x makes its gap 0. With y 50 and the runs 10 to 20 and 25 to
    // 30, the operator gets 50, 10 and 2, followed by the pairs 0, 10 and 5, 5.
    int16_t previousEnd = object->point(1).x();
    (void)m_writer->scanLines(y, previousEnd, static_cast<int32_t>(count - 1));
    for (uint32_t i = 1; i < count; ++i) {
        const GPoint& run = object->point(i);
        (void)m_writer->writeInteger(run.x() - previousEnd);
        (void)m_writer->writeInteger(run.y() - run.x());
        previousEnd = run.y();
    }
    return takePendingError();
}

uint16_t GPostScript::visitEndScanLine(GEndScanLine*)
{
    setCoordinateMode(eCoordinate_Device);
    setScanLineBlockOpen(0);
    (void)m_writer->scanLineMark();
    return takePendingError();
}

// ---- Clips ----

int32_t GPostScript::writeClipRule(const GClip& clip)
{
    // A rule other than 0 or 1 is not written, so the one in force stays. The region is not
    // written here but returned for the caller's clip operator, with unknown values turned into 0.
    if (clip.clipRule() == 0 || clip.clipRule() == 1) (void)m_writer->setClipRule(clip.clipRule());
    const int32_t region = clip.clipRegion();
    return region == 0 || region == 1 ? region : 0;
}

uint16_t GPostScript::visitClipToPage(GClipToPage* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    (void)m_writer->initClip();
    return takePendingError();
}

uint16_t GPostScript::visitClipToPath(GClipToPath* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    // Set before the path is visited, because visitPathGraphic reads it to leave the outermost
    // path unpainted. It is cleared only after the clip operator has used that path; left set, it
    // would keep later paths from being painted.
    setClipPath(1);
    const int32_t region = writeClipRule(*object);
    if (GCommand* path = object->path()) (void)path->accept(this);
    (void)m_writer->clip(region);
    setClipPath(0);
    return takePendingError();
}

uint16_t GPostScript::visitClipToRectangle(GClipToRectangle* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    const int32_t region = writeClipRule(*object);
    const std::vector<GRect>& rectangles = object->rectangles();
    // A single rectangle has its own operator. Several are collected unpainted in one path, their
    // last argument being 0, so that one clip takes them together. An empty list writes no clip
    // operator.
    if (rectangles.size() == 1) {
        const GRect& r = rectangles.front();
        (void)m_writer->clipRectangle(r.left(), r.top(), r.right(), r.bottom(), region);
    } else if (rectangles.size() > 1) {
        (void)m_writer->beginFigure();
        for (const GRect& r : rectangles)
            (void)m_writer->rectangle(r.left(), r.top(), r.right(), r.bottom(), 0);
        (void)m_writer->clip(region);
    }
    return takePendingError();
}

uint16_t GPostScript::visitClipToSingleRectangle(GClipToSingleRectangle* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    const int32_t region = writeClipRule(*object);
    const GRect& r = *object->rectangle();
    (void)m_writer->clipRectangle(r.left(), r.top(), r.right(), r.bottom(), region);
    return takePendingError();
}

// ---- Pens, brushes and line attributes ----

uint16_t GPostScript::visitBrush(GBrush* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    // The paint sends itself through this generator, so its class decides what is written. Its
    // non-zero status is returned at once, before the pending error is taken. A brush without a
    // paint writes nothing.
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsBrush(this);
        if (status != 0) return status;
    }
    return takePendingError();
}

uint16_t GPostScript::visitNoBrush(GNoBrush* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    (void)m_writer->noBrush();
    return takePendingError();
}

uint16_t GPostScript::visitNoPen(GNoPen* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    (void)m_writer->noPen();
    return takePendingError();
}

// The empty dash comes first to undo one left by an earlier dashed pen; without it solid lines
// would come out dashed.
uint16_t GPostScript::visitPen(GPen* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    (void)m_writer->setDash(nullptr, 0, 0);
    (void)m_writer->setLineWidth(object->width());
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsPen(this);
        if (status != 0) return status;
    }
    return takePendingError();
}

uint16_t GPostScript::visitDashedPen(GDashedPen* object)
{
    setCoordinateMode(eCoordinate_Device);
    // The dash written next stays in force until another pen replaces it, which is why visitPen
    // sends an empty one.
    object->setChanged(0);
    (void)m_writer->setDash(object->dashes(), static_cast<int32_t>(object->dashCount()), object->dashOffset());
    (void)m_writer->setLineWidth(object->width());
    if (GPaint* paint = object->paint()) {
        const uint16_t status = paint->sendAsPen(this);
        if (status != 0) return status;
    }
    return takePendingError();
}

uint16_t GPostScript::visitCap(GCap* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    // The styles are numbered differently from PostScript's line caps, where 0 is butt, 1 round
    // and 2 projecting square. Style 0 is therefore sent as 1, 1 as 2 and 2 as 0; other values
    // leave the current cap.
    switch (object->style()) {
    case 0:
        (void)m_writer->setLineCap(1);
        break;
    case 1:
        (void)m_writer->setLineCap(2);
        break;
    case 2:
        (void)m_writer->setLineCap(0);
        break;
    default:
        break;
    }
    return takePendingError();
}

uint16_t GPostScript::visitJoint(GJoint* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    // Joint styles pass through unchanged, unlike the caps. A value outside 0 to 3 leaves the
    // current join, though the object still counts as sent.
    if (object->style() >= 0 && object->style() <= 3) (void)m_writer->setLineJoin(object->style());
    return takePendingError();
}

uint16_t GPostScript::visitMiterJoint(GMiterJoint* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    // The fraction is cut off, not rounded: 10.7 becomes 10, and 10.5 is cut to 10 again below.
    // Join 0, PostScript's miter join, is selected as well, since the limit has no effect on other
    // joins.
    const auto whole = static_cast<int16_t>(static_cast<int32_t>(object->miterLimit()));
    (void)m_writer->setMiterLimit(static_cast<int32_t>(whole + 0.5));
    (void)m_writer->setLineJoin(0);
    return takePendingError();
}

uint16_t GPostScript::visitFillMode(GFillMode* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    // The two values are exchanged on the way out, mode 0 as rule 1 and mode 1 as rule 0, whereas
    // writeClipRule sends its value as it stands. Other modes write nothing.
    if (object->mode() == 0)
        (void)m_writer->setFillRule(1);
    else if (object->mode() == 1)
        (void)m_writer->setFillRule(0);
    return takePendingError();
}

uint16_t GPostScript::visitColorMap(GColorMap* object)
{
    setCoordinateMode(eCoordinate_Device);
    // No operator is written for a colour map, nor for a halftone below; clearing the mark just
    // counts the object as handled.
    object->setChanged(0);
    return takePendingError();
}

uint16_t GPostScript::visitHalftone(GHalftone* object)
{
    setCoordinateMode(eCoordinate_Device);
    object->setChanged(0);
    return takePendingError();
}

// Key 601 asks the switches to application PostScript to move the origin.
uint16_t GPostScript::visitValueAttribute(GValueAttribute* object)
{
    // Nothing is written, so the coordinate mode is not touched. For other keys the visit does no
    // more than clear the mark.
    object->setChanged(0);
    if (object->key() == eAttr_PassThroughOriginShift) m_originShift = object->value() != 0 ? 1 : 0;
    return takePendingError();
}

// Outside a page the transform stays marked changed for the next page.
// Only inside a page; outside one it stays marked changed.
uint16_t GPostScript::visitTransformAttribute(GTransformAttribute* object)
{
    if (!isInPage()) return takePendingError();
    setCoordinateMode(eCoordinate_Device);
    // The matrix is reset first so that this transform replaces the last one instead of adding to
    // it. PostScript applies the latest operator to a point first, so points are scaled, then
    // rotated, then moved; another order would scale or turn the origin too. The angle changes
    // sign: a rotation of 90 is sent as -90.
    object->setChanged(0);
    (void)m_writer->resetMatrix();
    (void)m_writer->translate(object->origin().x(), object->origin().y());
    (void)m_writer->rotate(-static_cast<float>(object->rotation()));
    (void)m_writer->scale(object->scale().x(), object->scale().y());
    return takePendingError();
}

// ---- Paints ----

// In grey output the pen still selects the RGB space for the images that
// follow; only the brush selects the grey one.
uint16_t GPostScript::setColorSource(GColorPaint* paint, bool pen)
{
    const GColor* color = paint != nullptr ? paint->color() : nullptr;
    // Without a paint or a colour nothing is written, the earlier colour stays in force, and the
    // call still succeeds.
    if (color == nullptr) return 0;
    GRGBColor rgb;
    color->toRGB(rgb);
    // Only the value 1 gives colour; any other setting takes the grey branch below.
    if (m_colorOutput == 1) {
        (void)m_writer->setColorSpace(kRgbSpace);
        if (pen)
            (void)m_writer->setPenRgb(rgb.red(), rgb.green(), rgb.blue());
        else
            (void)m_writer->setBrushRgb(rgb.red(), rgb.green(), rgb.blue());
        return 0;
    }
    // The three components are reduced to one luminance byte. Pen and brush share the one colour
    // space setting, so whichever is sent last decides it.
    const uint8_t level = LuminanceOf(rgb.red(), rgb.green(), rgb.blue());
    if (pen) {
        (void)m_writer->setColorSpace(kRgbSpace);
        (void)m_writer->setPenGray(level);
    } else {
        (void)m_writer->setColorSpace(kGraySpace);
        (void)m_writer->setBrushGray(level);
    }
    return 0;
}

uint16_t GPostScript::setPenColor(GColorPaint* paint) { return setColorSource(paint, true); }

uint16_t GPostScript::setBrushColor(GColorPaint* paint) { return setColorSource(paint, false); }

uint16_t GPostScript::setPenPattern(GRasterPaint* paint)
{
    // The pattern has to be downloaded before the operator that selects it. If that fails the pen
    // is switched off, so figures lose their outline instead of keeping the previous pen, and 0 is
    // returned all the same.
    if (downloadPattern(paint, kPatternForPen))
        (void)m_writer->setPenPattern(kPatternForPen);
    else
        (void)m_writer->noPen();
    return 0;
}

uint16_t GPostScript::setBrushPattern(GRasterPaint* paint)
{
    // Handled like the pen, with no fill when the download fails; the selecting operator takes no
    // pattern number here.
    if (downloadPattern(paint, kPatternForBrush))
        (void)m_writer->setBrushPattern();
    else
        (void)m_writer->noBrush();
    return 0;
}
