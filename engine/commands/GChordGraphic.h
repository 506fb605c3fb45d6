#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// An arc of the ellipse inscribed in the box, from the start point to the end
// point (the first two points given), closed by the straight line between them.
class GChordGraphic : public GConcreteFigure<GChordGraphic, ClassID::GChordGraphic> {
public:
    GChordGraphic() = default;
    GChordGraphic(
        const GRect& box, const GPointList& points, int32_t direction, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(box, points, direction, state, key)
    {
        takeStartAndEndPoints();
    }
    GChordGraphic(const GChordGraphic& other) = default;
    GChordGraphic& operator=(const GChordGraphic& other) = default;

    // visitChordGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GChordGraphic, GFigureGraphic, ClassID::GChordGraphic>;
