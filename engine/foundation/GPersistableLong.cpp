/*
 * Instantiates the persistence base for the signed number here, once, and registers the class.
 */
#include "engine/foundation/GPersistableLong.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

template class MPersistentClass<GPersistableLong, MPersistentObject, ClassID::GPersistableLong>;

KV_REGISTER_CLASS(GPersistableLong);
