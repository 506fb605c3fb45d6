/*
 * Drives a PCL XL stream through the sink into a memory channel and checks what arrives there.
 * Full buffers and explicit flushes reach the channel as writes; the sink holds a failure until it
 * is taken and passes nothing on after it. Small stream buffers force drains in the middle of a
 * sequence.
 */
#include "engine/pdl/XLChannelSink.h"

#include "engine/pdl/pclxl/XLOperators.h"
#include "engine/pdl/pclxl/XLStream.h"
#include "tests/engine/pdl/PdlTestChannel.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(XLChannelSinkTest, FullBuffersAndFlushesDrainIntoTheChannelInOrder)
{
    PdlTestChannel channel;
    XLChannelSink sink(&channel);
    XLStream* stream = XLCreateStream(4, &sink, 0);
    XLEndPage(stream, 1);
    XLFlushStream(stream);
    XLFlushStream(stream);  // an empty flush writes nothing
    EXPECT_EQ(channel.data, (std::vector<uint8_t> {0xC1, 1, 0, 0xF8, 0x31, 0x44}));
    // Six bytes need two writes through a four-byte buffer: one when the next bytes no longer fit
    // and one from the first flush.
    EXPECT_EQ(channel.writes, 2);
    EXPECT_EQ(sink.takePendingError(), 0);
    EXPECT_TRUE(sink.outputEnabled());
    XLFreeStream(stream);
}

TEST(XLChannelSinkTest, AFailingChannelIsReportedOnceAndGetsNothingMore)
{
    PdlTestChannel channel(2, 9);
    XLChannelSink sink(&channel);
    XLStream* stream = XLCreateStream(4, &sink, 0);
    XLWriteUInt32(stream, 0x01020304);  // first buffer: the tag
    XLWriteUInt32(stream, 0x05060708);  // second buffer fails
    EXPECT_EQ(sink.pendingError(), 9);
    EXPECT_FALSE(sink.outputEnabled());
    EXPECT_EQ(stream->errorCode, kXLFlushFailed);

    XLBeginSession(stream, 600, 600, 0, 0);
    XLFlushStream(stream);
    XLFlushStream(stream);
    EXPECT_EQ(sink.takePendingError(), 9);
    EXPECT_EQ(sink.takePendingError(), 0);
    EXPECT_EQ(channel.writes, 2);
    // The four-byte value does not fit beside its tag in a four-byte buffer, so the tag had
    // already left alone.
    EXPECT_EQ(channel.data, (std::vector<uint8_t> {0xC2}));
    XLFreeStream(stream);
}

TEST(XLChannelSinkTest, ADisabledLatchCarriedOverDropsEverything)
{
    PdlTestChannel channel;
    XLChannelSink sink(&channel);
    // Output is off with error 0, so bytes are dropped and there is nothing to report.
    sink.setLatch(false, 0);
    XLStream* stream = XLCreateStream(16, &sink, 0);
    XLEndSession(stream);
    XLFlushStream(stream);
    EXPECT_EQ(channel.writes, 0);
    EXPECT_EQ(sink.takePendingError(), 0);
    XLFreeStream(stream);
}

TEST(XLChannelSinkTest, TheChannelIsPolledEveryBufferFirstThenEveryHundredThousandBytes)
{
    PdlTestChannel channel;
    XLChannelSink sink(&channel);
    XLStream* stream = XLCreateStream(50000, &sink, 0);
    std::vector<uint8_t> block(50000, 0x55);
    std::vector<int> polls;
    // At 150,000 bytes the count has grown by exactly 100,000 since the poll at 50,000, which is
    // not enough; at 200,000 it is.
    for (int i = 0; i < 5; ++i) {
        XLWriteRawBytes(stream, block.data(), 50000);
        XLFlushStream(stream);
        polls.push_back(channel.polls);
    }
    // Counts after each buffer: 50,000 (polled), 100,000, 150,000, 200,000
    // (grown by more than 100,000 since the last poll), 250,000.
    EXPECT_EQ(polls, (std::vector<int> {1, 1, 1, 2, 2}));
    XLFreeStream(stream);
}

}  // namespace
