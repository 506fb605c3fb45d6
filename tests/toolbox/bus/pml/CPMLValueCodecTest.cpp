/*
 * Checks, mostly with tables of exact bytes, how CPMLValueCodec builds requests, parses replies
 * and splits up trap messages. Integers are held as four little-endian bytes in memory and sent
 * high byte first in the shortest form, so a set passes through EncodeValue inside BuildRequest,
 * and a reply passes through ParseReply and then DecodeValue. Traps take another path: ParseTrap
 * reports each group of identifier and value to a notifier, which records the calls here. The last
 * tests cover the choice of codec by mechanism number and the narrower CSnmpValueCodec.
 */
#include "toolbox/bus/pml/CPMLValueCodec.h"

#include "toolbox/bus/pml/CSnmpValueCodec.h"
#include "toolbox/bus/pml/CTrapNotifier.h"
#include "toolbox/bus/pml/PMLTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the in-memory form of an integer, always four bytes, which EncodeValue takes as input and
// DecodeValue produces.
Bytes LittleEndian(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
        static_cast<uint8_t>(value >> 24)};
}

// Holds its own copy of the identifier, so a call can be compared after ParseTrap has returned.
// The defaulted comparison goes member by member and lets whole lists of calls be compared at
// once.
struct TrapCall {
    Bytes identifier;
    uint32_t value;
    uint32_t valueLength;
    bool operator==(const TrapCall&) const = default;
};

class CRecordingNotifier final : public CTrapNotifier {
public:
    int IsPML() const override { return 1; }
    int OnTrap(const uint8_t* identifier, uint32_t identifierLength, uint32_t value, uint32_t valueLength) override
    {
        // The identifier arrives as a pointer and a length, and is copied because the pointer
        // belongs to the caller.
        calls.push_back({Bytes(identifier, identifier + identifierLength), value, valueLength});
        return 1;
    }
    std::vector<TrapCall> calls;
};

const Bytes kId_1_1_2_4 = {1, 1, 2, 4};
const Bytes kId_1_4_1_2_1 = {1, 4, 1, 2, 1};

}  // namespace

// A request is the command, a zero byte, the identifier length and the identifier; a set adds a
// value element whose first byte is the type shifted left by two. Signed -129 shows the steps: FF
// FF FF 7F loses two leading bytes and becomes 08 02 FF 7F. The acknowledgement has no identifier
// and is just 87 00. An unknown command, an absent identifier or an unknown type in a set gives an
// empty message, which is how the codec reports failure.
TEST(CPMLValueCodecTest, BuildsGoldenRequestMessages)
{
    // The symbol set is already part of the value here; the codec copies text as it is and adds
    // nothing.
    const Bytes kText = {0x01, 0x15, 'A', 'B'};
    const Bytes kBinary = {0xDE, 0xAD, 0x00};
    const struct {
        const char* name;
        uint8_t command;
        Bytes identifier;
        Bytes value;
        uint8_t type;
        Bytes message;
    } cases[] = {
        {"get", ePMLCommand_Get, kId_1_1_2_4, {}, 0, {0x00, 0x00, 0x04, 1, 1, 2, 4}},
        {"set enumeration 0", ePMLCommand_Set, {1, 1, 2, 6}, LittleEndian(0), ePMLType_Enumeration,
            {0x04, 0x00, 0x04, 1, 1, 2, 6, 0x04, 0x00}},
        {"set enumeration 256", ePMLCommand_Set, {1, 1, 2, 6}, LittleEndian(256), ePMLType_Enumeration,
            {0x04, 0x00, 0x04, 1, 1, 2, 6, 0x04, 0x02, 0x01, 0x00}},
        {"set signed -1", ePMLCommand_Set, {1, 1, 6, 1, 2}, LittleEndian(0xFFFFFFFF), ePMLType_SignedInteger,
            {0x04, 0x00, 0x05, 1, 1, 6, 1, 2, 0x08, 0x01, 0xFF}},
        {"set signed 128", ePMLCommand_Set, {1, 1, 6, 1, 2}, LittleEndian(128), ePMLType_SignedInteger,
            {0x04, 0x00, 0x05, 1, 1, 6, 1, 2, 0x08, 0x02, 0x00, 0x80}},
        {"set signed -129", ePMLCommand_Set, {1, 1, 6, 1, 2}, LittleEndian(static_cast<uint32_t>(-129)),
            ePMLType_SignedInteger, {0x04, 0x00, 0x05, 1, 1, 6, 1, 2, 0x08, 0x02, 0xFF, 0x7F}},
        {"set bit set", ePMLCommand_Set, {1, 4, 1, 5, 1, 6}, LittleEndian(0x12345678), ePMLType_BitSet,
            {0x04, 0x00, 0x06, 1, 4, 1, 5, 1, 6, 0x20, 0x04, 0x12, 0x34, 0x56, 0x78}},
        {"set text", ePMLCommand_Set, {1, 1, 6, 1, 11}, kText, ePMLType_Text,
            {0x04, 0x00, 0x05, 1, 1, 6, 1, 11, 0x10, 0x04, 0x01, 0x15, 'A', 'B'}},
        {"set binary", ePMLCommand_Set, {1, 1, 2, 17}, kBinary, ePMLType_Binary,
            {0x04, 0x00, 0x04, 1, 1, 2, 17, 0x14, 0x03, 0xDE, 0xAD, 0x00}},
        {"enable trap", ePMLCommand_EnableTrap, kId_1_4_1_2_1, {}, 0, {0x05, 0x00, 0x05, 1, 4, 1, 2, 1}},
        {"disable trap", ePMLCommand_DisableTrap, kId_1_4_1_2_1, {}, 0, {0x06, 0x00, 0x05, 1, 4, 1, 2, 1}},
        {"trap acknowledgement", ePMLCommand_TrapAck, {}, {}, 0, {0x87, 0x00}},
        {"unknown command", 0x03, kId_1_1_2_4, {}, 0, {}},
        {"no identifier", ePMLCommand_Get, {}, {}, 0, {}},
        {"set of an unknown type", ePMLCommand_Set, kId_1_1_2_4, LittleEndian(1), 3, {}},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codec.BuildRequest(c.command, c.identifier, c.value, c.type), c.message);
    }
}

