/*
 * Routes the abort to its visitor hook, hands back the hook's status and instantiates the
 * persistence template declared extern in the header.
 */
#include "engine/commands/GJobAbort.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GJobAbort);

uint16_t GJobAbort::accept(GVisitor* visitor) { return visitor->visitJobAbort(this); }

template class MPersistentClass<GJobAbort, GCommand, ClassID::GJobAbort>;
