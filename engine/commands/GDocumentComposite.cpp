/*
 * Registers the document composite and instantiates its persistence layer here, matching the
 * extern declaration in its header.
 */
#include "engine/commands/GDocumentComposite.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GDocumentComposite);

template class MPersistentClass<GDocumentComposite, GDocumentCommand, ClassID::GDocumentComposite>;
