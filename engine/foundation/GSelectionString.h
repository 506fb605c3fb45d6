#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

// A narrow string with a 16-bit value, as the PJL writer and the generators
// read them from settings.
class GSelectionString : public MPersistentClass<GSelectionString, MPersistentObject, ClassID::GSelectionString> {
public:
    GSelectionString() = default;
    GSelectionString(const char* text, uint16_t value, const int32_t& key);
    GSelectionString(const GSelectionString& other) = default;
    GSelectionString& operator=(const GSelectionString& other);

    // Same class and key, equal values and strings.
    bool isEquivalent(const MPersistentObject* other) const override;

    RWCString& string() { return m_string; }
    const RWCString& string() const { return m_string; }
    uint16_t value() const { return m_value; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint16_t m_value = 0;
    RWCString m_string;
};

extern template class MPersistentClass<GSelectionString, MPersistentObject, ClassID::GSelectionString>;
