#include "engine/foundation/GSpoolerProvider.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GFileOutputChannel.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/osfactry.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GSpoolerProvider::create, ClassID::GSpoolerProvider, "GSpoolerProvider");

}  // namespace

GSpoolerProvider* GSpoolerProvider::newSpecies() const { return new GSpoolerProvider; }

GSpoolerProvider* GSpoolerProvider::copy() const { return new GSpoolerProvider(*this); }

RWClassID GSpoolerProvider::isA() const { return ClassID::GSpoolerProvider; }

RWspace GSpoolerProvider::binaryStoreSize() const { return GProvider::binaryStoreSize() + 4; }

void GSpoolerProvider::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GSpoolerProvider::restoreGuts(RWFile& file) { restoreFields(file); }

void GSpoolerProvider::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GSpoolerProvider::saveGuts(RWFile& file) const { saveFields(file); }

bool GSpoolerProvider::isKindOf(RWClassID id) const
{
    return id == ClassID::GSpoolerProvider || GProvider::isKindOf(id);
}

bool GSpoolerProvider::isEquivalent(const MPersistentObject* other) const { return other == this; }

GOutputChannel* GSpoolerProvider::createChannel(
    GHostContext* context, const RWCString&, uint32_t flags, const RWWString& channelName)
{
    if (context == nullptr) return new GFileOutputChannel(channelName);
    GOSFactory* factory = GOSFactory::instance();
    return factory ? factory->createOutputChannel(context, channelName, flags) : nullptr;
}

RWCollectable* GSpoolerProvider::create() { return new GSpoolerProvider; }

template <class Sink>
void GSpoolerProvider::saveFields(Sink& sink) const
{
    GProvider::saveGuts(sink);
    sink << version();
}

// No fields of its own: a stored object of another version keeps nothing.
template <class Source>
void GSpoolerProvider::restoreFields(Source& source)
{
    GProvider::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
}
