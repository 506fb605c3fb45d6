#include "engine/pdl/XLChannelSink.h"

#include "engine/foundation/GOutputChannel.h"
#include "engine/pdl/XLStreamBuffer.h"

void XLChannelSink::write(XLStream* stream, int32_t /*userValue*/, const uint8_t* data, int32_t length)
{
    if (length <= 0) return;
    if (m_outputEnabled && m_channel != nullptr) {
        uint32_t written = 0;
        const uint16_t status = m_channel->write(data, static_cast<uint32_t>(length), written);
        if (status != 0) {
            m_outputEnabled = false;
            m_pendingError = static_cast<int16_t>(status);
        }
    }
    XLResetStreamBuffer(stream);
    if (!m_outputEnabled) {
        // Nothing more reaches the channel: stop encoding as well.
        if (stream->errorCode == 0) {
            stream->errorCode = kXLFlushFailed;
            ++stream->errorCount;
        }
        return;
    }
    pollChannel();
}

// Asking the channel whether it was closed lets it notice a cancelled job;
// past the first 100,000 bytes it is asked only every 100,000 bytes.
void XLChannelSink::pollChannel()
{
    if (m_channel == nullptr) return;
    const uint32_t count = m_channel->bytesWritten();
    if (count < kPollEveryBufferBelow || count - m_lastIsClosedPoll > kPollInterval) {
        (void)m_channel->isClosed();
        m_lastIsClosedPoll = count;
    }
}
