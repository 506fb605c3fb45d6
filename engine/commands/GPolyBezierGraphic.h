#pragma once
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

// Bezier segments from the start point (the first point given); the points
// that follow are two control points and an end point per segment.
class GPolyBezierGraphic : public GConcreteFigure<GPolyBezierGraphic, ClassID::GPolyBezierGraphic> {
public:
    GPolyBezierGraphic() = default;
    GPolyBezierGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(points, state, key)
    {
        takeStartPoint();
    }
    GPolyBezierGraphic(const GPolyBezierGraphic& other) = default;
    GPolyBezierGraphic& operator=(const GPolyBezierGraphic& other) = default;

    // visitPolyBezierGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    // Read by the PCL 5e generator; neither stored nor compared.
    int32_t polygonMode() const { return m_polygonMode; }
    void setPolygonMode(int32_t mode) { m_polygonMode = mode; }

private:
    int32_t m_polygonMode = 0;
};

extern template class MPersistentClass<GPolyBezierGraphic, GFigureGraphic, ClassID::GPolyBezierGraphic>;
