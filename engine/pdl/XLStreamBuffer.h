#pragma once
#include <cstdint>

class XLStreamSink;

// The output buffer record of the PCL XL stream writer, which the PCL 5e
// buffer uses too with write routines of its own: one memory buffer per
// stream, handed to its sink whenever it fills up and at each flush. Once
// errorCode is non-zero every writer returns without writing.
struct XLStream {
    uint8_t* base = nullptr;
    int32_t size = 0;
    int32_t bytesLeft = 0;
    uint8_t* writePos = nullptr;
    uint8_t* end = nullptr;
    int64_t totalWritten = 0;  // past 2 GiB too
    int16_t errorCode = 0;
    int16_t errorCount = 0;
    XLStreamSink* sink = nullptr;
    int32_t userValue = 0;
};

// Error codes of a stream.
inline constexpr int16_t kXLNoError = 0;
inline constexpr int16_t kXLInitializationFailed = -1;
inline constexpr int16_t kXLUndefinedOperator = -2;
inline constexpr int16_t kXLUndefinedAttribute = -3;
inline constexpr int16_t kXLOutOfMemory = -4;
inline constexpr int16_t kXLZeroBufferSize = -5;
inline constexpr int16_t kXLBufferOverflow = -6;
inline constexpr int16_t kXLFlushFailed = -7;
inline constexpr int16_t kXLNoSink = -8;

// Stream management. XLCreateStream answers no stream when the size is 0,
// there is no sink, or memory runs out. XLFreeStream drops what is still
// buffered (it does not flush) and answers the total bytes written, at most
// INT32_MAX.
XLStream* XLCreateStream(int32_t size, XLStreamSink* sink, int32_t userValue);
int32_t XLFreeStream(XLStream* stream);
// Hands the used part of the buffer to the sink, even when it is empty, then
// empties the buffer.
void XLFlushStream(XLStream* stream);
// Empties the buffer; what a sink calls once it has taken the bytes.
void XLResetStreamBuffer(XLStream* stream);
