#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <memory>

class MCompositeIterator;

// A table of threshold bytes for ordered dithering, width x height cells row
// by row, tagged with the print mode it is made for: the resolutions, a mode
// value (matched against attribute 910), bits per pixel and a second mode
// value (attribute 911). A zero tag matches any request.
class GDitherMatrix : public MPersistentClass<GDitherMatrix, MPersistentObject, ClassID::GDitherMatrix> {
public:
    GDitherMatrix() = default;
    // Width and height are taken modulo 256; the thresholds are copied.
    GDitherMatrix(int width, int height, const uint8_t* thresholds, uint16_t xResolution, const int32_t& key);
    GDitherMatrix(int width, int height, const uint8_t* thresholds, uint16_t xResolution, uint16_t yResolution,
        uint8_t modeValue, uint8_t bitsPerPixel, int16_t modeValue2, const int32_t& key);
    GDitherMatrix(const GDitherMatrix& other);
    GDitherMatrix& operator=(const GDitherMatrix& other);
    ~GDitherMatrix() override = default;

    uint8_t width() const { return static_cast<uint8_t>(m_width); }
    uint8_t height() const { return static_cast<uint8_t>(m_height); }
    uint16_t xResolution() const { return m_xResolution; }
    uint16_t yResolution() const { return m_yResolution; }
    int16_t modeValue() const { return m_modeValue; }
    int16_t bitsPerPixel() const { return m_bitsPerPixel; }
    int16_t modeValue2() const { return m_modeValue2; }
    int32_t halftoneDownload() const { return m_halftoneDownload; }
    void setHalftoneDownload(int32_t value) { m_halftoneDownload = value; }

    // The cell's byte; 0 outside the table.
    uint8_t threshold(uint8_t row, uint8_t column) const;
    // The first rows x columns bytes of the table, as many as it has.
    void copyThresholds(uint8_t* buffer, uint8_t rows, uint8_t columns) const;
    void beginRow(uint8_t column, uint16_t row);
    // The current cell's byte, then the cursor moves right, wrapping from
    // the last column to the start of the row.
    uint8_t nextThreshold();
    // The row's thresholds rotated to start at `column`, at most `capacity`
    // bytes.
    void copyRow(uint8_t* buffer, uint32_t capacity, uint8_t column, uint8_t row) const;

    bool isEquivalent(const MPersistentObject* other) const override;

    static uint32_t version() { return 3; }

private:
    friend MPersistentClass;

    uint32_t cellCount() const { return static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height); }
    void setThresholds(const uint8_t* thresholds);

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int16_t m_width = 0;
    int16_t m_height = 0;
    std::unique_ptr<uint8_t[]> m_thresholds;
    uint16_t m_xResolution = 0;
    uint16_t m_yResolution = 0;
    uint8_t m_lastColumn = 0;
    uint8_t m_column = 0;
    uint32_t m_rowStart = 0;
    uint32_t m_cell = 0;
    int16_t m_modeValue = 0;
    int16_t m_bitsPerPixel = 0;
    int16_t m_modeValue2 = 0;
    int32_t m_halftoneDownload = 0;
};

extern template class MPersistentClass<GDitherMatrix, MPersistentObject, ClassID::GDitherMatrix>;

// The first matrix after the iterator's position whose resolutions equal the
// request's and whose mode value, bits per pixel and second mode value each
// equal the request's or are 0 on either side; null when none does.
GDitherMatrix* FindDitherMatrix(uint16_t xResolution, uint16_t yResolution, uint8_t modeValue, uint8_t bitsPerPixel,
    int16_t modeValue2, MCompositeIterator iterator);
