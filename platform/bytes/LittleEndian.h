#pragma once
#include <cstdint>

namespace kv::platform {

// Little-endian fields at a place in a fixed record (a DEVMODE, a port or
// management-protocol packet, a spooler record). The caller has checked that the
// bytes are there; ByteReader and ByteWriter serve records read or written in
// order.
inline uint16_t LoadLittleEndian16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t LoadLittleEndian32(const uint8_t* p)
{
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
        (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t LoadLittleEndian64(const uint8_t* p)
{
    return LoadLittleEndian32(p) | (static_cast<uint64_t>(LoadLittleEndian32(p + 4)) << 32);
}

inline void StoreLittleEndian16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreLittleEndian32(uint8_t* p, uint32_t value)
{
    StoreLittleEndian16(p, static_cast<uint16_t>(value));
    StoreLittleEndian16(p + 2, static_cast<uint16_t>(value >> 16));
}

inline void StoreLittleEndian64(uint8_t* p, uint64_t value)
{
    StoreLittleEndian32(p, static_cast<uint32_t>(value));
    StoreLittleEndian32(p + 4, static_cast<uint32_t>(value >> 32));
}

}  // namespace kv::platform
