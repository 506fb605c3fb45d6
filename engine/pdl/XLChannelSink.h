#pragma once
#include "engine/pdl/PdlChannelLatch.h"
#include "engine/pdl/XLStreamSink.h"

#include <cstdint>

class GOutputChannel;

// The stream sink of the PCL XL and PCL 5e generators: it drains each full
// buffer into a job's output channel. The first failing write ends the job's
// output: its status is kept as the pending error (handed out once by
// takePendingError), output stays disabled for good, and the stream is
// stopped with kXLFlushFailed so that nothing more is encoded. The channel
// is borrowed.
class XLChannelSink final : public XLStreamSink, public PdlChannelLatch {
public:
    // Channel byte counts below which every buffer polls isClosed, and the
    // growth between polls above it.
    static constexpr uint32_t kPollEveryBufferBelow = 100000;
    static constexpr uint32_t kPollInterval = 100000;

    explicit XLChannelSink(GOutputChannel* channel = nullptr) : PdlChannelLatch(channel) { }

    void write(XLStream* stream, int32_t userValue, const uint8_t* data, int32_t length) override;

private:
    void pollChannel();

    uint32_t m_lastIsClosedPoll = 0;
};
