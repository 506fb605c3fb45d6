#include "engine/commands/GRectangleGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GRectangleGraphic);

uint16_t GRectangleGraphic::accept(GVisitor* visitor) { return visitor->visitRectangleGraphic(this); }

template class MPersistentClass<GRectangleGraphic, GFigureGraphic, ClassID::GRectangleGraphic>;
