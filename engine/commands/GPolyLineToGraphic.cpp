#include "engine/commands/GPolyLineToGraphic.h"

#include "engine/device/GPeripheral.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GPolyLineToGraphic> kRegistration("GPolyLineToGraphic");

}  // namespace

uint16_t GPolyLineToGraphic::accept(GPeripheral* peripheral) { return peripheral->visitPolyLineToGraphic(this); }

template class MPersistentClass<GPolyLineToGraphic, GFigureGraphic, ClassID::GPolyLineToGraphic>;
