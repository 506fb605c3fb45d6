#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

// Field writers and readers for the bus's fixed little-endian records. The
// record functions check the remaining length once, then move field by field.
namespace BusRecordIO {

inline bool Fits(const uint8_t* at, const uint8_t* end, size_t size)
{
    return at <= end && static_cast<size_t>(end - at) >= size;
}

inline void PutByte(uint8_t value, uint8_t*& out)
{
    *out++ = value;
}

inline void PutWord(uint32_t value, uint8_t*& out)
{
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = static_cast<uint8_t>(value >> shift);
}

template <typename T>
void PutBytes(std::span<const T> bytes, uint8_t*& out)
{
    for (const T byte : bytes)
        *out++ = static_cast<uint8_t>(byte);
}

inline uint8_t GetByte(const uint8_t*& in)
{
    return *in++;
}

inline uint32_t GetWord(const uint8_t*& in)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<uint32_t>(*in++) << shift;
    return value;
}

template <typename T>
void GetBytes(const uint8_t*& in, std::span<T> bytes)
{
    for (T& byte : bytes)
        byte = static_cast<T>(*in++);
}

} // namespace BusRecordIO
