#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "platform/rw/RWCString.h"

#include <cstdint>

// A text of the settings, kept as the bytes it was given.
class GStringAttribute : public MPersistentClass<GStringAttribute, GAttribute, ClassID::GStringAttribute> {
public:
    GStringAttribute() = default;
    // A null text gives the empty string.
    GStringAttribute(const char* text, const int32_t& key);
    GStringAttribute(const RWCString& text, const int32_t& key) : MPersistentClass(key), m_value(text) { }
    GStringAttribute(const GStringAttribute& other) = default;
    GStringAttribute& operator=(const GStringAttribute& other) = default;

    // Same class and key, and the same bytes.
    bool isEquivalent(const MPersistentObject* other) const override;
    // visitStringAttribute.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    const RWCString& value() const { return m_value; }
    void setValue(const RWCString& text) { m_value = text; }
    // A null text stores the empty string.
    void setValue(const char* text);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    RWCString m_value;
};

extern template class MPersistentClass<GStringAttribute, GAttribute, ClassID::GStringAttribute>;