TEST(CPMLValueCodecTest, LongValueUsesTheTenBitLength)
{
    const Bytes value(300, 0xAB);
    const Bytes message = CPMLValueCodec().BuildRequest(ePMLCommand_Set, kId_1_1_2_4, value, ePMLType_Binary);
    // The four identifier bytes and 300 value bytes come with five bytes of framing: command,
    // zero, identifier length and the two-byte value header.
    ASSERT_EQ(message.size(), 4u + 300u + 5u);
    EXPECT_EQ(message[7], 0x15);  // type 5, length bits 9-8 = 01
    EXPECT_EQ(message[8], 0x2C);  // length bits 7-0
    EXPECT_EQ(message.back(), 0xAB);
}

// Unsigned types drop every leading zero byte, so 0 is sent with no bytes at all. Signed integers
// drop a leading byte only if the next one still shows the same sign: 0x80 keeps its 00, while FF
// FF 7F FF loses one FF and keeps the other, since 7F alone in front would read as positive.
TEST(CPMLValueCodecTest, EncodesIntegersInTheShortestForm)
{
    const struct {
        uint32_t value;
        uint8_t type;
        Bytes encoded;
    } cases[] = {
        {0, ePMLType_Enumeration, {}},
        {0, ePMLType_SignedInteger, {}},
        {1, ePMLType_Enumeration, {0x01}},
        {0x80, ePMLType_Enumeration, {0x80}},
        {0x80, ePMLType_SignedInteger, {0x00, 0x80}},
        {0x7F, ePMLType_SignedInteger, {0x7F}},
        {0xFFFFFFFF, ePMLType_SignedInteger, {0xFF}},
        {0xFFFFFF80, ePMLType_SignedInteger, {0x80}},
        {0xFFFF7FFF, ePMLType_SignedInteger, {0xFF, 0x7F, 0xFF}},
        {0x80000000, ePMLType_SignedInteger, {0x80, 0x00, 0x00, 0x00}},
        {0xFFFFFFFF, ePMLType_Enumeration, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0x00010000, ePMLType_BitSet, {0x01, 0x00, 0x00}},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.value << " type " << int(c.type));
        Bytes output(4, 0xEE);
        const int32_t length = codec.EncodeValue(LittleEndian(c.value), c.type, output);
        // Must be an assertion that stops the test: a negative error code would otherwise be
        // turned into a huge size by the cast below.
        ASSERT_EQ(length, static_cast<int32_t>(c.encoded.size()));
        output.resize(static_cast<size_t>(length));
        EXPECT_EQ(output, c.encoded);
    }
}

