/*
 * Registers the general command list and instantiates its persistence base; the list operations
 * come from GCommandList.
 */
#include "engine/commands/GCommandComposite.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GCommandComposite);

template class MPersistentClass<GCommandComposite, GCommand, ClassID::GCommandComposite>;
