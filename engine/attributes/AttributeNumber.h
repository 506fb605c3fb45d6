#pragma once
#include <cstdint>
#include <optional>

class MPersistentObject;

// The 16-bit number a value or range attribute holds; none for any other
// object or for null. Readers that also take 32-bit values or choices build
// on this one.
std::optional<int16_t> AttributeNumber(const MPersistentObject* entry);

// The same, looking through a choice (enumeration) attribute to its current
// choice first.
std::optional<int16_t> ChosenAttributeNumber(const MPersistentObject* entry);

// Sets the number of the value or range attribute under `key` in `tree`
// (found anywhere in it), adding a value attribute at its top when there is
// none. Nothing for a null tree.
void SetAttributeNumber(MPersistentObject* tree, int32_t key, int16_t number);
