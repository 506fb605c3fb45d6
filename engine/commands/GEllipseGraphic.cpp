#include "engine/commands/GEllipseGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GEllipseGraphic> kRegistration("GEllipseGraphic");

}  // namespace

uint16_t GEllipseGraphic::accept(GVisitor* visitor) { return visitor->visitEllipseGraphic(this); }

template class MPersistentClass<GEllipseGraphic, GFigureGraphic, ClassID::GEllipseGraphic>;
