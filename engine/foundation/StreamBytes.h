#pragma once
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cstdint>

// Raw byte blocks and 8-bit values in the stored forms, on every sink and
// source a persistent class's field writer and reader run on.

inline void putBlock(RWvostream& stream, const uint8_t* data, uint32_t n)
{
    stream.putBytes(reinterpret_cast<const char*>(data), n);
}

inline void putBlock(RWFile& file, const uint8_t* data, uint32_t n)
{
    if (!file.Write(reinterpret_cast<const char*>(data), n)) file.setFail("write failed");
}

inline void putBlock(RWSizeCounter& counter, const uint8_t* data, uint32_t n)
{
    (void)counter.Write(reinterpret_cast<const char*>(data), n);
}

inline void getBlock(RWvistream& stream, uint8_t* data, uint32_t n)
{
    stream.getBytes(reinterpret_cast<char*>(data), n);
}

inline void getBlock(RWFile& file, uint8_t* data, uint32_t n) { (void)file.Read(reinterpret_cast<char*>(data), n); }

template <class Sink>
void putByte(Sink& sink, uint8_t value)
{
    sink << static_cast<char>(value);
}

template <class Source>
uint8_t getByte(Source& source)
{
    char c = 0;
    source >> c;
    return static_cast<uint8_t>(c);
}
