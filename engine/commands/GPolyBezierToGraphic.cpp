/*
 * Registers the Bezier figure that continues from the current point and routes a visitor to a
 * method separate from the one for GPolyBezierGraphic.
 */
#include "engine/commands/GPolyBezierToGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPolyBezierToGraphic);

uint16_t GPolyBezierToGraphic::accept(GVisitor* visitor) { return visitor->visitPolyBezierToGraphic(this); }

template class MPersistentClass<GPolyBezierToGraphic, GFigureGraphic, ClassID::GPolyBezierToGraphic>;
