#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

// A key object paired with a value object. The association owns both outright
// (no reference counting): they die with it.
class MPersistentAssociation
    : public MPersistentClass<MPersistentAssociation, MPersistentObject, ClassID::MPersistentAssociation> {
public:
    MPersistentAssociation() = default;
    // Takes both objects as they are.
    MPersistentAssociation(MPersistentObject* keyObject, MPersistentObject* value, const int32_t& key);
    // A new root part (key 0, fresh serial number) and copies of both objects.
    MPersistentAssociation(const MPersistentAssociation& other);
    // Replaces both objects by copies of the other's; the root part stays.
    MPersistentAssociation& operator=(const MPersistentAssociation& other);
    ~MPersistentAssociation() override;

    // Same class, equal keys, and neither the key objects nor the values differ.
    bool isEquivalent(const MPersistentObject* other) const override;

    // Both still belong to the association.
    MPersistentObject* keyObject() const { return m_keyObject; }
    MPersistentObject* value() const { return m_value; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    MPersistentObject* m_keyObject = nullptr;
    MPersistentObject* m_value = nullptr;
};

extern template class MPersistentClass<MPersistentAssociation, MPersistentObject, ClassID::MPersistentAssociation>;
