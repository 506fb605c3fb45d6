/*
 * Declares a figure of connected lines that leaves its points as given and relies on the current
 * point for its start.
 */
#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// Connected straight lines from the current point through every point given.
class GPolyLineToGraphic : public GConcreteFigure<GPolyLineToGraphic, ClassID::GPolyLineToGraphic> {
public:
    GPolyLineToGraphic() = default;
    // No start point is taken off here, so three points give three lines, where GPolyLineGraphic
    // would draw two.
    GPolyLineToGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(points, state, key)
    { }
    GPolyLineToGraphic(const GPolyLineToGraphic& other) = default;
    GPolyLineToGraphic& operator=(const GPolyLineToGraphic& other) = default;

    // visitPolyLineToGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GPolyLineToGraphic, GFigureGraphic, ClassID::GPolyLineToGraphic>;
