/*
 * Encodes PCL XL operators, attributes, tagged values and data blocks into a stream's memory
 * buffer and hands that buffer to the sink when the next piece does not fit. The public writers
 * choose a tag and go down to xlPutTagged, xlWriteArray or xlPutElements, which store an item
 * whole when it fits and otherwise piece by piece through xlMakeRoom and xlAdvance. Both ways
 * share writePos, bytesLeft and totalWritten and must give the same bytes. The first error stays
 * in errorCode and turns later writes into no-ops, so a caller can write a long sequence and look
 * at the code afterwards. The XLStore functions check nothing and belong between XLRoomFor and
 * XLAdvanceTo.
 */
#include "engine/pdl/pclxl/XLStream.h"

#include "engine/pdl/XLStreamSink.h"
#include "engine/raster/GRunLengthStage.h"
#include "platform/bytes/WordRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The six scalar tags run in the order of XLValueType, so a scalar tag is 0xC0 plus the type's
// offset.
constexpr uint8_t kXLTagUByte = 0xC0;
constexpr uint8_t kXLTagUInt16 = 0xC1;
constexpr uint8_t kXLTagUInt32 = 0xC2;
constexpr uint8_t kXLTagSInt16 = 0xC3;
constexpr uint8_t kXLTagSInt32 = 0xC4;
constexpr uint8_t kXLTagReal32 = 0xC5;
// A type's offset is added to these three bases: for sint16, offset 3, the array tag is 0xCB, the
// pair tag 0xD3 and the box tag 0xE3.
constexpr uint8_t kXLTagArrayBase = 0xC8;
constexpr uint8_t kXLTagXYBase = 0xD0;
constexpr uint8_t kXLTagBoxBase = 0xE0;
constexpr uint8_t kXLTagAttribute = 0xF8;
// The long form is followed by a uint32 length, the short form by a single length byte.
constexpr uint8_t kXLTagDataLong = 0xFA;
constexpr uint8_t kXLTagDataShort = 0xFB;

// Offsets of each value type from the array, pair and box base tags.
enum XLValueType : uint8_t {
    // These values are added to tags that go out in the stream, so they are part of the format and
    // cannot be reordered. Nothing checks that a type passed along agrees with the C++ element
    // type beside it; each caller has to pair them correctly.
    eXLType_UByte = 0,
    eXLType_UInt16 = 1,
    eXLType_UInt32 = 2,
    eXLType_SInt16 = 3,
    eXLType_SInt32 = 4,
    eXLType_Real32 = 5
};

// Inclusive ranges of the numbers the binding defines.
struct XLRange {
    uint8_t first;
    uint8_t last;
};

// Numbers in the gaps are refused: 0x45, for instance, makes XLWriteOperator fail the stream with
// kXLUndefinedOperator.
constexpr XLRange kXLOperatorRanges[] = {
    {0x41, 0x44},
    {0x46, 0x4C},
    {0x4F, 0x56},
    {0x5B, 0x82},
    {0x84, 0x86},
    {0x91, 0x91},
    {0x93, 0x93},
    {0x95, 0x99},
    {0x9B, 0x9B},
    {0x9D, 0xA3},
    {0xA8, 0xAA},
    {0xB0, 0xB6},
    {0xB8, 0xB9},
    {0xBF, 0xBF},
};

// Separate from the operator table because the same number can be defined in one and not in the
// other: 0x45 is an attribute here but no operator.
constexpr XLRange kXLAttributeRanges[] = {
    {0x01, 0x1C},
    {0x21, 0x2D},
    {0x2F, 0x36},
    {0x41, 0x54},
    {0x61, 0x69},
    {0x6B, 0x73},
    {0x81, 0x82},
    {0x86, 0x86},
    {0x88, 0x8C},
    {0x8F, 0x8F},
    {0x91, 0xAD},
    {0xAF, 0xB1},
};

template <size_t N>
constexpr std::array<bool, 256> xlDefinedTable(const XLRange (&ranges)[N])
{
    // The braces set all entries to false, so the ranges only have to switch entries on.
    std::array<bool, 256> table {};
    // The counter is wider than the uint8_t bounds on purpose: a uint8_t counter would wrap from
    // 255 to 0 and never leave a range that ends at 0xFF.
    for (const XLRange& range : ranges)
        for (unsigned n = range.first; n <= range.last; ++n)
            table[n] = true;
    return table;
}

