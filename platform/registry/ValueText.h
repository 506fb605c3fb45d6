#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace kv::platform {

// Text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are stored as UTF-16LE;
// narrow callers give and see them in the ANSI code page. Other types pass
// through unchanged.
std::vector<uint8_t> storedFromAnsi(DWORD type, std::span<const uint8_t> data);
std::vector<uint8_t> ansiFromStored(DWORD type, const std::vector<uint8_t>& data);

}  // namespace kv::platform
