#pragma once
#include "engine/pdl/PdlChannelLatch.h"
#include "engine/pdl/postscript/PSLIB.h"

#include <cstdint>

class GDitherMatrix;
class GOutputChannel;

// The PostScript writer's sink: it drains each flushed buffer into a job's
// output channel. The first failing write ends the job's output: its status
// is kept as the pending error (handed out once by takePendingError) and
// every later byte is dropped. The channel and the dither matrix are
// borrowed.
class PSChannelSink final : public PSLIBSink, public PdlChannelLatch {
public:
    // Channel byte counts below which every flush polls isClosed, and the
    // growth between polls above it.
    static constexpr uint32_t kPollEveryWriteBelow = 100000;
    static constexpr uint32_t kPollInterval = 100000;

    const GDitherMatrix* halftone() const override { return m_halftone; }
    void write(const uint8_t* data, uint32_t length) override;

    void setHalftone(const GDitherMatrix* matrix) { m_halftone = matrix; }

    uint32_t lastPollCount() const { return m_lastPollCount; }

private:
    const GDitherMatrix* m_halftone = nullptr;
    uint32_t m_lastPollCount = 0;
};
