/*
 * Turns indexed rows into blue, green, red bytes. prepare builds a 256-entry table for each
 * channel from the source's palette, and getRow looks each pixel of the current input row up in
 * them; until m_prepared is set, getRow reports length 0.
 */
#include "engine/raster/GPaletteExpandStage.h"

int32_t GPaletteExpandStage::prepare()
{
    if (!takeSource()) return 0;
    fillTable(m_red, [](uint8_t red, uint8_t, uint8_t) { return red; });
    fillTable(m_green, [](uint8_t, uint8_t green, uint8_t) { return green; });
    fillTable(m_blue, [](uint8_t, uint8_t, uint8_t blue) { return blue; });
    m_bytesPerRow = 3u * static_cast<uint32_t>(m_sourceRight - m_sourceLeft);
    return GScanLineStage::prepare();
}

int32_t GPaletteExpandStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    int32_t status = 0;
    length = 0;
    if (m_prepared == 0 || !nextInputRow(rowNumber, repeatCount, rowsCovered, status)) return status;
    const auto pixels = static_cast<uint32_t>(m_sourceRight - m_sourceLeft);
    for (uint32_t i = 0; i < pixels; ++i) {
        // The key is the pixel's bits left in place within their byte; fillTable stored the colour
        // under each such position, so no shift is needed.
        const uint8_t key = pixelKey(i);
        buffer[3 * i] = m_blue[key];
        buffer[3 * i + 1] = m_green[key];
        buffer[3 * i + 2] = m_red[key];
    }
    length = m_bytesPerRow;
    return status;
}
