#pragma once
#include <algorithm>
#include <cstdint>

namespace kv::gdi {

// A pixel of the gradient that gdisim's image lines draw, as 0x00RRGGBB: red
// grows from 0 at the left column to 255 at the right one, green from the top
// row to the bottom one, blue stays 0x80. The products are 64-bit: an image
// may be 2^24 pixels wide, and 2^24 * 255 overflows 32 bits.
inline uint32_t gradientPixel(int64_t x, int64_t y, int64_t width, int64_t height)
{
    const auto level = [](int64_t at, int64_t size) { return uint32_t(at * 255 / std::max<int64_t>(size - 1, 1)); };
    return level(x, width) << 16 | level(y, height) << 8 | 0x80;
}

}  // namespace kv::gdi
