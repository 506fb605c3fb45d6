/*
 * Instantiates the persistence base for the unsigned number here, once, and registers the class.
 */
#include "engine/foundation/GPersistableULong.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

template class MPersistentClass<GPersistableULong, MPersistentObject, ClassID::GPersistableULong>;

KV_REGISTER_CLASS(GPersistableULong);