TEST(CPMLValueCodecTest, EncodeRejectsWhatItCannotEncode)
{
    const CPMLValueCodec codec;
    Bytes output(4);
    // An integer input of more than four bytes is refused even though five bytes of 1 are
    // otherwise harmless data.
    EXPECT_EQ(codec.EncodeValue(Bytes(5, 1), ePMLType_Enumeration, output), ePMLResult_TooLong);
    Bytes small(2);
    // 0x123456 needs three bytes in its shortest form, one more than the output has. Text gets the
    // same error when it is longer than the output.
    EXPECT_EQ(codec.EncodeValue(LittleEndian(0x123456), ePMLType_BitSet, small), ePMLResult_TooLong);
    EXPECT_EQ(codec.EncodeValue(Bytes(3, 'x'), ePMLType_Text, small), ePMLResult_TooLong);
    // These two types can be named in a message but not encoded as a value, which is a different
    // error from a value that is too long.
    EXPECT_EQ(codec.EncodeValue(LittleEndian(1), ePMLType_ObjectId, output), ePMLResult_InvalidArgument);
    EXPECT_EQ(codec.EncodeValue(LittleEndian(1), ePMLType_NoValue, output), ePMLResult_InvalidArgument);
}

// Integers are reversed and then padded to four bytes, or to the buffer size if that is smaller:
// signed 80 becomes 80 FF FF FF, the same byte as an enumeration becomes 80 00 00 00, and 12 34 in
// a two-byte buffer becomes 34 12 without padding. Text and binary are copied in order, and text
// keeps its symbol set. A wire value without data still decodes to four zero bytes.
TEST(CPMLValueCodecTest, DecodesValuesIntoLittleEndianPaddedForm)
{
    const struct {
        const char* name;
        Bytes wire;
        uint8_t type;
        size_t capacity;
        int32_t result;
        Bytes output;
    } cases[] = {
        {"negative signed", {0x80}, ePMLType_SignedInteger, 4, 4, {0x80, 0xFF, 0xFF, 0xFF}},
        {"positive signed", {0x00, 0x80}, ePMLType_SignedInteger, 4, 4, {0x80, 0x00, 0x00, 0x00}},
        {"enumeration", {0x80}, ePMLType_Enumeration, 4, 4, {0x80, 0x00, 0x00, 0x00}},
        {"bit set, small buffer", {0x12, 0x34}, ePMLType_BitSet, 2, 2, {0x34, 0x12}},
        {"padding stops at 4", {0x01}, ePMLType_Enumeration, 256, 4, {0x01, 0x00, 0x00, 0x00}},
        {"no value is 0", {}, ePMLType_NoValue, 4, 4, {0x00, 0x00, 0x00, 0x00}},
        {"text copied whole", {0x01, 0x15, 'O', 'K'}, ePMLType_Text, 256, 4, {0x01, 0x15, 'O', 'K'}},
        {"binary copied whole", {0x00, 0xFF}, ePMLType_Binary, 2, 2, {0x00, 0xFF}},
        {"five-byte integer", {1, 2, 3, 4, 5}, ePMLType_Enumeration, 256, ePMLResult_TooLong, {}},
        {"buffer below length", {1, 2, 3}, ePMLType_Binary, 2, ePMLResult_BufferTooSmall, {}},
        {"unknown type", {1}, 3, 4, ePMLResult_InvalidArgument, {}},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0xEE filler shows that the padding bytes are really written and not merely left at
        // zero.
        Bytes output(c.capacity, 0xEE);
        uint32_t length = 0xDEAD;
        ASSERT_EQ(codec.DecodeValue(c.wire, c.type, output, length), c.result);
        // On success the return value and the length output must agree. After an error neither the
        // length nor the buffer is examined, so callers should not rely on them.
        if (c.result >= 0) {
            EXPECT_EQ(length, static_cast<uint32_t>(c.result));
            output.resize(length);
            EXPECT_EQ(output, c.output);
        }
    }
}

