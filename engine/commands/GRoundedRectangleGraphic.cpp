#include "engine/commands/GRoundedRectangleGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GRoundedRectangleGraphic);

uint16_t GRoundedRectangleGraphic::accept(GVisitor* visitor) { return visitor->visitRoundedRectangleGraphic(this); }

template class MPersistentClass<GRoundedRectangleGraphic, GFigureGraphic, ClassID::GRoundedRectangleGraphic>;
