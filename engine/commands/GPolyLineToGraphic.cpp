/*
 * Registers the line figure that continues from the current point and routes a visitor to a method
 * separate from the one for GPolyLineGraphic.
 */
#include "engine/commands/GPolyLineToGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPolyLineToGraphic);

uint16_t GPolyLineToGraphic::accept(GVisitor* visitor) { return visitor->visitPolyLineToGraphic(this); }

template class MPersistentClass<GPolyLineToGraphic, GFigureGraphic, ClassID::GPolyLineToGraphic>;
