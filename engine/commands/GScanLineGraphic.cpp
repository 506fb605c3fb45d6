#include "engine/commands/GScanLineGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>

KV_REGISTER_CLASS(GScanLineGraphic);

uint16_t GScanLineGraphic::accept(GVisitor* visitor) { return visitor->visitScanLineGraphic(this); }

const GRect& GScanLineGraphic::boundingBox() const
{
    if (hasValidBox() || pointCount() < 2) return storedBox();
    const int16_t top = point(0).y();
    GRect box(point(1).x(), top, point(1).y(), static_cast<int16_t>(top + spanCount()));
    for (uint32_t n = 2; n < pointCount(); ++n) {
        box.setLeft(std::min(box.left(), point(n).x()));
        box.setRight(std::max(box.right(), point(n).y()));
    }
    keepBox(box);
    return storedBox();
}

template class MPersistentClass<GScanLineGraphic, GFigureGraphic, ClassID::GScanLineGraphic>;