// Both tables are built at compile time, so a check while writing costs one bound test and one
// lookup.
constexpr std::array<bool, 256> kXLDefinedOperators = xlDefinedTable(kXLOperatorRanges);
constexpr std::array<bool, 256> kXLDefinedAttributes = xlDefinedTable(kXLAttributeRanges);

// The number stays 32 bits wide until after the bound test. Cut to a byte first, 0x141 would pass
// as operator 0x41.
bool xlIsDefined(const std::array<bool, 256>& table, uint32_t number) { return number < 256 && table[number]; }

void xlSetError(XLStream* stream, int16_t code)
{
    // Only the first code is kept, as it names the cause; errorCount still goes up on each call.
    if (stream->errorCode == 0) stream->errorCode = code;
    ++stream->errorCount;
}

// Makes room for `bytes` more bytes, handing a full buffer to the sink. A
// sink that leaves the buffer full stops the stream rather than letting a
// writer run past the buffer's end.
bool xlMakeRoom(XLStream* stream, int32_t bytes)
{
    // This test is what makes the piecewise writers silent once the stream has failed.
    if (stream->errorCode != 0) return false;
    // The buffer counts as full as soon as the next piece does not fit, so it may go out with a
    // few bytes unused. With size 16 and 3 bytes left, a 4-byte value sends the sink 13 bytes.
    if (stream->bytesLeft < bytes) {
        // The sink receives the stream itself because it has to restore writePos and bytesLeft;
        // nothing here resets them.
        if (stream->sink != nullptr)
            stream->sink->write(stream, stream->userValue, stream->base, stream->size - stream->bytesLeft);
        // The sink can report its own failure through errorCode, and that code must not be
        // followed by an overflow error.
        if (stream->errorCode != 0) return false;
        // Reached without a sink, with a sink that freed too little, or with a buffer smaller than
        // one piece: a 2-byte buffer can never take a 4-byte value.
        if (stream->bytesLeft < bytes) {
            xlSetError(stream, kXLBufferOverflow);
            return false;
        }
    }
    return true;
}

// Moves the three positions together and checks nothing, so the caller must have made sure of the
// room. The length given to the sink is worked out from bytesLeft, so moving writePos alone would
// lose or repeat bytes.
void xlAdvance(XLStream* stream, int32_t bytes)
{
    stream->writePos += bytes;
    stream->bytesLeft -= bytes;
    stream->totalWritten += bytes;
}

