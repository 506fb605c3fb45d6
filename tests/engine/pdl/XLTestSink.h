#pragma once
#include "engine/pdl/XLStreamBuffer.h"
#include "engine/pdl/XLStreamSink.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Collects what a PCL XL or PCL 5e stream hands its sink, buffer by buffer.
class XLTestSink final : public XLStreamSink {
public:
    void write(XLStream* stream, int32_t userValue, const uint8_t* data, int32_t length) override
    {
        calls.push_back(length);
        userValues.push_back(userValue);
        bytes.insert(bytes.end(), data, data + length);
        if (resets) XLResetStreamBuffer(stream);
    }

    std::vector<uint8_t> bytes;
    std::vector<int32_t> calls;
    std::vector<int32_t> userValues;
    bool resets = true;
};

struct XLStreamDeleter {
    void operator()(XLStream* stream) const { XLFreeStream(stream); }
};
using XLStreamPtr = std::unique_ptr<XLStream, XLStreamDeleter>;

// The bytes a sequence of writer calls produces on a fresh stream.
inline std::vector<uint8_t> xlBytesOf(const std::function<void(XLStream*)>& write, int32_t size = 8192)
{
    XLTestSink sink;
    XLStreamPtr stream(XLCreateStream(size, &sink, 0));
    write(stream.get());
    XLFlushStream(stream.get());
    return sink.bytes;
}

// Writes the sequence on streams of every buffer size from `smallest` to
// `largest`: each gives `whole`, without error, and hands over buffers that
// are full but for at most `longestUnsplit` - 1 bytes, the longest value the
// stream keeps in one piece.
inline void expectTheSameBytesInEveryBufferSize(const std::function<void(XLStream*)>& write,
    const std::vector<uint8_t>& whole, int32_t smallest, int32_t largest, int32_t longestUnsplit)
{
    for (int32_t size = smallest; size <= largest; ++size) {
        SCOPED_TRACE(size);
        XLTestSink sink;
        XLStreamPtr stream(XLCreateStream(size, &sink, 0));
        write(stream.get());
        XLFlushStream(stream.get());
        EXPECT_EQ(stream->errorCode, kXLNoError);
        EXPECT_EQ(sink.bytes, whole);
        EXPECT_EQ(stream->totalWritten, static_cast<int64_t>(whole.size()));
        for (size_t call = 0; call + 1 < sink.calls.size(); ++call)
            EXPECT_GE(sink.calls[call], size - longestUnsplit + 1) << call;
    }
}