// The values sit on both sides of the points where the encoded size changes: 127 takes one byte
// and 128 two, 8388607 takes three and -8388609 four. Zero is the special case, since it travels
// as an empty value and must still come back as four bytes.
TEST(CPMLValueCodecTest, SignedIntegersRoundTrip)
{
    const CPMLValueCodec codec;
    for (int32_t value :
        {0, 1, -1, 127, 128, -128, -129, 255, 256, 32767, -32768, 8388607, -8388609, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(value);
        Bytes wire(4);
        const int32_t length =
            codec.EncodeValue(LittleEndian(static_cast<uint32_t>(value)), ePMLType_SignedInteger, wire);
        ASSERT_GE(length, 0);
        wire.resize(static_cast<size_t>(length));
        Bytes decoded(4);
        uint32_t decodedLength = 0;
        ASSERT_EQ(codec.DecodeValue(wire, ePMLType_SignedInteger, decoded, decodedLength), 4);
        EXPECT_EQ(decoded, LittleEndian(static_cast<uint32_t>(value)));
    }
}

// After the reply byte and the outcome may come an element starting with 0x18, which is skipped
// together with its data; then the identifier and the value element follow. In the first case 20
// 02 12 34 gives type 0x20 >> 2 = 8 and result 2. The value is returned in wire order, not
// decoded.
TEST(CPMLValueCodecTest, ParsesReplies)
{
    const struct {
        const char* name;
        Bytes reply;
        int32_t result;
        uint8_t type;
        Bytes value;
    } cases[] = {
        {"bit set", {0x80, 0x00, 0x00, 0x04, 1, 1, 2, 4, 0x20, 0x02, 0x12, 0x34}, 2, ePMLType_BitSet, {0x12, 0x34}},
        {"prefix element skipped", {0x84, 0x00, 0x18, 0x00, 0x00, 0x04, 1, 1, 3, 2, 0x10, 0x03, 0x01, 0x15, 'A'}, 3,
            ePMLType_Text, {0x01, 0x15, 'A'}},
        {"prefix element with data", {0x80, 0x01, 0x18, 0x01, 0x99, 0x00, 0x01, 7, 0x04, 0x01, 0x05}, 1,
            ePMLType_Enumeration, {0x05}},
        {"empty value", {0x80, 0x00, 0x00, 0x03, 1, 1, 2, 0x1C, 0x00}, 0, ePMLType_NoValue, {}},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes output(8, 0xEE);
        uint8_t type = 0xFF;
        // The result is the number of value bytes, so an empty value gives 0, which is a success
        // and distinct from the negative errors.
        ASSERT_EQ(codec.ParseReply(c.reply, output, type), c.result);
        EXPECT_EQ(type, c.type);
        output.resize(static_cast<size_t>(c.result));
        EXPECT_EQ(output, c.value);
    }
}

// The high bit of the outcome marks an error. Each of 0x80 to 0x88 has a code of its own, while
// 0x89 and 0xFF share -9.
TEST(CPMLValueCodecTest, MapsOutcomeBytesToErrors)
{
    const struct {
        uint8_t outcome;
        int32_t error;
    } cases[] = {
        {0x80, -14},
        {0x81, -15},
        {0x82, -16},
        {0x83, -6},
        {0x84, -13},
        {0x85, -17},
        {0x86, -18},
        {0x87, -12},
        {0x88, -19},
        {0x89, -9},
        {0xFF, -9},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.outcome));
        // The rest of the reply is well formed, so the outcome byte alone causes the error.
        const Bytes reply = {0x80, c.outcome, 0x00, 0x04, 1, 1, 2, 4, 0x04, 0x01, 0x01};
        Bytes output(4);
        uint8_t type = 0;
        EXPECT_EQ(codec.ParseReply(reply, output, type), c.error);
    }
    Bytes output(4);
    uint8_t type = 0;
    // 0x7F is the largest outcome without the high bit. It counts as success, so the result is the
    // value's length, 1.
    const Bytes success = {0x80, 0x7F, 0x00, 0x04, 1, 1, 2, 4, 0x04, 0x01, 0x01};
    EXPECT_EQ(codec.ParseReply(success, output, type), 1);
}

