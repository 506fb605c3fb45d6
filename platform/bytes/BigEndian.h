/*
 * Converts integers to and from bytes with the most significant byte first. It works by shifts on
 * single bytes, so neither the machine's own byte order nor the pointer's alignment matters. Wider
 * forms are built from narrower ones, high half first.
 */
#pragma once
#include <cstdint>
#include <vector>

namespace kv::platform {

// Big-endian fields, as font files and printer font headers keep them. The
// readers and the in-place writer take bytes the caller has checked to be
// there.
inline uint16_t ReadBigEndian16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

inline uint32_t ReadBigEndian32(const uint8_t* p)
{
    // Each high byte is widened before its shift: a plain byte becomes a signed int, and 0x80
    // shifted by 24 would not fit it. Bytes 12 34 56 78 give 0x12345678.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
        (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

inline uint64_t ReadBigEndian64(const uint8_t* p)
{
    return (static_cast<uint64_t>(ReadBigEndian32(p)) << 32) | ReadBigEndian32(p + 4);
}

inline void StoreBigEndian16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value >> 8);
    p[1] = static_cast<uint8_t>(value);
}

inline void StoreBigEndian32(uint8_t* p, uint32_t value)
{
    StoreBigEndian16(p, static_cast<uint16_t>(value >> 16));
    StoreBigEndian16(p + 2, static_cast<uint16_t>(value));
}

inline void StoreBigEndian64(uint8_t* p, uint64_t value)
{
    StoreBigEndian32(p, static_cast<uint32_t>(value >> 32));
    StoreBigEndian32(p + 4, static_cast<uint32_t>(value));
}

inline void AppendBigEndian16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline void AppendBigEndian32(std::vector<uint8_t>& out, uint32_t value)
{
    // The high half must go first, since the order of appending is the byte order.
    AppendBigEndian16(out, static_cast<uint16_t>(value >> 16));
    AppendBigEndian16(out, static_cast<uint16_t>(value));
}

}  // namespace kv::platform
