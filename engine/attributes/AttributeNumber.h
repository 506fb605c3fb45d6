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
