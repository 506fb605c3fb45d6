#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GShortGraphicAttribute.h"

#include <cstdint>

// The halftone choice; a device maps it through its halftone table.
class GHalftone : public MPersistentClass<GHalftone, GShortGraphicAttribute, ClassID::GHalftone> {
public:
    GHalftone() = default;
    GHalftone(int32_t value, const int32_t& key) : MPersistentClass(key), m_value(value) { }
    GHalftone(const GHalftone& other) = default;
    GHalftone& operator=(const GHalftone& other) = default;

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

    int32_t m_value = 40;
};

extern template class MPersistentClass<GHalftone, GShortGraphicAttribute, ClassID::GHalftone>;
