#pragma once
#include "engine/fonts/GFontInfo.h"
#include "engine/fonts/GFontRendition.h"

#include <cstdint>

class GJobContext;

// What a concrete font handle is made from; passed by value.
struct GFontRequest {
    // The platform's identity of the realised font; for TrueType fonts also
    // the key of its data source in the TrueType pool.
    int32_t fontId = 0;
    GFontInfo info;
    GFontRendition rendition;
    GJobContext* owner = nullptr;  // the job context that realised the font; borrowed
};
