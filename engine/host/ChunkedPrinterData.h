#pragma once
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::host {

// The calls a printer's data is written and read with: one typed value by
// name. Results are Win32 error codes (ERROR_FILE_NOT_FOUND for a missing
// value); a store that cannot delete a value answers ERROR_NOT_SUPPORTED
// from remove.
class PrinterValueStore {
public:
    virtual ~PrinterValueStore() = default;
    [[nodiscard]] virtual LONG get(std::u16string_view name, DWORD& type, std::vector<uint8_t>& data) const = 0;
    [[nodiscard]] virtual LONG set(std::u16string_view name, DWORD type, std::span<const uint8_t> data) = 0;
    [[nodiscard]] virtual LONG remove(std::u16string_view name) = 0;
};

// The platform's printer-data store as a value store.
class PrinterDataValues final : public PrinterValueStore {
public:
    explicit PrinterDataValues(platform::PrinterDataStore& store) : m_store(store) { }
    [[nodiscard]] LONG get(std::u16string_view name, DWORD& type, std::vector<uint8_t>& data) const override
    {
        return m_store.get(name, type, data);
    }
    [[nodiscard]] LONG set(std::u16string_view name, DWORD type, std::span<const uint8_t> data) override
    {
        return m_store.set(name, type, data);
    }
    [[nodiscard]] LONG remove(std::u16string_view name) override { return m_store.remove(name); }

private:
    platform::PrinterDataStore& m_store;
};

// Binary printer-data values as the driver keeps them: split into chunks of
// at most 248 bytes named "<name>:<i>" (REG_BINARY), with the chunk count
// L / 248 + 1 under the plain name (REG_DWORD), so a block that is a multiple
// of 248 bytes ends with an empty chunk. The count is written last and taken
// away first (removed, or set to 0 where the store cannot remove values, which
// reads as missing), so a reader never takes a half-written value for a whole
// one: a failed write leaves the value missing. Chunks an earlier, longer
// value left behind are removed where the store can remove them; elsewhere
// they stay and are never read.
class ChunkedPrinterData {
public:
    static constexpr uint32_t kChunkBytes = 248;
    // 1 MiB of data at most.
    static constexpr uint32_t kMaxChunks = (1u << 20) / kChunkBytes + 1;

    explicit ChunkedPrinterData(PrinterValueStore& store) : m_store(store) { }
    explicit ChunkedPrinterData(platform::PrinterDataStore& store) : m_own(store), m_store(*m_own) { }
    ChunkedPrinterData(const ChunkedPrinterData&) = delete;
    ChunkedPrinterData& operator=(const ChunkedPrinterData&) = delete;

    static std::u16string chunkName(std::u16string_view name, uint32_t index);

    // 1 on success, 0 on failure (also for a block past kMaxChunks chunks,
    // which leaves the old value in place).
    [[nodiscard]] int set(std::u16string_view name, const void* bytes, uint64_t size);
    // Without a buffer (or with size 0): 1 and count × 248 in `total`. With a
    // buffer of at least (count - 1) × 248 bytes: 1 and the exact size, or 0
    // for a missing or oversized chunk (total untouched). A smaller buffer: 0
    // and count × 248. A missing value (or a count of 0) answers 0.
    [[nodiscard]] int get(std::u16string_view name, void* buffer, uint32_t size, uint32_t& total) const;

private:
    uint32_t chunkCount(std::u16string_view name) const;

    std::optional<PrinterDataValues> m_own;
    PrinterValueStore& m_store;
};

}  // namespace kv::host
