/*
 * Reads and writes the 16-bit number of value and range attributes alike, picking the class by
 * cast so that callers need not know it.
 */
#include "engine/attributes/AttributeNumber.h"

#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GValueAttribute.h"

std::optional<int16_t> AttributeNumber(const MPersistentObject* entry)
{
    if (const auto* value = dynamic_cast<const GValueAttribute*>(entry)) return value->value();
    if (const auto* range = dynamic_cast<const GRangeAttribute*>(entry)) return range->value();
    return std::nullopt;
}

std::optional<int16_t> ChosenAttributeNumber(const MPersistentObject* entry)
{
    // Only one level is looked through: a choice held as the current choice is not followed
    // further.
    if (const auto* choices = dynamic_cast<const GEnumAttribute*>(entry)) entry = choices->current();
    return AttributeNumber(entry);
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
        // Also reached when the key finds an object of another class, which is not removed first.
        tree->insert(new GValueAttribute(number, key));
    }
}
