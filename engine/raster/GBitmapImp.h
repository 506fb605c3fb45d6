#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/raster/GBitmapDescription.h"

#include <cstdint>

class GPaletteTable;

// The shared body of bitmaps: the pixels, their geometry and their palette.
// Handles (GBitmap) count themselves in the body; the last one deletes it.
//
// Row r as stored starts at data + r x planes x padded row bytes, the planes
// of a row one after the other. Pixels below 8 bits are packed from the most
// significant bit; 16- and 32-bit pixels are little-endian; 24-bit pixels are
// three bytes in stored component order. Rows are addressed linearly; the
// segment values are kept, stored and compared only.
class GBitmapImp : public MPersistentClass<GBitmapImp, MPersistentObject, ClassID::GBitmapImp> {
public:
    struct Channel {
        uint32_t mask = 0;
        uint8_t width = 0;
        uint8_t shift = 0;
    };

    GBitmapImp() = default;
    // Run-length data is expanded here; a stream that would write outside
    // the image stops the expansion (see expansionFailed).
    explicit GBitmapImp(const GBitmapDescription& description);
    // A deep copy with owned data and handle count 1.
    GBitmapImp(const GBitmapImp& other);
    GBitmapImp& operator=(const GBitmapImp& other) { return copyFrom(other); }
    GBitmapImp& copyFrom(const GBitmapImp& other);
    ~GBitmapImp() override;

    bool isEquivalent(const MPersistentObject* other) const override;

    int32_t ownsData() const { return m_owned; }
    uint32_t dataSize() const { return m_dataSize; }
    const GRect& bounds() const { return m_bounds; }
    uint8_t storedBitsPerPixel() const { return m_bitsPerPixel; }
    uint8_t planes() const { return m_planes; }
    int32_t compression() const { return m_compression; }
    int32_t rgbOrder() const { return m_rgbOrder; }
    int32_t isBottomUp() const { return m_bottomUp; }
    uint8_t* data() const { return m_data; }
    uint8_t rowAlignment() const { return m_rowAlignment; }
    GPaletteTable* palette() const { return m_palette; }
    // Borrowed data becomes a copy the body owns.
    void ownData();
    // Deletes the old palette and takes the new one.
    void setPalette(GPaletteTable* palette);
    int16_t rowsPerSegment() const { return m_rowsPerSegment; }
    uint32_t extraValue() const { return m_extraValue; }
    uint16_t segmentIncrement() const { return m_segmentIncrement; }
    uint32_t rowBytes() const { return m_rowBytes; }
    uint32_t paddedRowBytes() const { return m_paddedRowBytes; }
    int32_t hasColorMasks() const { return m_hasMasks; }
    const Channel& channel(int index) const { return m_channels[index]; }
    // 16 and 32 stored bits give 24; 1 bit in 3 planes gives 4; otherwise
    // bits per pixel x planes.
    uint8_t effectiveBitsPerPixel() const;
    // Data size, doubled for compressed data; worked out once.
    uint32_t expandedSize();
    // True when run-length input ran past the image or ended inside a run;
    // the pixels decoded up to there are kept.
    bool expansionFailed() const { return m_expansionFailed; }

    int16_t handleCount() const { return m_handleCount; }
    void addHandle() { ++m_handleCount; }
    // Answers true when no handle is left and the caller must delete it.
    bool releaseHandle() { return --m_handleCount <= 0; }

    // Converts pixels x0 to x1 - 1 of row y into `buffer` in the given row
    // format; answers the bytes written. A row or span outside the image, a
    // compressed body or a pixel layout the engine does not make answers 0
    // and writes nothing.
    uint32_t convertScanLine(uint8_t* buffer, int x0, int x1, int y, int32_t format) const;
    // Where the bytes convertScanLine would write lie in the data, when it
    // would copy them as they are stored (one plane, the span starting on a
    // byte, no change of depth or order), and their count in `length`; else
    // null and `length` untouched.
    const uint8_t* storedScanLine(int x0, int x1, int y, int32_t format, uint32_t& length) const;
    // Replaces compressed data with its expansion: a zero-filled buffer of
    // padded row bytes x (height + 1). Answer false when the stream would
    // write outside the image, or was cut inside a run.
    bool decodeRLE4();
    bool decodeRLE8();
    // The three channel values of a 16- or 32-bit pixel, 8 bits each.
    void splitPixel(uint32_t value, uint8_t& c1, uint8_t& c2, uint8_t& c3) const;
    // A channel value of `width` bits scaled to 8 bits; width 0 gives 0.
    static uint8_t scaleChannel(uint32_t value, uint8_t width);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    void freeData();
    void computeRowBytes();
    void computeChannels();
    bool decodeRunLength(int bits);
    // Start of the plane of stored row `stored` when the whole row lies in
    // the data, else null.
    const uint8_t* planeRow(int stored, int plane) const;
    // The stored rows of the planes that hold pixels x0 to x1 - 1 of row y,
    // and how many planes the row formats read: 0 for a span the engine
    // does not read.
    uint32_t spanRows(int x0, int x1, int y, const uint8_t* rows[3]) const;
    // The span from pixel x0 of a row read from `planesUsed` planes at
    // `row`, when its bytes in `format` are those stored; else null.
    const uint8_t* asStored(const uint8_t* row, uint32_t planesUsed, int x0, int32_t format) const;
    // Whether `format` swaps the stored order of three components, and
    // whether it takes one gray byte for three.
    bool swapsFor(int32_t format) const;
    bool graysFor(int32_t format) const;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_owned = 0;
    uint32_t m_dataSize = 0;
    GRect m_bounds;
    uint8_t m_bitsPerPixel = 0;
    uint8_t m_planes = 0;
    int32_t m_compression = 0;
    int32_t m_rgbOrder = 0;
    int32_t m_bottomUp = 0;
    uint8_t* m_data = nullptr;
    uint8_t m_rowAlignment = 1;
    GPaletteTable* m_palette = nullptr;
    int16_t m_handleCount = 1;
    int16_t m_rowsPerSegment = 0;
    uint32_t m_extraValue = 0;
    uint16_t m_segmentIncrement = 0;
    uint32_t m_expandedSize = 0;
    int32_t m_expandedSizeKnown = 0;
    uint32_t m_rowBytes = 0;
    uint32_t m_paddedRowBytes = 0;
    int32_t m_hasMasks = 0;
    Channel m_channels[3];
    bool m_expansionFailed = false;
};

extern template class MPersistentClass<GBitmapImp, MPersistentObject, ClassID::GBitmapImp>;
