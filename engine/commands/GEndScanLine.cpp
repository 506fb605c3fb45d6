#include "engine/commands/GEndScanLine.h"

#include "engine/device/GPeripheral.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GEndScanLine> kRegistration("GEndScanLine");

}  // namespace

uint16_t GEndScanLine::accept(GPeripheral* peripheral) { return peripheral->visitEndScanLine(this); }

template class MPersistentClass<GEndScanLine, GGraphic, ClassID::GEndScanLine>;
