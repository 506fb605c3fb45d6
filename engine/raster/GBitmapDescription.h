#pragma once
#include "engine/foundation/GRect.h"

#include <cstdint>

class GPaletteTable;

enum GCompression : int32_t {
    eCompression_None = 0,
    eCompression_RLE4 = 1,
    eCompression_RLE8 = 2,
    eCompression_LZW = 3
};

// Output formats of a bitmap row.
enum GRowFormat : int32_t {
    eRowFormat_Gray = 0,
    eRowFormat_GrayInverted = 1,
    eRowFormat_BGR = 2,
    eRowFormat_RGB = 3,
    eRowFormat_Inverted = 4
};

// What a bitmap body is made from. The palette passes to the body; the data
// passes to it when `owned` is 1 (allocated with new[]), else it is borrowed
// and must outlive every handle on the body.
struct GBitmapDescription {
    int32_t owned = 0;
    uint8_t* data = nullptr;
    // Bytes at data; for compressed data the compressed length.
    uint32_t dataSize = 0;
    // Rows are padded to a multiple of this many bytes.
    uint8_t rowAlignment = 1;
    GRect bounds;
    uint8_t bitsPerPixel = 1;
    uint8_t planes = 1;
    // 1: the first component of a pixel is red; otherwise blue.
    int32_t rgbOrder = 0;
    int32_t compression = eCompression_None;
    GPaletteTable* palette = nullptr;
    // Non-zero: the first stored row is the bottom row.
    int32_t bottomUp = 0;
    // Non-zero: the masks give the channels of 16- and 32-bit pixels.
    int32_t hasMasks = 0;
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0;
    uint16_t segmentIncrement = 0;
    int16_t rowsPerSegment = 0;
    uint32_t extraValue = 0;
};
