/*
 * Turns settings entries into plain numbers and texts by testing their class with dynamic_cast. A
 * null entry fails each cast, so lookup and reading chain without checks between them, and a
 * missing key comes out as no number or a null text. The one writer changes an existing number in
 * place or inserts a new attribute.
 */
#include "engine/attributes/SettingReader.h"

#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValue32Attribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/GSelectionString.h"
#include "engine/foundation/MPersistentObject.h"

std::optional<int16_t> AttributeNumber(const MPersistentObject* entry)
{
    if (const auto* value = dynamic_cast<const GValueAttribute*>(entry)) return value->value();
    if (const auto* range = dynamic_cast<const GRangeAttribute*>(entry)) return range->value();
    return std::nullopt;
}

std::optional<int16_t> ChosenAttributeNumber(const MPersistentObject* entry)
{
    // Only one level is looked through: a current choice that is itself a choice attribute gives
    // no number.
    if (const auto* choices = dynamic_cast<const GEnumAttribute*>(entry)) entry = choices->current();
    return AttributeNumber(entry);
}

std::optional<int32_t> SettingNumber(const MPersistentObject* entry)
{
    // The test is for presence, not value, so a stored 0 is returned as 0.
    if (const std::optional<int16_t> small = AttributeNumber(entry)) return *small;
    // Values above 2147483647 come out negative: 4294967295 is read as -1.
    if (const auto* wide = dynamic_cast<const GValue32Attribute*>(entry)) return static_cast<int32_t>(wide->value());
    return std::nullopt;
}

const RWCString* SettingText(const MPersistentObject* entry)
{
    // The pointer leads into the entry itself, so it must not be used after the entry is deleted,
    // and it sees later changes of the text.
    if (const auto* text = dynamic_cast<const GStringAttribute*>(entry)) return &text->value();
    if (const auto* selection = dynamic_cast<const GSelectionString*>(entry)) return &selection->string();
    return nullptr;
}

MPersistentObject* SettingEntry(const MPersistentObject* tree, int32_t key)
{
    return tree != nullptr ? tree->findByKey(key) : nullptr;
}

std::optional<int16_t> SettingNumberIn(const MPersistentObject* tree, int32_t key)
{
    return ChosenAttributeNumber(SettingEntry(tree, key));
}

const RWCString* SettingTextIn(const MPersistentObject* tree, int32_t key)
{
    return SettingText(SettingEntry(tree, key));
}

void SetAttributeNumber(MPersistentObject* tree, int32_t key, int16_t number)
{
    if (tree == nullptr) return;
    MPersistentObject* entry = tree->findByKey(key);
    if (auto* value = dynamic_cast<GValueAttribute*>(entry)) {
        value->setValue(number);
    } else if (auto* range = dynamic_cast<GRangeAttribute*>(entry)) {
        range->setValue(number);
    } else {
        tree->insert(new GValueAttribute(number, key));
    }
}
