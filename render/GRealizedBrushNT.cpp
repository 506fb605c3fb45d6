#include "render/GRealizedBrushNT.h"

#include <cstring>

namespace {

void put16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void put32(uint8_t* at, uint32_t value)
{
    put16(at, static_cast<uint16_t>(value));
    put16(at + 2, static_cast<uint16_t>(value >> 16));
}
uint16_t get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
uint32_t get32(const uint8_t* at) { return get16(at) | static_cast<uint32_t>(get16(at + 2)) << 16; }

}  // namespace

uint32_t GRealizedBrushNT::recordSize(uint32_t colourCount, uint32_t bitsSize)
{
    const uint64_t size = uint64_t {kHeaderBytes} + 4ull * colourCount + bitsSize + 4;
    return size > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(size);
}

void GRealizedBrushNT::write(
    uint8_t* memory, uint32_t size, const uint32_t* colourTable, const uint8_t* patternBytes) const
{
    std::memset(memory, 0, size);
    put32(memory, kTag);
    put32(memory + 4, size);
    put16(memory + 8, colourCount);
    put16(memory + 10, kind);
    put16(memory + 12, bitsPerPixel);
    put32(memory + 16, height);
    put32(memory + 20, width);
    put32(memory + 24, bitsSize);
    put32(memory + 28, bottomUp);
    uint8_t* at = memory + kHeaderBytes;
    for (uint16_t i = 0; i < colourCount; ++i, at += 4)
        put32(at, colourTable[i]);
    if (bitsSize > 0) std::memcpy(at, patternBytes, bitsSize);
    put32(memory + size - 4, kTag);
}

std::optional<GRealizedBrushNT> GRealizedBrushNT::read(const void* memory)
{
    if (memory == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(memory);
    if (get32(bytes) != kTag) return std::nullopt;
    const uint32_t size = get32(bytes + 4);
    GRealizedBrushNT record;
    record.colourCount = get16(bytes + 8);
    record.kind = get16(bytes + 10);
    record.bitsPerPixel = get16(bytes + 12);
    record.height = get32(bytes + 16);
    record.width = get32(bytes + 20);
    record.bitsSize = get32(bytes + 24);
    record.bottomUp = get32(bytes + 28);
    if (size < kHeaderBytes + 4 || recordSize(record.colourCount, record.bitsSize) != size) return std::nullopt;
    if (get32(bytes + size - 4) != kTag) return std::nullopt;
    record.colours = bytes + kHeaderBytes;
    record.bits = record.colours + 4u * record.colourCount;
    return record;
}

uint32_t GRealizedBrushNT::colour(uint16_t index, uint32_t fallback) const
{
    return index < colourCount ? get32(colours + 4u * index) : fallback;
}
