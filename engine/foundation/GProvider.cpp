/*
 * Supplies the defaults for a provider: it creates nothing, equals nothing and persists only a
 * version word. A concrete provider must define capabilities, on which supports relies.
 */
#include "engine/foundation/GProvider.h"

#include "engine/foundation/ClassIDs.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

bool GProvider::isEquivalent(const MPersistentObject*) const { return false; }

GDeviceQuery* GProvider::createContext(GHostContext*, const RWCString&, uint32_t, void*) { return nullptr; }

GOutputChannel* GProvider::createChannel(GHostContext*, const RWCString&, uint32_t, const RWWString&)
{
    return nullptr;
}

// With capabilities 0x10003, flags 0x10001 add no bit and pass, while 0x4 gives 0x10007 and fails.
// Flags of 0 pass for any provider.
bool GProvider::supports(uint32_t flags) const { return (flags | capabilities()) == capabilities(); }

template <class Sink>
void GProvider::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not checked: the provider has no fields.
template <class Source>
void GProvider::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GProvider, MPersistentObject, ClassID::GProvider>;
