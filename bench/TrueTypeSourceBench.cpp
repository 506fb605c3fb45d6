// Character-to-glyph lookups and glyph data reads of a TrueType source once
// its tables are cached: what a generator pays per character of a text.
#include "engine/fonts/GTTFontFile.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/raster/GByteBlock.h"
#include "platform/fonts/FontFile.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// DejaVu Sans opened through a pool of its own for one benchmark.
struct DejaVu {
    DejaVu() : id(kv::fonts::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    {
        file.reset(pool.openSource(id));
    }
    ~DejaVu()
    {
        file.reset();
        kv::fonts::forgetFontFile(id);
    }
    int32_t id;
    kv::host::HostTTFilePool pool;
    std::unique_ptr<GTTFontFile> file;
};

void BM_GlyphIndex(benchmark::State& state)
{
    DejaVu font;
    if (!font.file) return state.SkipWithError("no DejaVu Sans");
    uint16_t code = 0x20;
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.file->glyphIndex(font.id, 0, code, 16));
        code = code == 0x24F ? 0x20 : static_cast<uint16_t>(code + 1);
    }
}
BENCHMARK(BM_GlyphIndex);

void BM_CachedGlyphData(benchmark::State& state)
{
    DejaVu font;
    if (!font.file) return state.SkipWithError("no DejaVu Sans");
    uint16_t glyph = 1;
    for (auto _ : state) {
        GByteBlock* block = nullptr;
        benchmark::DoNotOptimize(font.file->glyphData(font.id, 1, glyph, block));
        delete block;
        glyph = glyph == 200 ? 1 : static_cast<uint16_t>(glyph + 1);
    }
}
BENCHMARK(BM_CachedGlyphData);

}  // namespace
