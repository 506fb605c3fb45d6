#pragma once
#include "engine/pdl/XLStreamBuffer.h"

#include <cstdint>

// The PCL XL stream writer: PCL XL protocol class 2.0 in the binary
// little-endian binding, encoded into one memory buffer per stream that is
// handed to a sink whenever it fills up. It knows nothing of the engine's
// objects. Once errorCode is non-zero every writer returns without writing.
// The buffer record and its management are shared with the PCL 5e buffer.

// The text of a stream error code.
const char* XLErrorText(int16_t code);

// Whether an operator or attribute number is one the binding defines.
bool XLIsDefinedOperator(uint32_t number);
bool XLIsDefinedAttribute(uint32_t number);

// Operators and attribute markers.
void XLWriteOperator(XLStream* stream, uint32_t number);
void XLWriteAttribute(XLStream* stream, uint32_t number);

// Tagged scalars, pairs (x then y) and boxes (in the order given).
void XLWriteUByte(XLStream* stream, uint8_t value);
void XLWriteUInt16(XLStream* stream, uint16_t value);
void XLWriteUInt32(XLStream* stream, uint32_t value);
void XLWriteSInt16(XLStream* stream, int16_t value);
void XLWriteSInt32(XLStream* stream, int32_t value);
void XLWriteReal32(XLStream* stream, float value);
void XLWriteUByteXY(XLStream* stream, uint8_t x, uint8_t y);
void XLWriteUInt16XY(XLStream* stream, uint16_t x, uint16_t y);
void XLWriteUInt32XY(XLStream* stream, uint32_t x, uint32_t y);
void XLWriteSInt16XY(XLStream* stream, int16_t x, int16_t y);
void XLWriteSInt32XY(XLStream* stream, int32_t x, int32_t y);
void XLWriteReal32XY(XLStream* stream, float x, float y);
void XLWriteUByteBox(XLStream* stream, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void XLWriteUInt16Box(XLStream* stream, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom);
void XLWriteUInt32Box(XLStream* stream, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom);
void XLWriteSInt16Box(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom);
void XLWriteSInt32Box(XLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom);
void XLWriteReal32Box(XLStream* stream, float left, float top, float right, float bottom);

// Tagged arrays: tag, the uint16 element count (always as a tagged uint16),
// then the elements.
void XLWriteUByteArray(XLStream* stream, const uint8_t* data, uint16_t count);
void XLWriteUInt16Array(XLStream* stream, const uint16_t* data, uint16_t count);
void XLWriteUInt32Array(XLStream* stream, const uint32_t* data, uint16_t count);
void XLWriteSInt16Array(XLStream* stream, const int16_t* data, uint16_t count);
void XLWriteSInt32Array(XLStream* stream, const int32_t* data, uint16_t count);
void XLWriteReal32Array(XLStream* stream, const float* data, uint16_t count);
// A ubyte array of the low bytes of 16-bit elements.
void XLWriteUByteArrayFromUInt16(XLStream* stream, const uint16_t* data, uint16_t count);
// A sint16 array as a ubyte array when every value lies in 0 to 255.
void XLWriteSInt16ArrayAsBytesWhenTheyFit(XLStream* stream, const int16_t* data, uint16_t count);

// Block writes, for a writer that puts several values in one go. XLRoomFor
// answers writePos when `bytes` more bytes fit the room left and the stream
// has not failed, else null: the writer then writes the values one by one
// with the writers above, the sink taking each full buffer. Either way the
// same bytes go out. The XLStore writers put the values the writers above
// write at `out` and answer the end of what they stored; XLAdvanceTo then
// takes the buffer up to that end. Operator and attribute numbers stored
// are ones the binding defines.
uint8_t* XLRoomFor(XLStream* stream, uint32_t bytes);
void XLAdvanceTo(XLStream* stream, uint8_t* end);
uint8_t* XLStoreOperator(uint8_t* out, uint8_t number);
uint8_t* XLStoreAttribute(uint8_t* out, uint8_t number);
uint8_t* XLStoreSInt16XY(uint8_t* out, int16_t x, int16_t y);
uint8_t* XLStoreUByteArray(uint8_t* out, const uint8_t* data, uint16_t count);
uint8_t* XLStoreUInt16Array(uint8_t* out, const uint16_t* data, uint16_t count);
uint8_t* XLStoreSInt16Array(uint8_t* out, const int16_t* data, uint16_t count);
// Needs room for the sint16 array, 4 + 2 * count bytes, whatever it stores.
uint8_t* XLStoreSInt16ArrayAsBytesWhenTheyFit(uint8_t* out, const int16_t* data, uint16_t count);

// Embedded data prefixes: the short form below 256 bytes, else the long form;
// or always the long form. XLWriteEmbeddedData writes the long form and the
// bytes.
void XLWriteDataLength(XLStream* stream, uint32_t length);
void XLWriteDataLength32(XLStream* stream, uint32_t length);
void XLWriteEmbeddedData(XLStream* stream, const uint8_t* data, uint32_t length);

// Untagged values: the contents of embedded data blocks.
void XLWriteRawByte(XLStream* stream, uint8_t value);
void XLWriteRawUInt16(XLStream* stream, uint16_t value);
void XLWriteRawUInt32(XLStream* stream, uint32_t value);
void XLWriteRawReal32(XLStream* stream, float value);
void XLWriteRawBytes(XLStream* stream, const uint8_t* data, uint32_t length);
void XLWriteRawBytesFromUInt16(XLStream* stream, const uint16_t* data, uint32_t count);
void XLWriteRawUInt16Array(XLStream* stream, const uint16_t* data, uint32_t count);
void XLWriteRawUInt32Array(XLStream* stream, const uint32_t* data, uint32_t count);
// The same words most significant byte first, as TrueType data keeps them.
void XLWriteRawUInt16BigEndian(XLStream* stream, uint16_t value);
void XLWriteRawUInt32BigEndian(XLStream* stream, uint32_t value);
void XLWriteRawUInt16ArrayBigEndian(XLStream* stream, const uint16_t* data, uint32_t count);
void XLWriteRawUInt32ArrayBigEndian(XLStream* stream, const uint32_t* data, uint32_t count);

// Embedded data blocks of 16-bit or 32-bit elements: the long form with the
// length in bytes, then the elements little-endian.
void XLWriteEmbeddedUInt16Array(XLStream* stream, const uint16_t* data, uint32_t count);
void XLWriteEmbeddedUInt32Array(XLStream* stream, const uint32_t* data, uint32_t count);

// Run-length data (compression mode 1: PackBits packets). The measuring
// pass answers the bytes the writing pass then writes raw, so that a caller
// can put the embedded data length first.
uint32_t XLRunLengthSize(const uint8_t* data, uint32_t length);
void XLWriteRunLength(XLStream* stream, const uint8_t* data, uint32_t length);

// ") KV-PCL XL;<class>;<revision>;Comment<comment>" and a line feed.
void XLWriteStreamHeader(
    XLStream* stream, int protocolClass, int revision, const char* comment, uint32_t commentLength);
