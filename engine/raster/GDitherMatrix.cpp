/*
 * Keeps a table of dither thresholds, hands out its cells singly, by row or through a moving
 * cursor, and stores it with its print mode tags. The cell count follows from the width and
 * height, so both are set before setThresholds sizes and fills the table. beginRow and
 * nextThreshold share the cursor fields, which serve one walk at a time and are neither stored nor
 * compared. FindDitherMatrix picks a matrix from a collection by resolution and tags.
 */
#include "engine/raster/GDitherMatrix.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MCompositeIterator.h"
#include "engine/foundation/StreamBytes.h"

#include <algorithm>
#include <cstring>

namespace {

KV_REGISTER_CLASS(GDitherMatrix);

bool tagMatches(int requested, int stored) { return requested == 0 || stored == 0 || requested == stored; }

}  // namespace

// One resolution serves both axes, and the zero tags let FindDitherMatrix take the matrix for any
// mode.
GDitherMatrix::GDitherMatrix(int width, int height, const uint8_t* thresholds, uint16_t xResolution, const int32_t& key)
    : GDitherMatrix(width, height, thresholds, xResolution, xResolution, 0, 0, 0, key)
{ }

GDitherMatrix::GDitherMatrix(int width, int height, const uint8_t* thresholds, uint16_t xResolution,
    uint16_t yResolution, uint8_t modeValue, uint8_t bitsPerPixel, int16_t modeValue2, const int32_t& key)
    : MPersistentClass(key),
      m_width(static_cast<uint8_t>(width)),
      m_height(static_cast<uint8_t>(height)),
      m_xResolution(xResolution),
      m_yResolution(yResolution),
      m_modeValue(modeValue),
      m_bitsPerPixel(bitsPerPixel),
      m_modeValue2(modeValue2)
{
    // Works from the narrowed members: a width of 300 is kept as 44, so 44 bytes a row are copied,
    // and a width of 256 gives no cells and no table.
    setThresholds(thresholds);
}

GDitherMatrix::GDitherMatrix(const GDitherMatrix& other) : MPersistentClass(other) { *this = other; }

GDitherMatrix& GDitherMatrix::operator=(const GDitherMatrix& other)
{
    // setThresholds drops the old table before it reads the new one, so a self-assignment would
    // read freed memory.
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    m_width = other.m_width;
    m_height = other.m_height;
    setThresholds(other.m_thresholds.get());
    m_xResolution = other.m_xResolution;
    m_yResolution = other.m_yResolution;
    m_lastColumn = other.m_lastColumn;
    m_column = other.m_column;
    m_rowStart = other.m_rowStart;
    m_cell = other.m_cell;
    m_modeValue = other.m_modeValue;
    m_bitsPerPixel = other.m_bitsPerPixel;
    m_modeValue2 = other.m_modeValue2;
    m_halftoneDownload = other.m_halftoneDownload;
    return *this;
}

void GDitherMatrix::setThresholds(const uint8_t* thresholds)
{
    m_thresholds.reset();
    // Null thresholds or an empty size leave no table; threshold and nextThreshold then answer 0.
    if (thresholds == nullptr || cellCount() == 0) return;
    m_thresholds = std::make_unique<uint8_t[]>(cellCount());
    std::memcpy(m_thresholds.get(), thresholds, cellCount());
}

uint8_t GDitherMatrix::threshold(uint8_t row, uint8_t column) const
{
    if (m_thresholds == nullptr || row >= m_height || column >= m_width) return 0;
    return m_thresholds[static_cast<uint32_t>(row) * static_cast<uint32_t>(m_width) + column];
}

void GDitherMatrix::copyThresholds(uint8_t* buffer, uint8_t rows, uint8_t columns) const
{
    if (m_thresholds == nullptr) return;
    // The bytes are one run, not a block cut from the corner: 2 rows of 2 columns from a table 4
    // wide give the four cells of its first row.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(rows) * columns, cellCount());
    std::memcpy(buffer, m_thresholds.get(), n);
}

// Sets the cursor that nextThreshold moves, so it comes first for each row. In a table 4 wide,
// column 2 of row 1 puts the row start at 4 and the cell at 6, and the reads go 6, 7, 4, 5. The
// row is not wrapped to the height; past the table nextThreshold answers 0.
void GDitherMatrix::beginRow(uint8_t column, uint16_t row)
{
    m_lastColumn = static_cast<uint8_t>(m_width - 1);
    m_column = column;
    m_rowStart = static_cast<uint32_t>(row) * static_cast<uint32_t>(m_width);
    m_cell = m_rowStart + column;
}

uint8_t GDitherMatrix::nextThreshold()
{
    const uint8_t value = (m_thresholds != nullptr && m_cell < cellCount()) ? m_thresholds[m_cell] : 0;
    if (m_column >= m_lastColumn) {
        m_column = 0;
        m_cell = m_rowStart;
    } else {
        ++m_column;
        ++m_cell;
    }
    return value;
}

