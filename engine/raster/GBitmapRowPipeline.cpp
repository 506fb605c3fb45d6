/*
 * Assembles a chain of scan-line stages over a bitmap and hands out rows from its far end.
 * m_source points at the last stage kept, and each stage links back to the one it reads from. A
 * constructor leaves a complete chain or, on an exception, none; rows are asked of the last stage,
 * and deletion follows the links back to the first.
 */
#include "engine/raster/GBitmapRowPipeline.h"

#include "engine/graphics/GClip.h"
#include "engine/raster/GBitmapSourceStage.h"
#include "engine/raster/GClipStage.h"
#include "engine/raster/GDitherStage.h"
#include "engine/raster/GPassThroughStage.h"
#include "engine/raster/GScaleStage.h"

#include <algorithm>
#include <memory>

// Every stage is held until the chain takes it, and a chain cut short by an
// exception is deleted, so that an allocation that fails part way loses no
// stage.
GBitmapRowPipeline::GBitmapRowPipeline(GBitmapRowRequest request)
{
    std::unique_ptr<GScanLineStage> finalStage(request.finalStage);
    uint32_t depth = request.bitmap.bitsPerPixel();
    // Depth matters only to the test in mode 2. A deep image read as gray is weighed at 8 bits: a
    // 24-bit 100 x 100 source counts 80000 bits, not 240000, and so gets no scaling for a visible
    // area of 400 x 300.
    if (depth > 8 &&
        (request.rowFormat == eRowFormat_Gray || request.rowFormat == eRowFormat_GrayInverted ||
            request.rowFormat == eRowFormat_Inverted))
        depth = 8;
    std::unique_ptr<GScanLineStage> source =
        std::make_unique<GBitmapSourceStage>(request.rowFormat, request.sourceRect, request.bitmap);

    GRect destination = request.destination != nullptr ? *request.destination : GRect();
    GRect visible = destination;
    GRect box;
    if (request.clip != nullptr && request.clip->boundingBox(box) != 0) visible = IntersectRects(destination, box);
    const auto srcW = static_cast<uint32_t>(static_cast<int32_t>(request.sourceRect.width()));
    const auto srcH = static_cast<uint32_t>(static_cast<int32_t>(request.sourceRect.height()));
    const uint32_t visArea = static_cast<uint32_t>(static_cast<int32_t>(visible.width())) *
        static_cast<uint32_t>(static_cast<int32_t>(visible.height()));
    const bool sameSize =
        destination.width() == request.sourceRect.width() && destination.height() == request.sourceRect.height();

    std::unique_ptr<GScanLineStage> geometry;
    std::unique_ptr<GScanLineStage> clip;
    std::unique_ptr<GScanLineStage> dither;
    // With true, a clip forces the scale stage even at equal size; modes 1 and 2 pass false, so
    // equal sizes pass through, clipped or not.
    auto addGeometryAndClip = [&](bool passThroughNeedsNoClip) {
        if (sameSize && (!passThroughNeedsNoClip || request.clip == nullptr)) {
            geometry = std::make_unique<GPassThroughStage>(destination);
        } else {
            geometry = std::make_unique<GScaleStage>(destination);
        }
        if (request.clip != nullptr) {
            clip = std::make_unique<GClipStage>(request.clip);
            // Changed only after the geometry stage was built on the full destination; the dither
            // stage made later gets the visible part.
            destination = visible;
            if (request.destination != nullptr) *request.destination = visible;
        }
    };
    switch (request.scalingMode) {
    case 0:
        // Areas are compared, not sides: a 200 x 100 source for a visible 100 x 100 is 20000
        // against 10000 and adds the stages.
        if ((srcW * srcH * 100) / 100 > visArea || request.force == 1) addGeometryAndClip(true);
        break;
    case 1:
        addGeometryAndClip(false);
        dither = std::make_unique<GDitherStage>(destination, request.ditherMatrix);
        break;
    case 2:
        if (depth * srcW * srcH > (visArea * 100) / 100) {
            addGeometryAndClip(false);
            dither = std::make_unique<GDitherStage>(destination, request.ditherMatrix);
        }
        break;
    default:
        break;
    }
    m_source = source.release();
    try {
        // Unlike a stage given to append, the source stays in the chain whatever its prepare
        // answers.
        static_cast<void>(m_source->prepare());
        append(geometry.release());
        append(clip.release());
        append(dither.release());
        append(finalStage.release());
    } catch (...) {
        // The destructor does not run when a constructor throws, so the linked stages are deleted
        // here; the others are still held by their own pointers.
        deleteChain();
        throw;
    }
    m_prepared = 1;
}

GBitmapRowPipeline::GBitmapRowPipeline(GScanLineStage* first, GScanLineStage* middle1, GScanLineStage* middle2,
    GScanLineStage* middle3, GScanLineStage* middle4, GScanLineStage* last)
{
    std::unique_ptr<GScanLineStage> held[] = {std::unique_ptr<GScanLineStage>(middle1),
        std::unique_ptr<GScanLineStage>(middle2), std::unique_ptr<GScanLineStage>(middle3),
        std::unique_ptr<GScanLineStage>(middle4), std::unique_ptr<GScanLineStage>(last)};
    m_source = first;
    try {
        if (first != nullptr) {
            first->setSource(nullptr);
            static_cast<void>(first->prepare());
        }
        for (auto& stage : held)
            append(stage.release());
    } catch (...) {
        deleteChain();
        throw;
    }
    m_prepared = 1;
}

GBitmapRowPipeline::~GBitmapRowPipeline() { deleteChain(); }

void GBitmapRowPipeline::deleteChain()
{
    GScanLineStage* stage = m_source;
    m_source = nullptr;
    while (stage != nullptr) {
        // Read before the delete, since the link lives in the stage.
        GScanLineStage* next = stage->source();
        delete stage;
        stage = next;
    }
}

void GBitmapRowPipeline::append(GScanLineStage* stage)
{
    std::unique_ptr<GScanLineStage> held(stage);
    if (!held) return;
    held->setSource(m_source);
    // The link is set first so that prepare can judge the source. On any answer but 1, `held`
    // deletes the stage and m_source stays put, so the next stage links to the one before.
    if (held->prepare() == 1) m_source = held.release();
}

int32_t GBitmapRowPipeline::getRow(
    uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered)
{
    if (m_source == nullptr) {
        length = 0;
        return 0;
    }
    return m_source->getRow(buffer, rowNumber, length, repeatCount, rowsCovered);
}

void GBitmapRowPipeline::skipRows(int16_t) { }

GBitmapRowPipeline::PulledRow GBitmapRowPipeline::pullRow(std::vector<uint8_t>& row, size_t slack)
{
    if (bytesPerRow() + slack > row.size()) row.resize(bytesPerRow() + slack);
    int16_t number = 0;
    // Stays 0 when the chain returns without setting it, which ends the bitmap.
    uint32_t length = 0;
    uint8_t repeat = 1;
    uint8_t covered = 1;
    (void)getRow(row.data(), number, length, repeat, covered);
    PulledRow pulled;
    // The limit includes the slack: with 100 bytes a row and a slack of 4, a new buffer holds 104,
    // and a reported 110 becomes 104.
    pulled.length = std::min<uint32_t>(length, static_cast<uint32_t>(row.size()));
    pulled.repeat = std::max<uint32_t>(repeat, 1);
    pulled.covered = std::max<uint32_t>(covered, 1);
    return pulled;
}
