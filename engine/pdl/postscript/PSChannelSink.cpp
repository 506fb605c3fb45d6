#include "engine/pdl/postscript/PSChannelSink.h"

#include "engine/foundation/GOutputChannel.h"

// Asking the channel whether it was closed lets it notice a cancelled job;
// past the first 100,000 bytes it is asked only every 100,000 bytes.
void PSChannelSink::write(const uint8_t* data, uint32_t length)
{
    if (m_channel == nullptr) return;
    if (length != 0 && m_outputEnabled) {
        uint32_t written = 0;
        const uint16_t status = m_channel->write(data, length, written);
        if (status != 0) fail(status);
    }
    const uint32_t count = m_channel->bytesWritten();
    if (count < kPollEveryWriteBelow || count - m_lastPollCount > kPollInterval) {
        (void)m_channel->isClosed();
        m_lastPollCount = count;
    }
}
