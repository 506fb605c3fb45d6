/*
 * Registers the chord class, dispatches a visitor to its chord hook with the command itself, and
 * instantiates the extern-declared persistence base.
 */
#include "engine/commands/GChordGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GChordGraphic);

uint16_t GChordGraphic::accept(GVisitor* visitor) { return visitor->visitChordGraphic(this); }

template class MPersistentClass<GChordGraphic, GFigureGraphic, ClassID::GChordGraphic>;
