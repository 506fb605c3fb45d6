#pragma once
#include "engine/foundation/GRect.h"

#include <cstdint>

// A clip rectangle in stored form: left, top, right, bottom as 16-bit
// signed values.
template <class Sink>
void writeClipRectangle(Sink& sink, const GRect& rectangle)
{
    sink << rectangle.left() << rectangle.top() << rectangle.right() << rectangle.bottom();
}

// False, with `rectangle` untouched, when the source ran short.
template <class Source>
bool readClipRectangle(Source& source, GRect& rectangle)
{
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    source >> left >> top >> right >> bottom;
    if (!source.good()) return false;
    rectangle = GRect(left, top, right, bottom);
    return true;
}
