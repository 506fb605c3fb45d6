#pragma once
#include "platform/rw/RWCollectable.h"

// Class IDs of the rendering driver's own persistent classes.
namespace ClassIDNT {
inline constexpr RWClassID GTTFontFileNT = 862;
inline constexpr RWClassID GBitmapFontManagerNT40 = 865;
inline constexpr RWClassID GFontMetricsNT40 = 868;
}  // namespace ClassIDNT
