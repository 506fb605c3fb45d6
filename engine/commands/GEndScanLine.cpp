/*
 * Passes the band's closing command to its visitor hook, returns the hook's status and
 * instantiates the persistence template once for the program.
 */
#include "engine/commands/GEndScanLine.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GEndScanLine);

uint16_t GEndScanLine::accept(GVisitor* visitor) { return visitor->visitEndScanLine(this); }

template class MPersistentClass<GEndScanLine, GGraphic, ClassID::GEndScanLine>;
