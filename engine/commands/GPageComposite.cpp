#include "engine/commands/GPageComposite.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GPageComposite> kRegistration("GPageComposite");

}  // namespace

template class MPersistentClass<GPageComposite, GPageCommand, ClassID::GPageComposite>;
