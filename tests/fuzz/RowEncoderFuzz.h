#pragma once
#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// Body of the fuzz target over the rows a bitmap sends through the row
// encoders. Byte 0 picks the pad multiple (bits 0-1: 1, 2, 4 or 8), the
// invert flag (bit 2), 1-bit pixels instead of 8-bit (bit 3) and repeated
// rows (bit 4: row n comes n % 3 + 1 times); bytes 1 and 2 the bytes of a
// row (1 to 2048); the rest makes the rows, piece by piece: a byte n below
// 0x80 takes the n + 1 bytes after it, any other repeats the byte after it
// n - 0x7F times. Each row goes through the run-length, delta-row and
// adaptive encoders, into a buffer of exactly the size each reports, and
// must come out as the plain byte-at-a-time encodings make it, or the body
// aborts.
void fuzzRowEncoders(const uint8_t* data, size_t size);

}  // namespace kv::fuzz
