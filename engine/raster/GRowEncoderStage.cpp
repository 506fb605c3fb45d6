#include "engine/raster/GRowEncoderStage.h"

#include <algorithm>
#include <cstring>

uint32_t GRowEncoderStage::rawRowBytes()
{
    if (m_source == nullptr) return 0;
    GRect rect;
    m_source->bounds(rect);
    const int32_t width = static_cast<int32_t>(rect.right()) - rect.left();
    if (width <= 0) return 0;
    return (static_cast<uint32_t>(m_source->bitsPerPixel()) * static_cast<uint32_t>(width) + 7) / 8;
}

uint32_t GRowEncoderStage::padBytes(uint32_t rawBytes) const
{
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

bool GRowEncoderStage::prepareInput(bool padded)
{
    if (m_source == nullptr) return false;
    m_rawBytes = rawRowBytes();
    m_padCount = padded ? padBytes(m_rawBytes) : 0;
    const uint32_t size = std::max(m_source->bytesPerRow(), m_rawBytes) + m_padCount;
    m_inputBytes = size == 0 ? 1 : size;
    m_row = allocateOnBoundary(m_inputBlock, m_inputBytes);
    return true;
}

bool GRowEncoderStage::readRow(int16_t& rowNumber, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status)
{
    uint32_t got = 0;
    status = m_source->getRow(m_row, rowNumber, got, repeatCount, rowsCovered);
    if (got == 0) return false;
    // A row shorter than the raw row leaves the rest as the row before had
    // it, already inverted.
    m_rowBytesRead = std::min(got, m_rawBytes);
    invertBytes(m_row, m_rowBytesRead);
    if (m_padCount != 0) std::memset(m_row + m_rawBytes, 0, m_padCount);
    m_current = m_row;
    m_ahead = nullptr;
    return true;
}

const uint8_t* GRowEncoderStage::shortRow(const uint8_t* row, uint32_t got)
{
    if (got == 0) return nullptr;
    m_rowBytesRead = got;
    // The rest of the row is the row before's, wherever that was: the
    // source keeps a row it lent while it lives.
    if (row != m_row) std::memcpy(m_row, row, got);
    if (m_current != nullptr && m_current != m_row) std::memcpy(m_row + got, m_current + got, m_rawBytes - got);
    m_current = m_row;
    m_ahead = nullptr;
    return m_row;
}

uint8_t* GRowEncoderStage::allocateOnBoundary(std::unique_ptr<uint8_t[]>& block, uint32_t bytes)
{
    block.reset(new uint8_t[size_t {bytes} + 63]());
    const auto address = reinterpret_cast<uintptr_t>(block.get());
    return block.get() + (64 - address % 64) % 64;
}
