#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// Text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are stored as UTF-16LE;
// narrow callers give and see them in the ANSI code page. Other types pass
// through unchanged.
std::vector<uint8_t> storedFromAnsi(DWORD type, std::span<const uint8_t> data);
std::vector<uint8_t> ansiFromStored(DWORD type, const std::vector<uint8_t>& data);

// A REG_DWORD value's four little-endian bytes, and back: nothing unless the
// data is exactly four bytes.
std::vector<uint8_t> dwordValue(uint32_t value);
std::optional<uint32_t> dwordOf(std::span<const uint8_t> data);

// Text as a text value stores it, UTF-16LE units with no count, and back (an
// odd last byte is dropped).
std::vector<uint8_t> textValue(std::u16string_view text);
std::u16string textOf(std::span<const uint8_t> data);

}  // namespace kv::platform
