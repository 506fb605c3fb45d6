/*
 * Registers the line figure that has its own start point and routes a visitor to the matching
 * method, returning what it answers.
 */
#include "engine/commands/GPolyLineGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPolyLineGraphic);

uint16_t GPolyLineGraphic::accept(GVisitor* visitor) { return visitor->visitPolyLineGraphic(this); }

template class MPersistentClass<GPolyLineGraphic, GFigureGraphic, ClassID::GPolyLineGraphic>;
