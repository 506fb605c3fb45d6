#pragma once
#include "engine/attributes/GAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// The colour-smart choices: two settings (0 to 255) for each of three object
// kinds (0 text, 1 graphics, 2 photos). Page filters and generators turn
// them into halftone and colour-map choices through device lookups. Sending
// it visits no hook.
class GColorSmartAttribute : public MPersistentClass<GColorSmartAttribute, GAttribute, ClassID::GColorSmartAttribute> {
public:
    static constexpr int kKinds = 3;
    static constexpr int kSettings = 2;

    // The defaults of the key constructor with key 0; a restore follows.
    GColorSmartAttribute() : GColorSmartAttribute(0) { }
    // First settings 15, 21, 31 (16, 22, 32 for key 227); second 40, 50, 62.
    explicit GColorSmartAttribute(const int32_t& key);
    // Kind 0 first and second, kind 1 first and second, kind 2 first and
    // second.
    GColorSmartAttribute(const int32_t& key, uint8_t kind0First, uint8_t kind0Second, uint8_t kind1First,
        uint8_t kind1Second, uint8_t kind2First, uint8_t kind2Second);
    GColorSmartAttribute(const GColorSmartAttribute& other) = default;
    GColorSmartAttribute& operator=(const GColorSmartAttribute& other) = default;

    // Same class and key, and the same six settings.
    bool isEquivalent(const MPersistentObject* other) const override;
    // Answers 0 without visiting.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    // Same class and settings; keys are not compared.
    bool operator==(const GColorSmartAttribute& other) const;
    // Only the six settings.
    void copySettings(const GColorSmartAttribute& other);
    // 1 with `setting` filled; 0, leaving it alone, for a kind outside 0 to 2
    // or an index outside 0 to 1.
    [[nodiscard]] int getSetting(int kind, int index, uint8_t& setting) const;
    // 1 when stored; 0 for a kind or index out of range.
    [[nodiscard]] int setSetting(int kind, int index, uint8_t setting);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint8_t m_settings[kSettings][kKinds] = {};
};

extern template class MPersistentClass<GColorSmartAttribute, GAttribute, ClassID::GColorSmartAttribute>;
