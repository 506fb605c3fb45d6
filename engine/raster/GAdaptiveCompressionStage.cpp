#include "engine/raster/GAdaptiveCompressionStage.h"

#include "platform/bytes/ByteRuns.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

GAdaptiveCompressionStage::GAdaptiveCompressionStage(uint16_t padMultiple, int32_t invert)
    : GRowEncoderStage(padMultiple, invert),
      m_runLength(std::make_unique<GRunLengthStage>(padMultiple, invert)),
      m_deltaRow(std::make_unique<GDeltaRowStage>(padMultiple, invert))
{ }

GAdaptiveCompressionStage::~GAdaptiveCompressionStage() = default;

int32_t GAdaptiveCompressionStage::prepare()
{
    if (!prepareInput(true)) return 0;
    m_threshold = m_rawBytes / 3;
    m_runLength->setSource(m_source);
    m_deltaRow->setSource(m_source);
    if (m_runLength->prepare() == 0 || m_deltaRow->prepare() == 0) return 0;
    // The seed is the row before, where the source lent it or in the input
    // buffer it was read into: the two buffers take turns, and no row is
    // copied to the seed.
    m_seed = allocateOnBoundary(m_previous, m_inputBytes);
    m_seedRow = m_seed;
    m_seedValid = 0;
    return GScanLineStage::prepare();
}

uint32_t GAdaptiveCompressionStage::bytesPerRow()
{
    const uint32_t runLength = (m_rawBytes + 126) / 127 + (m_padCount > 0 ? 2 : 0);
    const uint32_t deltaRow = (m_rawBytes + 7) / 8;
    // An unencoded block holds the padding too.
    return m_rawBytes + 6 + std::max({runLength, deltaRow, m_padCount});
}

void GAdaptiveCompressionStage::resetSeedRow()
{
    if (m_seed != nullptr) std::memset(m_seed, 0, m_rawBytes);
    m_seedRow = m_seed;
    m_seedValid = 0;
}

int32_t GAdaptiveCompressionStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    int32_t status = 0;
    length = 0;
    // Where the source lends the row, it is read there; else, and for a
    // short row, in the input row.
    const uint8_t* const row = takeRow(rowNumber, repeatCount, rowsCovered, status);
    if (row == nullptr) return status;
    const uint32_t c = m_rawBytes;
    // The rest of a short row is the row before's as the printer holds it,
    // which is the seed.
    if (m_rowBytesRead < c) std::memcpy(m_row + m_rowBytesRead, m_seedRow + m_rowBytesRead, c - m_rowBytesRead);

    // s: bytes equal to the seed; r: bytes equal to their left neighbour.
    // Only the method taken makes its bitmap of the row. The row goes to
    // the block's data as it is counted, where an unencoded block wants it.
    uint8_t* const data = buffer + 3;
    size_t seedEqual = 0;
    size_t neighbourEqual = 0;
    kv::platform::equalByteCountsCopying(row, m_seedRow, c, m_seedValid != 0, data, seedEqual, neighbourEqual);
    m_seedValid = 1;
    const auto s = static_cast<uint32_t>(seedEqual);
    const auto r = static_cast<uint32_t>(neighbourEqual);

    // A block's length has 16 bits: a row whose likely-smallest method would
    // not fit goes by the next that does. Only the delta encoder changes the
    // seed as it encodes (to the row, which is what any method leaves in the
    // printer's seed), so a delta tried after another still compares with
    // the printer's seed.
    const auto encode = [&](uint8_t method, bool first) -> uint32_t {
        if (method == 0) {
            // The row is in place unless another method wrote over it.
            if (first) {
                kv::platform::copyBytes(data + c, row + c, m_padCount);
            } else {
                kv::platform::copyBytes(data, row, c + m_padCount);
            }
            return c + m_padCount;
        }
        if (method == 2) return m_runLength->encodeRow(row, data);
        // A row equal to the seed, as blank paper is to the row before, has
        // no delta commands and leaves the seed as it is. The delta encoder
        // makes its seed the row: a seed the source lent, which stays as it
        // is, goes to the seed buffer first.
        if (s == c) return 0;
        if (m_seedRow != m_seed) std::memcpy(m_seed, m_seedRow, c);
        return m_deltaRow->encodeRowOn(row, m_seed, data);
    };
    std::array<uint8_t, 3> order {3, 2, 0};
    if (r < m_threshold && s < m_threshold)
        order = {0, 2, 3};
    else if (r > s)
        order = {2, 3, 0};
    uint8_t method = 0;
    uint32_t size = kMaxBlockBytes + 1;
    for (size_t k = 0; k < order.size() && size > kMaxBlockBytes; ++k) {
        method = order[k];
        size = encode(method, k == 0);
    }
    if (size > kMaxBlockBytes) {
        // No block holds the row: the image ends here rather than send a
        // length the printer would misread.
        length = 0;
        return kRowTooLong;
    }
    // Whichever method went, the printer's seed is now the row: where the
    // source lent it, or in the input row, which then takes the seed
    // buffer's turn.
    if (row == m_row) {
        std::swap(m_inputBlock, m_previous);
        std::swap(m_row, m_seed);
        m_seedRow = m_seed;
    } else {
        m_seedRow = row;
    }
    buffer[0] = method;
    buffer[1] = static_cast<uint8_t>(size >> 8);
    buffer[2] = static_cast<uint8_t>(size);
    length = 3 + size;
    if (repeatCount > 1 && rowsCovered == 1) {
        uint8_t* duplicate = buffer + length;
        duplicate[0] = 5;
        duplicate[1] = 0;
        duplicate[2] = static_cast<uint8_t>(repeatCount - 1);
        length += 3;
        rowsCovered = repeatCount;
        repeatCount = 1;
    }
    return status;
}
