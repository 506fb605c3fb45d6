/*
 * Fits the rows pulled from a source stage to the size of a destination rectangle. The sizes and
 * scaling flags worked out at preparation steer everything after it, so preparation has to succeed
 * before rows are fetched. Vertically, a running error carried from call to call decides how often
 * a row repeats or how many source rows to pass over; fetching and skipping both advance it, so
 * they can be mixed. Horizontally, a row of unchanged width goes straight into the caller's
 * buffer, while others pass through an intermediate row and are resampled by depth.
 */
#include "engine/raster/GScaleStage.h"

#include <algorithm>
#include <cstring>

int32_t GScaleStage::prepare()
{
    if (m_source == nullptr) return 0;
    GRect source;
    m_source->bounds(source);
    m_sourceLeft = source.left();
    m_sourceTop = source.top();
    m_sourceRight = source.right();
    m_sourceBottom = source.bottom();
    m_sw = static_cast<int32_t>(source.right()) - source.left();
    m_sh = static_cast<int32_t>(source.bottom()) - source.top();
    m_dw = static_cast<int32_t>(m_rect.right()) - m_rect.left();
    m_dh = static_cast<int32_t>(m_rect.bottom()) - m_rect.top();
    // Heights and widths divide later on, so zero must not get past here.
    if (m_sw <= 0 || m_sh <= 0 || m_dw <= 0 || m_dh <= 0) return 0;
    m_horizontalScale = m_sw != m_dw ? 1 : 0;
    m_verticalScale = m_sh != m_dh ? 1 : 0;
    m_verticalError = 0;
    m_horizontalShrink = m_dw < m_sw ? 1 : 0;
    m_verticalShrink = m_dh < m_sh ? 1 : 0;
    // Starting at the source height makes the first k in getRow come out as 1, so source row 0 is
    // used. Starting at 0 for 5 rows to 2 would give k = 3 and skip two rows first.
    if (m_verticalShrink != 0) m_verticalError = m_sh;
    m_bitsPerPixel = m_source->bitsPerPixel();
    // Depth matters only when pixels are resampled; rows of unchanged width pass through at any
    // depth.
    if (m_horizontalScale != 0 && m_bitsPerPixel != 1 && m_bitsPerPixel != 4 && m_bitsPerPixel != 8 &&
        m_bitsPerPixel != 24)
        return 0;
    m_bytesPerRow = (static_cast<uint32_t>(m_bitsPerPixel) * static_cast<uint32_t>(m_dw) + 7) / 8;
    m_sourceBytesPerRow = m_source->bytesPerRow();
    if (m_horizontalScale != 0) {
        // Room for a whole row of the source at the depth it announces.
        const uint32_t size = std::max(
            m_sourceBytesPerRow, (static_cast<uint32_t>(m_bitsPerPixel) * static_cast<uint32_t>(m_sw) + 7) / 8);
        m_row.reset(new uint8_t[size]());
    }
    return GScanLineStage::prepare();
}

int32_t GScaleStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    if (m_prepared == 0) {
        length = 0;
        return 0;
    }
    uint32_t repeat = 1;
    if (m_verticalScale != 0) {
        if (m_verticalShrink == 0) {
            // The error is what earlier repeats covered beyond their source rows, in units of 1 /
            // m_sh of a row. For 2 rows to 5: a = 5 gives repeat 3 and error 1, then a = 4 gives
            // repeat 2 and error 0, five rows in all.
            const int32_t a = m_dh - m_verticalError;
            m_verticalError = 0;
            if (a % m_sh == 0) {
                repeat = static_cast<uint32_t>(a / m_sh);
            } else {
                m_verticalError = m_sh - a % m_sh;
                repeat = static_cast<uint32_t>(a / m_sh + 1);
            }
        } else {
            // k is how many source rows to advance, the last of which is read. For 5 rows to 2 the
            // error goes 5, 2, 1 and k is 1 then 2, so source rows 0 and 2 are used.
            const int32_t k = (m_sh + m_dh - m_verticalError) / m_dh;
            m_verticalError = m_dh * k + m_verticalError - m_sh;
            if (k > 1) m_source->skipRows(static_cast<int16_t>(k - 1));
        }
    }
    uint8_t* const target = m_horizontalScale != 0 ? m_row.get() : buffer;
    int16_t sourceRow = 0;
    uint32_t got = 0;
    uint8_t sourceRepeat = 1;
    uint8_t sourceCovered = 1;
    const int32_t status = m_source->getRow(target, sourceRow, got, sourceRepeat, sourceCovered);
    // A source that reports no length is taken to have delivered a full row.
    if (got == 0) got = m_sourceBytesPerRow;
    repeatCount = static_cast<uint8_t>(repeat);
    rowsCovered = 1;
    rowNumber = m_outputRow;
    // Row numbers count destination rows, so a repeated row advances by its whole repeat.
    m_outputRow = static_cast<int16_t>(m_outputRow + static_cast<int16_t>(repeat));
    length = m_horizontalScale != 0 ? resampleRow(m_row.get(), buffer) : got;
    return status;
}

