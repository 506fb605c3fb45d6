#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// A wedge of the ellipse inscribed in the box: the arc from the start point to
// the end point (the first two points given), closed through the centre.
class GPieGraphic : public GConcreteFigure<GPieGraphic, ClassID::GPieGraphic> {
public:
    GPieGraphic() = default;
    GPieGraphic(
        const GRect& box, const GPointList& points, int32_t direction, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(box, points, direction, state, key)
    {
        takeStartAndEndPoints();
    }
    GPieGraphic(const GPieGraphic& other) = default;
    GPieGraphic& operator=(const GPieGraphic& other) = default;

    // visitPieGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GPieGraphic, GFigureGraphic, ClassID::GPieGraphic>;
