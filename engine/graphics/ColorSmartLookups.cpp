/*
 * Reads colour-smart choices from a settings object and maps indexes to device values through
 * association lists in a configuration. The value and string lookups share one search and differ
 * in the entry type they require and in what they return on a miss. The halftone and colour-map
 * lookups are the value lookup with a fixed table key.
 */
#include "engine/graphics/ColorSmartLookups.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MAssociationList.h"

namespace {

// The entry the table under `key` gives for `index`, or null.
const MPersistentObject* mappedEntry(const int32_t& key, const GCountedPtr& configuration, uint16_t index)
{
    const MPersistentObject* root = configuration.get();
    if (root == nullptr) return nullptr;
    const auto* table = dynamic_cast<const MAssociationList*>(root->findByKey(key));
    if (table == nullptr) return nullptr;
    // The list is searched with a temporary attribute as the key. The index becomes a signed
    // 16-bit number, so 65535 is looked up as -1.
    const GValueAttribute probe(static_cast<int16_t>(index), 0);
    return table->valueFor(&probe);
}

}  // namespace

uint16_t ReadColorSmartSetting(int kind, int setting, const MPersistentObject* settings)
{
    // Lies outside the byte range, so a stored 255 stays distinct from a missing setting.
    constexpr uint16_t kNoSetting = 0xFFFF;
    if (settings == nullptr) return kNoSetting;
    const auto* colorSmart = dynamic_cast<const GColorSmartAttribute*>(settings->findByKey(eAttr_ColorSmart));
    uint8_t value = 0;
    if (colorSmart == nullptr || colorSmart->getSetting(kind, setting, value) == 0) return kNoSetting;
    return value;
}

uint16_t LookupMappedValue(const int32_t& key, const GCountedPtr& configuration, uint16_t index)
{
    const auto* entry = dynamic_cast<const GValueAttribute*>(mappedEntry(key, configuration, index));
    // A null entry also passes through the cast as null, so every kind of miss ends in 0; a stored
    // 0 looks the same to the caller.
    return entry != nullptr ? static_cast<uint16_t>(entry->value()) : 0;
}

RWCString LookupMappedString(const int32_t& key, const GCountedPtr& configuration, uint16_t index)
{
    const auto* entry = dynamic_cast<const GStringAttribute*>(mappedEntry(key, configuration, index));
    return entry != nullptr ? entry->value() : RWCString();
}

uint16_t LookupHalftoneValue(const GCountedPtr& configuration, uint16_t choice)
{
    return LookupMappedValue(eAttr_ColorSmartHalftoneTable, configuration, choice);
}

uint16_t LookupColorMapValue(const GCountedPtr& configuration, uint16_t choice)
{
    return LookupMappedValue(eAttr_ColorSmartColorMapTable, configuration, choice);
}
