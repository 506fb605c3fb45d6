/*
 * Registers the arc class, hands the command to the visitor's arc hook, and instantiates the
 * persistence base its header declares extern.
 */
#include "engine/commands/GArcGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GArcGraphic);

uint16_t GArcGraphic::accept(GVisitor* visitor) { return visitor->visitArcGraphic(this); }

template class MPersistentClass<GArcGraphic, GFigureGraphic, ClassID::GArcGraphic>;
