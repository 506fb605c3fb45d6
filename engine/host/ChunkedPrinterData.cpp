/*
 * Stores one binary value as a run of small values plus a count, and joins them again on reading.
 * set invalidates the old count, writes the chunks and publishes the new count last; get relies on
 * that count, read through chunkCount, to know how many chunks to fetch. Both build the chunk
 * names with chunkName, so its format is part of the stored layout.
 */
#include "engine/host/ChunkedPrinterData.h"

#include "platform/registry/Registry.h"
#include "platform/registry/ValueText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kv::host {

std::u16string ChunkedPrinterData::chunkName(std::u16string_view name, uint32_t index)
{
    std::u16string result(name);
    result += u':';
    for (char c : std::to_string(index))
        result += static_cast<char16_t>(c);
    return result;
}

int ChunkedPrinterData::set(std::u16string_view name, const void* bytes, uint64_t size)
{
    // 500 bytes give 500 / 248 + 1 = 3 chunks of 248, 248 and 4 bytes; 496 bytes also give 3, the
    // last one empty.
    const uint64_t count = size / kChunkBytes + 1;
    if (count > kMaxChunks || (bytes == nullptr && size != 0)) return 0;
    // Must be read before the count is removed below, or the cleanup at the end would not know how
    // many old chunks exist.
    const uint32_t previous = chunkCount(name);

    const LONG removed = m_store.remove(name);
    const bool canRemove = removed != ERROR_NOT_SUPPORTED;
    if (!canRemove) {
        if (m_store.set(name, REG_DWORD, platform::dwordValue(0)) != ERROR_SUCCESS) return 0;
    } else if (removed != ERROR_SUCCESS && removed != ERROR_FILE_NOT_FOUND) {
        return 0;
    }
    const auto* at = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t offset = uint64_t(i) * kChunkBytes;
        const size_t length = static_cast<size_t>(std::min<uint64_t>(size - offset, kChunkBytes));
        if (m_store.set(chunkName(name, i), REG_BINARY, {at ? at + offset : at, length}) != ERROR_SUCCESS) return 0;
    }
    if (m_store.set(name, REG_DWORD, platform::dwordValue(static_cast<uint32_t>(count))) != ERROR_SUCCESS) return 0;
    // Chunks left by an earlier, longer value are never read; drop them.
    if (canRemove)
        for (uint32_t i = static_cast<uint32_t>(count); i < previous; ++i)
            (void)m_store.remove(chunkName(name, i));
    return 1;
}

int ChunkedPrinterData::get(std::u16string_view name, void* buffer, uint32_t size, uint32_t& total) const
{
    const uint32_t count = chunkCount(name);
    if (count == 0) return 0;
    // Cannot overflow: chunkCount caps the count at 4229, so the bound is at most 1,048,792.
    const uint32_t bound = count * kChunkBytes;
    if (buffer == nullptr || size == 0) {
        total = bound;
        return 1;
    }
    // Only the last chunk may be short, so three chunks need at least 496 bytes here; the loop
    // then checks each chunk's real length against the space left.
    if (size < (count - 1) * kChunkBytes) {
        total = bound;
        return 0;
    }
    auto* at = static_cast<uint8_t*>(buffer);
    uint32_t filled = 0;
    std::vector<uint8_t> chunk;
    for (uint32_t i = 0; i < count; ++i) {
        DWORD type = 0;
        if (m_store.get(chunkName(name, i), type, chunk) != ERROR_SUCCESS || type != REG_BINARY) return 0;
        if (chunk.size() > size - filled) return 0;
        if (!chunk.empty()) std::memcpy(at + filled, chunk.data(), chunk.size());
        filled += static_cast<uint32_t>(chunk.size());
    }
    total = filled;
    return 1;
}

// 0 for a missing, mistyped or implausible count.
uint32_t ChunkedPrinterData::chunkCount(std::u16string_view name) const
{
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (m_store.get(name, type, data) != ERROR_SUCCESS || type != REG_DWORD) return 0;
    const uint32_t count = platform::dwordOf(data).value_or(0);
    return count <= kMaxChunks ? count : 0;
}

}  // namespace kv::host
