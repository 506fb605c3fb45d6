#include "engine/raster/GAdaptiveCompressionStage.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GBitmapRowPipeline.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GRunLengthStage.h"

#include "bench/BenchImages.h"
#include "bench/BenchPages.h"

#include <benchmark/benchmark.h>

#include <vector>

// Whole Letter pages at 600 dpi pulled through a bitmap row pipeline, as a
// generator sends an image: the bytes counted are those of the 8-bit gray
// page the dither stage works through (scaled case), of the colour image
// read (converted case) and of the 1-bit page (text case), to compare with
// the memcpy benchmarks of the same pages.
namespace {

using bench::bayerMatrix;
using bench::borrowedBitmap;

size_t pullPage(GBitmapRowPipeline& pipeline)
{
    std::vector<uint8_t> out(pipeline.bytesPerRow());
    size_t encoded = 0;
    for (int y = 0; y < bench::kPageHeight;) {
        int16_t number;
        uint32_t length = 0;
        uint8_t repeat = 1;
        uint8_t covered = 1;
        pipeline.getRow(out.data(), number, length, repeat, covered);
        if (length == 0) break;
        encoded += length;
        y += covered * repeat;
        benchmark::DoNotOptimize(out.data());
    }
    return encoded;
}

void run(benchmark::State& state, const GBitmap& bitmap, GRect source, int32_t format, int32_t mode,
    GScanLineStage* (*encoder)(), size_t bytes)
{
    size_t encoded = 0;
    for (auto _ : state) {
        GRect destination(0, 0, bench::kPageWidth, bench::kPageHeight);
        GBitmapRowRequest request;
        request.sourceRect = source;
        request.destination = &destination;
        request.bitmap = bitmap;
        request.rowFormat = format;
        request.scalingMode = mode;
        request.ditherMatrix = const_cast<GDitherMatrix*>(&bayerMatrix());
        request.finalStage = encoder();
        GBitmapRowPipeline pipeline(request);
        encoded = pullPage(pipeline);
    }
    state.SetLabel("encoded " + std::to_string(encoded) + " bytes");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

GScanLineStage* adaptive() { return new GAdaptiveCompressionStage(1, 1); }
GScanLineStage* runLength() { return new GRunLengthStage(1, 0); }

// A 300 dpi gray photograph doubled to the page and dithered, adaptive rows.
void BM_PipelineGrayScaleDither(benchmark::State& state)
{
    static const bench::Page half = bench::makePhoto(1, bench::kPageWidth / 2, bench::kPageHeight / 2);
    const GBitmap bitmap = borrowedBitmap(half, bench::kPageWidth / 2, bench::kPageHeight / 2);
    run(state, bitmap, GRect(0, 0, bench::kPageWidth / 2, bench::kPageHeight / 2), eRowFormat_Gray, 1, adaptive,
        static_cast<size_t>(bench::kPageWidth) * bench::kPageHeight);
}

// A 600 dpi colour photograph converted to gray and dithered, adaptive rows.
void BM_PipelineColorGrayDither(benchmark::State& state)
{
    const bench::Page& page = bench::colorPage();
    const GBitmap bitmap = borrowedBitmap(page, bench::kPageWidth, bench::kPageHeight);
    run(state, bitmap, GRect(0, 0, bench::kPageWidth, bench::kPageHeight), eRowFormat_Gray, 1, adaptive, page.bytes());
}

// A 1-bit text page sent as it is, run-length rows.
void BM_PipelineTextRunLength(benchmark::State& state)
{
    const bench::Page& page = bench::textPage();
    const GBitmap bitmap = borrowedBitmap(page, bench::kPageWidth, bench::kPageHeight);
    run(state, bitmap, GRect(0, 0, bench::kPageWidth, bench::kPageHeight), eRowFormat_RGB, 0, runLength, page.bytes());
}

BENCHMARK(BM_PipelineGrayScaleDither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineColorGrayDither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineTextRunLength)->Unit(benchmark::kMillisecond);

}  // namespace
