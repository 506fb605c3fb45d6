// The stream buffer record the PCL XL writer and the PCL 5e buffer share:
// creation and flushing.
#include "engine/pdl/XLStreamBuffer.h"

#include "tests/engine/pdl/XLTestSink.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(XLStreamBufferTest, CreationRefusesAZeroSizeOrAMissingSink)
{
    XLTestSink sink;
    EXPECT_EQ(XLCreateStream(0, &sink, 0), nullptr);
    EXPECT_EQ(XLCreateStream(-1, &sink, 0), nullptr);
    EXPECT_EQ(XLCreateStream(16, nullptr, 0), nullptr);
}

TEST(XLStreamBufferTest, FlushingAnEmptyBufferStillCallsTheSink)
{
    XLTestSink sink;
    XLStreamPtr stream(XLCreateStream(16, &sink, 0));
    XLFlushStream(stream.get());
    EXPECT_EQ(sink.calls, (std::vector<int32_t> {0}));
}

}  // namespace
