/*
 * Gives the marker between the halves a visitor hook of its own, apart from other document
 * commands, and instantiates its persistence over GDocumentCommand.
 */
#include "engine/commands/GManualDuplexFirstHalf.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GManualDuplexFirstHalf);

uint16_t GManualDuplexFirstHalf::accept(GVisitor* visitor) { return visitor->visitManualDuplexFirstHalf(this); }

template class MPersistentClass<GManualDuplexFirstHalf, GDocumentCommand, ClassID::GManualDuplexFirstHalf>;
