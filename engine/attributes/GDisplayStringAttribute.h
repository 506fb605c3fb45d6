#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A display string placed in an attribute tree under a key. Sending it
// visits no hook.
class GDisplayStringAttribute
    : public MPersistentClass<GDisplayStringAttribute, GAttribute, ClassID::GDisplayStringAttribute> {
public:
    GDisplayStringAttribute() = default;
    GDisplayStringAttribute(const int32_t& key, uint16_t id, const char* text, const char* secondText);
    GDisplayStringAttribute(uint16_t id, const char* text, const char* secondText);
    GDisplayStringAttribute(const GDisplayStringAttribute& other) = default;
    GDisplayStringAttribute& operator=(const GDisplayStringAttribute& other) = default;

    // Same class and key, and equivalent display strings.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 0 without visiting; the changed flag stays.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    const GDisplayString& displayString() const { return m_displayString; }
    GDisplayString& displayString() { return m_displayString; }
    void setDisplayString(const GDisplayString& displayString) { m_displayString = displayString; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GDisplayString m_displayString;
};

extern template class MPersistentClass<GDisplayStringAttribute, GAttribute, ClassID::GDisplayStringAttribute>;
