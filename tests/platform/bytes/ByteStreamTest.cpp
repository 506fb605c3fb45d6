/*
 * Runs one table of sample fields through a byte writer and a byte reader: first against
 * hand-written little-endian bytes, then in one joint round trip, then cut at every possible
 * length. Each table entry carries its own write and readBack closures, so the tests loop without
 * knowing the kinds of field. Both streams hold on to their first failure: later calls have no
 * effect and the failure offset stays where the failing field began. The remaining tests cover
 * oversized counts, copied readers and the free functions that load and store integers at fixed
 * places in either byte order.
 */
#include "platform/bytes/BigEndian.h"
#include "platform/bytes/ByteReader.h"
#include "platform/bytes/ByteWriter.h"
#include "platform/bytes/LittleEndian.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using kv::platform::ByteReader;
using kv::platform::ByteWriter;
using Bytes = std::vector<uint8_t>;

namespace {

// Starts from an empty buffer and checks that the writer did not fail, so a mismatch in the caller
// is about the bytes themselves. The writer fills out directly; no flush is needed before
// returning it.
Bytes bytesOf(const std::function<void(ByteWriter&)>& write)
{
    Bytes out;
    ByteWriter writer(out);
    write(writer);
    EXPECT_FALSE(writer.failed());
    return out;
}

// One field of every kind, written and read the same way, so that the golden,
// round-trip and truncation tests share a table.
struct Field {
    // Shown through SCOPED_TRACE, since one loop covers the whole table.
    const char* name;
    std::function<void(ByteWriter&)> write;
    // Reads the field back and answers whether it equals what was written.
    std::function<bool(ByteReader&)> readBack;
    // The exact encoding expected. Its size also sets how many cut lengths the truncation test
    // tries.
    Bytes bytes;
};

// T is spelled out at each call so that literals such as 0xA5 convert to the field's type. The
// closures capture by copy because they outlive this call inside the static table.
template <class T>
Field number(const char* name, T value, void (ByteWriter::*write)(T), bool (ByteReader::*read)(T&), Bytes bytes)
{
    return {name, [=](ByteWriter& w) { (w.*write)(value); },
        [=](ByteReader& r) {
            // Zeroed so that a read which reports success without storing anything fails the
            // comparison for every non-zero value.
            T read_ {};
            return (r.*read)(read_) && read_ == value;
        },
        std::move(bytes)};
}

// The flag wide picks a leading count of four bytes instead of two; the units stay two bytes
// either way. The count is of UTF-16 units, not bytes: "Hi" has a count of 2 followed by four
// bytes.
Field text(const char* name, std::u16string value, bool wide, Bytes bytes)
{
    return {name, [=](ByteWriter& w) { EXPECT_TRUE(wide ? w.writeText32(value) : w.writeText16(value)); },
        [=](ByteReader& r) {
            // Not empty, so that reading the empty text has to clear it; a reader that returned
            // early on a zero count would fail here.
            std::u16string read = u"stale";
            return (wide ? r.readText32(read) : r.readText16(read)) && read == value;
        },
        std::move(bytes)};
}

const std::vector<Field>& fields()
{
    // Built on the first call and then shared. The round trip relies on the order staying the same
    // between its two passes.
    static const std::vector<Field> table = {
        number<uint8_t>("u8", 0xA5, &ByteWriter::writeU8, &ByteReader::readU8, {0xA5}),
        number<uint16_t>("u16", 0x1234, &ByteWriter::writeU16, &ByteReader::readU16, {0x34, 0x12}),
        number<uint16_t>("u16 max", 0xFFFF, &ByteWriter::writeU16, &ByteReader::readU16, {0xFF, 0xFF}),
        number<int16_t>("i16", -2, &ByteWriter::writeI16, &ByteReader::readI16, {0xFE, 0xFF}),
        number<uint32_t>("u32", 0x12345678, &ByteWriter::writeU32, &ByteReader::readU32, {0x78, 0x56, 0x34, 0x12}),
        number<uint32_t>("u32 zero", 0, &ByteWriter::writeU32, &ByteReader::readU32, {0, 0, 0, 0}),
        number<int32_t>("i32", -1, &ByteWriter::writeI32, &ByteReader::readI32, {0xFF, 0xFF, 0xFF, 0xFF}),
        number<int32_t>("i32 min", INT32_MIN, &ByteWriter::writeI32, &ByteReader::readI32, {0, 0, 0, 0x80}),
        text("text16", u"A\u00e9\u4e2d", false, {0x03, 0x00, 0x41, 0x00, 0xE9, 0x00, 0x2D, 0x4E}),
        text("text16 empty", u"", false, {0x00, 0x00}),
        text("text32", u"Hi", true, {0x02, 0x00, 0x00, 0x00, 0x48, 0x00, 0x69, 0x00}),
        {"bytes", [](ByteWriter& w) { w.writeBytes("ab\0", 3); },
            [](ByteReader& r) {
                // Both strings are given their length because the third byte is a NUL, which would
                // otherwise end them after two characters.
                char read[3] = {};
                return r.readBytes(read, 3) && std::string(read, 3) == std::string("ab\0", 3);
            },
            {0x61, 0x62, 0x00}},
        {"byte vector", [](ByteWriter& w) { w.writeBytes("\x01\x02", 2); },
            [](ByteReader& r) {
                Bytes read;
                return r.readBytes(2, read) && read == Bytes {1, 2};
            },
            {0x01, 0x02}},
        {"skip", [](ByteWriter& w) { w.skip(3); }, [](ByteReader& r) { return r.skip(3); }, {0, 0, 0}},
    };
    return table;
}

}  // namespace

