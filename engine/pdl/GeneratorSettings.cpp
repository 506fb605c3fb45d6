/*
 * Reads settings out of persistent objects by testing their run-time class. A caller finds an
 * entry with SettingEntry and passes it on to a reader, which answers an empty result for other
 * classes.
 */
#include "engine/pdl/GeneratorSettings.h"

#include "engine/attributes/AttributeNumber.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValue32Attribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MPersistentObject.h"

std::optional<int32_t> SettingNumber(const MPersistentObject* entry)
{
    if (const std::optional<int16_t> small = AttributeNumber(entry)) return *small;
    if (const auto* wide = dynamic_cast<const GValue32Attribute*>(entry)) return static_cast<int32_t>(wide->value());
    return std::nullopt;
}

const RWCString* SettingText(const MPersistentObject* entry)
{
    // The result is the address of the object's own string, not a copy, so it must not outlive the
    // entry.
    if (const auto* text = dynamic_cast<const GStringAttribute*>(entry)) return &text->value();
    if (const auto* selection = dynamic_cast<const GSelectionString*>(entry)) return &selection->string();
    return nullptr;
}

MPersistentObject* SettingEntry(const MPersistentObject* composite, int32_t key)
{
    return composite != nullptr ? composite->findByKey(key) : nullptr;
}