// The elements must fill the reply exactly: a length that points past the end and bytes left over
// after the value are both errors. The identifier must have type 0 and at least one byte, and a
// value element must follow it.
TEST(CPMLValueCodecTest, RejectsMalformedReplies)
{
    const struct {
        const char* name;
        Bytes reply;
    } cases[] = {
        {"six bytes", {0x80, 0x00, 0x00, 0x01, 1, 0x1C}},
        {"not a reply", {0x00, 0x00, 0x00, 0x04, 1, 1, 2, 4, 0x04, 0x01, 0x01}},
        {"value runs past the end", {0x80, 0x00, 0x00, 0x04, 1, 1, 2, 4, 0x04, 0x02, 0x01}},
        {"bytes after the value", {0x80, 0x00, 0x00, 0x04, 1, 1, 2, 4, 0x04, 0x01, 0x01, 0x00}},
        {"identifier runs past the end", {0x80, 0x00, 0x00, 0x09, 1, 1, 2, 4, 0x04, 0x01, 0x01}},
        {"identifier of another type", {0x80, 0x00, 0x04, 0x04, 1, 1, 2, 4, 0x04, 0x01, 0x01}},
        {"empty identifier", {0x80, 0x00, 0x00, 0x00, 0x04, 0x01, 0x01}},
        {"no value element", {0x80, 0x00, 0x18, 0x00, 0x00, 0x03, 1, 1, 2}},
        {"ten-bit length past the end", {0x80, 0x00, 0x00, 0x04, 1, 1, 2, 4, 0x07, 0xFF, 0x01}},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes output(256);
        uint8_t type = 0;
        // The header 07 FF announces 1023 bytes, more than both the reply and this output hold.
        // The general failure is expected, so the length has to be checked against the reply
        // before it is checked against the output.
        EXPECT_EQ(codec.ParseReply(c.reply, output, type), ePMLResult_Failed);
    }
}

// Cuts the reply at every length from 0 to 13 bytes. No beginning of it may pass as a complete
// reply, not even the one lacking just the last value byte.
TEST(CPMLValueCodecTest, EveryTruncatedReplyFails)
{
    const Bytes reply = {0x80, 0x00, 0x18, 0x00, 0x00, 0x04, 1, 1, 2, 4, 0x20, 0x02, 0x12, 0x34};
    const CPMLValueCodec codec;
    for (size_t size = 0; size < reply.size(); ++size) {
        SCOPED_TRACE(size);
        const Bytes truncated(reply.begin(), reply.begin() + static_cast<ptrdiff_t>(size));
        Bytes output(256);
        uint8_t type = 0;
        EXPECT_EQ(codec.ParseReply(truncated, output, type), ePMLResult_Failed);
    }
}

// The five value bytes are all present, so the reply itself is sound, and the error must differ
// from that of a malformed one: it tells the caller that its four-byte buffer is the problem.
TEST(CPMLValueCodecTest, ReplyValueLongerThanTheOutputFails)
{
    const Bytes reply = {0x80, 0x00, 0x00, 0x04, 1, 1, 3, 2, 0x10, 0x05, 0x01, 0x15, 'a', 'b', 'c'};
    Bytes output(4);
    uint8_t type = 0;
    EXPECT_EQ(CPMLValueCodec().ParseReply(reply, output, type), ePMLResult_BufferTooSmall);
}

// A reply belongs to a request if its first byte is the request's command with 0x80 added and its
// identifier is the same in length and content. So 0x84 does not answer a get, and an identifier
// that merely begins with the requested one does not match. An error outcome makes no difference,
// because the waiting request has to learn of it.
TEST(CPMLValueCodecTest, TellsTheReplyToARequestFromOtherMessages)
{
    const CPMLValueCodec codec;
    const Bytes getModel = codec.BuildRequest(ePMLCommand_Get, Bytes {1, 1, 3, 2}, {}, 0);
    const struct {
        const char* name;
        Bytes message;
        int isReply;
    } cases[] = {
        {"its reply", {0x80, 0x00, 0x00, 0x04, 1, 1, 3, 2, 0x10, 0x03, 0x01, 0x15, 'Q'}, 1},
        {"its reply behind a prefix element", {0x80, 0x00, 0x18, 0x00, 0x00, 0x04, 1, 1, 3, 2, 0x1C, 0x00}, 1},
        {"an error outcome for its object", {0x80, 0x80, 0x00, 0x04, 1, 1, 3, 2, 0x1C, 0x00}, 1},
        {"a reply naming no object, which fails it", {0x80, 0x00, 0x00}, 1},
        {"a reply naming another object", {0x80, 0x00, 0x00, 0x04, 1, 1, 3, 3, 0x1C, 0x00}, 0},
        {"a reply naming a longer object", {0x80, 0x00, 0x00, 0x05, 1, 1, 3, 2, 1, 0x1C, 0x00}, 0},
        {"a set's reply for its object", {0x84, 0x00, 0x00, 0x04, 1, 1, 3, 2, 0x1C, 0x00}, 0},
        {"a trap of its object", {0x07, 0x00, 0x04, 1, 1, 3, 2, 0x04, 0x01, 0x05}, 0},
        {"its own request", getModel, 0},
        {"one byte", {0x80}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codec.IsReplyTo(getModel, c.message), c.isReply);
    }
    // The message is the matching PML reply from the first case, yet the SNMP codec does not
    // recognise it.
    EXPECT_EQ(CSnmpValueCodec().IsReplyTo(getModel, cases[0].message), 0);
}

