#include "engine/attributes/AttributeKeys.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

struct KeyName {
    int32_t key;
    const char* name;
};

// Aliases are left out: a number answers its first name.
constexpr KeyName kNames[] = {
#define KV_ATTRIBUTE_KEY(name, number) {number, "eAttr_" #name},
#define KV_ATTRIBUTE_ALIAS(name, number)
#include "engine/attributes/AttributeKeyList.def"
#undef KV_ATTRIBUTE_KEY
#undef KV_ATTRIBUTE_ALIAS
};

// The lookup below is a binary search.
constexpr bool inNumberOrder()
{
    for (size_t i = 1; i < std::size(kNames); ++i) {
        if (kNames[i - 1].key >= kNames[i].key) return false;
    }
    return true;
}
static_assert(inNumberOrder(), "the attribute keys are listed in number order, each number once");

// Every name, aliases included, for the lookup by name.
constexpr KeyName kAllNames[] = {
#define KV_ATTRIBUTE_KEY(name, number) {number, #name},
#define KV_ATTRIBUTE_ALIAS(name, number) {number, #name},
#include "engine/attributes/AttributeKeyList.def"
#undef KV_ATTRIBUTE_KEY
#undef KV_ATTRIBUTE_ALIAS
};

}  // namespace

const char* attributeKeyName(int32_t key)
{
    const auto* found = std::lower_bound(
        std::begin(kNames), std::end(kNames), key, [](const KeyName& entry, int32_t k) { return entry.key < k; });
    return found != std::end(kNames) && found->key == key ? found->name : nullptr;
}

bool attributeKeyFromName(std::string_view name, int32_t& key)
{
    if (name.starts_with("eAttr_")) name.remove_prefix(6);
    for (const KeyName& entry : kAllNames) {
        if (name == entry.name) {
            key = entry.key;
            return true;
        }
    }
    // Keys were once named by their number ("Key909", "JobGroup363"), and
    // model sources written then still say so: such a name finds the key
    // when the number is one of the list's.
    for (const std::string_view prefix : {"Key", "JobGroup", "CapabilityTable", "GraphicBundleItem"}) {
        if (!name.starts_with(prefix)) continue;
        const std::string_view digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 4 || digits[0] == '0') return false;
        int32_t number = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') return false;
            number = number * 10 + (c - '0');
        }
        if (attributeKeyName(number) == nullptr) return false;
        key = number;
        return true;
    }
    return false;
}
