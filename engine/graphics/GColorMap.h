#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GShortGraphicAttribute.h"

#include <cstdint>

// The colour-map choice; a device maps it through its colour-map table.
class GColorMap : public MPersistentClass<GColorMap, GShortGraphicAttribute, ClassID::GColorMap> {
public:
    GColorMap() = default;
    GColorMap(int32_t value, const int32_t& key) : MPersistentClass(key), m_value(value) { }
    GColorMap(const GColorMap& other) = default;
    GColorMap& operator=(const GColorMap& other) = default;

    [[nodiscard]] uint16_t sendTo(GPeripheral* peripheral) override;
    // Equal values; keys are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    uint16_t applyTo(const GCountedPtr& configuration) const override;
    // The low 16 bits of the stored value.
    uint16_t value() const override { return static_cast<uint16_t>(m_value); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_value = 15;
};

extern template class MPersistentClass<GColorMap, GShortGraphicAttribute, ClassID::GColorMap>;
