/*
 * Cuts a source's rows to a clip box. prepare() intersects the box with the source's bounds and
 * derives the row offset, byte length, bit shift and end mask; getRow() then applies them to each
 * row in the caller's buffer. While m_prepared is 0, getRow() reports length 0 and leaves the
 * source untouched.
 */
#include "engine/raster/GClipStage.h"

#include "engine/graphics/GClip.h"

#include <cstring>

int32_t GClipStage::prepare()
{
    if (m_source == nullptr || m_clip == nullptr || m_clip->clipRegion() != GClip::eRegion_Interior) return 0;
    GRect box;
    if (m_clip->boundingBox(box) == 0) return 0;
    GRect source;
    m_source->bounds(source);
    m_clipped = IntersectRects(source, box);
    if (m_clipped.isEmpty() || m_clipped == source) return 0;
    m_rowOffset = static_cast<int16_t>(m_clipped.top() - source.top());
    m_columnOffset = static_cast<int16_t>(m_clipped.left() - source.left());
    m_bitsPerPixel = m_source->bitsPerPixel();
    const auto bits = static_cast<uint32_t>(m_bitsPerPixel);
    // At 1 bit a pixel, a column offset of 11 gives shift 3 here, and getRow() starts reading at
    // byte 1.
    m_bitShift = static_cast<uint8_t>((static_cast<uint32_t>(m_columnOffset) * bits) % 8);
    const auto width = static_cast<uint32_t>(m_clipped.right() - m_clipped.left());
    m_rowLength = (width * bits + 7) / 8;
    const uint32_t partial = (bits * width) % 8;
    // 13 pixels of 1 bit take 2 bytes with 5 bits in the last, so the mask is 0xF8; 0 means the
    // last byte is full.
    m_lastByteMask = partial == 0 ? 0 : static_cast<uint8_t>(0xFF << (8 - partial));
    m_bytesPerRow = m_source->bytesPerRow() + 1;
    return GScanLineStage::prepare();
}

int32_t GClipStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    length = 0;
    if (m_prepared == 0) return 0;
    if (m_skipDone == 0) {
        if (m_rowOffset > 0) m_source->skipRows(m_rowOffset);
        m_skipDone = 1;
    }
    uint32_t got = 0;
    const int32_t status = m_source->getRow(buffer, rowNumber, got, repeatCount, rowsCovered);
    rowNumber = static_cast<int16_t>(rowNumber - m_rowOffset);
    const int32_t height = m_clipped.bottom() - m_clipped.top();
    if (height <= rowNumber) return status;
    // A repeat may run past the box: at height 100, row 98 repeated 5 times is cut to 2.
    if (height < repeatCount + rowNumber) repeatCount = static_cast<uint8_t>(height - rowNumber);
    if (got == 0) return status;
    if (m_columnOffset != 0) {
        const uint8_t* from = buffer + static_cast<uint32_t>(m_columnOffset) * m_bitsPerPixel / 8;
        if (m_bitShift == 0) {
            std::memmove(buffer, from, m_rowLength);
        } else {
            // Left to right in place: byte i reads bytes at or after i.
            for (uint32_t i = 0; i < m_rowLength; ++i)
                buffer[i] = static_cast<uint8_t>(((from[i] << 8) | from[i + 1]) >> (8 - m_bitShift));
        }
    }
    if (m_lastByteMask != 0) buffer[m_rowLength - 1] &= m_lastByteMask;
    length = m_rowLength;
    return status;
}
