#pragma once
#include <cstdint>

struct XLStream;

// Takes a stream's buffer (the PCL XL writer's or the PCL 5e buffer's)
// whenever it is full, and at each flush.
// When write returns, the buffer must be empty again: the sink itself sets
// writePos back to base and bytesLeft back to size (XLResetStreamBuffer).
class XLStreamSink {
public:
    virtual ~XLStreamSink() = default;
    virtual void write(XLStream* stream, int32_t userValue, const uint8_t* data, int32_t length) = 0;
};
