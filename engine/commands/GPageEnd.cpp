/*
 * Registers the page end command and sends a visitor to its page-end method, whose answer goes
 * back to the caller unchanged.
 */
#include "engine/commands/GPageEnd.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPageEnd);

uint16_t GPageEnd::accept(GVisitor* visitor) { return visitor->visitPageEnd(this); }

template class MPersistentClass<GPageEnd, GPageCommand, ClassID::GPageEnd>;
