#include "engine/raster/GBitmapRowPipeline.h"

#include "engine/graphics/GClip.h"
#include "engine/raster/GBitmapSourceStage.h"
#include "engine/raster/GClipStage.h"
#include "engine/raster/GDitherStage.h"
#include "engine/raster/GPassThroughStage.h"
#include "engine/raster/GScaleStage.h"

GBitmapRowPipeline::GBitmapRowPipeline(GBitmapRowRequest request)
{
    uint32_t depth = request.bitmap.bitsPerPixel();
    if (depth > 8 &&
        (request.rowFormat == eRowFormat_Gray || request.rowFormat == eRowFormat_GrayInverted ||
            request.rowFormat == eRowFormat_Inverted))
        depth = 8;
    m_source = new GBitmapSourceStage(request.rowFormat, request.sourceRect, request.bitmap);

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

    GScanLineStage* geometry = nullptr;
    GScanLineStage* clip = nullptr;
    GScanLineStage* dither = nullptr;
    auto addGeometryAndClip = [&](bool passThroughNeedsNoClip) {
        if (sameSize && (!passThroughNeedsNoClip || request.clip == nullptr)) {
            geometry = new GPassThroughStage(destination);
        } else {
            geometry = new GScaleStage(destination);
        }
        if (request.clip != nullptr) {
            clip = new GClipStage(request.clip);
            destination = visible;
            if (request.destination != nullptr) *request.destination = visible;
        }
    };
    switch (request.scalingMode) {
    case 0:
        if ((srcW * srcH * 100) / 100 > visArea || request.force == 1) addGeometryAndClip(true);
        break;
    case 1:
        addGeometryAndClip(false);
        dither = new GDitherStage(destination, request.ditherMatrix);
        break;
    case 2:
        if (depth * srcW * srcH > (visArea * 100) / 100) {
            addGeometryAndClip(false);
            dither = new GDitherStage(destination, request.ditherMatrix);
        }
        break;
    default:
        break;
    }
    static_cast<void>(m_source->prepare());
    append(geometry);
    append(clip);
    append(dither);
    append(request.finalStage);
    m_prepared = 1;
}

GBitmapRowPipeline::GBitmapRowPipeline(GScanLineStage* first, GScanLineStage* middle1, GScanLineStage* middle2,
    GScanLineStage* middle3, GScanLineStage* middle4, GScanLineStage* last)
{
    if (first != nullptr) {
        first->setSource(nullptr);
        static_cast<void>(first->prepare());
    }
    m_source = first;
    for (GScanLineStage* stage : {middle1, middle2, middle3, middle4, last})
        append(stage);
    m_prepared = 1;
}

GBitmapRowPipeline::~GBitmapRowPipeline()
{
    GScanLineStage* stage = m_source;
    while (stage != nullptr) {
        GScanLineStage* next = stage->source();
        delete stage;
        stage = next;
    }
}

void GBitmapRowPipeline::append(GScanLineStage* stage)
{
    if (stage == nullptr) return;
    stage->setSource(m_source);
    if (stage->prepare() == 1) {
        m_source = stage;
    } else {
        delete stage;
    }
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
