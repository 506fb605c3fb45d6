/*
 * Registers the document end command, routes it to a visitor and instantiates its persistence
 * layer; its data lives in the document command.
 */
#include "engine/commands/GDocumentEnd.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GDocumentEnd);

uint16_t GDocumentEnd::accept(GVisitor* visitor) { return visitor->visitDocumentEnd(this); }

template class MPersistentClass<GDocumentEnd, GDocumentCommand, ClassID::GDocumentEnd>;
