/*
 * Allocates, drains and frees the memory buffer behind an output stream. Creation hands out an
 * empty buffer, a flush passes the used bytes to the sink and empties it, and freeing answers the
 * running total.
 */
#include "engine/pdl/XLStreamBuffer.h"

#include "engine/pdl/XLStreamSink.h"

#include <algorithm>
#include <new>

XLStream* XLCreateStream(int32_t size, XLStreamSink* sink, int32_t userValue)
{
    if (size <= 0 || sink == nullptr) return nullptr;
    auto* stream = new (std::nothrow) XLStream;
    if (stream == nullptr) return nullptr;
    stream->base = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (stream->base == nullptr) {
        delete stream;
        return nullptr;
    }
    stream->size = size;
    stream->end = stream->base + size;
    stream->sink = sink;
    stream->userValue = userValue;
    XLResetStreamBuffer(stream);
    return stream;
}

int32_t XLFreeStream(XLStream* stream)
{
    if (stream == nullptr) return 0;
    const int64_t total = stream->totalWritten;
    delete[] stream->base;
    delete stream;
    // The total is 64-bit, so 3 GiB answers INT32_MAX instead of a negative number.
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

void XLFlushStream(XLStream* stream)
{
    if (stream == nullptr || stream->sink == nullptr) return;
    // With a size of 4096 and 96 bytes left, 4000 bytes go out.
    stream->sink->write(stream, stream->userValue, stream->base, stream->size - stream->bytesLeft);
    XLResetStreamBuffer(stream);
}

void XLResetStreamBuffer(XLStream* stream)
{
    stream->writePos = stream->base;
    stream->bytesLeft = stream->size;
}
