#include "engine/commands/GPreScaledRasterGraphic.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GPreScaledRasterGraphic> kRegistration("GPreScaledRasterGraphic");

}  // namespace

template class MPersistentClass<GPreScaledRasterGraphic, GRasterGraphic, ClassID::GPreScaledRasterGraphic>;