// Several messages may arrive in one run of bytes. A trap has no total length, so its end is found
// by walking its groups: the two-group trap gives 18 bytes, not the 10 of its first group, and the
// 0x80 that opens the following reply does not continue it. When the first message is incomplete
// or unknown, the length of all the bytes is returned, so they are taken as one.
TEST(CPMLValueCodecTest, FindsWhereTheFirstOfSeveralMessagesEnds)
{
    const Bytes reply = {0x80, 0x00, 0x18, 0x00, 0x00, 0x04, 1, 1, 3, 2, 0x04, 0x01, 0x05};
    const Bytes trap = {0x07, 0x00, 0x04, 1, 1, 2, 4, 0x20, 0x01, 0x20};
    const Bytes twoGroups = {0x07, 0x00, 0x04, 1, 1, 2, 4, 0x04, 0x01, 0x01, 0x18, 0x00, 0x00, 0x02, 1, 9, 0x04, 0x00};
    // Puts messages one after another with nothing between them, as they would follow each other
    // in a single read.
    const auto joined = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const Bytes& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        const char* name;
        Bytes bytes;
        size_t length;
    } cases[] = {
        {"a reply alone", reply, reply.size()},
        {"a trap and a reply", joined({trap, reply}), trap.size()},
        {"a trap of two groups and a reply", joined({twoGroups, reply}), twoGroups.size()},
        {"two traps", joined({trap, twoGroups}), trap.size()},
        {"a reply and a trap", joined({reply, trap}), reply.size()},
        {"a trap and bytes that start no group", joined({trap, Bytes {0x33}}), trap.size()},
        {"a reply cut short", Bytes(reply.begin(), reply.end() - 1), reply.size() - 1},
        {"a trap cut short", Bytes(trap.begin(), trap.begin() + 5), 5},
        {"bytes of no message", {0x33, 0x01, 0x02}, 3},
        {"nothing", {}, 0},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codec.MessageLength(c.bytes), c.length);
    }
}

// The second group begins with an empty 0x18 element, which is skipped as in replies. The length
// reported with each value is its size on the wire, so 8 comes with 1 and 258, sent as 01 02,
// comes with 2.
TEST(CPMLValueCodecTest, TrapWithTwoGroupsNotifiesTwice)
{
    const Bytes trap = {0x07, 0x00, 0x05, 1, 4, 1, 2, 1, 0x20, 0x01, 0x08,  // 1.4.1.2.1 = 8
        0x18, 0x00, 0x00, 0x05, 1, 4, 1, 2, 19, 0x08, 0x02, 0x01, 0x02};    // 1.4.1.2.19 = 258
    const CPMLValueCodec codec;
    CRecordingNotifier notifier;
    ASSERT_EQ(codec.IsTrapMessage(trap), 1);
    EXPECT_EQ(codec.ParseTrap(trap, &notifier), 1);
    const std::vector<TrapCall> expected = {{kId_1_4_1_2_1, 8, 1}, {{1, 4, 1, 2, 19}, 258, 2}};
    EXPECT_EQ(notifier.calls, expected);
}

