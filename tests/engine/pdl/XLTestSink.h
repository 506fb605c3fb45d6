#pragma once
#include "engine/pdl/XLStream.h"
#include "engine/pdl/XLStreamSink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Collects what a PCL XL stream hands its sink, buffer by buffer.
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
