/*
 * Registers the do-nothing command and answers a visitor with 0 without calling it, so the pointer
 * may be null.
 */
#include "engine/commands/GNullCommand.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GNullCommand);

uint16_t GNullCommand::accept(GVisitor*) { return 0; }

template class MPersistentClass<GNullCommand, GCommand, ClassID::GNullCommand>;