// One element of 1, 2 or 4 bytes, little-endian.
template <int32_t bytes>
void xlPut(XLStream* stream, uint32_t value)
{
    // Room is claimed for the whole value before its first byte is stored, so a value is either
    // written completely or dropped, and never split between two buffers.
    if (!xlMakeRoom(stream, bytes)) return;
    // Through a local pointer: a store through the stream's own would make
    // the compiler read the stream again for every byte.
    uint8_t* out = stream->writePos;
    // Shifting gives the same order on any host: 0x1234 as two bytes goes out as 34 12.
    for (int32_t i = 0; i < bytes; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    xlAdvance(stream, bytes);
}

void xlPutByte(XLStream* stream, uint8_t value) { xlPut<1>(stream, value); }
void xlPut16(XLStream* stream, uint16_t value) { xlPut<2>(stream, value); }
void xlPut32(XLStream* stream, uint32_t value) { xlPut<4>(stream, value); }
// A float goes out as its bit pattern and not as a converted number: 1.0f is 0x3F800000, written
// 00 00 80 3F.
void xlPutReal(XLStream* stream, float value) { xlPut<4>(stream, std::bit_cast<uint32_t>(value)); }

// Element values as their little-endian bit patterns.
uint32_t xlBits(uint8_t value) { return value; }
uint32_t xlBits(uint16_t value) { return value; }
uint32_t xlBits(uint32_t value) { return value; }
// Going through uint16_t keeps the sign out of the upper half: -1 gives 0x0000FFFF and not
// 0xFFFFFFFF.
uint32_t xlBits(int16_t value) { return static_cast<uint16_t>(value); }
uint32_t xlBits(int32_t value) { return static_cast<uint32_t>(value); }
uint32_t xlBits(float value) { return std::bit_cast<uint32_t>(value); }

// `count` elements at `out`, little-endian; on a little-endian host their
// bytes as they lie in memory.
template <typename T>
void xlStoreElements(uint8_t* out, const T* data, uint32_t count)
{
    if constexpr (std::endian::native == std::endian::little) {
        // An empty array may come with a null pointer, which memcpy does not allow even for zero
        // bytes.
        if (count != 0) std::memcpy(out, data, static_cast<size_t>(count) * sizeof(T));
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t value = xlBits(data[i]);
            for (size_t b = 0; b < sizeof(T); ++b)
                out[i * sizeof(T) + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }
}

// `count` elements at `out`, most significant byte first.
template <typename T>
void xlStoreElementsBigEndian(uint8_t* out, const T* data, uint32_t count)
{
    // The shift starts at the top byte: for the 16-bit value 0x1234, b = 0 shifts by 8 and stores
    // 12, then b = 1 stores 34. Elements are shifted directly and not through xlBits, so T has to
    // be an integer type.
    for (uint32_t i = 0; i < count; ++i)
        for (size_t b = 0; b < sizeof(T); ++b)
            out[i * sizeof(T) + b] = static_cast<uint8_t>(data[i] >> (8 * (sizeof(T) - 1 - b)));
}

// The low bytes of 16-bit elements.
void xlStoreLowBytes(uint8_t* out, const uint16_t* data, uint32_t count)
{
    // The high byte is dropped without a check, 0x0141 becoming 0x41. A caller that cannot lose it
    // has to test the values first.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(data[i]);
}

// Elements in rounds: as many whole elements as fit go into the buffer at a
// time, the sink taking each full buffer. `store(out, from, fit)` writes
// `fit` elements.
template <int32_t elementSize, typename T, typename Store>
void xlPutElements(XLStream* stream, const T* data, uint32_t count, Store store)
{
    uint32_t done = 0;
    while (done < count && stream->errorCode == 0) {
        // Asking for a single element is enough: it guarantees that `fit` below is at least 1, so
        // each round makes progress.
        if (!xlMakeRoom(stream, elementSize)) return;
        // The division rounds down to keep elements whole. With 7 bytes left and 4-byte elements
        // one element goes in, and the next round finds 3 bytes left and calls the sink.
        const uint32_t fit = std::min<uint32_t>(count - done, static_cast<uint32_t>(stream->bytesLeft / elementSize));
        store(stream->writePos, data + done, fit);
        // The product cannot exceed bytesLeft, so it stays within int32_t.
        xlAdvance(stream, static_cast<int32_t>(fit) * elementSize);
        done += fit;
    }
}

template <typename T>
void xlPutElements(XLStream* stream, const T* data, uint32_t count)
{
    xlPutElements<static_cast<int32_t>(sizeof(T))>(
        stream, data, count, [](uint8_t* out, const T* from, uint32_t fit) { xlStoreElements(out, from, fit); });
}

template <typename T>
void xlPutElementsBigEndian(XLStream* stream, const T* data, uint32_t count)
{
    xlPutElements<static_cast<int32_t>(sizeof(T))>(stream, data, count,
        [](uint8_t* out, const T* from, uint32_t fit) { xlStoreElementsBigEndian(out, from, fit); });
}

// Run-length data is packed a slice at a time, so that both passes need
// only a small buffer and cut the packets at the same places.
constexpr uint32_t kXLRunLengthSlice = 4096;
// Room for the slice, one more byte for each started 127 bytes, and 2 to spare: 4096 + 33 + 2 =
// 4131 bytes. It has to grow with the slice, as packBits is given no limit for its output.
constexpr uint32_t kXLRunLengthSliceMost = kXLRunLengthSlice + (kXLRunLengthSlice + 126) / 127 + 2;

// Calls `packed(bytes, length)` with each slice's packets, in order.
template <typename Packed>
void xlRunLengthSlices(const uint8_t* data, uint32_t length, Packed packed)
{
    // One buffer serves all slices, so `packed` must use or copy the bytes before it returns.
    std::array<uint8_t, kXLRunLengthSliceMost> out;
    for (uint32_t done = 0; done < length;) {
        // 10000 bytes are packed as slices of 4096, 4096 and 1808. A length of 0 never calls
        // `packed`.
        const uint32_t slice = std::min(length - done, kXLRunLengthSlice);
        packed(out.data(), GRunLengthStage::packBits(data + done, slice, out.data()));
        done += slice;
    }
}

// Whether `bytes` more bytes fit the room left, so that a writer may put
// them at writePos in one go: no value then reaches the sink on its own, and
// the bytes end where writing them piece by piece would.
bool xlFitsWhole(const XLStream* stream, uint32_t bytes)
{
    // A negative bytesLeft is raised to 0 before the cast, which would otherwise turn it into a
    // huge amount of room. A failed stream answers false, which leads callers to the piecewise
    // path, where xlMakeRoom drops the write.
    return stream->errorCode == 0 && bytes <= static_cast<uint32_t>(std::max<int32_t>(stream->bytesLeft, 0));
}

// The head of a tagged array: tag, the uint16 tag and the element count.
void xlStoreArrayHead(uint8_t* out, uint8_t tag, uint16_t count)
{
    // The count is itself a tagged uint16, low byte first: 300 sint16 elements begin CB C1 2C 01.
    // The caller has to have four bytes of room.
    out[0] = tag;
    out[1] = kXLTagUInt16;
    out[2] = static_cast<uint8_t>(count);
    out[3] = static_cast<uint8_t>(count >> 8);
}

template <typename T>
void xlPutValue(XLStream* stream, T value)
{
    xlPut<static_cast<int32_t>(sizeof(T))>(stream, xlBits(value));
}

// A value's bytes at `out`, little-endian.
template <typename T>
void xlStoreValue(uint8_t* out, T value)
{
    const uint32_t bits = xlBits(value);
    for (size_t b = 0; b < sizeof(T); ++b)
        out[b] = static_cast<uint8_t>(bits >> (8 * b));
}

// A tag byte and the values after it, stored at `out`; answers their end.
template <typename... T>
uint8_t* xlStoreTagged(uint8_t* out, uint8_t tag, T... values)
{
    out[0] = tag;
    // The comma fold runs from left to right, so values land in argument order, each moving `at`
    // by its own size. The sint16 pair 1, -1 becomes D3 01 00 FF FF and the answer is out + 5.
    size_t at = 1;
    ((xlStoreValue(out + at, values), at += sizeof(T)), ...);
    return out + at;
}

// A tag byte and the values after it: in one go when they fit the room
// left, else piece by piece, the sink taking each full buffer, so that no
// value straddles two buffers.
template <typename... T>
void xlPutTagged(XLStream* stream, uint8_t tag, T... values)
{
    // The trailing 0 keeps the sum valid with no values at all, as for an operator, which is one
    // byte. A real32 box comes to 17 bytes.
    constexpr uint32_t bytes = 1 + (sizeof(T) + ... + 0);
    if (xlFitsWhole(stream, bytes)) {
        xlStoreTagged(stream->writePos, tag, values...);
        xlAdvance(stream, static_cast<int32_t>(bytes));
        return;
    }
    // A tag may end one buffer while its value begins the next. For a tagged uint32 with 3 bytes
    // left, the tag still goes in, then 2 bytes are too few for the value and the sink is called.
    xlPutByte(stream, tag);
    (xlPutValue(stream, values), ...);
}

template <typename T>
void xlWriteXY(XLStream* stream, XLValueType type, T x, T y)
{
    // T comes from the coordinates and sets how many bytes follow, while `type` only sets the tag;
    // a mismatch would throw a reader out of step with the stream.
    xlPutTagged(stream, kXLTagXYBase + type, x, y);
}

template <typename T>
void xlWriteBox(XLStream* stream, XLValueType type, T left, T top, T right, T bottom)
{
    xlPutTagged(stream, kXLTagBoxBase + type, left, top, right, bottom);
}

// A tagged array stored at `out`; answers its end.
template <typename T>
uint8_t* xlStoreArray(uint8_t* out, XLValueType type, const T* data, uint16_t count)
{
    // Writes 4 + count * sizeof(T) bytes without looking at any stream, so the room must be known
    // beforehand.
    xlStoreArrayHead(out, kXLTagArrayBase + type, count);
    xlStoreElements(out + 4, data, count);
    return out + 4 + static_cast<size_t>(count) * sizeof(T);
}

template <typename T>
void xlWriteArray(XLStream* stream, XLValueType type, const T* data, uint16_t count)
{
    // At most 4 + 65535 * 4 = 262144, so neither this sum nor the cast to int32_t below can
    // overflow.
    const uint32_t bytes = 4 + static_cast<uint32_t>(count) * sizeof(T);
    if (xlFitsWhole(stream, bytes)) {
        xlStoreArray(stream->writePos, type, data, count);
        xlAdvance(stream, static_cast<int32_t>(bytes));
        return;
    }
    // The same bytes as xlStoreArrayHead, put separately so that the sink can be called between
    // them. A count of 0 leaves just this head.
    xlPutByte(stream, kXLTagArrayBase + type);
    xlPutByte(stream, kXLTagUInt16);
    xlPut16(stream, count);
    xlPutElements(stream, data, count);
}

}  // namespace

// The texts are string literals: they stay valid for the whole run and must not be freed.
const char* XLErrorText(int16_t code)
{
    switch (code) {
    case kXLNoError:
        return "XL Library: No Errors Detected";
    case kXLInitializationFailed:
        return "XL Library: Initialization Failed";
    case kXLUndefinedOperator:
        return "XL Library: Operator Number Undefined";
    case kXLOutOfMemory:
        return "XL Library: Out of Memory";
    case kXLZeroBufferSize:
        return "XL Library: A Stream Buffer Size of Zero Was Requested";
    case kXLBufferOverflow:
        return "XL Library: Stream Output Buffer Overflowed";
    case kXLFlushFailed:
        return "XL Library: Attempt to Flush Output Buffer Failed";
    default:
        return "XL Library: Number of Error Reported is Undefined";
    }
}

// XLStoreOperator does not check its number, so this is the way to test one that is not known to
// be defined.
bool XLIsDefinedOperator(uint32_t number) { return xlIsDefined(kXLDefinedOperators, number); }

bool XLIsDefinedAttribute(uint32_t number) { return xlIsDefined(kXLDefinedAttributes, number); }

void XLWriteOperator(XLStream* stream, uint32_t number)
{
    // Tested before the number, so that a bad number on a stream that has already failed does not
    // raise errorCount again.
    if (stream->errorCode != 0) return;
    if (!xlIsDefined(kXLDefinedOperators, number)) {
        xlSetError(stream, kXLUndefinedOperator);
        return;
    }
    // The check above has limited the number to below 256, so the cast loses nothing. An operator
    // has no tag of its own; its number is the tag byte.
    xlPutTagged(stream, static_cast<uint8_t>(number));
}

void XLWriteAttribute(XLStream* stream, uint32_t number)
{
    if (stream->errorCode != 0) return;
    if (!xlIsDefined(kXLDefinedAttributes, number)) {
        xlSetError(stream, kXLUndefinedAttribute);
        return;
    }
    // Attribute 0x03 goes out as F8 03.
    xlPutTagged(stream, kXLTagAttribute, static_cast<uint8_t>(number));
}

// In these scalar writers the parameter's type decides how many bytes follow the tag, so changing
// a parameter type changes the format. XLWriteUInt16 with 0x1234 writes C1 34 12.
void XLWriteUByte(XLStream* stream, uint8_t value) { xlPutTagged(stream, kXLTagUByte, value); }

void XLWriteUInt16(XLStream* stream, uint16_t value) { xlPutTagged(stream, kXLTagUInt16, value); }

void XLWriteUInt32(XLStream* stream, uint32_t value) { xlPutTagged(stream, kXLTagUInt32, value); }

void XLWriteSInt16(XLStream* stream, int16_t value) { xlPutTagged(stream, kXLTagSInt16, value); }

void XLWriteSInt32(XLStream* stream, int32_t value) { xlPutTagged(stream, kXLTagSInt32, value); }

void XLWriteReal32(XLStream* stream, float value) { xlPutTagged(stream, kXLTagReal32, value); }

void XLWriteUByteXY(XLStream* stream, uint8_t x, uint8_t y) { xlWriteXY(stream, eXLType_UByte, x, y); }
void XLWriteUInt16XY(XLStream* stream, uint16_t x, uint16_t y) { xlWriteXY(stream, eXLType_UInt16, x, y); }
void XLWriteUInt32XY(XLStream* stream, uint32_t x, uint32_t y) { xlWriteXY(stream, eXLType_UInt32, x, y); }
void XLWriteSInt16XY(XLStream* stream, int16_t x, int16_t y) { xlWriteXY(stream, eXLType_SInt16, x, y); }
void XLWriteSInt32XY(XLStream* stream, int32_t x, int32_t y) { xlWriteXY(stream, eXLType_SInt32, x, y); }
void XLWriteReal32XY(XLStream* stream, float x, float y) { xlWriteXY(stream, eXLType_Real32, x, y); }

// The box writers put the sides in the order given and do not check that left is below right or
// top below bottom.
void XLWriteUByteBox(XLStream* stream, uint8_t left, uint8_t top, uint8_t right, uint8_t bottom)
{
    xlWriteBox(stream, eXLType_UByte, left, top, right, bottom);
}

void XLWriteUInt16Box(XLStream* stream, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom)
{
    xlWriteBox(stream, eXLType_UInt16, left, top, right, bottom);
}

void XLWriteUInt32Box(XLStream* stream, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom)
{
    xlWriteBox(stream, eXLType_UInt32, left, top, right, bottom);
}

void XLWriteSInt16Box(XLStream* stream, int16_t left, int16_t top, int16_t right, int16_t bottom)
{
    xlWriteBox(stream, eXLType_SInt16, left, top, right, bottom);
}

void XLWriteSInt32Box(XLStream* stream, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    xlWriteBox(stream, eXLType_SInt32, left, top, right, bottom);
}

void XLWriteReal32Box(XLStream* stream, float left, float top, float right, float bottom)
{
    xlWriteBox(stream, eXLType_Real32, left, top, right, bottom);
}

void XLWriteUByteArray(XLStream* stream, const uint8_t* data, uint16_t count)
{
    xlWriteArray(stream, eXLType_UByte, data, count);
}
void XLWriteUInt16Array(XLStream* stream, const uint16_t* data, uint16_t count)
{
    xlWriteArray(stream, eXLType_UInt16, data, count);
}
void XLWriteUInt32Array(XLStream* stream, const uint32_t* data, uint16_t count)
{
    xlWriteArray(stream, eXLType_UInt32, data, count);
}
void XLWriteSInt16Array(XLStream* stream, const int16_t* data, uint16_t count)
{
    xlWriteArray(stream, eXLType_SInt16, data, count);
}
void XLWriteSInt32Array(XLStream* stream, const int32_t* data, uint16_t count)
{
    xlWriteArray(stream, eXLType_SInt32, data, count);
}
void XLWriteReal32Array(XLStream* stream, const float* data, uint16_t count)
{
    xlWriteArray(stream, eXLType_Real32, data, count);
}

void XLWriteUByteArrayFromUInt16(XLStream* stream, const uint16_t* data, uint16_t count)
{
    const uint8_t tag = kXLTagArrayBase + eXLType_UByte;
    // One byte per element, although each source element takes two.
    const uint32_t bytes = 4 + static_cast<uint32_t>(count);
    if (xlFitsWhole(stream, bytes)) {
        xlStoreArrayHead(stream->writePos, tag, count);
        xlStoreLowBytes(stream->writePos + 4, data, count);
        xlAdvance(stream, static_cast<int32_t>(bytes));
        return;
    }
    xlPutByte(stream, tag);
    xlPutByte(stream, kXLTagUInt16);
    xlPut16(stream, count);
    XLWriteRawBytesFromUInt16(stream, data, count);
}

void XLWriteSInt16ArrayAsBytesWhenTheyFit(XLStream* stream, const int16_t* data, uint16_t count)
{
    // Asks for the size of the word form even if bytes will do, because the store may write all
    // the words after trying bytes. With 10 values and 20 bytes left, 24 are needed, so the code
    // below decides first; the byte form then needs only 14 and still goes in whole.
    if (xlFitsWhole(stream, 4 + 2 * static_cast<uint32_t>(count))) {
        XLAdvanceTo(stream, XLStoreSInt16ArrayAsBytesWhenTheyFit(stream->writePos, data, count));
        return;
    }
    // A single value outside 0 to 255 sets a bit in the high byte of the combined word: 3 and 255
    // give 0xFF and go out as bytes, 3 and -1 give 0xFFFF and go out as words.
    if (kv::platform::orOfWords(reinterpret_cast<const uint16_t*>(data), count) <= 0xFF)
        XLWriteUByteArrayFromUInt16(stream, reinterpret_cast<const uint16_t*>(data), count);
    else
        XLWriteSInt16Array(stream, data, count);
}

// The pointer holds only until the next write to the stream, which moves writePos and may call the
// sink.
uint8_t* XLRoomFor(XLStream* stream, uint32_t bytes) { return xlFitsWhole(stream, bytes) ? stream->writePos : nullptr; }

// `end` has to come from XLStore calls that began at the current writePos and stayed within the
// bytes asked of XLRoomFor; neither is checked.
void XLAdvanceTo(XLStream* stream, uint8_t* end) { xlAdvance(stream, static_cast<int32_t>(end - stream->writePos)); }

uint8_t* XLStoreOperator(uint8_t* out, uint8_t number)
{
    *out = number;
    return out + 1;
}

uint8_t* XLStoreAttribute(uint8_t* out, uint8_t number) { return xlStoreTagged(out, kXLTagAttribute, number); }

// Takes 5 bytes: the tag and two 2-byte values.
uint8_t* XLStoreSInt16XY(uint8_t* out, int16_t x, int16_t y)
{
    return xlStoreTagged(out, kXLTagXYBase + eXLType_SInt16, x, y);
}

uint8_t* XLStoreUByteArray(uint8_t* out, const uint8_t* data, uint16_t count)
{
    return xlStoreArray(out, eXLType_UByte, data, count);
}

uint8_t* XLStoreUInt16Array(uint8_t* out, const uint16_t* data, uint16_t count)
{
    return xlStoreArray(out, eXLType_UInt16, data, count);
}

uint8_t* XLStoreSInt16Array(uint8_t* out, const int16_t* data, uint16_t count)
{
    return xlStoreArray(out, eXLType_SInt16, data, count);
}

uint8_t* XLStoreSInt16ArrayAsBytesWhenTheyFit(uint8_t* out, const int16_t* data, uint16_t count)
{
    // A value fits a byte when, taken as unsigned, its high byte is 0:
    // negative values have the top bit set. The bytes go in while the
    // values are checked; values that do not all fit are written over them
    // as words.
    if ((kv::platform::storeLowBytes(out + 4, data, count) & 0xFF00) != 0) return XLStoreSInt16Array(out, data, count);
    // The head comes last because the element type is known only after the values have been seen;
    // the bytes already lie behind it at out + 4.
    xlStoreArrayHead(out, kXLTagArrayBase + eXLType_UByte, count);
    return out + 4 + count;
}

void XLWriteDataLength(XLStream* stream, uint32_t length)
{
    // A length of 255 is written FB FF, and 256 is written FA 00 01 00 00.
    if (length < 256) {
        xlPutTagged(stream, kXLTagDataShort, static_cast<uint8_t>(length));
    } else {
        XLWriteDataLength32(stream, length);
    }
}

void XLWriteDataLength32(XLStream* stream, uint32_t length) { xlPutTagged(stream, kXLTagDataLong, length); }

void XLWriteEmbeddedData(XLStream* stream, const uint8_t* data, uint32_t length)
{
    XLWriteDataLength32(stream, length);
    XLWriteRawBytes(stream, data, length);
}

void XLWriteRawByte(XLStream* stream, uint8_t value) { xlPutByte(stream, value); }
void XLWriteRawUInt16(XLStream* stream, uint16_t value) { xlPut16(stream, value); }
void XLWriteRawUInt32(XLStream* stream, uint32_t value) { xlPut32(stream, value); }
void XLWriteRawReal32(XLStream* stream, float value) { xlPutReal(stream, value); }

void XLWriteRawBytes(XLStream* stream, const uint8_t* data, uint32_t length)
{
    uint32_t done = 0;
    // Bytes have no boundaries to keep, so one free byte is enough to go on and each round fills
    // the buffer to its end. With 4 bytes left, a block of 10 puts in 4, and the rest follows
    // after the sink has made room.
    while (done < length && xlMakeRoom(stream, 1)) {
        const uint32_t fit = std::min<uint32_t>(length - done, static_cast<uint32_t>(stream->bytesLeft));
        std::memcpy(stream->writePos, data + done, fit);
        xlAdvance(stream, static_cast<int32_t>(fit));
        done += fit;
    }
}

void XLWriteRawBytesFromUInt16(XLStream* stream, const uint16_t* data, uint32_t count)
{
    // The element size is that of the output, 1 byte, and not of the source, so a round takes as
    // many words as there are free bytes.
    xlPutElements<1>(
        stream, data, count, [](uint8_t* out, const uint16_t* from, uint32_t fit) { xlStoreLowBytes(out, from, fit); });
}

void XLWriteRawUInt16Array(XLStream* stream, const uint16_t* data, uint32_t count)
{
    xlPutElements(stream, data, count);
}
void XLWriteRawUInt32Array(XLStream* stream, const uint32_t* data, uint32_t count)
{
    xlPutElements(stream, data, count);
}

// The value is passed as an array of one element, which gives it the same room check and byte
// order as the arrays.
void XLWriteRawUInt16BigEndian(XLStream* stream, uint16_t value) { xlPutElementsBigEndian(stream, &value, 1); }
void XLWriteRawUInt32BigEndian(XLStream* stream, uint32_t value) { xlPutElementsBigEndian(stream, &value, 1); }

void XLWriteRawUInt16ArrayBigEndian(XLStream* stream, const uint16_t* data, uint32_t count)
{
    xlPutElementsBigEndian(stream, data, count);
}

void XLWriteRawUInt32ArrayBigEndian(XLStream* stream, const uint32_t* data, uint32_t count)
{
    xlPutElementsBigEndian(stream, data, count);
}

void XLWriteEmbeddedUInt16Array(XLStream* stream, const uint16_t* data, uint32_t count)
{
    // The prefix counts bytes, not elements: 3 elements give a length of 6. The product is 32 bits
    // wide, so count has to stay below 0x80000000.
    XLWriteDataLength32(stream, 2 * count);
    xlPutElements(stream, data, count);
}

void XLWriteEmbeddedUInt32Array(XLStream* stream, const uint32_t* data, uint32_t count)
{
    // Four bytes per element, so count has to stay below 0x40000000 for the length to fit.
    XLWriteDataLength32(stream, 4 * count);
    xlPutElements(stream, data, count);
}

uint32_t XLRunLengthSize(const uint8_t* data, uint32_t length)
{
    uint32_t size = 0;
    // Packs the data in full and keeps only the sizes, so measuring costs about as much as packing
    // for the write.
    xlRunLengthSlices(data, length, [&](const uint8_t*, uint32_t packed) { size += packed; });
    return size;
}

void XLWriteRunLength(XLStream* stream, const uint8_t* data, uint32_t length)
{
    // Uses the same slices as XLRunLengthSize, so the sizes agree as long as the data does not
    // change between the two calls. The order is to measure, write the data length, then call
    // this.
    xlRunLengthSlices(
        data, length, [&](const uint8_t* packed, uint32_t bytes) { XLWriteRawBytes(stream, packed, bytes); });
}

void XLWriteStreamHeader(XLStream* stream, int protocolClass, int revision, const char* comment, uint32_t commentLength)
{
    // Large enough for any two numbers: 21 fixed characters, at most 11 for each int and the
    // closing null make 44, so snprintf never cuts the text.
    char head[64];
    const int length = std::snprintf(head, sizeof head, ") KV-PCL XL;%d;%d;Comment", protocolClass, revision);
    XLWriteRawBytes(stream, reinterpret_cast<const uint8_t*>(head), static_cast<uint32_t>(length));
    // The length is passed in, so the comment needs no closing null. A null comment leaves the
    // header with nothing after the word Comment.
    if (comment != nullptr) XLWriteRawBytes(stream, reinterpret_cast<const uint8_t*>(comment), commentLength);
    // The line feed ends the header, with or without a comment.
    xlPutByte(stream, 0x0A);
}
