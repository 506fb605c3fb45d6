#include "engine/foundation/GConfiguration.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

const MClassRegistration kRegistration(GConfiguration::create, ClassID::GConfiguration, "GConfiguration");

}  // namespace

GConfiguration* GConfiguration::newSpecies() const { return new GConfiguration; }

GConfiguration* GConfiguration::copy() const { return new GConfiguration(*this); }

RWClassID GConfiguration::isA() const { return ClassID::GConfiguration; }

RWspace GConfiguration::binaryStoreSize() const { return MPersistentComposite::binaryStoreSize() + 4; }

void GConfiguration::restoreGuts(RWvistream& stream) { restoreFields(stream); }

void GConfiguration::restoreGuts(RWFile& file) { restoreFields(file); }

void GConfiguration::saveGuts(RWvostream& stream) const { saveFields(stream); }

void GConfiguration::saveGuts(RWFile& file) const { saveFields(file); }

bool GConfiguration::isKindOf(RWClassID id) const
{
    return id == ClassID::GConfiguration || MPersistentComposite::isKindOf(id);
}

void GConfiguration::insert(MPersistentObject* object)
{
    if (object == nullptr) return;
    if (object->isA() != ClassID::GConfiguration) {
        for (uint32_t i = 0; i < children().length(); ++i) {
            if (object->isEquivalent(children().at(i).get())) {
                delete object;
                return;
            }
        }
    }
    MPersistentComposite::insert(object);
}

RWCollectable* GConfiguration::create() { return new GConfiguration; }

template <class Sink>
void GConfiguration::saveFields(Sink& sink) const
{
    MPersistentComposite::saveGuts(sink);
    sink << version();
}

// The configuration's own version word is read but not tested.
template <class Source>
void GConfiguration::restoreFields(Source& source)
{
    MPersistentComposite::restoreGuts(source);
    uint32_t stored = 0;
    source >> stored;
}
