/*
 * Holds the first output failure and hands its status out once.
 */
#include "engine/pdl/PdlChannelLatch.h"

int16_t PdlChannelLatch::takePendingError()
{
    const int16_t error = m_pendingError;
    m_pendingError = 0;
    return error;
}

void PdlChannelLatch::setLatch(bool outputEnabled, int16_t pendingError)
{
    m_outputEnabled = outputEnabled;
    m_pendingError = pendingError;
}

void PdlChannelLatch::fail(uint16_t status)
{
    // Later failures stop here, so they cannot replace the first status.
    if (!m_outputEnabled) return;
    m_outputEnabled = false;
    m_pendingError = static_cast<int16_t>(status);
}
