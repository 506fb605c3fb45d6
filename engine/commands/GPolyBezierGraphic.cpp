/*
 * Registers the Bezier figure that has its own start point and routes a visitor to the matching
 * method, passing that method's answer back.
 */
#include "engine/commands/GPolyBezierGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPolyBezierGraphic);

uint16_t GPolyBezierGraphic::accept(GVisitor* visitor) { return visitor->visitPolyBezierGraphic(this); }

template class MPersistentClass<GPolyBezierGraphic, GFigureGraphic, ClassID::GPolyBezierGraphic>;
