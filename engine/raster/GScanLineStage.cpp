/*
 * Gives a stage's default answers: size, bounds, depth and palette come from its source, so a
 * query walks back up the chain until a stage answers for itself.
 */
#include "engine/raster/GScanLineStage.h"

const uint8_t* GScanLineStage::lendRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status)
{
    status = getRow(buffer, rowNumber, length, repeatCount, rowsCovered);
    return buffer;
}

// Does nothing and does not reach the source, so no row moves unless a stage overrides it.
void GScanLineStage::skipRows(int16_t) { }

int32_t GScanLineStage::prepare()
{
    m_prepared = 1;
    return 1;
}

uint32_t GScanLineStage::bytesPerRow() { return m_source != nullptr ? m_source->bytesPerRow() : 0; }

void GScanLineStage::bounds(GRect& out)
{
    if (m_source != nullptr) {
        m_source->bounds(out);
    } else {
        out = GRect();
    }
}

uint8_t GScanLineStage::bitsPerPixel() { return m_source != nullptr ? m_source->bitsPerPixel() : 0; }

GPaletteTable* GScanLineStage::palette() { return m_source != nullptr ? m_source->palette() : nullptr; }
