#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRect.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/raster/GBitmapDescription.h"

#include <cstdint>

class GBitmapImp;
class GPaletteTable;

// A handle on a shared bitmap body. Copies share the body; the last handle to
// go deletes it. Every query but isNull needs a body.
class GBitmap : public MPersistentClass<GBitmap, MPersistentObject, ClassID::GBitmap> {
public:
    GBitmap() = default;
    explicit GBitmap(const GBitmapDescription& description);
    GBitmap(const GBitmap& other);
    GBitmap& operator=(const GBitmap& other);
    ~GBitmap() override;

    bool isEquivalent(const MPersistentObject* other) const override;
    bool isNull() const { return m_body == nullptr; }
    GBitmapImp* body() const { return m_body; }

    void bounds(GRect& out) const;
    uint32_t dataSize() const;
    uint8_t* data() const;
    uint8_t rowAlignment() const;
    int32_t compression() const;
    GPaletteTable* palette() const;
    int32_t hasColorMasks() const;
    uint32_t redMask() const;
    uint32_t greenMask() const;
    uint32_t blueMask() const;
    int32_t isBottomUp() const;
    int16_t rowsPerSegment() const;
    uint16_t segmentIncrement() const;
    uint32_t extraValue() const;
    bool isCompressed() const { return compression() != eCompression_None; }
    bool isSegmented() const { return segmentIncrement() != 0; }
    int alwaysOne() const { return 1; }
    uint8_t bitsPerPixel() const;
    // (effective bits per pixel x (x1 - x0) + 7) / 8.
    uint32_t bytesForSpan(int x0, int x1) const;
    // The body's row conversion; answers the bytes written.
    uint32_t getScanLine(uint8_t* buffer, int x0, int x1, int row, int32_t format) const;
    // Where the bytes getScanLine would write lie in the body, when it would
    // copy them as they are stored; else null.
    const uint8_t* storedScanLine(int x0, int x1, int row, int32_t format, uint32_t& length) const;
    uint32_t expandedSize() const;
    // The body deletes its old palette and takes this one.
    void setPalette(GPaletteTable* palette);
    // Borrowed data becomes a copy the body owns.
    void ownData();
    // A bitmap of at most 8 bits per pixel for `out`: shallower images are
    // shared; deeper ones become 8-bit indexed with a palette of their first
    // 256 distinct colours (later new colours index 0), and 1-bit when two
    // colours or fewer remain.
    void reduceDepth(GBitmap& out) const;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    // Shares `body` (or none) in place of the current one.
    void take(GBitmapImp* body);
    void release();

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GBitmapImp* m_body = nullptr;
};

extern template class MPersistentClass<GBitmap, MPersistentObject, ClassID::GBitmap>;
