#include "engine/graphics/GState.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GState);

void GState::insert(MPersistentObject* object)
{
    if (object == nullptr) return;
    // The class IDs follow the C++ bases: the kind tells an attribute.
    if (!object->isKindOf(ClassID::GAttribute)) {
        discard(object);
        return;
    }
    place(static_cast<GAttribute*>(object), true);
}

// Same family and key as this state: each child of the other is filed
// separately. A sub-state merges recursively (a bundle is replaced as a
// whole); a differing attribute is replaced by the other's, which becomes
// shared; a missing one is appended, shared. Both get their changed flag
// set. Otherwise the other state as a whole is filed as one child.
void GState::merge(GAttribute* other)
{
    if (other == nullptr || other == this) return;
    const auto* state = other->isKindOf(ClassID::GState) ? static_cast<const GState*>(other) : nullptr;
    if (state == nullptr || other->classID() != classID() || other->key() != key()) {
        other->setChanged(1);
        place(other, false);
        return;
    }
    const uint32_t count = state->children().length();
    for (uint32_t i = 0; i < count; ++i) {
        GAttribute* incoming = state->childAt(i);
        if (incoming == this) continue;
        const int32_t index = indexOfFamily(incoming);
        if (index < 0) {
            GAttributeComposite::insert(incoming);
            incoming->setChanged(1);
            continue;
        }
        GAttribute* resident = childAt(static_cast<uint32_t>(index));
        if (resident->isA() == ClassID::GState) {
            resident->merge(incoming);
        } else if (resident->isDifferent(incoming)) {
            mutableChildren().at(static_cast<uint32_t>(index)) = incoming;
            incoming->setChanged(1);
        }
    }
}

void GState::appendNew(GAttribute* attribute) { mutableChildren().append(attribute); }

int32_t GState::indexOfFamily(const MPersistentObject* object) const
{
    const int32_t key = object->key();
    const GCountedPtrVector& list = children();
    const uint32_t count = list.length();
    // The key, the cheaper question, first: the family is asked only of a
    // child with the same key.
    RWClassID family = 0;
    bool familyKnown = false;
    for (uint32_t i = 0; i < count; ++i) {
        const MPersistentObject* child = list.at(i).get();
        if (child->key() != key) continue;
        if (!familyKnown) {
            family = object->classID();
            familyKnown = true;
        }
        if (child->classID() == family) return static_cast<int32_t>(i);
    }
    return -1;
}

// The changed flag of the placed attribute stays as it is.
void GState::place(GAttribute* attribute, bool owned)
{
    if (attribute == this) return;
    const int32_t index = indexOfFamily(attribute);
    if (index < 0) {
        // An attribute by its type, so a child by the insert rule.
        mutableChildren().append(attribute);
        return;
    }
    const auto at = static_cast<uint32_t>(index);
    if (children().at(at).get()->isEquivalent(attribute)) {
        if (owned) discard(attribute);
        return;
    }
    mutableChildren().at(at) = attribute;
}

template <class Sink>
void GState::saveFields(Sink& sink) const
{
    sink << version();
}

// The version word is read and not tested.
template <class Source>
void GState::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
}

template class MPersistentClass<GState, GAttributeComposite, ClassID::GState>;
