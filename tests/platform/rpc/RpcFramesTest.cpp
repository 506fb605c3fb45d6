// The frames of the RPC runtime: exact bytes, and the damage readers refuse
// before anything is allocated.
#include "platform/rpc/RpcFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace kv::rpc;

// The rising ID bytes A0 to AF make a swapped or shifted byte visible in the frame.
RequestHeader sampleHeader()
{
    RequestHeader header;
    header.procedure = 0;
    for (uint8_t i = 0; i < 16; ++i)
        header.interfaceId[i] = static_cast<uint8_t>(0xA0 + i);
    header.majorVersion = 1;
    header.minorVersion = 0;
    header.outputCapacity = 20000;
    return header;
}

// The header takes 36 bytes and the input follows. The damage cases patch by offset: version at 4,
// input length at 28, capacity at 32. Numbers go low byte first, so 20000 = 0x4E20 is 20 4E 00 00.
const Bytes kSampleRequest = {
    'K', 'V', 'R', 'Q',                              // tag
    0x01, 0x00,                                      // version
    0x00, 0x00,                                      // procedure
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,  // interface UUID
    0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,  //
    0x01, 0x00, 0x00, 0x00,                          // version 1.0
    0x02, 0x00, 0x00, 0x00,                          // input length
    0x20, 0x4E, 0x00, 0x00,                          // output capacity 20000
    0x5A, 0xA5,                                      // input
};

TEST(RpcFramesTest, WritesRequestsAndRepliesByteForByte)
{
    EXPECT_EQ(writeRequestFrame(sampleHeader(), Bytes {0x5A, 0xA5}), kSampleRequest);
    EXPECT_EQ(writeReplyFrame(eReply_Served, Bytes {7, 8, 9}),
        (Bytes {'K', 'V', 'R', 'P', 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 7, 8, 9}));
    // A refusal carries status 1 and no output, so it is just the 12-byte header.
    EXPECT_EQ(writeReplyFrame(eReply_Refused, {}), (Bytes {'K', 'V', 'R', 'P', 0x01, 0x00, 0x01, 0x00, 0, 0, 0, 0}));
}

TEST(RpcFramesTest, ReadsWhatItWrites)
{
    std::optional<RequestFrame> frame = readRequestFrame(kSampleRequest);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->header.interfaceId, sampleHeader().interfaceId);
    EXPECT_EQ(frame->header.majorVersion, 1);
    EXPECT_EQ(frame->header.outputCapacity, 20000u);
    EXPECT_EQ(frame->input, (Bytes {0x5A, 0xA5}));
    // Writing the frame again also covers the fields not compared above, such as the procedure and
    // the minor version.
    EXPECT_EQ(writeRequestFrame(frame->header, frame->input), kSampleRequest);

    Bytes reply = writeReplyFrame(eReply_Served, Bytes(20000, 1));
    // The reply header is read by itself, before any output, with the capacity the caller offered
    // as the bound on the length.
    std::optional<ReplyHeader> header = readReplyHeader(std::span(reply).first(kReplyHeaderSize), 20000);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->outputLength, 20000u);
}

TEST(RpcFramesTest, WritersRefuseArraysAboveTheLimit)
{
    // A writer answers an empty frame when it refuses. The last check shows that the limit itself
    // is still allowed.
    EXPECT_TRUE(writeRequestFrame(sampleHeader(), Bytes(kMaxArrayBytes + 1)).empty());
    RequestHeader header = sampleHeader();
    header.outputCapacity = kMaxArrayBytes + 1;
    EXPECT_TRUE(writeRequestFrame(header, {}).empty());
    EXPECT_TRUE(writeReplyFrame(eReply_Served, Bytes(kMaxArrayBytes + 1)).empty());
    EXPECT_FALSE(writeRequestFrame(sampleHeader(), Bytes(kMaxArrayBytes)).empty());
}

TEST(RpcFramesTest, DamagedRequestsAreRefused)
{
    // Overwrites bytes in place and keeps the frame's length, so the patch must end within the
    // sample's 38 bytes.
    const auto patched = [](size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes frame = kSampleRequest;
        std::copy(bytes.begin(), bytes.end(), frame.begin() + static_cast<ptrdiff_t>(at));
        return frame;
    };
    Bytes oneShort(kSampleRequest.begin(), kSampleRequest.end() - 1);
    Bytes oneLong = kSampleRequest;
    oneLong.push_back(0);
    // The frame's length must be exactly the header and the declared input: one byte less or more
    // is refused. 21 4E is 20001, one above the limit. An input length of 0xFFFFFFFF is a trap for
    // 32-bit sums, as adding the 36 header bytes wraps round to 35.
    const struct {
        const char* what;
        Bytes frame;
    } cases[] = {
        {"empty", {}},
        {"shorter than the header", Bytes(kSampleRequest.begin(), kSampleRequest.begin() + 35)},
        {"input cut short", oneShort},
        {"bytes after the input", oneLong},
        {"another tag", patched(0, {'K', 'V', 'R', 'P'})},
        {"another version", patched(4, {0x02})},
        {"input above the limit", patched(28, {0x21, 0x4E})},
        {"capacity above the limit", patched(32, {0x21, 0x4E})},
        {"input length at the top of the range", patched(28, {0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(readRequestFrame(c.frame));
    }
}

TEST(RpcFramesTest, DamagedRepliesAreRefused)
{
    // Builds reply headers by hand, since the writer would refuse some of these lengths. Only the
    // low byte of the status is written, so it must stay below 256.
    const auto header = [](uint16_t status, uint32_t length, uint8_t version = 1) {
        Bytes bytes = {'K', 'V', 'R', 'P', version, 0, static_cast<uint8_t>(status), 0};
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
        return bytes;
    };
    Bytes cut = header(eReply_Served, 0);
    // Leaves 11 of the 12 header bytes.
    cut.pop_back();
    // Two bounds hold for the length. 17 is refused because the caller offered 16, and 20001 is
    // refused although 30000 were offered, because no array may be that long. A refused reply must
    // declare no output.
    const struct {
        const char* what;
        Bytes bytes;
        uint32_t capacity;
        bool read;
    } cases[] = {
        {"served within the capacity", header(eReply_Served, 16, 1), 16, true},
        {"refused without output", header(eReply_Refused, 0, 1), 16, true},
        {"longer than the capacity asked for", header(eReply_Served, 17, 1), 16, false},
        {"longer than any array", header(eReply_Served, 20001, 1), 30000, false},
        {"refused with output", header(eReply_Refused, 4, 1), 16, false},
        {"an unknown status", header(2, 0, 1), 16, false},
        {"another version", header(eReply_Served, 0, 9), 16, false},
        {"a request's tag", {'K', 'V', 'R', 'Q', 1, 0, 0, 0, 0, 0, 0, 0}, 16, false},
        {"cut short", cut, 16, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readReplyHeader(c.bytes, c.capacity).has_value(), c.read);
    }
}

}  // namespace
