/*
 * Checks the PCL XL stream writer byte for byte. A table of small write calls runs through
 * xlBytesOf and is compared with hand-written tags and values; the later tests put a stream over
 * an XLTestSink, which collects the bytes and the size of each delivery. They cover run-length
 * packing, arrays larger than the buffer, values kept whole at a buffer's end, undefined operator
 * and attribute numbers, and the errors that stop a stream. Bytes reach the sink when the buffer
 * has no room for the next value or on XLFlushStream, so a test that wants the last bytes flushes
 * before it reads the sink.
 */
#include "engine/pdl/pclxl/XLStream.h"

#include "tests/engine/pdl/XLTestSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// One row of the element table: write makes its calls on a stream, and expected is the complete
// output, so an extra byte fails as surely as a wrong one.
struct ElementCase {
    const char* name;
    std::function<void(XLStream*)> write;
    Bytes expected;
};

// The two bytes of 0x0102 differ, so a swapped byte order shows; 0xFFFF is the top of the range.
const uint16_t kU16[] = {0x0102, 0xFFFF};
const uint32_t kU32[] = {0x01020304};
const int16_t kS16[] = {-2, 3};
const int32_t kS32[] = {-1};
const float kR32[] = {1.0f, -2.0f};
const uint8_t kU8[] = {0x10, 0x20, 0x30};
// 0x1241 has a high byte that must be dropped when the words are written as bytes: the output
// holds 0x41, then 0xFF.
const uint16_t kWide[] = {0x1241, 0x00FF};
// 255 is the largest word that still fits a byte, so this array goes out under the byte tag 0xC8.
const int16_t kByteSizedWords[] = {0, 7, 255};
// 256 is the first value that no longer fits, and that one value makes the whole array go out as
// words under 0xCB.
const int16_t kPast255Word[] = {1, 256};
// The low byte of -1 is 0xFF, so cutting it to a byte would turn it into 255; a negative value
// must keep the array in words.
const int16_t kNegativeWord[] = {2, -1};
const uint8_t kRuns[] = {5, 5, 5, 1, 2};

