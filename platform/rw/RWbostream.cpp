/*
 * Writes fixed-width values by splitting them with shifts, lowest byte first. Signed values go
 * through the unsigned type of the same width, which keeps their bit pattern. putString adds a
 * length of its own, while putBytes and putWide add none, so their reader must learn the count
 * another way.
 */
#include "platform/rw/RWbostream.h"

RWbostream::RWbostream(std::ostream& out) : RWvostream(out) { }

void RWbostream::putChar(char c) { write(c); }

void RWbostream::put(int16_t value) { putWord(static_cast<uint16_t>(value)); }

void RWbostream::put(uint16_t value) { putWord(value); }

void RWbostream::put(int32_t value) { putLong(static_cast<uint32_t>(value)); }

void RWbostream::put(uint32_t value) { putLong(value); }

void RWbostream::putBytes(const char* data, size_t n) { write(data, n); }

void RWbostream::putString(const char* data, size_t n)
{
    putLong(static_cast<uint32_t>(n));
    write(data, n);
}

void RWbostream::putWide(const char16_t* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        putWord(static_cast<uint16_t>(data[i]));
}

void RWbostream::putWord(uint16_t value)
{
    const char bytes[2] = {static_cast<char>(value), static_cast<char>(value >> 8)};
    write(bytes, 2);
}

void RWbostream::putLong(uint32_t value)
{
    // 0x01020304 goes out as 04 03 02 01.
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
        static_cast<char>(value >> 24)};
    write(bytes, 4);
}
