#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// An arc of the ellipse inscribed in the box, from the start point to the end
// point (the first two points given) in the figure's direction.
class GArcGraphic : public GConcreteFigure<GArcGraphic, ClassID::GArcGraphic> {
public:
    GArcGraphic() = default;
    GArcGraphic(
        const GRect& box, const GPointList& points, int32_t direction, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(box, points, direction, state, key)
    {
        takeStartAndEndPoints();
    }
    GArcGraphic(const GArcGraphic& other) = default;
    GArcGraphic& operator=(const GArcGraphic& other) = default;

    // visitArcGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GArcGraphic, GFigureGraphic, ClassID::GArcGraphic>;
