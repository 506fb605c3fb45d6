#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <span>

// The bytes of a module's RT_RCDATA resource by integer id; empty when the
// module or the resource is missing.
std::span<const uint8_t> FindResourceData(HMODULE module, uint32_t resourceId);

// The value of the first record with the key in a pair-table resource
// (RT_RCDATA: 8-byte records of a 32-bit key and a 32-bit value,
// little-endian); 0 when the resource or the key is missing.
uint32_t LookupResourcePair(HMODULE module, uint32_t resourceId, uint32_t key);

// The module's dialog template (RT_DIALOG) as CreateDialogIndirectParamA
// takes it; null when missing. It stays valid for the life of the process.
const void* LoadDialogTemplate(HMODULE module, uint32_t templateId);
