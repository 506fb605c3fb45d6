#pragma once
#include "engine/pdl/pclxl/XLStreamSink.h"

#include <cstdint>

class GOutputChannel;

// A PCL XL stream sink that drains each full buffer into a job's output
// channel. The first failing write ends the job's output: its status is kept
// as the pending error (handed out once by takePendingError), output stays
// disabled for good, and the stream is stopped with kXLFlushFailed so that
// nothing more is encoded. The channel is borrowed.
class XLChannelSink final : public XLStreamSink {
public:
    // Channel byte counts below which every buffer polls isClosed, and the
    // growth between polls above it.
    static constexpr uint32_t kPollEveryBufferBelow = 100000;
    static constexpr uint32_t kPollInterval = 100000;

    explicit XLChannelSink(GOutputChannel* channel = nullptr) : m_channel(channel) { }

    void write(XLStream* stream, int32_t userValue, const uint8_t* data, int32_t length) override;

    void setChannel(GOutputChannel* channel) { m_channel = channel; }
    GOutputChannel* channel() const { return m_channel; }

    // The first channel error not yet reported, then 0.
    int16_t takePendingError();
    int16_t pendingError() const { return m_pendingError; }
    bool outputEnabled() const { return m_outputEnabled; }
    // A restored or copied generator carries the latch over.
    void setLatch(bool outputEnabled, int16_t pendingError);

private:
    void pollChannel();

    GOutputChannel* m_channel;
    bool m_outputEnabled = true;
    int16_t m_pendingError = 0;
    uint32_t m_lastIsClosedPoll = 0;
};
