/*
 * Registers the page list class and holds the one explicit instantiation that the header's extern
 * template declaration relies on.
 */
#include "engine/commands/GPageComposite.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPageComposite);

template class MPersistentClass<GPageComposite, GPageCommand, ClassID::GPageComposite>;
