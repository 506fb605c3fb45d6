#pragma once
#include <cstdint>
#include <string_view>

// The attribute keys: 32-bit signed numbers that name every setting, device
// property and state. They are stored with the settings, so a number never
// changes meaning. Keys and class IDs are separate number spaces.
enum AttributeKey : int32_t {
#define KV_ATTRIBUTE_KEY(name, number) eAttr_##name = number,
#define KV_ATTRIBUTE_ALIAS(name, number) eAttr_##name = number,
#include "engine/attributes/AttributeKeyList.def"
#undef KV_ATTRIBUTE_KEY
#undef KV_ATTRIBUTE_ALIAS
};

// The name of a key, or null for a number without one. A
// number with several names answers its first one.
const char* attributeKeyName(int32_t key);

// The number of a key named with or without its "eAttr_" prefix, aliases
// included, or by the numbered name keys once had ("Key909"); false for a
// name that is not a key.
bool attributeKeyFromName(std::string_view name, int32_t& key);
