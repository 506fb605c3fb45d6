#pragma once
#include "engine/graphics/GRGBColor.h"
#include "platform/rw/RWWString.h"

#include <array>
#include <cstdint>

// What a job context needs to make a watermark's font and drawing command,
// read from the document's watermark settings (group 379). Heights are
// device units, negative for a character height; sizes are points.
struct WatermarkDescription {
    RWWString text;
    int32_t textLength = 0;  // characters in text
    RWWString faceName;
    int32_t height = 0;
    int32_t width = 0;  // key 392
    int32_t charSet = 1;
    int32_t precision = 4;
    std::array<int32_t, 3> reserved {};
    int32_t weight = 0;  // 700 bold, else 0
    int32_t italic = 0;
    int32_t underline = 0;
    int32_t strikeOut = 0;
    int16_t size = 0;  // points, key 390
    GRGBColor color;
    int16_t shade = 0;  // key 403, 0-255
    int32_t value396 = 0;
    int32_t value397 = 0;
    int32_t value393 = 0;
    int32_t value394 = 0;
};
