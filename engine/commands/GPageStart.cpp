/*
 * Registers the page start command and sends a visitor to its page-start method, handing that
 * method's answer back to the caller unchanged.
 */
#include "engine/commands/GPageStart.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPageStart);

uint16_t GPageStart::accept(GVisitor* visitor) { return visitor->visitPageStart(this); }

template class MPersistentClass<GPageStart, GPageCommand, ClassID::GPageStart>;
