#pragma once
#include "engine/foundation/GScaleFactors.h"
#include "platform/gdi/Winddi.h"
#include "render/GFloatObj.h"

#include <cstdint>

class GDeviceNT;

// The band bitmap of a raster-mode page: the engine paints the page into it
// a band of rows at a time, and each finished band goes to the device as one
// block transfer with raster operation 0x8888 (source AND destination, so
// the band's white leaves the page as it was). A band fills about a third of
// what a whole-page bitmap would take, in whole multiples of 16 rows; with
// the band option the whole page is one band. Sizes follow the job's scale
// factors, multiplied with the engine's float objects.
class GBandSurfaceNT {
public:
    enum Status : uint32_t {
        eStatus_BandReady = 10000,
        eStatus_FirstBand = 10001,
        eStatus_LastBandSent = 10002,
    };
    static constexpr LONG kExtraRows = 10;  // the bitmap is taller than a band by these
    static constexpr LONG kRowMultiple = 16;

    GBandSurfaceNT() = default;
    // Frees the bitmap.
    ~GBandSurfaceNT();
    GBandSurfaceNT(const GBandSurfaceNT&) = delete;
    GBandSurfaceNT& operator=(const GBandSurfaceNT&) = delete;

    // For a page of the size in the format (BMF_1BPP, BMF_8BPP or BMF_24BPP);
    // the device is borrowed. A different page size frees the bitmap.
    void setUp(GDeviceNT* device, HDEV hdev, SIZEL pageSize, ULONG format, bool bandOption);
    // setUp with the other's page, format, engine device and band option,
    // when it has them.
    void takeOver(GDeviceNT* device, const GBandSurfaceNT& other);
    // Band height and count for the size; true when the page is banded. A
    // page too low for a third of it to hold 16 rows takes bands of 16 rows.
    bool computeBands(SIZEL size);
    // The bitmap, a band wide and kExtraRows taller than a band, erased to
    // white; false when the engine makes none (tried again in user memory).
    bool createBitmap();
    void freeBitmap();
    void erase();

    // The page's first step: a banded page gets its bitmap (DrvStartBanding
    // and DrvNextBand then run the loop); an unbanded one has its single
    // band prepared at once. Answers eStatus_BandReady.
    uint32_t startPage(const GScaleFactors& scale);
    // The band loop: the first call prepares the first band
    // (eStatus_FirstBand), each later one sends the band drawn and prepares
    // the next; after the last band the origin is (-1, -1) and the answer
    // eStatus_LastBandSent. The origin is the band's top in page coordinates.
    uint32_t nextBand(POINTL& origin, const GScaleFactors& scale);
    // Sends an unbanded page's pending band.
    uint32_t finishPage(const GScaleFactors& scale);
    // The band drawn, through the device's block transfer onto its page.
    uint32_t sendBand();
    // Switches scaling off; the band's and the page's sizes as scaled.
    uint32_t queryBand(SIZEL& band, SIZEL& page);

    // The bitmap's surface for a drawing call (none without a bitmap); the
    // call ends with endDraw, which puts a narrowed clip back and deletes the
    // scaled path.
    SURFOBJ* prepareDraw();
    void endDraw();
    // A rectangle clip of the band rectangle, kept until deleteClip.
    CLIPOBJ* makeClip();
    void deleteClip();
    // Narrows the clip to the band: a missing or trivial clip becomes the
    // band clip; one wholly above or below the band answers false; any other
    // is clamped to the band until endDraw (false when nothing is left).
    bool clipToBand(CLIPOBJ*& clip);
    // Clamps the rectangle to the band; true when something is left.
    bool intersectBand(RECTL& rect) const;

    // Multiply by the scale factors, truncating; true when a factor is not 1
    // (and not queried), the values unchanged otherwise.
    bool scaleRect(RECTL& rect) const;
    bool scaleSize(SIZEL& size) const;
    // Replaces the path by a copy with every point multiplied by the scale
    // factors (truncated), kept until endDraw; false, the path unchanged,
    // when the band is not scaled, at unit scale or when no copy can be made.
    bool scalePath(PATHOBJ*& path);
    bool isScaled() const;
    float xScale() const { return m_scale.x(); }
    float yScale() const { return m_scale.y(); }
    // Unit factors while the engine draws what is already scaled; popScale
    // at depth 0 again restores the job's.
    void pushUnitScale();
    void popScale();

    bool isBanded() const { return m_banded; }
    bool isFirstBand() const { return m_bandIndex < 2; }
    void resetIndex() { m_bandIndex = 0; }
    void clearBanded() { m_banded = false; }

    // Bands are translated through this table (1-bit bands have their own
    // black and white); none for 24-bit bands. Borrowed.
    void setColourTable(const ULONG* entries, ULONG count);

    SIZEL pageSize() const { return m_pageSize; }
    SIZEL scaledPageSize() const { return m_scaledPageSize; }
    ULONG format() const { return m_format; }
    bool bandOption() const { return m_bandOption; }
    LONG bandHeight() const { return m_bandHeight; }
    LONG bandCount() const { return m_bandCount; }
    LONG bandIndex() const { return m_bandIndex; }
    const RECTL& bandRect() const { return m_bandRect; }
    SURFOBJ* bitmap() const { return m_bitmapSurface; }

private:
    void rescale(const GScaleFactors& scale);
    void deleteScaledPath();
    static GFloatObj real(float value);

    GDeviceNT* m_device = nullptr;
    HDEV m_hdev = nullptr;
    HBITMAP m_bitmapHandle = nullptr;
    SURFOBJ* m_bitmapSurface = nullptr;
    CLIPOBJ* m_bandClip = nullptr;
    RECTL m_bandRect {};
    CLIPOBJ* m_savedClip = nullptr;
    CLIPOBJ m_savedClipWords {};
    bool m_clipSaved = false;
    PATHOBJ* m_scaledPath = nullptr;
    bool m_banded = false;
    bool m_singleBandPending = false;
    bool m_bandOption = false;
    bool m_queried = false;
    SIZEL m_pageSize {};
    SIZEL m_scaledPageSize {};
    ULONG m_format = 0;
    LONG m_bandHeight = 0;
    LONG m_bandIndex = 0;
    LONG m_bandCount = 0;
    int32_t m_scaleDepth = 0;
    GScaleFactors m_scale;
    GScaleFactors m_savedScale;
    const ULONG* m_colourTable = nullptr;
    ULONG m_colourCount = 0;
};
