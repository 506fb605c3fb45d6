#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// A switch or small number of the settings: a 16-bit signed value.
class GValueAttribute : public MPersistentClass<GValueAttribute, GAttribute, ClassID::GValueAttribute> {
public:
    GValueAttribute() = default;
    GValueAttribute(int16_t value, const int32_t& key) : MPersistentClass(key), m_value(value) { }
    GValueAttribute(const GValueAttribute& other) = default;
    GValueAttribute& operator=(const GValueAttribute& other) = default;

    // Same class, key and value.
    bool isEquivalent(const MPersistentObject* other) const override;
    RWClassID classID() const override;
    // visitValueAttribute; the changed flag stays as the hook leaves it.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    int16_t value() const { return m_value; }
    void setValue(int16_t value) { m_value = value; }
    // 1 for true, 0 for false.
    void setFlag(bool flag) { m_value = flag ? 1 : 0; }
    bool isSet() const { return m_value != 0; }
    bool isClear() const { return m_value == 0; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_value = 0;
};

extern template class MPersistentClass<GValueAttribute, GAttribute, ClassID::GValueAttribute>;
