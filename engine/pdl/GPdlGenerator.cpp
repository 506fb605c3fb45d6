#include "engine/pdl/GPdlGenerator.h"

#include "engine/commands/GCommand.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

// While no printer language of its own is registered, a driver's data file
// names the base as its generator, and the stored sub-chain must restore.
const MClassRegistrationOf<GPdlGenerator> kRegistration("GPdlGenerator");

}  // namespace

GPdlGenerator::GPdlGenerator(const RWCString& name, GState* defaultState, GConfiguration* configuration,
    const int32_t& key, const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode)
    : MPersistentClass(name, defaultState, configuration, key, addOnListKey, addOnKind, addOnMode)
{ }

GCommand* GPdlGenerator::process(GCommand* command)
{
    if (command == nullptr) return nullptr;
    MHandle<GCommand> held(command);
    const RWClassID id = command->isA();
    const bool linksFirst = id == ClassID::GDocumentEnd || id == ClassID::GPageEnd;
    const auto passLinks = [&] {
        for (uint32_t i = 0; i < chain().entries(); ++i)
            if (GPeripheral* each = link(i)) held = MHandle<GCommand>(each->process(held.get()));
    };
    if (linksFirst) passLinks();
    const uint16_t status = command->accept(this);
    if (status != 0)
        held = MHandle<GCommand>(new GErrorCommand(status, command, 0));
    else if (!linksFirst)
        passLinks();
    GCommand* result = held.get();
    (void)held.reset(nullptr);
    return result;
}

template <class Sink>
void GPdlGenerator::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GPdlGenerator::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GPdlGenerator, GPeripheralComposite, ClassID::GPdlGenerator>;
