#include "engine/commands/GTextGraphic.h"

#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GTextGraphic);

uint16_t GTextGraphic::accept(GVisitor* visitor) { return visitor->visitTextGraphic(this); }

template class MPersistentClass<GTextGraphic, GGraphicComposite, ClassID::GTextGraphic>;
