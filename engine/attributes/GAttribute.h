#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

class GVisitor;

// A setting, device property or state: a persistent object found by its
// attribute key, with a changed flag that says whether it still has to be
// sent to a peripheral. Value setters of the typed attributes never touch the
// flag; construction, copying, merging, the marks and sending do.
class GAttribute : public MPersistentClass<GAttribute, MPersistentObject, ClassID::GAttribute> {
public:
    GAttribute() = default;
    explicit GAttribute(const int32_t& key) : MPersistentClass(key) { }
    // Key, serial number and changed flag.
    GAttribute(const GAttribute& other) = default;
    GAttribute& operator=(const GAttribute& other) = default;

    // When `other` isDifferent from this one, takes its key, serial number
    // and changed flag; the value stays.
    virtual void merge(GAttribute* other);
    // Hands the attribute to the visitor hook for its class and
    // answers the hook's status (0: success).
    [[nodiscard]] virtual uint16_t sendTo(GVisitor* visitor) = 0;

    int32_t isChanged() const { return m_changed; }
    void setChanged(int32_t changed) { m_changed = changed; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_changed = 1;
};

extern template class MPersistentClass<GAttribute, MPersistentObject, ClassID::GAttribute>;
