#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"

#include <cstdint>

// Describes one printer management object: a wide name, a type and a value.
class GPMLDescriptor : public MPersistentClass<GPMLDescriptor, MPersistentObject, ClassID::GPMLDescriptor> {
public:
    GPMLDescriptor() = default;
    GPMLDescriptor(const RWWString& name, int32_t type);
    GPMLDescriptor(const RWWString& name, int32_t type, const RWCString& value);
    GPMLDescriptor(const GPMLDescriptor& other) = default;

    // Same class and key and equal names; the type and value are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;

    const RWWString& name() const { return m_name; }
    int32_t type() const { return m_type; }
    const RWCString& value() const { return m_value; }
    void setName(const RWWString& name, int32_t type);
    void setValue(const RWCString& value) { m_value = value; }
    // The names compared exactly.
    bool operator<(const GPMLDescriptor& other) const { return m_name.str() < other.m_name.str(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWWString m_name;
    int32_t m_type = 0;
    RWCString m_value;
};

extern template class MPersistentClass<GPMLDescriptor, MPersistentObject, ClassID::GPMLDescriptor>;
