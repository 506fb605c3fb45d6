#include "engine/commands/GTextGraphic.h"

#include "engine/device/GPeripheral.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistrationOf<GTextGraphic> kRegistration("GTextGraphic");

}  // namespace

uint16_t GTextGraphic::accept(GPeripheral* peripheral) { return peripheral->visitTextGraphic(this); }

template <class Sink>
void GTextGraphic::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GTextGraphic::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GTextGraphic, GGraphicComposite, ClassID::GTextGraphic>;
