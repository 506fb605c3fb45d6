#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// A closed outline through the points given. When the first and the last
// point differ, the figure holds the last point in front of them all, so
// drawing from the first point through the others ends where it began.
class GPolygonGraphic : public GConcreteFigure<GPolygonGraphic, ClassID::GPolygonGraphic> {
public:
    GPolygonGraphic() = default;
    GPolygonGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(points, state, key)
    {
        closeOutline();
    }
    GPolygonGraphic(const GPolygonGraphic& other) = default;
    GPolygonGraphic& operator=(const GPolygonGraphic& other) = default;

    // visitPolygonGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GPolygonGraphic, GFigureGraphic, ClassID::GPolygonGraphic>;
