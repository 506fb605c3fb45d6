#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// The axis-aligned rectangle of the box.
class GRectangleGraphic : public GConcreteFigure<GRectangleGraphic, ClassID::GRectangleGraphic> {
public:
    GRectangleGraphic() = default;
    GRectangleGraphic(const GRect& box, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(box, kDefaultArcDirection, state, key)
    { }
    GRectangleGraphic(const GRectangleGraphic& other) = default;
    GRectangleGraphic& operator=(const GRectangleGraphic& other) = default;

    // visitRectangleGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GRectangleGraphic, GFigureGraphic, ClassID::GRectangleGraphic>;
