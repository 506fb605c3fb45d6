/*
 * Turns setState and assignState into calls that attach nothing, and accept into one that leaves
 * its visitor untouched, then instantiates the class's persistence.
 */
#include "engine/commands/GNoCommand.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GNoCommand);

void GNoCommand::setState(MPersistentObject* state) { discard(state); }

void GNoCommand::assignState(const MHandle<MPersistentObject>&) { }

uint16_t GNoCommand::accept(GVisitor*) { return 0; }

template class MPersistentClass<GNoCommand, GCommand, ClassID::GNoCommand>;
