#include "engine/commands/GPolyBezierGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GPolyBezierGraphic> kRegistration("GPolyBezierGraphic");

}  // namespace

uint16_t GPolyBezierGraphic::accept(GVisitor* visitor) { return visitor->visitPolyBezierGraphic(this); }

template class MPersistentClass<GPolyBezierGraphic, GFigureGraphic, ClassID::GPolyBezierGraphic>;
