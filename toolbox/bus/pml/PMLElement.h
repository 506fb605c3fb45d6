#pragma once
#include <cstddef>
#include <cstdint>

// Low-level writers and readers of PML elements: a two-byte header (type in
// the upper six bits of byte 0, a 10-bit length in the lower two bits of
// byte 0 and all of byte 1) followed by the data. Readers take the end of the
// buffer and never read past it.

inline constexpr size_t kPMLMaxElementData = 1023;

struct PMLElement {
    uint8_t type = 0;
    const uint8_t* data = nullptr;
    uint16_t length = 0;
};

constexpr size_t PMLElementSize(size_t dataLength) { return 2 + dataLength; }

// Writes one element at out and advances it; false (nothing written) when the
// data is longer than 1023 bytes or does not fit before end.
[[nodiscard]] bool PutPMLElement(uint8_t type, const uint8_t* data, size_t length, uint8_t*& out, const uint8_t* end);

// Reads one element at in and advances past it; false (in unchanged) when the
// header or the data runs past end.
[[nodiscard]] bool GetPMLElement(const uint8_t*& in, const uint8_t* end, PMLElement& element);

// Integers (enumerations, signed integers, bit sets) travel in the shortest
// big-endian form: 0 has no bytes; a signed value keeps one 0x00 or 0xFF byte
// when needed for its sign.
size_t PMLIntegerSize(int64_t value, bool isSigned);

// Writes the shortest form of value; false when it does not fit before end.
[[nodiscard]] bool PutPMLInteger(int64_t value, bool isSigned, uint8_t*& out, const uint8_t* end);

// Reads length big-endian bytes (at most 4) at in; a signed value is
// sign-extended from its first byte. False when length exceeds 4 or the bytes
// run past end.
[[nodiscard]] bool GetPMLInteger(const uint8_t*& in, const uint8_t* end, size_t length, bool isSigned, int64_t& value);
