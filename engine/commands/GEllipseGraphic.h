/*
 * Declares a figure that adds its visit hook to the shared geometry. Box and direction go straight
 * to the GFigureGraphic constructor, which marks the box valid, so boundingBox answers it as given
 * without working through points.
 */
#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// The ellipse inscribed in the box, drawn in the figure's direction.
class GEllipseGraphic : public GConcreteFigure<GEllipseGraphic, ClassID::GEllipseGraphic> {
public:
    GEllipseGraphic() = default;
    GEllipseGraphic(const GRect& box, int32_t direction, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(box, direction, state, key)
    { }
    GEllipseGraphic(const GEllipseGraphic& other) = default;
    GEllipseGraphic& operator=(const GEllipseGraphic& other) = default;

    // visitEllipseGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GEllipseGraphic, GFigureGraphic, ClassID::GEllipseGraphic>;
