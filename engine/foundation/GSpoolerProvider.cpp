/*
 * Opens output channels for jobs, directly on a file when there is no host context and otherwise
 * through the GOSFactory instance. The object has no data of its own, so its stored form is just a
 * version number.
 */
#include "engine/foundation/GSpoolerProvider.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GFileOutputChannel.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GSpoolerProvider);

bool GSpoolerProvider::isEquivalent(const MPersistentObject* other) const { return other == this; }

GOutputChannel* GSpoolerProvider::createChannel(
    GHostContext* context, const RWCString&, uint32_t flags, const RWWString& channelName)
{
    if (context == nullptr) return new GFileOutputChannel(channelName);
    GOSFactory* factory = GOSFactory::instance();
    // Without a factory instance the result is null; there is no fall back to a file, so callers
    // must check.
    return factory ? factory->createOutputChannel(context, channelName, flags) : nullptr;
}

template <class Sink>
void GSpoolerProvider::saveFields(Sink& sink) const
{
    sink << version();
}

// No fields of its own: a stored object of another version keeps nothing.
template <class Source>
void GSpoolerProvider::restoreFields(Source& source)
{
    // The version is read but not used, which moves the source past what saveFields() wrote.
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GSpoolerProvider, GProvider, ClassID::GSpoolerProvider>;
