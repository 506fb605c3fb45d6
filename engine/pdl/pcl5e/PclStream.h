#pragma once
#include "engine/pdl/XLStreamBuffer.h"

#include <cstdint>

class XLStreamSink;

// The PCL 5e output buffer: the PCL XL stream record with write routines of
// its own for plain bytes. A full buffer is handed to the sink, which passes
// the bytes on and marks the buffer empty before it returns. While the
// stream's error code is non-zero every write is dropped.

// A new stream of `size` bytes; none when the size is 0, the sink is missing
// or memory runs out.
XLStream* PclCreateStream(int32_t size, XLStreamSink* sink, int32_t userValue);
// Frees the buffer and the record (what is still buffered is dropped) and
// answers the bytes accepted since creation.
int32_t PclFreeStream(XLStream* stream);
// Hands the used part of the buffer to the sink, even when it is empty.
void PclFlushStream(XLStream* stream);
void PclWriteBytes(XLStream* stream, const uint8_t* data, uint32_t length);
XLStream* PclWriteByte(XLStream* stream, uint8_t byte);
// Announces a block of `length` bytes about to be written; nothing to do for
// this buffer.
void PclReserve(XLStream* stream, uint32_t length);
