#include "engine/foundation/GPersistableLong.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

template class MPersistentClass<GPersistableLong, MPersistentObject, ClassID::GPersistableLong>;

namespace {

const MClassRegistrationOf<GPersistableLong> kRegistration("GPersistableLong");

}  // namespace
