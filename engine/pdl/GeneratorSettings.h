#pragma once
#include <cstdint>
#include <optional>

class MPersistentObject;
class RWCString;

// How the generators read a job's settings: the number of a value, 32-bit
// value or range attribute, and the text of a string attribute or selection
// string. Any other object, or none, has neither.
std::optional<int32_t> SettingNumber(const MPersistentObject* entry);
const RWCString* SettingText(const MPersistentObject* entry);
// The entry under `key` directly below `composite` or deeper; null when
// either is missing.
MPersistentObject* SettingEntry(const MPersistentObject* composite, int32_t key);