// A tagged array is its element tag, a uint16 count with its own 0xC1 tag, then the elements: kU16
// gives C9 C1 02 00 and 02 01 FF FF. A data length of 255 takes 0xFB and one byte, 256 moves to
// 0xFA and four bytes, and XLWriteDataLength32 uses the long form even for 5. Embedded arrays
// state their length in bytes, so two uint16 values give 4, and an empty one still writes its zero
// length.
const ElementCase kElementCases[] = {
    {"ubyte", [](XLStream* s) { XLWriteUByte(s, 0xAB); }, {0xC0, 0xAB}},
    {"uint16", [](XLStream* s) { XLWriteUInt16(s, 0x1234); }, {0xC1, 0x34, 0x12}},
    {"uint32", [](XLStream* s) { XLWriteUInt32(s, 0x12345678); }, {0xC2, 0x78, 0x56, 0x34, 0x12}},
    {"sint16", [](XLStream* s) { XLWriteSInt16(s, -2); }, {0xC3, 0xFE, 0xFF}},
    {"sint32", [](XLStream* s) { XLWriteSInt32(s, -70000); }, {0xC4, 0x90, 0xEE, 0xFE, 0xFF}},
    {"real32", [](XLStream* s) { XLWriteReal32(s, 1.0f); }, {0xC5, 0x00, 0x00, 0x80, 0x3F}},
    {"ubyte_xy", [](XLStream* s) { XLWriteUByteXY(s, 1, 2); }, {0xD0, 0x01, 0x02}},
    {"uint16_xy", [](XLStream* s) { XLWriteUInt16XY(s, 600, 600); }, {0xD1, 0x58, 0x02, 0x58, 0x02}},
    {"uint32_xy", [](XLStream* s) { XLWriteUInt32XY(s, 1, 0x01000000); }, {0xD2, 1, 0, 0, 0, 0, 0, 0, 1}},
    {"sint16_xy", [](XLStream* s) { XLWriteSInt16XY(s, -1, 300); }, {0xD3, 0xFF, 0xFF, 0x2C, 0x01}},
    {"sint32_xy", [](XLStream* s) { XLWriteSInt32XY(s, -2, 2); }, {0xD4, 0xFE, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0}},
    {"real32_xy", [](XLStream* s) { XLWriteReal32XY(s, 0.5f, -1.0f); }, {0xD5, 0, 0, 0, 0x3F, 0, 0, 0x80, 0xBF}},
    {"ubyte_box", [](XLStream* s) { XLWriteUByteBox(s, 1, 2, 3, 4); }, {0xE0, 1, 2, 3, 4}},
    {"uint16_box", [](XLStream* s) { XLWriteUInt16Box(s, 1, 2, 3, 0x0400); }, {0xE1, 1, 0, 2, 0, 3, 0, 0, 4}},
    {"uint32_box", [](XLStream* s) { XLWriteUInt32Box(s, 1, 2, 3, 4); },
        {0xE2, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
    {"sint16_box", [](XLStream* s) { XLWriteSInt16Box(s, -1, 2, 300, 4); }, {0xE3, 0xFF, 0xFF, 2, 0, 0x2C, 1, 4, 0}},
    {"sint32_box", [](XLStream* s) { XLWriteSInt32Box(s, -1, 0, 1, 2); },
        {0xE4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
    {"real32_box", [](XLStream* s) { XLWriteReal32Box(s, 1.0f, 2.0f, 0.0f, -0.0f); },
        {0xE5, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x80}},
    {"ubyte_array", [](XLStream* s) { XLWriteUByteArray(s, kU8, 3); }, {0xC8, 0xC1, 3, 0, 0x10, 0x20, 0x30}},
    {"uint16_array", [](XLStream* s) { XLWriteUInt16Array(s, kU16, 2); }, {0xC9, 0xC1, 2, 0, 0x02, 0x01, 0xFF, 0xFF}},
    {"uint32_array", [](XLStream* s) { XLWriteUInt32Array(s, kU32, 1); }, {0xCA, 0xC1, 1, 0, 4, 3, 2, 1}},
    {"sint16_array", [](XLStream* s) { XLWriteSInt16Array(s, kS16, 2); }, {0xCB, 0xC1, 2, 0, 0xFE, 0xFF, 3, 0}},
    {"sint32_array", [](XLStream* s) { XLWriteSInt32Array(s, kS32, 1); }, {0xCC, 0xC1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"real32_array", [](XLStream* s) { XLWriteReal32Array(s, kR32, 2); },
        {0xCD, 0xC1, 2, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0}},
    {"empty_array", [](XLStream* s) { XLWriteUByteArray(s, nullptr, 0); }, {0xC8, 0xC1, 0, 0}},
    {"ubyte_array_from_uint16", [](XLStream* s) { XLWriteUByteArrayFromUInt16(s, kWide, 2); },
        {0xC8, 0xC1, 2, 0, 0x41, 0xFF}},
    {"sint16_array_as_bytes", [](XLStream* s) { XLWriteSInt16ArrayAsBytesWhenTheyFit(s, kByteSizedWords, 3); },
        {0xC8, 0xC1, 3, 0, 0, 7, 0xFF}},
    {"sint16_array_as_bytes_past_255", [](XLStream* s) { XLWriteSInt16ArrayAsBytesWhenTheyFit(s, kPast255Word, 2); },
        {0xCB, 0xC1, 2, 0, 1, 0, 0, 1}},
    {"sint16_array_as_bytes_negative", [](XLStream* s) { XLWriteSInt16ArrayAsBytesWhenTheyFit(s, kNegativeWord, 2); },
        {0xCB, 0xC1, 2, 0, 2, 0, 0xFF, 0xFF}},
    {"sint16_array_as_bytes_empty", [](XLStream* s) { XLWriteSInt16ArrayAsBytesWhenTheyFit(s, nullptr, 0); },
        {0xC8, 0xC1, 0, 0}},
    {"attribute", [](XLStream* s) { XLWriteAttribute(s, 0x89); }, {0xF8, 0x89}},
    {"operator", [](XLStream* s) { XLWriteOperator(s, 0x41); }, {0x41}},
    {"data_length_short", [](XLStream* s) { XLWriteDataLength(s, 255); }, {0xFB, 0xFF}},
    {"data_length_long", [](XLStream* s) { XLWriteDataLength(s, 256); }, {0xFA, 0x00, 0x01, 0x00, 0x00}},
    {"data_length_32", [](XLStream* s) { XLWriteDataLength32(s, 5); }, {0xFA, 5, 0, 0, 0}},
    {"embedded_data", [](XLStream* s) { XLWriteEmbeddedData(s, kU8, 3); }, {0xFA, 3, 0, 0, 0, 0x10, 0x20, 0x30}},
    {"raw_values",
        [](XLStream* s) {
            // Raw writers add no tag. 2.0f is 0x40000000 as an IEEE single, so its only non-zero
            // byte comes last.
            XLWriteRawByte(s, 7);
            XLWriteRawUInt16(s, 0x0102);
            XLWriteRawUInt32(s, 0x03040506);
            XLWriteRawReal32(s, 2.0f);
        },
        {7, 2, 1, 6, 5, 4, 3, 0, 0, 0, 0x40}},
    {"raw_arrays",
        [](XLStream* s) {
            // Raw arrays carry neither tag nor count; whoever reads them must know the length from
            // elsewhere. The four calls simply follow one another in the output.
            XLWriteRawBytes(s, kU8, 2);
            XLWriteRawBytesFromUInt16(s, kWide, 2);
            XLWriteRawUInt16Array(s, kU16, 1);
            XLWriteRawUInt32Array(s, kU32, 1);
        },
        {0x10, 0x20, 0x41, 0xFF, 0x02, 0x01, 4, 3, 2, 1}},
    {"raw_big_endian",
        [](XLStream* s) {
            // The same values as in the little-endian rows, with the high byte first: 0x0102 is
            // written as 01 02.
            XLWriteRawUInt16BigEndian(s, 0x0102);
            XLWriteRawUInt32BigEndian(s, 0x03040506);
            XLWriteRawUInt16ArrayBigEndian(s, kU16, 2);
            XLWriteRawUInt32ArrayBigEndian(s, kU32, 1);
        },
        {1, 2, 3, 4, 5, 6, 0x01, 0x02, 0xFF, 0xFF, 1, 2, 3, 4}},
    {"embedded_uint16_array", [](XLStream* s) { XLWriteEmbeddedUInt16Array(s, kU16, 2); },
        {0xFA, 4, 0, 0, 0, 0x02, 0x01, 0xFF, 0xFF}},
    {"embedded_uint32_array", [](XLStream* s) { XLWriteEmbeddedUInt32Array(s, kU32, 1); },
        {0xFA, 4, 0, 0, 0, 4, 3, 2, 1}},
    {"embedded_empty_array", [](XLStream* s) { XLWriteEmbeddedUInt32Array(s, nullptr, 0); }, {0xFA, 0, 0, 0, 0}},
    // A repeat packet of three fives (1 - 3), then a literal of two bytes.
    {"run_length", [](XLStream* s) { XLWriteRunLength(s, kRuns, 5); }, {0xFE, 5, 1, 1, 2}},
    {"run_length_empty", [](XLStream* s) { XLWriteRunLength(s, nullptr, 0); }, {}},
};

TEST(XLStreamTest, EachElementWriterWritesItsTagAndLittleEndianValue)
{
    for (const ElementCase& c : kElementCases) {
        // The comparison does not stop the loop, so the row's name is needed to tell which writer
        // failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xlBytesOf(c.write), c.expected);
    }
}

// PackBits decoded independently of the encoder: a count byte n, then n + 1
// literal bytes for n below 128, or the next byte 257 - n times.
Bytes unpackBits(const Bytes& packed)
{
    Bytes out;
    // The loop has no step of its own: each packet moves i past its count byte and its data.
    for (size_t i = 0; i < packed.size();) {
        const uint8_t n = packed[i++];
        // A count of 1 copies the next two bytes, while 0xFE (254) repeats the next byte 257 - 254
        // = 3 times. 128 matches neither branch, so it is skipped as a count byte without data.
        if (n < 128) {
            out.insert(out.end(), packed.begin() + i, packed.begin() + i + n + 1);
            i += n + 1;
        } else if (n > 128) {
            out.insert(out.end(), 257 - n, packed[i++]);
        }
    }
    return out;
}

TEST(XLStreamTest, RunLengthDataIsTheMeasuredSizeAndUnpacksToTheInput)
{
    // Runs and literals across the slices the encoder packs at a time, and
    // data with nothing to pack.
    Bytes mixed(10000);
    // Blocks of 300 zeros alternate with blocks in which each byte is 31 more than the last,
    // modulo 256. The first pack as repeats and the second have no equal neighbours.
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = static_cast<uint8_t>((i / 300) % 2 == 0 ? 0 : i * 31);
    // Neighbouring bytes differ by 37, or by 38 where i / 256 steps up, so there is no run to find
    // and the encoder has to fall back on literals.
    Bytes noise(700);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 37 + i / 256);
    // The four inputs have different lengths (10000, 700, 5000 and 1), so the size in the trace is
    // enough to tell them apart.
    for (const Bytes& data : {mixed, noise, Bytes(5000, 0xAA), Bytes {7}}) {
        SCOPED_TRACE(data.size());
        const Bytes packed =
            xlBytesOf([&](XLStream* s) { XLWriteRunLength(s, data.data(), static_cast<uint32_t>(data.size())); });
        // The size is asked for separately from the writing, so a caller can announce a length
        // before the data. The two must agree exactly or that length would be wrong.
        EXPECT_EQ(XLRunLengthSize(data.data(), static_cast<uint32_t>(data.size())), packed.size());
        EXPECT_EQ(unpackBits(packed), data);
        expectTheSameBytesInEveryBufferSize(
            [&](XLStream* s) { XLWriteRunLength(s, data.data(), static_cast<uint32_t>(data.size())); }, packed, 1, 40,
            1);
    }
    // Unpacking alone would also accept output made of literals throughout. Here 5100 of the 10000
    // bytes are zeros in runs, so staying under 7500 bytes proves that runs really are packed.
    EXPECT_LT(XLRunLengthSize(mixed.data(), static_cast<uint32_t>(mixed.size())), mixed.size() * 3 / 4);
}

TEST(XLStreamTest, StreamHeaderWithAnEmptyCommentIsTheFixedTextAndALineFeed)
{
    // The 2 and the 0 between the semicolons are the two numbers passed to XLWriteStreamHeader.
    const std::string expected = ") KV-PCL XL;2;0;Comment\n";
    EXPECT_EQ(
        xlBytesOf([](XLStream* s) { XLWriteStreamHeader(s, 2, 0, "", 0); }), Bytes(expected.begin(), expected.end()));

    // The comment text is joined straight onto the word Comment, so the space between them has to
    // come from the caller's string. The length passed leaves out the terminating zero.
    const char comment[] = " (c) maker. Version 4.2.1.8";
    const std::string withComment = std::string(") KV-PCL XL;2;0;Comment") + comment + "\n";
    EXPECT_EQ(xlBytesOf([&](XLStream* s) { XLWriteStreamHeader(s, 2, 0, comment, std::strlen(comment)); }),
        Bytes(withComment.begin(), withComment.end()));
}

TEST(XLStreamTest, AnArrayLargerThanTheBufferReachesTheSinkInOrderAcrossSeveralBuffers)
{
    Bytes data(300);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7);
    XLTestSink sink;
    // 42 is the user value given at creation; the sink must receive it with every delivery, which
    // the check of userValues confirms.
    XLStreamPtr stream(XLCreateStream(256, &sink, 42));
    XLWriteUByte(stream.get(), 1);
    XLWriteUByteArray(stream.get(), data.data(), 300);
    XLFlushStream(stream.get());

    // The array header's count is 300, or 0x012C, written low byte first as 2C 01.
    Bytes expected = {0xC0, 1, 0xC8, 0xC1, 0x2C, 0x01};
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(sink.bytes, expected);
    // Two bytes for the tagged 1, four of array header and 300 of data make 306. Single bytes can
    // fill a buffer completely, so the first delivery is 256 and the flush brings the remaining
    // 50.
    EXPECT_EQ(sink.calls, (std::vector<int32_t> {256, 50}));
    EXPECT_EQ(sink.userValues, (std::vector<int32_t> {42, 42}));
    EXPECT_EQ(stream->totalWritten, 306);
}

TEST(XLStreamTest, AValueNeverStraddlesTwoBuffers)
{
    XLTestSink sink;
    XLStreamPtr stream(XLCreateStream(8, &sink, 0));
    XLWriteRawBytes(stream.get(), reinterpret_cast<const uint8_t*>("abcde"), 5);
    // Five bytes and the tag fill 6 of 8, and the four-byte value cannot use the 2 left. The
    // buffer goes out with 6, and the value starts the next one.
    XLWriteUInt32(stream.get(), 0x01020304);  // tag fits, the value does not
    const uint16_t wide[] = {1, 2, 3};
    // The value's 4 bytes and the array header's 4 fill the second buffer to 8, so the three
    // elements travel in a third delivery of 6.
    XLWriteUInt16Array(stream.get(), wide, 3);  // elements only go in whole
    XLFlushStream(stream.get());
    EXPECT_EQ(sink.calls, (std::vector<int32_t> {6, 8, 6}));
    EXPECT_EQ(sink.bytes, (Bytes {'a', 'b', 'c', 'd', 'e', 0xC2, 4, 3, 2, 1, 0xC9, 0xC1, 3, 0, 1, 0, 2, 0, 3, 0}));
}

TEST(XLStreamTest, ElementsLargerThanTheRemainingRoomGoInRounds)
{
    // All four bytes of value i equal i, so byte n in the sink must be n / 4 and a lost or
    // repeated element shows at once.
    std::vector<uint32_t> values(10);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0x01010101u * static_cast<uint32_t>(i);
    XLTestSink sink;
    XLStreamPtr stream(XLCreateStream(10, &sink, 0));
    XLWriteRawUInt32Array(stream.get(), values.data(), 10);
    XLFlushStream(stream.get());
    // A buffer of 10 holds two whole four-byte values and leaves 2 bytes unused, so ten values
    // need five deliveries of 8.
    EXPECT_EQ(sink.calls, (std::vector<int32_t> {8, 8, 8, 8, 8}));
    // The loop below indexes 40 bytes, so a wrong size has to end the test here.
    ASSERT_EQ(sink.bytes.size(), 40u);
    for (size_t i = 0; i < 40; ++i)
        EXPECT_EQ(sink.bytes[i], i / 4);
}

TEST(XLStreamTest, ArraysWriteTheSameBytesWhateverRoomIsLeftInTheBuffer)
{
    // Arrays that fit the room left go in whole, others in rounds: both
    // must give the same bytes, each buffer filled as far as whole values go.
    std::vector<uint16_t> words(37);
    std::vector<int16_t> narrow(23);
    std::vector<int16_t> wide(19);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<uint16_t>(0x0101 * i + 0x8000);
    // The largest value is 22 * 11 = 242, so this array takes the byte form.
    for (size_t i = 0; i < narrow.size(); ++i)
        narrow[i] = static_cast<int16_t>(i * 11);
    // The values run from -200 to 18 * 29 - 200 = 322, leaving the byte range at both ends, so
    // this array stays in words.
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = static_cast<int16_t>(i * 29 - 200);
    const auto write = [&](XLStream* s) {
        XLWriteUByte(s, 9);
        XLWriteUInt16Array(s, words.data(), static_cast<uint16_t>(words.size()));
        XLWriteSInt16ArrayAsBytesWhenTheyFit(s, narrow.data(), static_cast<uint16_t>(narrow.size()));
        XLWriteSInt16ArrayAsBytesWhenTheyFit(s, wide.data(), static_cast<uint16_t>(wide.size()));
        XLWriteUByteArrayFromUInt16(s, words.data(), static_cast<uint16_t>(words.size()));
        XLWriteRawUInt16Array(s, words.data(), static_cast<uint32_t>(words.size()));
    };
    const Bytes whole = xlBytesOf(write);
    // Each array adds a header of 4 bytes to its elements: 37 words give 74 bytes, 23 narrow
    // values 23, and 19 wide ones 38. The sums also give the offsets used below: 2, then 2 + 78 =
    // 80, then 80 + 27 = 107.
    ASSERT_EQ(whole.size(), 2u + (4 + 74) + (4 + 23) + (4 + 38) + (4 + 37) + 74);
    EXPECT_EQ(Bytes(whole.begin() + 2, whole.begin() + 6), (Bytes {0xC9, 0xC1, 37, 0}));
    EXPECT_EQ(Bytes(whole.begin() + 80, whole.begin() + 84), (Bytes {0xC8, 0xC1, 23, 0}));
    EXPECT_EQ(Bytes(whole.begin() + 107, whole.begin() + 111), (Bytes {0xCB, 0xC1, 19, 0}));
    expectTheSameBytesInEveryBufferSize(write, whole, 4, 200, 2);
}

TEST(XLStreamTest, OneValuePastAByteAnywhereKeepsASpacingArrayInWords)
{
    // Every length around the rounds of four and of sixteen values, with a
    // value that does not fit a byte at each place in turn.
    for (uint16_t count = 1; count <= 37; ++count) {
        std::vector<int16_t> values(count);
        // Values count down from 255 to 219 at most, so without a replacement the whole array fits
        // in bytes.
        for (uint16_t i = 0; i < count; ++i)
            values[i] = static_cast<int16_t>(0xFF - i);
        Bytes narrow = {0xC8, 0xC1, static_cast<uint8_t>(count), 0};
        for (int16_t value : values)
            narrow.push_back(static_cast<uint8_t>(value));
        EXPECT_EQ(
            xlBytesOf([&](XLStream* s) { XLWriteSInt16ArrayAsBytesWhenTheyFit(s, values.data(), count); }), narrow)
            << count;
        for (uint16_t at = 0; at < count; ++at) {
            // 256 and 0x7F00 have a zero low byte and are positive, and -1 is negative with a low
            // byte of 0xFF. A fit check that looked only at the sign, or only at the low byte,
            // would let one of them through.
            for (const int16_t wide : {int16_t {256}, int16_t {-1}, int16_t {0x7F00}}) {
                SCOPED_TRACE(testing::Message() << count << " " << at << " " << wide);
                std::vector<int16_t> mixed = values;
                mixed[at] = wide;
                Bytes words = {0xCB, 0xC1, static_cast<uint8_t>(count), 0};
                for (int16_t value : mixed) {
                    words.push_back(static_cast<uint8_t>(value));
                    // The value becomes unsigned before the shift, so the high byte of -1 comes
                    // out as 0xFF without relying on how a negative number is shifted.
                    words.push_back(static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8));
                }
                EXPECT_EQ(xlBytesOf([&](XLStream* s) { XLWriteSInt16ArrayAsBytesWhenTheyFit(s, mixed.data(), count); }),
                    words);
            }
        }
    }
}

TEST(XLStreamTest, UndefinedOperatorsAndAttributesStopTheStream)
{
    struct Case {
        uint32_t number;
        bool isOperator;
        int16_t error;
    };
    // 0x100 does not fit the single byte in which operators and attributes are written, so it must
    // be refused rather than cut to 0x00.
    const Case cases[] = {{0x45, true, kXLUndefinedOperator}, {0x100, true, kXLUndefinedOperator},
        {0x83, true, kXLUndefinedOperator}, {0x2E, false, kXLUndefinedAttribute}, {0x100, false, kXLUndefinedAttribute},
        {0x00, false, kXLUndefinedAttribute}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        XLTestSink sink;
        XLStreamPtr stream(XLCreateStream(64, &sink, 0));
        if (c.isOperator)
            XLWriteOperator(stream.get(), c.number);
        else
            XLWriteAttribute(stream.get(), c.number);
        EXPECT_EQ(stream->errorCode, c.error);
        EXPECT_EQ(stream->errorCount, 1);
        // Once the stream has an error, later calls that would be valid by themselves write
        // nothing and leave the first error code in place.
        XLWriteUByte(stream.get(), 1);
        XLWriteOperator(stream.get(), 0x42);
        XLWriteStreamHeader(stream.get(), 2, 0, "", 0);
        EXPECT_EQ(stream->errorCode, c.error);
        XLFlushStream(stream.get());
        // Even the flush delivers nothing: the refused number left no byte behind, and the calls
        // after it added none.
        EXPECT_TRUE(sink.bytes.empty());
        EXPECT_EQ(stream->totalWritten, 0);
    }
}

TEST(XLStreamTest, TheValidityTablesHoldTheDefinedNumbers)
{
    int operators = 0;
    int attributes = 0;
    // The totals catch an entry added or lost anywhere in the tables, and the lists below then pin
    // single numbers on both sides of gaps. Running to 299 takes in numbers beyond one byte.
    for (uint32_t n = 0; n < 300; ++n) {
        operators += XLIsDefinedOperator(n);
        attributes += XLIsDefinedAttribute(n);
    }
    EXPECT_EQ(operators, 90);
    EXPECT_EQ(attributes, 128);
    for (uint32_t n : {0x41u, 0x4Cu, 0x4Fu, 0x5Bu, 0x82u, 0x86u, 0x91u, 0x9Bu, 0xAAu, 0xB9u, 0xBFu})
        EXPECT_TRUE(XLIsDefinedOperator(n)) << n;
    for (uint32_t n : {0x40u, 0x45u, 0x4Du, 0x83u, 0x92u, 0x9Au, 0x9Cu, 0xB7u, 0xBEu, 0xC0u})
        EXPECT_FALSE(XLIsDefinedOperator(n)) << n;
    for (uint32_t n : {0x01u, 0x1Cu, 0x21u, 0x2Fu, 0x86u, 0x8Fu, 0xADu, 0xB1u})
        EXPECT_TRUE(XLIsDefinedAttribute(n)) << n;
    for (uint32_t n : {0x1Du, 0x20u, 0x2Eu, 0x37u, 0x6Au, 0x83u, 0x87u, 0x8Du, 0x90u, 0xAEu, 0xB2u})
        EXPECT_FALSE(XLIsDefinedAttribute(n)) << n;
}

TEST(XLStreamTest, FreeingDropsTheBufferAndAnswersTheTotalWritten)
{
    XLTestSink sink;
    // A plain pointer, because the test itself frees the stream to see the answer.
    XLStream* stream = XLCreateStream(4, &sink, 0);
    XLWriteUInt32(stream, 1);
    XLWriteUByte(stream, 1);
    // The first value takes 5 bytes and the second 2. The last 2 still sit in the buffer when the
    // stream is freed: they count in the total of 7, but the sink has just 5.
    EXPECT_EQ(XLFreeStream(stream), 7);
    EXPECT_EQ(sink.bytes.size(), 5u);

    // A job past 2 GiB used to overflow the count.
    stream = XLCreateStream(4, &sink, 0);
    // Starting one below the 32-bit limit, five more bytes bring the count to INT32_MAX + 4. The
    // 64-bit field holds that, while XLFreeStream answers at most INT32_MAX.
    stream->totalWritten = INT32_MAX - 1;
    XLWriteUInt32(stream, 1);
    EXPECT_EQ(stream->totalWritten, int64_t {INT32_MAX} + 4);
    EXPECT_EQ(XLFreeStream(stream), INT32_MAX);
}

TEST(XLStreamTest, ASinkThatLeavesTheBufferFullStopsTheStreamInsteadOfOverrunningIt)
{
    XLTestSink sink;
    // With resets off, the sink takes the call but does not make room in the buffer.
    sink.resets = false;
    XLStreamPtr stream(XLCreateStream(4, &sink, 0));
    // The tag uses 1 of 4 bytes, and the value needs 4 where 3 are left. The delivery gains no
    // room, so the value is not written and bytesLeft stays at 3.
    XLWriteUInt32(stream.get(), 0x01020304);
    EXPECT_EQ(stream->errorCode, kXLBufferOverflow);
    EXPECT_EQ(stream->bytesLeft, 3);
    const uint8_t data[10] = {};
    XLWriteRawBytes(stream.get(), data, 10);
    // The one byte counted is the tag; the ten raw bytes are refused because the stream already
    // has its error.
    EXPECT_EQ(stream->totalWritten, 1);
}

TEST(XLStreamTest, ErrorTexts)
{
    EXPECT_STREQ(XLErrorText(0), "XL Library: No Errors Detected");
    EXPECT_STREQ(XLErrorText(-1), "XL Library: Initialization Failed");
    EXPECT_STREQ(XLErrorText(-2), "XL Library: Operator Number Undefined");
    EXPECT_STREQ(XLErrorText(-4), "XL Library: Out of Memory");
    EXPECT_STREQ(XLErrorText(-5), "XL Library: A Stream Buffer Size of Zero Was Requested");
    EXPECT_STREQ(XLErrorText(-6), "XL Library: Stream Output Buffer Overflowed");
    EXPECT_STREQ(XLErrorText(-7), "XL Library: Attempt to Flush Output Buffer Failed");
    // -3 lies between codes that have texts and still gets the fallback, as do numbers past either
    // end and positive ones.
    for (int16_t code : {int16_t(-3), int16_t(-8), int16_t(1), int16_t(-100)})
        EXPECT_STREQ(XLErrorText(code), "XL Library: Number of Error Reported is Undefined");
}

}  // namespace
