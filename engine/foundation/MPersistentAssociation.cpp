/*
 * Pairs two optional owned objects under one integer key. Copying and assigning duplicate both
 * through their own copy functions, so no two associations share an object. Saving and restoring
 * go through the two field templates, which the explicit instantiation at the end compiles.
 */
#include "engine/foundation/MPersistentAssociation.h"

#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(MPersistentAssociation);

MPersistentObject* copyOf(const MPersistentObject* object) { return object == nullptr ? nullptr : object->copy(); }

// Two optional objects that are both absent or not isDifferent.
bool same(const MPersistentObject* a, const MPersistentObject* b)
{
    // Two nulls are the same and a null never equals an object, so isDifferent is called with both
    // present.
    if (a == nullptr || b == nullptr) return a == b;
    return !a->isDifferent(b);
}

}  // namespace

MPersistentAssociation::MPersistentAssociation(
    MPersistentObject* keyObject, MPersistentObject* value, const int32_t& key)
    : MPersistentClass(key), m_keyObject(keyObject), m_value(value)
{ }

MPersistentAssociation::MPersistentAssociation(const MPersistentAssociation& other)
    : MPersistentClass(), m_keyObject(copyOf(other.m_keyObject)), m_value(copyOf(other.m_value))
{ }

MPersistentAssociation& MPersistentAssociation::operator=(const MPersistentAssociation& other)
{
    if (this == &other) return *this;
    // Both copies are made before anything is deleted, because the other association may live
    // inside an object this one owns.
    MPersistentObject* keyObject = copyOf(other.m_keyObject);
    MPersistentObject* value = copyOf(other.m_value);
    delete m_keyObject;
    delete m_value;
    m_keyObject = keyObject;
    m_value = value;
    return *this;
}

MPersistentAssociation::~MPersistentAssociation()
{
    delete m_keyObject;
    delete m_value;
}

bool MPersistentAssociation::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // Equal class IDs are what permit the static_cast below.
    if (other == nullptr || other->isA() != isA() || other->key() != key()) return false;
    const auto* that = static_cast<const MPersistentAssociation*>(other);
    return same(m_keyObject, that->m_keyObject) && same(m_value, that->m_value);
}

template <class Sink>
void MPersistentAssociation::saveFields(Sink& sink) const
{
    // The order is fixed: restoreFields reads the version, the key object and then the value.
    sink << version() << m_keyObject << m_value;
}

template <class Source>
void MPersistentAssociation::restoreFields(Source& source)
{
    // With another version or a failed source, both current objects stay as they were.
    if (!readVersion(source)) return;
    delete m_keyObject;
    m_keyObject = restoreOwnedObject(source);
    delete m_value;
    m_value = restoreOwnedObject(source);
}

template class MPersistentClass<MPersistentAssociation, MPersistentObject, ClassID::MPersistentAssociation>;
