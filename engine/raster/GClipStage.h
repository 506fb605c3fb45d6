#pragma once
#include "engine/raster/GScanLineStage.h"

#include <cstdint>

class GClip;

// Cuts its source's rows to the bounding box of an interior clip: skips the
// rows above it, moves each row left past the columns before it (in place,
// which is why its rows are one byte longer than its source's) and clears
// the bits after it in the last byte.
class GClipStage : public GScanLineStage {
public:
    // The clip is borrowed and must outlive the stage.
    explicit GClipStage(GClip* clip) : m_clip(clip) { }

    // Rows past the clipped height report length 0.
    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    // Fails without a source or clip, for a clip that keeps marks outside or
    // has no box, and when the box leaves nothing or everything of the
    // source's bounds.
    int32_t prepare() override;
    uint32_t bytesPerRow() override { return m_bytesPerRow; }
    void bounds(GRect& out) override { out = m_clipped; }

private:
    GClip* m_clip;
    GRect m_clipped;
    int32_t m_skipDone = 0;
    int16_t m_rowOffset = 0;
    int16_t m_columnOffset = 0;
    uint32_t m_rowLength = 0;
    uint8_t m_bitsPerPixel = 0;
    uint8_t m_bitShift = 0;
    uint8_t m_lastByteMask = 0;
};