TEST(ByteStreamTest, WritesEachFieldAsItsGoldenBytes)
{
    for (const Field& field : fields()) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(bytesOf(field.write), field.bytes);
    }
}

TEST(ByteStreamTest, ReadsBackWhatWasWrittenAndWritesTheSameBytesAgain)
{
    // One writer takes all the fields, so they lie back to back, and a field that reads too much
    // or too little derails those after it.
    Bytes all;
    ByteWriter writer(all);
    for (const Field& field : fields())
        field.write(writer);
    ByteReader reader(all);
    Bytes again;
    ByteWriter rewriter(again);
    for (const Field& field : fields()) {
        SCOPED_TRACE(field.name);
        EXPECT_TRUE(field.readBack(reader));
        field.write(rewriter);
    }
    EXPECT_TRUE(reader.atEnd());
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(again, all);
}

// Every field cut short fails where it began, keeps the offset there and makes
// every later read fail, even one that would fit.
TEST(ByteStreamTest, EveryTruncationFailsWithoutMoving)
{
    for (const Field& field : fields()) {
        // Stops before the full size. The eight bytes of text16 are cut to 0 through 7, which
        // covers a cut count, a count without units and half a unit.
        for (size_t length = 0; length < field.bytes.size(); ++length) {
            SCOPED_TRACE(std::string(field.name) + " cut to " + std::to_string(length));
            // The extra byte puts the field at offset 1, so an offset that was kept can be told
            // from one reset to zero.
            Bytes bytes = {0x7E};
            bytes.insert(bytes.end(), field.bytes.begin(), field.bytes.begin() + length);
            ByteReader reader(bytes);
            ASSERT_TRUE(reader.skip(1));
            EXPECT_FALSE(field.readBack(reader));
            EXPECT_TRUE(reader.failed());
            EXPECT_EQ(reader.failureOffset(), 1u);
            EXPECT_EQ(reader.offset(), 1u);
            // Zero bytes would fit, so this fails only because the reader remembers the earlier
            // failure.
            EXPECT_FALSE(reader.skip(0));
            EXPECT_EQ(reader.failureOffset(), 1u);
        }
    }
}

TEST(ByteStreamTest, FailedReadsLeaveTheirOutputAlone)
{
    const Bytes bytes = {0x05, 0x00, 0x41, 0x00};  // a count of five units, one present
    ByteReader reader(bytes);
    std::u16string text = u"kept";
    EXPECT_FALSE(reader.readText16(text));
    EXPECT_EQ(text, u"kept");
    // The failed text gave back its count, so four unread bytes remain and this read would fit;
    // the earlier failure alone refuses it.
    uint32_t word = 7;
    EXPECT_FALSE(reader.readU32(word));
    EXPECT_EQ(word, 7u);
}

