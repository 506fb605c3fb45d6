#include "engine/commands/GGraphicComposite.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GGraphicComposite> kRegistration("GGraphicComposite");

}  // namespace

template class MPersistentClass<GGraphicComposite, GGraphic, ClassID::GGraphicComposite>;
