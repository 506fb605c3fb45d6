/*
 * Registers the pie figure and routes a visitor to its pie method; splitting off the start and end
 * points happens in the class's constructor.
 */
#include "engine/commands/GPieGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPieGraphic);

uint16_t GPieGraphic::accept(GVisitor* visitor) { return visitor->visitPieGraphic(this); }

template class MPersistentClass<GPieGraphic, GFigureGraphic, ClassID::GPieGraphic>;