void GScaleStage::skipRows(int16_t count)
{
    if (count == 0 || m_source == nullptr) return;
    m_outputRow = static_cast<int16_t>(m_outputRow + count);
    int32_t k = count;
    if (m_verticalScale != 0) {
        if (m_verticalShrink != 0) {
            // Same arithmetic as getRow for `count` rows at once: for 5 rows to 2, skipping 2
            // gives k = 3 and error 1, as two fetches would.
            k = (count * m_sh + m_dh - m_verticalError) / m_dh;
            m_verticalError = m_dh * k + m_verticalError - count * m_sh;
        } else {
            // A skip may end inside a repeated source row. For 2 rows to 5, skipping 1 gives k = 0
            // and error 2, and the next getRow repeats that source row for its remaining 2 rows.
            const int32_t v = count * m_sh + m_verticalError;
            m_verticalError = v % m_dh;
            k = v / m_dh;
        }
    }
    if (k != 0) m_source->skipRows(static_cast<int16_t>(k));
}

uint32_t GScaleStage::resampleRow(const uint8_t* in, uint8_t* out) const
{
    return m_bitsPerPixel == 24 ? resampleColor(in, out) : resamplePacked(in, out);
}

uint32_t GScaleStage::resamplePacked(const uint8_t* in, uint8_t* out) const
{
    const uint32_t bits = m_bitsPerPixel;
    const auto sw = static_cast<uint32_t>(m_sw);
    const auto dw = static_cast<uint32_t>(m_dw);
    // 16.16 fixed-point destination position after each source pixel.
    const uint32_t step = ((dw << 16) + sw - 1) / sw;
    // Pixels below 8 bits are ORed into place, so the row must start clear; zero bits are then
    // merely stepped over.
    if (bits < 8) std::memset(out, 0, m_bytesPerRow);
    uint32_t pos = 0;
    uint32_t written = 0;
    uint32_t j = 0;
    while (j < sw && written < dw) {
        const uint32_t prev = pos >> 16;
        pos += step;
        const uint32_t times = std::min(std::max(1u, (pos >> 16) - prev), dw - written);
        if (bits == 8) {
            const uint8_t pixel = in[j];
            for (uint32_t t = 0; t < times; ++t)
                out[written++] = pixel;
        } else if (bits == 4) {
            const uint8_t pixel = (j & 1) != 0 ? in[j >> 1] & 0x0F : static_cast<uint8_t>(in[j >> 1] >> 4);
            for (uint32_t t = 0; t < times; ++t, ++written)
                out[written >> 1] = static_cast<uint8_t>(out[written >> 1] | ((written & 1) != 0 ? pixel : pixel << 4));
        } else {
            if (((in[j >> 3] >> (7 - (j & 7))) & 1) != 0) {
                for (uint32_t t = 0; t < times; ++t, ++written)
                    out[written >> 3] = static_cast<uint8_t>(out[written >> 3] | (0x80 >> (written & 7)));
            } else {
                written += times;
            }
        }
        ++j;
        // Source pixels that land on the same destination pixel are dropped.
        if ((pos >> 16) == prev) {
            while (j < sw) {
                pos += step;
                ++j;
                if ((pos >> 16) != prev) break;
            }
        }
    }
    return (written * bits + 7) / 8;
}

uint32_t GScaleStage::resampleColor(const uint8_t* in, uint8_t* out) const
{
    const int32_t sw = m_sw;
    const int32_t dw = m_dw;
    // Whole-number error stepping, with `counter` as the index of the next source pixel to use.
    // Enlarging 2 pixels to 5 repeats them 3 and 2 times.
    int32_t error = sw;
    int32_t counter = 0;
    int32_t written = 0;
    int32_t j = 0;
    while (j < sw && written < dw) {
        int32_t times = 0;
        if (m_horizontalShrink == 0) {
            bool advanced = false;
            while (!advanced) {
                ++times;
                if (error >= dw) {
                    ++counter;
                    error -= dw;
                    advanced = true;
                }
                error += sw;
            }
        } else {
            times = 1;
            // Shrinking writes each chosen pixel once and moves `counter` past the dropped ones:
            // for 5 pixels to 2 it becomes 1, then 3, and pixels 0 and 1 are written.
            while (error <= sw) {
                ++counter;
                error += dw;
            }
            error -= sw;
        }
        times = std::min(times, dw - written);
        const uint8_t* pixel = in + 3 * j;
        for (int32_t t = 0; t < times; ++t, ++written) {
            uint8_t* o = out + 3 * written;
            o[0] = pixel[0];
            o[1] = pixel[1];
            o[2] = pixel[2];
        }
        ++j;
        if (j < counter) j = std::min(counter, sw);
    }
    return static_cast<uint32_t>(3 * written);
}
