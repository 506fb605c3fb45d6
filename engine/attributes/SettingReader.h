#pragma once
#include <cstdint>
#include <optional>

class MPersistentObject;
class RWCString;

// How every part of the system reads and writes numbers and texts in a
// settings tree. Readers take the entry itself (null when missing); the
// `...In` forms look `key` up in `tree` (anywhere below it) first.

// The 16-bit number a value or range attribute holds; none for any other
// object or for null.
std::optional<int16_t> AttributeNumber(const MPersistentObject* entry);

// The same, looking through a choice (enumeration) attribute to its current
// choice first.
std::optional<int16_t> ChosenAttributeNumber(const MPersistentObject* entry);

// The number of a value, 32-bit value or range attribute.
std::optional<int32_t> SettingNumber(const MPersistentObject* entry);

// The text of a string attribute or selection string; null for any other
// object.
const RWCString* SettingText(const MPersistentObject* entry);

// The entry under `key` in `tree` or deeper; null when either is missing.
MPersistentObject* SettingEntry(const MPersistentObject* tree, int32_t key);

// The number under `key` in `tree`, looking through a choice to its current
// choice (as `ChosenAttributeNumber`).
std::optional<int16_t> SettingNumberIn(const MPersistentObject* tree, int32_t key);

// The text of the string attribute or selection string under `key`.
const RWCString* SettingTextIn(const MPersistentObject* tree, int32_t key);

// Sets the number of the value or range attribute under `key` in `tree`
// (found anywhere in it), adding a value attribute at its top when there is
// none. Nothing for a null tree.
void SetAttributeNumber(MPersistentObject* tree, int32_t key, int16_t number);