TEST(ByteStreamTest, RefusesCountsThatCannotFitBeforeMultiplying)
{
    // Each unit takes two bytes. 0xFFFFFFFF units need 0x1FFFFFFFE bytes, which 32 bits would cut
    // to 0xFFFFFFFE; 0x80000000 units need exactly 2^32, which would be cut to 0 and seem to fit.
    const struct {
        const char* name;
        Bytes bytes;
        bool wide;
    } cases[] = {
        {"16-bit count past the end", {0xFF, 0xFF, 0x41, 0x00}, false},
        {"32-bit count whose byte size overflows 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00}, true},
        {"32-bit count of half the address space", {0x00, 0x00, 0x00, 0x80}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteReader reader(c.bytes);
        std::u16string text;
        EXPECT_FALSE(c.wide ? reader.readText32(text) : reader.readText16(text));
        EXPECT_EQ(reader.failureOffset(), 0u);
        EXPECT_EQ(reader.offset(), 0u);
    }
    const Bytes few = {1, 2, 3};
    ByteReader reader(few);
    Bytes out;
    // A vector asked for SIZE_MAX bytes throws, so the length has to be refused before out is
    // resized.
    EXPECT_FALSE(reader.readBytes(SIZE_MAX, out));
    EXPECT_FALSE(reader.skip(SIZE_MAX));
}

TEST(ByteStreamTest, CopiesAreIndependentCursors)
{
    const Bytes bytes = {1, 0, 2, 0};
    ByteReader reader(bytes);
    uint16_t value = 0;
    ASSERT_TRUE(reader.readU16(value));
    // Starts at offset 2, where reader stands, takes the 2 and then runs out of bytes. Neither the
    // move nor the failure reaches reader.
    ByteReader ahead = reader;
    ASSERT_TRUE(ahead.readU16(value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(ahead.readU16(value));
    EXPECT_EQ(reader.offset(), 2u);
    EXPECT_FALSE(reader.failed());
}

TEST(ByteStreamTest, TextLongerThanItsCountIsRefusedAndStopsTheWriter)
{
    Bytes out;
    ByteWriter writer(out);
    writer.writeU8(0x11);
    // The longest text a 16-bit count can describe; with one unit more, the count would wrap to 0.
    EXPECT_TRUE(writer.writeText16(std::u16string(0xFFFF, u'x')));
    const size_t written = out.size();
    EXPECT_FALSE(writer.writeText16(std::u16string(0x10000, u'x')));
    EXPECT_TRUE(writer.failed());
    EXPECT_EQ(writer.failureOffset(), written);
    // None of these adds a byte, although the 32-bit count could hold the text, so the buffer
    // still ends with the last whole field.
    writer.writeU32(1);
    writer.writeBytes("ab", 2);
    EXPECT_FALSE(writer.writeText32(u"later"));
    EXPECT_EQ(out.size(), written);
}

TEST(ByteStreamTest, FixedPlaceFieldsKeepTheirByteOrder)
{
    // The fields sit at odd offsets with a zero byte before and after them, so a store wider than
    // its field disturbs a neighbour.
    uint8_t record[8] = {};
    kv::platform::StoreLittleEndian16(record + 1, 0x1234);
    kv::platform::StoreLittleEndian32(record + 3, 0x89ABCDEF);
    EXPECT_EQ(Bytes(record, record + 8), (Bytes {0x00, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x00}));
    EXPECT_EQ(kv::platform::LoadLittleEndian16(record + 1), 0x1234);
    EXPECT_EQ(kv::platform::LoadLittleEndian32(record + 3), 0x89ABCDEFu);

    uint8_t wide[10] = {};
    kv::platform::StoreLittleEndian64(wide + 1, 0x0123456789ABCDEFull);
    EXPECT_EQ(Bytes(wide, wide + 10), (Bytes {0x00, 0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0x00}));
    EXPECT_EQ(kv::platform::LoadLittleEndian64(wide + 1), 0x0123456789ABCDEFull);

    const uint8_t big[] = {0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(kv::platform::ReadBigEndian16(big), 0x89AB);
    EXPECT_EQ(kv::platform::ReadBigEndian32(big), 0x89ABCDEFu);
    uint8_t bigWide[10] = {};
    kv::platform::StoreBigEndian64(bigWide + 1, 0x0123456789ABCDEFull);
    EXPECT_EQ(Bytes(bigWide, bigWide + 10), (Bytes {0x00, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00}));
    EXPECT_EQ(kv::platform::ReadBigEndian64(bigWide + 1), 0x0123456789ABCDEFull);
}
