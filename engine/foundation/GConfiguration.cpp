/*
 * Builds a composite in which an item equivalent to a present child is dropped. insert takes over
 * the object it is given: it either passes it to the base class or deletes it, so a caller must
 * not use the pointer afterwards without knowing which happened.
 */
#include "engine/foundation/GConfiguration.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GConfiguration);

void GConfiguration::insert(MPersistentObject* object)
{
    if (object == nullptr) return;
    // A nested configuration skips the comparison and goes straight to the base insert.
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

template <class Sink>
void GConfiguration::saveFields(Sink& sink) const
{
    sink << version();
}

// The configuration's own version word is read but not tested.
template <class Source>
void GConfiguration::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GConfiguration, MPersistentComposite, ClassID::GConfiguration>;
