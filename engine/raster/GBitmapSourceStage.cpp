/*
 * Feeds a chain with the rows of one rectangle of a bitmap, either converted into the caller's
 * buffer or lent straight from the bitmap's storage. getRow and lendRow share one position, so
 * calls to them may be mixed and each moves on by a row. The constructor settles whether rows turn
 * gray; inversion then happens in the bytes or in the palette that palette() answers, not in both.
 */
#include "engine/raster/GBitmapSourceStage.h"

#include "engine/graphics/GColor.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/raster/GBitmapImp.h"
#include "engine/raster/GPaletteTable.h"

#include <algorithm>

namespace {

bool sourceIsGrayFormat(int32_t format)
{
    return format == eRowFormat_Gray || format == eRowFormat_GrayInverted || format == eRowFormat_Inverted;
}

}  // namespace

GBitmapSourceStage::GBitmapSourceStage(int32_t rowFormat, const GRect& sourceRect, const GBitmap& bitmap)
    : m_rowFormat(rowFormat),
      m_bitmap(bitmap),
      m_sourceRect(sourceRect),
      m_firstColumn(sourceRect.left()),
      m_endColumn(sourceRect.right()),
      m_row(sourceRect.top()),
      m_bitsPerPixel(bitmap.bitsPerPixel()),
      m_endRow(sourceRect.bottom())
{
    if (m_bitsPerPixel == 24 && sourceIsGrayFormat(rowFormat)) {
        m_bitsPerPixel = 8;
        m_grayConverted = 1;
        const GBitmapImp* body = bitmap.body();
        m_threePlanes = body != nullptr && body->storedBitsPerPixel() == 8 && body->planes() == 3;
    }
    // An empty or reversed span, or a null bitmap, gives 0 here, and getRow ends at once on the
    // same conditions.
    m_bytesPerRow =
        m_endColumn > m_firstColumn && !bitmap.isNull() ? bitmap.bytesForSpan(m_firstColumn, m_endColumn) : 0;
    GPaletteTable* source = bitmap.isNull() ? nullptr : bitmap.palette();
    if (rowFormat == eRowFormat_GrayInverted && source != nullptr) {
        std::vector<std::unique_ptr<GRGBColor>> inverted;
        GColorVector colors;
        for (uint32_t i = 0; i < source->entries(); ++i) {
            GRGBColor rgb;
            source->at(i)->toRGB(rgb);
            // Entry (255, 200, 0) becomes (0, 55, 255). Each color is its own heap object, so the
            // addresses given to `colors` stay valid while `inverted` grows.
            inverted.push_back(std::make_unique<GRGBColor>(static_cast<uint8_t>(255 - rgb.red()),
                static_cast<uint8_t>(255 - rgb.green()), static_cast<uint8_t>(255 - rgb.blue()), 255));
            colors.append(inverted.back().get());
        }
        m_invertedPalette = std::make_unique<GPaletteTable>(colors);
    }
}

GBitmapSourceStage::~GBitmapSourceStage() = default;

uint32_t GBitmapSourceStage::grayOfPlanes(uint8_t* buffer)
{
    const auto n = static_cast<uint32_t>(m_endColumn - m_firstColumn);
    m_planeRow.resize(3 * static_cast<size_t>(n));
    // A short read gives up before `buffer` is touched: 4 pixels need 12 bytes here and give 4
    // gray ones.
    if (m_bitmap.getScanLine(m_planeRow.data(), m_firstColumn, m_endColumn, m_row, eRowFormat_RGB) < 3 * n) return 0;
    for (uint32_t i = 0; i < n; ++i)
        buffer[i] = LuminanceOf(m_planeRow[3 * i], m_planeRow[3 * i + 1], m_planeRow[3 * i + 2]);
    return n;
}

int32_t GBitmapSourceStage::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    repeatCount = 1;
    rowsCovered = 1;
    // Output numbers start at 0 wherever the rectangle does: with its top at 10, bitmap row 10
    // goes out as row 0.
    rowNumber = m_outputRow++;
    // A place found ahead belongs to the row about to be passed, so keeping it would make lendRow
    // repeat that row.
    m_nextLent = nullptr;
    if (m_row >= m_endRow || m_bitmap.isNull() || m_endColumn <= m_firstColumn) {
        length = 0;
        return 0;
    }
    const uint32_t produced = m_threePlanes
        ? grayOfPlanes(buffer)
        : m_bitmap.getScanLine(buffer, m_firstColumn, m_endColumn, m_row, m_rowFormat);
    ++m_row;
    if (produced == 0) return 0;
    if (invertsBytes()) {
        for (uint32_t i = 0; i < produced; ++i)
            buffer[i] = static_cast<uint8_t>(~buffer[i]);
    }
    length = produced;
    return 0;
}

bool GBitmapSourceStage::invertsBytes() const
{
    // Format 1 inverts bytes only for gray made from 24 bits, where no palette is answered;
    // otherwise the inverted palette does the work.
    return (m_rowFormat == eRowFormat_GrayInverted && m_grayConverted != 0) || m_rowFormat == eRowFormat_Inverted;
}

const uint8_t* GBitmapSourceStage::lendRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered, int32_t& status)
{
    status = 0;
    // Rows that need their bytes changed cannot be lent; they go through getRow, which fills
    // `buffer`. A lent row leaves `buffer` untouched, so the caller must read from the returned
    // pointer.
    if (m_row < m_endRow && !m_threePlanes && !invertsBytes()) {
        // The place found as the row before was lent, else found now.
        uint32_t stored = m_nextLentLength;
        const uint8_t* const row = m_nextLent != nullptr
            ? m_nextLent
            : m_bitmap.storedScanLine(m_firstColumn, m_endColumn, m_row, m_rowFormat, stored);
        if (row != nullptr) {
            repeatCount = 1;
            rowsCovered = 1;
            rowNumber = m_outputRow++;
            ++m_row;
            length = stored;
            // Looks up the following row, so m_row must have moved on already. `stored` is a copy,
            // so overwriting m_nextLentLength leaves the length just answered alone.
            m_nextLent = m_row < m_endRow
                ? m_bitmap.storedScanLine(m_firstColumn, m_endColumn, m_row, m_rowFormat, m_nextLentLength)
                : nullptr;
            return row;
        }
    }
    status = getRow(buffer, rowNumber, length, repeatCount, rowsCovered);
    return buffer;
}

void GBitmapSourceStage::skipRows(int16_t count)
{
    if (count == 0) return;
    m_outputRow = static_cast<int16_t>(m_outputRow + count);
    // The sum is limited as a 32-bit value before it is narrowed: from row 90 with the end at 100,
    // skipping 50 stops at 100, while the output number still moves by 50.
    m_row = static_cast<int16_t>(std::min<int32_t>(m_row + count, m_endRow));
    m_nextLent = nullptr;
}

GPaletteTable* GBitmapSourceStage::palette()
{
    // Converted rows hold gray values, not palette indexes.
    if (m_grayConverted != 0) return nullptr;
    if (m_rowFormat == eRowFormat_GrayInverted && m_invertedPalette != nullptr) return m_invertedPalette.get();
    return m_bitmap.isNull() ? nullptr : m_bitmap.palette();
}
