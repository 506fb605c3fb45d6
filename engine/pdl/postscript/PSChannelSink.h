#pragma once
#include "engine/pdl/postscript/PSLIB.h"

#include <cstdint>

class GDitherMatrix;
class GOutputChannel;

// The PostScript writer's sink: it drains each flushed buffer into a job's
// output channel. The first failing write ends the job's output: its status
// is kept as the pending error (handed out once by takePendingError) and
// every later byte is dropped. The channel and the dither matrix are
// borrowed.
class PSChannelSink final : public PSLIBSink {
public:
    // Channel byte counts below which every flush polls isClosed, and the
    // growth between polls above it.
    static constexpr uint32_t kPollEveryWriteBelow = 100000;
    static constexpr uint32_t kPollInterval = 100000;

    const GDitherMatrix* halftone() const override { return m_halftone; }
    void write(const uint8_t* data, uint32_t length) override;

    void setChannel(GOutputChannel* channel) { m_channel = channel; }
    GOutputChannel* channel() const { return m_channel; }
    void setHalftone(const GDitherMatrix* matrix) { m_halftone = matrix; }

    // The first channel error not yet reported, then 0.
    uint16_t takePendingError();
    int16_t pendingError() const { return m_pendingError; }
    bool outputEnabled() const { return m_outputEnabled; }
    // A restored or copied generator carries the latch over.
    void setLatch(bool outputEnabled, int16_t pendingError);
    // A failure of output that bypasses the writer (application data sent
    // straight to the channel) latches the same way.
    void fail(uint16_t status);
    uint32_t lastPollCount() const { return m_lastPollCount; }

private:
    GOutputChannel* m_channel = nullptr;
    const GDitherMatrix* m_halftone = nullptr;
    bool m_outputEnabled = true;
    int16_t m_pendingError = 0;
    uint32_t m_lastPollCount = 0;
};
