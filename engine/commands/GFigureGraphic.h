#pragma once
#include "engine/commands/GGraphic.h"
#include "engine/commands/GPointList.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A geometric drawing command in signed 16-bit device coordinates: a list of
// points, a bounding box, and a start point, an end point and a corner size
// that some figures take off the front of the points they are given. The
// concrete figures differ only in how they fill this geometry and in the
// visit hook they call.
//
// Points are borrowed from the caller or owned (see GPointList); ownData, a
// restore, closing a polygon and copying an owning figure make them owned.
// The bounding box is worked out once, on first use, unless it was given.
class GFigureGraphic : public MPersistentClass<GFigureGraphic, GGraphic, ClassID::GFigureGraphic> {
public:
    // Control and end points per Bezier segment.
    static constexpr uint16_t pointsPerBezier = 3;
    // Arcs run counter-clockwise unless the direction is 0.
    static constexpr int32_t kDefaultArcDirection = 2;

    // Same class and graphic part, direction, start, end, corner size and the
    // same points in order; the box and ownership are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Takes a copy of borrowed points; keeps borrowing when it cannot.
    void ownData() override;
    // The given box, or the box of the start point and the points.
    virtual const GRect& boundingBox() const;

    int32_t arcDirection() const { return m_arcDirection; }
    void setArcDirection(int32_t direction) { m_arcDirection = direction; }
    const GPoint& startPoint() const { return m_startPoint; }
    void setStartPoint(const GPoint& point) { m_startPoint = point; }
    const GPoint& endPoint() const { return m_endPoint; }
    void setEndPoint(const GPoint& point) { m_endPoint = point; }
    const GPoint& cornerSize() const { return m_cornerSize; }
    void setCornerSize(const GPoint& point) { m_cornerSize = point; }

    uint32_t pointCount() const { return m_points.count(); }
    // Point n counted from the first in use; the caller keeps n below
    // pointCount.
    const GPoint& point(uint32_t n) const { return m_points[n]; }
    uint32_t bezierCount() const { return m_points.count() / pointsPerBezier; }
    const GPointList& pointList() const { return m_points; }
    // Takes the points of `points` as a constructor does; the box is worked
    // out again.
    void setPointList(const GPointList& points);

    static uint32_t version() { return 1; }

protected:
    GFigureGraphic() = default;
    GFigureGraphic(const GRect& box, int32_t direction, MPersistentObject* state, const int32_t& key);
    GFigureGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key);
    GFigureGraphic(
        const GRect& box, const GPointList& points, int32_t direction, MPersistentObject* state, const int32_t& key);
    // Shares borrowed points and copies owned ones; a copy with points works
    // its box out again.
    GFigureGraphic(const GFigureGraphic& other);
    GFigureGraphic& operator=(const GFigureGraphic& other);

    // What the concrete constructors take off the front of the points: the
    // start point; the start then the end point; the corner size. A list too
    // short for what a class takes leaves the missing values at (0, 0).
    void takeStartPoint();
    void takeStartAndEndPoints();
    void takeCornerSize();
    // Puts the last point in front of the others when the first and the last
    // differ, so the outline ends where it began.
    void closeOutline();
    // The box as it stands, valid or not, for a class that works its box
    // out in its own way; keepBox stores one and marks it valid.
    bool hasValidBox() const { return m_boxValid != 0; }
    const GRect& storedBox() const { return m_box; }
    void keepBox(const GRect& box) const
    {
        m_box = box;
        m_boxValid = 1;
    }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
    // The front point, dropped from the points; (0, 0) when there is none.
    GPoint takeFront();

    int32_t m_arcDirection = kDefaultArcDirection;
    GPointList m_points;
    mutable int32_t m_boxValid = 0;
    mutable GRect m_box;
    GPoint m_startPoint;
    GPoint m_endPoint;
    GPoint m_cornerSize;
};

extern template class MPersistentClass<GFigureGraphic, GGraphic, ClassID::GFigureGraphic>;

// The part of a concrete figure: its own version word after the figure's
// part.
template <class Derived, RWClassID ID>
class GConcreteFigure : public GVersionWordPart<Derived, GFigureGraphic, ID> {
public:
    using GVersionWordPart<Derived, GFigureGraphic, ID>::GVersionWordPart;
};
