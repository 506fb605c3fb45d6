// Scaling a bitmap glyph to the page scale: what a generator pays for every
// glyph of a bitmap soft font it downloads at a scale other than 1.
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GScaledFont.h"
#include "engine/raster/GByteBlock.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// A font whose every glyph is the same half-inked 40 x 48 image, rows padded
// to 32 bits, as the glyph store hands out a 48-pixel character.
class BenchGlyphFont : public GBitmapFont {
public:
    BenchGlyphFont() : GBitmapFont(GFontRequest {})
    {
        for (uint32_t i = 0; i < sizeof m_image; ++i)
            m_image[i] = static_cast<uint8_t>(i * 37 + 11);
    }

    uint32_t glyphBitmap(uint16_t, int32_t, GGlyphCell& cell, GByteBlock*& image) override
    {
        cell = GGlyphCell {0, 40, 40, 48, 40};
        image = new GByteBlock(m_image, sizeof m_image, 0);
        return sizeof m_image;
    }

private:
    uint8_t m_image[8 * 48];
};

void BM_ScaledGlyph(benchmark::State& state)
{
    BenchGlyphFont font;
    const float scale = static_cast<float>(state.range(0)) / 4.0f;
    GScaledFont scaled(&font, scale, scale);
    uint64_t bytes = 0;
    for (auto _ : state) {
        GGlyphCell cell;
        GByteBlock* image = nullptr;
        bytes += scaled.glyphBitmap('A', 0, cell, image);
        benchmark::DoNotOptimize(image);
        delete image;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
// Scales 1.5, 2 and 4.
BENCHMARK(BM_ScaledGlyph)->Arg(6)->Arg(8)->Arg(16);

}  // namespace
