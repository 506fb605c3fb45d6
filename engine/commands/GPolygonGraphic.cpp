/*
 * Registers the polygon figure and routes a visitor to its polygon method; the outline was already
 * closed when the figure was constructed from points.
 */
#include "engine/commands/GPolygonGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPolygonGraphic);

uint16_t GPolygonGraphic::accept(GVisitor* visitor) { return visitor->visitPolygonGraphic(this); }

template class MPersistentClass<GPolygonGraphic, GFigureGraphic, ClassID::GPolygonGraphic>;
