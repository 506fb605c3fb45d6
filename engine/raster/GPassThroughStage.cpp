/*
 * Forwards each row request to the source and adds nothing but the case of no source, which gives
 * length 0 and status 0.
 */
#include "engine/raster/GPassThroughStage.h"

int32_t GPassThroughStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    // The row goes into the caller's buffer, so a place remembered from an earlier lendRow is
    // dropped.
    m_nextLent = nullptr;
    if (m_source == nullptr) {
        length = 0;
        return 0;
    }
    return m_source->getRow(buffer, rowNumber, length, repeatCount, rowsCovered);
}

const uint8_t* GPassThroughStage::lendRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status)
{
    if (m_source == nullptr) {
        length = 0;
        status = 0;
        return buffer;
    }
    const uint8_t* const row = m_source->lendRow(buffer, rowNumber, length, repeatCount, rowsCovered, status);
    // Asked after lendRow, so that it refers to the row following this one.
    m_nextLent = m_source->nextLentRow();
    return row;
}
