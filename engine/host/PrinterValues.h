#pragma once
#include "engine/host/ChunkedPrinterData.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::host {

// Typed printer-data values over any value store, one rule per type, for
// the host's services and the rendering driver alike. Writers answer 1 on
// success, else 0.
int setDWordValue(PrinterValueStore& store, std::u16string_view name, uint32_t value);
// Written without a terminating NUL.
int setStringValue(PrinterValueStore& store, std::u16string_view name, std::u16string_view value);
// None when missing or not a 4-byte REG_DWORD.
std::optional<uint32_t> dWordValue(const PrinterValueStore& store, std::u16string_view name);
// A REG_SZ value up to its first NUL (writers elsewhere store one); none when
// missing, of another type or of no bytes.
std::optional<std::u16string> stringValue(const PrinterValueStore& store, std::u16string_view name);

// Files named in the system's form, as the platform services take them.
std::optional<std::filesystem::path> hostPathOf(const RWWString& path);
// Makes a new file, never over an existing one; 1 on success.
int createNewFile(const RWWString& path);
// A folder as text without a trailing separator (the root keeps its own).
RWWString directoryText(const std::filesystem::path& path);

}  // namespace kv::host
