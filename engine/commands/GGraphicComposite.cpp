/*
 * Registers the composite and instantiates its persistence template, which the header declares
 * extern for other users.
 */
#include "engine/commands/GGraphicComposite.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GGraphicComposite);

template class MPersistentClass<GGraphicComposite, GGraphic, ClassID::GGraphicComposite>;
