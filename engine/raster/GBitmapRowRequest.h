#pragma once
#include "engine/foundation/GRect.h"
#include "engine/raster/GBitmap.h"

#include <cstdint>

class GClip;
class GDitherMatrix;
class GScanLineStage;

// What a bitmap row pipeline is built from.
struct GBitmapRowRequest {
    // The part of the bitmap to send, in bitmap coordinates.
    GRect sourceRect;
    // Where the image lands on the page; becomes the visible part when the
    // pipeline clips. Borrowed.
    GRect* destination = nullptr;
    GClip* clip = nullptr;  // borrowed; null for none
    GBitmap bitmap;
    int32_t rowFormat = eRowFormat_Gray;
    // 0: scale (and clip) only when the destination is smaller than the
    // source, or when forced; 1: always scale, clip and dither; 2: as 1 but
    // only when the source holds more bits than the visible area has pixels.
    int32_t scalingMode = 0;
    GDitherMatrix* ditherMatrix = nullptr;  // borrowed; for modes 1 and 2
    // Usually a row encoder; the pipeline takes it.
    GScanLineStage* finalStage = nullptr;
    int32_t force = 0;
};
