#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>

// The driver's realised brush, in the memory the graphics engine keeps for a
// brush (BRUSHOBJ_pvAllocRbrush). Little-endian fields, in order:
//
//   0  head tag 0x4446484D      16  height (32 bits, 0 for hatches)
//   4  size of the record        20  width (32 bits, 0 for hatches)
//   8  colour count (16 bits)    24  pattern bytes copied (32 bits)
//  10  kind (16 bits)            28  bottom-up (32 bits)
//  12  bits per pixel (16 bits)  32  colour table, 32 bits an entry
//  14  zero (16 bits)                then the pattern bytes
//
// and the tail tag 0x4446484D in the record's last four bytes. Kinds 0 to 5
// are the hatch styles, 6 a pattern brush.
struct GRealizedBrushNT {
    static constexpr uint32_t kTag = 0x4446484D;
    static constexpr uint16_t kPatternKind = 6;
    static constexpr size_t kHeaderBytes = 32;

    uint16_t colourCount = 0;
    uint16_t kind = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t height = 0;
    uint32_t width = 0;
    uint32_t bitsSize = 0;
    uint32_t bottomUp = 0;
    const uint8_t* colours = nullptr;  // colourCount entries, in the record
    const uint8_t* bits = nullptr;     // bitsSize bytes, in the record

    // The record's size for the fields; 0 when it passes 32 bits.
    static uint32_t recordSize(uint32_t colourCount, uint32_t bitsSize);
    // Writes the record into `memory` of `size` bytes (recordSize).
    void write(uint8_t* memory, uint32_t size, const uint32_t* colourTable, const uint8_t* patternBytes) const;
    // The record at `memory`, or none when a tag or a length disagrees.
    static std::optional<GRealizedBrushNT> read(const void* memory);
    // Colour-table entry `index`, or `fallback` past the table.
    uint32_t colour(uint16_t index, uint32_t fallback) const;
};
