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

uint16_t PSChannelSink::takePendingError()
{
    const auto error = static_cast<uint16_t>(m_pendingError);
    m_pendingError = 0;
    return error;
}

void PSChannelSink::setLatch(bool outputEnabled, int16_t pendingError)
{
    m_outputEnabled = outputEnabled;
    m_pendingError = pendingError;
}

void PSChannelSink::fail(uint16_t status)
{
    if (!m_outputEnabled) return;
    m_outputEnabled = false;
    m_pendingError = static_cast<int16_t>(status);
}
