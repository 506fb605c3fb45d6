#pragma once
#include "platform/registry/HiveFile.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

// The printer data of one printer: typed values by name, kept in a file under
// the state root and shared by every process of the user (the driver, its
// user interface and the spooler read and write the same values). Printer
// names and value names compare without regard to case; values enumerate in
// the order they were first set. Results are Win32 error codes:
// ERROR_INVALID_PRINTER_NAME for an empty or over-long printer name,
// ERROR_FILE_NOT_FOUND for a missing value, ERROR_INVALID_PARAMETER for an
// over-long value name or value, ERROR_BADDB for a damaged store,
// ERROR_NOT_ENOUGH_QUOTA for a value that would make the store larger than
// it may grow (HiveFile::kMaxFileBytes).
class PrinterDataStore {
public:
    static constexpr size_t kMaxPrinterNameChars = 220;
    static constexpr size_t kMaxValueNameChars = 16383;
    static constexpr size_t kMaxValueBytes = 1u << 20;

    explicit PrinterDataStore(std::string printerName);  // UTF-8

    [[nodiscard]] LONG get(std::u16string_view valueName, DWORD& type, std::vector<uint8_t>& data) const;
    [[nodiscard]] LONG set(std::u16string_view valueName, DWORD type, std::span<const uint8_t> data);
    [[nodiscard]] LONG remove(std::u16string_view valueName);
    [[nodiscard]] LONG enumerate(std::vector<RegistryValue>& values) const;

private:
    [[nodiscard]] LONG file(HiveFile& out) const;

    std::string m_printerName;
};

}  // namespace kv::platform
