#pragma once
#include "engine/commands/CommandExtraction.h"
#include "engine/commands/GFigureGraphic.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// Rows of one filled span each, inside a scan-line band. The y of point 0 is
// the first row; point k (k >= 1) gives the span of row (first row + k - 1),
// its first x as x and its last x as y. So count points cover count - 1
// consecutive rows, top to bottom.
class GScanLineGraphic : public GConcreteFigure<GScanLineGraphic, ClassID::GScanLineGraphic> {
public:
    GScanLineGraphic() = default;
    // Takes the points as they are: nothing comes off the front.
    GScanLineGraphic(const GPointList& points, MPersistentObject* state, const int32_t& key)
        : GConcreteFigure(points, state, key)
    { }
    GScanLineGraphic(const GScanLineGraphic& other) = default;
    GScanLineGraphic& operator=(const GScanLineGraphic& other) = default;

    // visitScanLineGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
    // The rows and spans covered, the bottom exclusive (first row + span
    // count), worked out once; with fewer than two points the stored box.
    const GRect& boundingBox() const override;

    // The number of rows: one less than the points, 0 without any.
    uint32_t spanCount() const { return pointCount() != 0 ? pointCount() - 1 : 0; }
};

extern template class MPersistentClass<GScanLineGraphic, GFigureGraphic, ClassID::GScanLineGraphic>;

// Read back with `source >> pointer` (CommandExtraction.h).
