#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// Connected straight lines from the start point (the first point given)
// through the points that follow.
class GPolyLineGraphic : public GConcreteFigure<GPolyLineGraphic, ClassID::GPolyLineGraphic> {
public:
    GPolyLineGraphic() = default;
    GPolyLineGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(points, state, key)
    {
        takeStartPoint();
    }
    GPolyLineGraphic(const GPolyLineGraphic& other) = default;
    GPolyLineGraphic& operator=(const GPolyLineGraphic& other) = default;

    // visitPolyLineGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GPolyLineGraphic, GFigureGraphic, ClassID::GPolyLineGraphic>;
