#pragma once
#include <cstdint>

class GOutputChannel;

// What every generator's sink keeps of the document's output channel: the
// channel (borrowed) and the latch that ends the output for good at the
// first failed write. The failure's status waits as the pending error until
// a visit hook takes it.
class PdlChannelLatch {
public:
    explicit PdlChannelLatch(GOutputChannel* channel = nullptr) : m_channel(channel) { }

    void setChannel(GOutputChannel* channel) { m_channel = channel; }
    GOutputChannel* channel() const { return m_channel; }

    // The pending error, then 0.
    int16_t takePendingError();
    int16_t pendingError() const { return m_pendingError; }
    bool outputEnabled() const { return m_outputEnabled; }
    // The latch as a stored or copied generator had it.
    void setLatch(bool outputEnabled, int16_t pendingError);
    // Ends the output with `status` pending, unless it has ended already.
    void fail(uint16_t status);

protected:
    GOutputChannel* m_channel;
    bool m_outputEnabled = true;
    int16_t m_pendingError = 0;
};
