#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// The rectangle of the box with rounded corners; the first point given is the
// width and height of the corner ellipse.
class GRoundedRectangleGraphic : public GConcreteFigure<GRoundedRectangleGraphic, ClassID::GRoundedRectangleGraphic> {
public:
    GRoundedRectangleGraphic() = default;
    GRoundedRectangleGraphic(const GRect& box, const GPointList& points, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(box, points, kDefaultArcDirection, state, key)
    {
        takeCornerSize();
    }
    GRoundedRectangleGraphic(const GRoundedRectangleGraphic& other) = default;
    GRoundedRectangleGraphic& operator=(const GRoundedRectangleGraphic& other) = default;

    // visitRoundedRectangleGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GRoundedRectangleGraphic, GFigureGraphic, ClassID::GRoundedRectangleGraphic>;
