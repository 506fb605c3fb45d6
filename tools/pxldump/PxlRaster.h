#pragma once
#include "tools/pxldump/PxlElements.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Readers of the rows that ReadImage and ReadRastPattern blocks carry. Rows
// are padded to 32 bits; CompressMode 0 sends them as they are, CompressMode 1
// encodes each padded row on its own as run-length packets (a count byte n,
// then n + 1 literal bytes for n up to 127, or the next byte 257 - n times for
// n from 129; 128 is no packet). A fault throws a Failure naming the offset.
namespace pxldump {

constexpr uint8_t kCompressNone = 0;
constexpr uint8_t kCompressRunLength = 1;

// Bits per component of ColorDepth 0, 1 and 2; 0 for any other depth.
unsigned bitsOfColorDepth(uint32_t colorDepth);
// (width x bits + 31) / 32 x 4.
uint64_t paddedRowBytes(uint32_t width, unsigned bitsPerPixel);

// Checks that `data` decodes to exactly `rows` run-length rows of `rowBytes`
// bytes each.
void checkRunLengthRows(const Gathered& data, uint32_t rows, uint64_t rowBytes, size_t endOffset);
// Appends the rows that checked run-length data decodes to.
void appendRunLengthRows(const Gathered& data, uint32_t rows, uint64_t rowBytes, std::vector<uint8_t>& out);

}  // namespace pxldump
