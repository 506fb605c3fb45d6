/*
 * Buffers PCL 5e bytes in an XL stream record and hands them to its sink. A buffer that becomes
 * full is passed on when the next byte arrives, so the last bytes need PclFlushStream before
 * PclFreeStream.
 */
#include "engine/pdl/pcl5e/PclStream.h"

#include "engine/pdl/XLStreamSink.h"

#include <algorithm>
#include <cstring>

namespace {

// Hands a full buffer to the sink. A sink that leaves no room stops the
// stream rather than letting a write run past the buffer's end.
bool pclMakeRoom(XLStream* stream)
{
    if (stream->bytesLeft > 0) return true;
    if (stream->sink != nullptr)
        stream->sink->write(stream, stream->userValue, stream->base, stream->size - stream->bytesLeft);
    // The sink may have set the error during its write, so it is tested again before the room is.
    if (stream->errorCode != 0) return false;
    if (stream->bytesLeft <= 0) {
        stream->errorCode = kXLBufferOverflow;
        ++stream->errorCount;
        return false;
    }
    return true;
}

}  // namespace

XLStream* PclCreateStream(int32_t size, XLStreamSink* sink, int32_t userValue)
{
    return XLCreateStream(size, sink, userValue);
}

int32_t PclFreeStream(XLStream* stream) { return XLFreeStream(stream); }

void PclFlushStream(XLStream* stream) { XLFlushStream(stream); }

void PclWriteBytes(XLStream* stream, const uint8_t* data, uint32_t length)
{
    if (stream == nullptr) return;
    while (length > 0) {
        if (stream->errorCode != 0 || !pclMakeRoom(stream)) return;
        // Takes what fits and loops for the rest: 10 bytes with 4 free go as 4, then 6 once the
        // sink has emptied a large enough buffer.
        const uint32_t n = std::min(length, static_cast<uint32_t>(stream->bytesLeft));
        std::memcpy(stream->writePos, data, n);
        stream->writePos += n;
        stream->bytesLeft -= static_cast<int32_t>(n);
        stream->totalWritten += static_cast<int32_t>(n);
        data += n;
        length -= n;
    }
}

XLStream* PclWriteByte(XLStream* stream, uint8_t byte)
{
    if (stream == nullptr || stream->errorCode != 0 || !pclMakeRoom(stream)) return stream;
    *stream->writePos++ = byte;
    // Room and total change together with the write position; pclMakeRoom derives the used length
    // from the room left.
    --stream->bytesLeft;
    ++stream->totalWritten;
    return stream;
}

void PclReserve(XLStream*, uint32_t) { }
