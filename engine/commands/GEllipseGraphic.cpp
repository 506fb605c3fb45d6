/*
 * Sends an ellipse to its own visitor hook, whose status accept returns, and instantiates the
 * persistence template that the header declares extern.
 */
#include "engine/commands/GEllipseGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GEllipseGraphic);

uint16_t GEllipseGraphic::accept(GVisitor* visitor) { return visitor->visitEllipseGraphic(this); }

template class MPersistentClass<GEllipseGraphic, GFigureGraphic, ClassID::GEllipseGraphic>;
