/*
 * Gives row encoders the unpadded byte size of a source row, its padding, and optional bit
 * inversion.
 */
#include "engine/graphics/GRowEncoderStage.h"

#include <cstring>

uint32_t GRowEncoderStage::rawRowBytes()
{
    if (m_source == nullptr) return 0;
    GRect rect;
    m_source->bounds(rect);
    const int32_t width = static_cast<int32_t>(rect.right()) - rect.left();
    if (width <= 0) return 0;
    // Rounds up to whole bytes: 10 pixels of 1 bit give 17 / 8 = 2.
    return (static_cast<uint32_t>(m_source->bitsPerPixel()) * static_cast<uint32_t>(width) + 7) / 8;
}

uint32_t GRowEncoderStage::padBytes(uint32_t rawBytes) const
{
    // Testing for 0 first avoids a modulo by zero. With a multiple of 4, 10 bytes need 2 more.
    if (m_padMultiple <= 1 || rawBytes % m_padMultiple == 0) return 0;
    return m_padMultiple - rawBytes % m_padMultiple;
}

void GRowEncoderStage::invertBytes(uint8_t* bytes, uint32_t count) const
{
    if (m_invert == 0) return;
    uint32_t i = 0;
    // Eight bytes at a time; the rows are long.
    for (; i + 8 <= count; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        word = ~word;
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(~bytes[i]);
}