void GDitherMatrix::copyRow(uint8_t* buffer, uint32_t capacity, uint8_t column, uint8_t row) const
{
    const uint32_t n = std::min<uint32_t>(capacity, static_cast<uint32_t>(m_width));
    // A width of 0 makes n 0, so the remainder is never taken by zero. In a table 4 wide, column 3
    // gives columns 3, 0, 1, 2.
    for (uint32_t i = 0; i < n; ++i)
        buffer[i] = threshold(row, static_cast<uint8_t>((column + i) % static_cast<uint32_t>(m_width)));
}

bool GDitherMatrix::isEquivalent(const MPersistentObject* other) const
{
    // The class is tested before the static_cast, which checks nothing itself.
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GDitherMatrix*>(other);
    if (m_width != that->m_width || m_height != that->m_height || m_xResolution != that->m_xResolution ||
        m_yResolution != that->m_yResolution || m_modeValue != that->m_modeValue ||
        m_bitsPerPixel != that->m_bitsPerPixel || m_modeValue2 != that->m_modeValue2 ||
        m_halftoneDownload != that->m_halftoneDownload)
        return false;
    if ((m_thresholds == nullptr) != (that->m_thresholds == nullptr)) return false;
    // The sizes were found equal above, so one cell count bounds both tables.
    return m_thresholds == nullptr || std::memcmp(m_thresholds.get(), that->m_thresholds.get(), cellCount()) == 0;
}

template <class Sink>
void GDitherMatrix::saveFields(Sink& sink) const
{
    sink << version() << m_width << m_height;
    if (m_thresholds != nullptr) {
        putBlock(sink, m_thresholds.get(), cellCount());
    } else {
        // restoreFields reads width x height bytes in any case, so a missing table is written as
        // zeros. It comes back as a table of zeros, not as null.
        for (uint32_t i = 0; i < cellCount(); ++i)
            putByte(sink, 0);
    }
    // restoreFields relies on this order: version 1 ends after the x resolution, version 2 after
    // the halftone value.
    sink << m_xResolution << m_halftoneDownload << m_yResolution << m_modeValue << m_bitsPerPixel << m_modeValue2;
}

// Older versions carry fewer fields: 1 the table and one resolution, 2 adds
// the extra value, 3 the second resolution and the mode tags.
template <class Source>
void GDitherMatrix::restoreFields(Source& source)
{
    uint32_t stored = 0;
    source >> stored;
    if (!source.good() || stored < 1 || stored > version()) return;
    // Values are read into locals and reach the members only while the stream is good, so a
    // failure up to the first resolution leaves the object as it was. A later failure keeps the
    // groups already taken.
    int16_t width = 0;
    int16_t height = 0;
    source >> width >> height;
    if (!source.good() || width < 0 || width > 255 || height < 0 || height > 255) return;
    const uint32_t cells = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
    if (!source.checkCount(cells)) return;
    std::unique_ptr<uint8_t[]> thresholds(cells == 0 ? nullptr : new uint8_t[cells]);
    if (cells != 0) getBlock(source, thresholds.get(), cells);
    uint16_t xResolution = 0;
    source >> xResolution;
    if (!source.good()) return;
    m_width = width;
    m_height = height;
    m_thresholds = std::move(thresholds);
    m_xResolution = xResolution;
    // Stands for versions 1 and 2, which hold one resolution; version 3 replaces it below.
    m_yResolution = xResolution;
    if (stored < 2) return;
    int32_t extra = 0;
    source >> extra;
    if (!source.good()) return;
    m_halftoneDownload = extra;
    if (stored < 3) return;
    uint16_t yResolution = 0;
    int16_t modeValue = 0;
    int16_t bitsPerPixel = 0;
    int16_t modeValue2 = 0;
    source >> yResolution >> modeValue >> bitsPerPixel >> modeValue2;
    if (!source.good()) return;
    m_yResolution = yResolution;
    m_modeValue = modeValue;
    m_bitsPerPixel = bitsPerPixel;
    m_modeValue2 = modeValue2;
}

// The header declares this instantiation extern, so the files that include it rely on the one made
// here.
template class MPersistentClass<GDitherMatrix, MPersistentObject, ClassID::GDitherMatrix>;

GDitherMatrix* FindDitherMatrix(uint16_t xResolution, uint16_t yResolution, uint8_t modeValue, uint8_t bitsPerPixel,
    int16_t modeValue2, MCompositeIterator iterator)
{
    // The step comes before the test, so the entry the iterator stands on is passed over. The
    // first match wins, even when a later matrix has the exact tags and this one matched through a
    // 0.
    while (++iterator) {
        auto* matrix = dynamic_cast<GDitherMatrix*>(iterator.key());
        if (matrix == nullptr) continue;
        if (matrix->xResolution() != xResolution || matrix->yResolution() != yResolution) continue;
        if (!tagMatches(modeValue, static_cast<uint8_t>(matrix->modeValue()))) continue;
        if (!tagMatches(bitsPerPixel, static_cast<uint8_t>(matrix->bitsPerPixel()))) continue;
        if (!tagMatches(modeValue2, matrix->modeValue2())) continue;
        return matrix;
    }
    return nullptr;
}
