#pragma once
#include "platform/printerdata/PrinterDataStore.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::host {

// Binary printer-data values as the driver keeps them: split into chunks of
// at most 248 bytes named "<name>:<i>" (REG_BINARY), with the chunk count
// L / 248 + 1 under the plain name (REG_DWORD), so a block that is a multiple
// of 248 bytes ends with an empty chunk. The count is written last and
// removed first, so a reader never takes a half-written value for a whole
// one: a failed write leaves the value missing.
class ChunkedPrinterData {
public:
    static constexpr uint32_t kChunkBytes = 248;
    // 1 MiB of data at most.
    static constexpr uint32_t kMaxChunks = (1u << 20) / kChunkBytes + 1;

    explicit ChunkedPrinterData(platform::PrinterDataStore& store) : m_store(store) { }

    static std::u16string chunkName(std::u16string_view name, uint32_t index);

    // 1 on success, 0 on failure (also for a block past kMaxChunks chunks,
    // which leaves the old value in place).
    [[nodiscard]] int set(std::u16string_view name, const void* bytes, uint64_t size);
    // Without a buffer (or with size 0): 1 and count × 248 in `total`. With a
    // buffer of at least (count - 1) × 248 bytes: 1 and the exact size, or 0
    // for a missing or oversized chunk (total untouched). A smaller buffer: 0
    // and count × 248. A missing value answers 0.
    [[nodiscard]] int get(std::u16string_view name, void* buffer, uint32_t size, uint32_t& total) const;

private:
    uint32_t chunkCount(std::u16string_view name) const;

    platform::PrinterDataStore& m_store;
};

}  // namespace kv::host
