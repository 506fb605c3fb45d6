#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <span>

// KVSVC's own resources: the string table and the custom-typed data items,
// in US English, found by type and integer id.
namespace kv::svc {

inline constexpr uint16_t kResType_Capability = 555;  // capability data items

// This library's own module, whose compiled resources lie beside it.
HMODULE SvcModule();

// The bytes of a resource; empty when there is none of that type and id.
std::span<const uint8_t> FindSvcResource(uint16_t type, uint16_t id);

// Loads a string into buffer (size characters, cut and terminated) and
// answers the number of characters copied; 0 and an empty buffer when the
// string does not exist.
int LoadSvcString(uint32_t id, char* buffer, int size);

}  // namespace kv::svc