// Bytes are shifted into a 32-bit value from the left, so the first of the five, 0x11, drops out.
// The reported length stays 5, which lets a receiver see that the value is incomplete.
TEST(CPMLValueCodecTest, TrapValueKeepsItsLastFourBytes)
{
    const Bytes trap = {0x07, 0x00, 0x01, 9, 0x14, 0x05, 0x11, 0x22, 0x33, 0x44, 0x55};
    CRecordingNotifier notifier;
    EXPECT_EQ(CPMLValueCodec().ParseTrap(trap, &notifier), 1);
    const std::vector<TrapCall> expected = {{{9}, 0x22334455, 5}};
    EXPECT_EQ(notifier.calls, expected);
}

// The whole message has to be checked before the first notification. The cases with a truncated
// second group and with a stray byte start with a good group, and even that one must not be
// reported.
TEST(CPMLValueCodecTest, MalformedTrapsNotifyNothing)
{
    const struct {
        const char* name;
        Bytes trap;
    } cases[] = {
        {"empty", {}},
        {"no group", {0x07}},
        {"not a trap", {0x80, 0x00, 0x00, 0x01, 9, 0x04, 0x00}},
        {"second group truncated", {0x07, 0x00, 0x01, 9, 0x04, 0x00, 0x00, 0x01, 9, 0x04, 0x01}},
        {"stray byte", {0x07, 0x00, 0x01, 9, 0x04, 0x00, 0x00}},
        {"thirteen-byte identifier", {0x07, 0x00, 0x0D, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x04, 0x00}},
        {"identifier of another type", {0x07, 0x04, 0x01, 9, 0x04, 0x00}},
    };
    const CPMLValueCodec codec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingNotifier notifier;
        EXPECT_EQ(codec.ParseTrap(c.trap, &notifier), 0);
        EXPECT_TRUE(notifier.calls.empty());
    }
}

// Twelve identifier bytes are the most a trap may have; the malformed cases above include
// thirteen.
TEST(CPMLValueCodecTest, TrapWithTwelveByteIdentifierParses)
{
    const Bytes trap = {0x07, 0x00, 0x0C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x04, 0x00};
    CRecordingNotifier notifier;
    EXPECT_EQ(CPMLValueCodec().ParseTrap(trap, &notifier), 1);
    EXPECT_EQ(notifier.calls.size(), 1u);
}

// Mechanisms 3 and 7 get the PML codec, 4 and 5 one that answers 0 to IsPML, and the other numbers
// tried get a null pointer, which callers must check for.
TEST(CValueCodecTest, CreatesTheCodecOfEachMechanism)
{
    const struct {
        uint32_t mechanism;
        int pml;  // -1: no codec
    } cases[] = {{0, -1}, {1, -1}, {2, -1}, {3, 1}, {4, 0}, {5, 0}, {6, -1}, {7, 1}, {8, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mechanism);
        const auto codec = CreateValueCodec(c.mechanism);
        if (c.pml < 0) {
            EXPECT_EQ(codec, nullptr);
        } else {
            ASSERT_NE(codec, nullptr);
            EXPECT_EQ(codec->IsPML(), c.pml);
        }
    }
}

// Shares the little-endian, zero-padded decoding of unsigned integers but refuses signed ones. It
// has no messages of its own: BuildRequest returns nothing.
TEST(CSnmpValueCodecTest, DecodesAllButSignedIntegersAndBuildsNothing)
{
    const CSnmpValueCodec codec;
    Bytes output(4);
    uint32_t length = 0;
    EXPECT_EQ(codec.DecodeValue(Bytes {0x01, 0x02}, ePMLType_BitSet, output, length), 4);
    EXPECT_EQ(output, (Bytes {0x02, 0x01, 0x00, 0x00}));
    EXPECT_EQ(codec.DecodeValue(Bytes {0x01}, ePMLType_SignedInteger, output, length), ePMLResult_InvalidArgument);
    EXPECT_TRUE(codec.BuildRequest(ePMLCommand_Get, kId_1_1_2_4, {}, 0).empty());
    // A valid trap for the PML codec, so the refusal below comes from the codec and not from the
    // bytes. The null notifier is acceptable because no group gets reported.
    const Bytes trap = {0x07, 0x00, 0x01, 9, 0x04, 0x00};
    EXPECT_EQ(codec.IsTrapMessage(trap), 0);
    EXPECT_EQ(codec.ParseTrap(trap, nullptr), 0);
}
