/*
 * Registers the cell start class, answers a visitor with visitCellStart's status, and emits the
 * persistence base that its header declares extern.
 */
#include "engine/commands/GCellStart.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GCellStart);

uint16_t GCellStart::accept(GVisitor* visitor) { return visitor->visitCellStart(this); }

template class MPersistentClass<GCellStart, GPageCommand, ClassID::GCellStart>;
