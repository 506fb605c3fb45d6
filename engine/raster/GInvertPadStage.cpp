/*
 * Passes the source's rows on after inverting and padding them in the caller's buffer.
 */
#include "engine/raster/GInvertPadStage.h"

#include <cstring>

int32_t GInvertPadStage::prepare()
{
    if (m_source == nullptr) return 0;
    return GScanLineStage::prepare();
}

// Leaves room for the padding getRow adds behind the source's bytes.
uint32_t GInvertPadStage::bytesPerRow() { return (m_source != nullptr ? m_source->bytesPerRow() : 0) + m_padMultiple; }

int32_t GInvertPadStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    uint32_t got = 0;
    const int32_t status = m_source->getRow(buffer, rowNumber, got, repeatCount, rowsCovered);
    length = got;
    if (got == 0) return status;
    // Inversion comes before padding, so the pad bytes stay zero whatever the flag.
    invertBytes(buffer, got);
    const uint32_t pad = padBytes(got);
    std::memset(buffer + got, 0, pad);
    length = got + pad;
    return status;
}
