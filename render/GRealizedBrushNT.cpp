/*
 * Packs a brush into one flat block and reads it back. recordSize fixes the length for both
 * directions: the block must have that many bytes before write fills it, and read recomputes the
 * length to check it. The result of read points into the block instead of copying, so the block
 * must outlive it.
 */
#include "render/GRealizedBrushNT.h"

#include "platform/bytes/LittleEndian.h"

#include <cstring>

uint32_t GRealizedBrushNT::recordSize(uint32_t colourCount, uint32_t bitsSize)
{
    // Summed in 64 bits so that large counts cannot wrap. Two colours and 32 pattern bytes give 32
    // + 8 + 32 + 4 = 76.
    const uint64_t size = uint64_t {kHeaderBytes} + 4ull * colourCount + bitsSize + 4;
    return size > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(size);
}

void GRealizedBrushNT::write(
    uint8_t* memory, uint32_t size, const uint32_t* colourTable, const uint8_t* patternBytes) const
{
    // Bytes 14 and 15 get their zero here; no store below touches them.
    std::memset(memory, 0, size);
    kv::platform::StoreLittleEndian32(memory, kTag);
    kv::platform::StoreLittleEndian32(memory + 4, size);
    kv::platform::StoreLittleEndian16(memory + 8, colourCount);
    kv::platform::StoreLittleEndian16(memory + 10, kind);
    kv::platform::StoreLittleEndian16(memory + 12, bitsPerPixel);
    kv::platform::StoreLittleEndian32(memory + 16, height);
    kv::platform::StoreLittleEndian32(memory + 20, width);
    kv::platform::StoreLittleEndian32(memory + 24, bitsSize);
    kv::platform::StoreLittleEndian32(memory + 28, bottomUp);
    uint8_t* at = memory + kHeaderBytes;
    for (uint16_t i = 0; i < colourCount; ++i, at += 4)
        kv::platform::StoreLittleEndian32(at, colourTable[i]);
    // The test lets patternBytes be null when the brush has no pattern bytes.
    if (bitsSize > 0) std::memcpy(at, patternBytes, bitsSize);
    // With a size from recordSize this falls right behind the pattern, at offset 72 of a 76-byte
    // record.
    kv::platform::StoreLittleEndian32(memory + size - 4, kTag);
}

std::optional<GRealizedBrushNT> GRealizedBrushNT::read(const void* memory)
{
    if (memory == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(memory);
    if (kv::platform::LoadLittleEndian32(bytes) != kTag) return std::nullopt;
    const uint32_t size = kv::platform::LoadLittleEndian32(bytes + 4);
    GRealizedBrushNT record;
    record.colourCount = kv::platform::LoadLittleEndian16(bytes + 8);
    record.kind = kv::platform::LoadLittleEndian16(bytes + 10);
    record.bitsPerPixel = kv::platform::LoadLittleEndian16(bytes + 12);
    record.height = kv::platform::LoadLittleEndian32(bytes + 16);
    record.width = kv::platform::LoadLittleEndian32(bytes + 20);
    record.bitsSize = kv::platform::LoadLittleEndian32(bytes + 24);
    record.bottomUp = kv::platform::LoadLittleEndian32(bytes + 28);
    // The stated size must equal the one its own counts give. An overflowing sum yields 0, which
    // cannot match a size of at least 36. Only then is the size used to find the tail tag.
    if (size < kHeaderBytes + 4 || recordSize(record.colourCount, record.bitsSize) != size) return std::nullopt;
    if (kv::platform::LoadLittleEndian32(bytes + size - 4) != kTag) return std::nullopt;
    record.colours = bytes + kHeaderBytes;
    record.bits = record.colours + 4u * record.colourCount;
    return record;
}

uint32_t GRealizedBrushNT::colour(uint16_t index, uint32_t fallback) const
{
    return index < colourCount ? kv::platform::LoadLittleEndian32(colours + 4u * index) : fallback;
}
