#pragma once
#include "engine/raster/GBitmap.h"

class GRGBColor;

// The 16 x 16 one-bit fill pattern of a watermark colour. A pixel is cleared
// (palette entry 0, the colour reduced to its fully saturated components)
// where the dither threshold is at or below 255 minus the colour's smallest
// component; set pixels are entry 1, white. Pure colours therefore fill
// solid, and white leaves every pixel white.
GBitmap MakeWatermarkPattern(const GRGBColor& color);
