#pragma once
#include "platform/rw/RWCString.h"

#include <cstdint>

class GCountedPtr;
class MPersistentObject;

// Colour-smart choices and the device tables that turn them into device
// values. Object kinds: 0 text, 1 graphics, 2 images. Settings: 0 the
// colour-map choice, 1 the halftone choice.

// The colour-smart attribute's byte for the kind and setting in `settings`
// (key 295), 0 to 255; 0xFFFF when there is no such attribute or the kind or
// the setting is out of range.
uint16_t ReadColorSmartSetting(int kind, int setting, const MPersistentObject* settings);

// The value attribute that the association list under `key` of the
// configuration maps `index` to (the probe is a value attribute with key 0);
// 0 when the list or the entry is missing, or the entry holds another kind.
uint16_t LookupMappedValue(const int32_t& key, const GCountedPtr& configuration, uint16_t index);
// The same lookup for a string entry; empty when missing.
RWCString LookupMappedString(const int32_t& key, const GCountedPtr& configuration, uint16_t index);

// The device's halftone value for a choice (the table under key 533).
uint16_t LookupHalftoneValue(const GCountedPtr& configuration, uint16_t choice);
// The device's colour-map value for a choice (the table under key 537).
uint16_t LookupColorMapValue(const GCountedPtr& configuration, uint16_t choice);
