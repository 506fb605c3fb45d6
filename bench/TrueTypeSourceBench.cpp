// Character-to-glyph lookups and glyph data reads of a TrueType source once
// its tables are cached: what a generator pays per character of a text.
#include "engine/graphics/GByteBlock.h"
#include "engine/graphics/GTTFontFile.h"
#include "engine/host/HostTTFilePool.h"
#include "platform/fonts/FontFile.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void BM_GlyphIndex(benchmark::State& state)
{
    const int32_t id = kv::fonts::registerFontFile(kDejaVuSans);
    kv::platform::HostTTFilePool pool;
    std::unique_ptr<GTTFontFile> file(pool.openSource(id));
    if (!file) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    uint16_t code = 0x20;
    for (auto _ : state) {
        benchmark::DoNotOptimize(file->glyphIndex(id, 0, code, 16));
        code = code == 0x24F ? 0x20 : static_cast<uint16_t>(code + 1);
    }
    kv::fonts::forgetFontFile(id);
}
BENCHMARK(BM_GlyphIndex);

void BM_CachedGlyphData(benchmark::State& state)
{
    const int32_t id = kv::fonts::registerFontFile(kDejaVuSans);
    kv::platform::HostTTFilePool pool;
    std::unique_ptr<GTTFontFile> file(pool.openSource(id));
    if (!file) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    uint16_t glyph = 1;
    for (auto _ : state) {
        GByteBlock* block = nullptr;
        benchmark::DoNotOptimize(file->glyphData(id, 1, glyph, block));
        delete block;
        glyph = glyph == 200 ? 1 : static_cast<uint16_t>(glyph + 1);
    }
    kv::fonts::forgetFontFile(id);
}
BENCHMARK(BM_CachedGlyphData);

}  // namespace
