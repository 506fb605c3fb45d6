#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// Bezier segments from the current point, three points per segment: two
// control points and an end point.
class GPolyBezierToGraphic : public GConcreteFigure<GPolyBezierToGraphic, ClassID::GPolyBezierToGraphic> {
public:
    GPolyBezierToGraphic() = default;
    GPolyBezierToGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(points, state, key)
    { }
    GPolyBezierToGraphic(const GPolyBezierToGraphic& other) = default;
    GPolyBezierToGraphic& operator=(const GPolyBezierToGraphic& other) = default;

    // visitPolyBezierToGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GPolyBezierToGraphic, GFigureGraphic, ClassID::GPolyBezierToGraphic>;
