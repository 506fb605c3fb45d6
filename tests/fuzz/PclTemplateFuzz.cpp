/*
 * Formats one template twice, through a stream into a collecting sink and straight into a buffer,
 * and demands the same result from both. The input begins with the argument values, and the rest
 * is the template text.
 */
#include "tests/fuzz/PclTemplateFuzz.h"

#include "engine/pdl/pcl5e/GPclFormatter.h"
#include "engine/pdl/pcl5e/PclStream.h"
#include "engine/pdl/XLStreamSink.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kv::fuzz {
namespace {

constexpr int32_t kBufferSize = 8192;

class CollectingSink final : public XLStreamSink {
public:
    // Keeps the bytes and then marks the stream's buffer as empty again; without the reset the
    // stream would have no room to go on writing.
    void write(XLStream* stream, int32_t, const uint8_t* data, int32_t length) override
    {
        bytes.insert(bytes.end(), data, data + length);
        stream->writePos = stream->base;
        stream->bytesLeft = stream->size;
    }
    std::vector<uint8_t> bytes;
};

}  // namespace

void fuzzPclTemplate(const uint8_t* data, size_t size)
{
    constexpr size_t kArgumentBytes = 4 * GPclFormatter::kArgumentCount;
    if (size < kArgumentBytes) return;
    const std::string text(reinterpret_cast<const char*>(data + kArgumentBytes), size - kArgumentBytes);
    CollectingSink sink;
    XLStream* stream = PclCreateStream(kBufferSize, &sink, 0);
    if (stream == nullptr) std::abort();
    GPclFormatter formatter(stream);
    // c_str() ends the template at the first zero byte of the input.
    formatter.setTemplate(text.c_str());
    for (int32_t i = 0; i < GPclFormatter::kArgumentCount; ++i) {
        int32_t value = 0;
        // Copied bytewise because the input need not be aligned for an int32_t. Bytes 4 to 7
        // become argument 'B'.
        std::memcpy(&value, data + 4 * i, 4);
        formatter.setArgument(static_cast<char>('A' + i), value);
    }
    const uint32_t direct = formatter.write();
    // Output may still sit in the stream's buffer, so it is flushed before the sink is compared.
    PclFlushStream(stream);
    std::vector<uint8_t> buffer(kBufferSize);
    const uint32_t buffered = formatter.format(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if ((direct == GPclFormatter::kRefused) != (buffered == GPclFormatter::kRefused)) std::abort();
    if (direct == GPclFormatter::kRefused) {
        // A refusal must come before any output, not after part of it.
        if (!sink.bytes.empty() || stream->totalWritten != 0) std::abort();
    } else {
        if (direct != buffered || sink.bytes.size() != direct) std::abort();
        // An empty vector may have a null data pointer, which memcmp must not be given even for a
        // length of 0.
        if (direct != 0 && std::memcmp(sink.bytes.data(), buffer.data(), direct) != 0) std::abort();
    }
    if (formatter.templateText() != text.c_str()) std::abort();
    (void)PclFreeStream(stream);
}

}  // namespace kv::fuzz
