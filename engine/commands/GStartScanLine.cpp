#include "engine/commands/GStartScanLine.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GStartScanLine);

uint16_t GStartScanLine::accept(GVisitor* visitor) { return visitor->visitStartScanLine(this); }

template class MPersistentClass<GStartScanLine, GGraphic, ClassID::GStartScanLine>;
