#include "engine/commands/GPolyBezierToGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GPolyBezierToGraphic> kRegistration("GPolyBezierToGraphic");

}  // namespace

uint16_t GPolyBezierToGraphic::accept(GVisitor* visitor) { return visitor->visitPolyBezierToGraphic(this); }

template class MPersistentClass<GPolyBezierToGraphic, GFigureGraphic, ClassID::GPolyBezierToGraphic>;
