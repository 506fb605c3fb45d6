#include "engine/commands/GArcGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GArcGraphic> kRegistration("GArcGraphic");

}  // namespace

uint16_t GArcGraphic::accept(GVisitor* visitor) { return visitor->visitArcGraphic(this); }

template class MPersistentClass<GArcGraphic, GFigureGraphic, ClassID::GArcGraphic>;
