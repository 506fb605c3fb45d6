/*
 * Times four row encoder stages and a plain row copy over the same four page contents. The content
 * number given as the benchmark argument picks the page and also its name in the label, so all
 * results can be compared content by content. Throughput is counted in raw page bytes, not encoded
 * ones, and the label carries the compression ratio.
 */
#include "engine/raster/GAdaptiveCompressionStage.h"
#include "engine/raster/GDeltaRowStage.h"
#include "engine/raster/GInvertPadStage.h"
#include "engine/raster/GRunLengthStage.h"

#include "bench/BenchPages.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

// Each benchmark pushes one whole page through a row encoder per iteration;
// the memcpy benchmarks copy the same rows into a row buffer, the floor the
// encoders are measured against.
namespace {

// The values are benchmark arguments and index kNames in setLabel, so the order here and there
// must agree.
enum Content {
    eText,
    eGray,
    eColor,
    eBlank
};

const bench::Page& pageOf(int64_t content)
{
    switch (content) {
    case eText:
        return bench::textPage();
    case eGray:
        return bench::grayPage();
    case eColor:
        return bench::colorPage();
    default:
        return bench::blankPage();
    }
}

void setLabel(benchmark::State& state, const bench::Page& page, size_t encoded)
{
    // The percentage is an integer division that rounds down: 2999 bytes encoded from 10000 prints
    // 29%.
    static const char* const kNames[] = {"text 1-bit", "photo 8-bit gray", "photo 24-bit RGB", "blank"};
    state.SetLabel(
        std::string(kNames[state.range(0)]) + ", encoded " + std::to_string(encoded * 100 / page.bytes()) + "% of raw");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.bytes()));
}

void BM_Memcpy(benchmark::State& state)
{
    const bench::Page& page = pageOf(state.range(0));
    std::vector<uint8_t> row(page.rowBytes);
    for (auto _ : state) {
        for (int y = 0; y < bench::kPageHeight; ++y) {
            std::memcpy(row.data(), page.row(y), page.rowBytes);
            // Makes the copied row count as used, so that the compiler cannot drop the memcpy.
            benchmark::DoNotOptimize(row.data());
            benchmark::ClobberMemory();
        }
    }
    setLabel(state, page, page.bytes());
}

template <class Encoder>
void BM_Encoder(benchmark::State& state)
{
    const bench::Page& page = pageOf(state.range(0));
    size_t encoded = 0;
    for (auto _ : state) {
        // Source and encoder are made anew for each page, so their setup and prepare() are part of
        // the measured time.
        bench::PageSource source(page);
        Encoder encoder(1, 0);
        encoder.setSource(&source);
        if (encoder.prepare() != 1) state.SkipWithError("prepare failed");
        std::vector<uint8_t> out(encoder.bytesPerRow());
        // Reset for each page, so the label reports one page's size and not the sum over the
        // iterations.
        encoded = 0;
        for (int y = 0; y < bench::kPageHeight; ++y) {
            int16_t number;
            uint32_t length = 0;
            uint8_t repeat;
            uint8_t covered;
            encoder.getRow(out.data(), number, length, repeat, covered);
            encoded += length;
            benchmark::DoNotOptimize(out.data());
        }
    }
    setLabel(state, page, encoded);
}

void contents(benchmark::internal::Benchmark* b)
{
    for (int content : {eText, eGray, eColor, eBlank})
        b->Arg(content);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Memcpy)->Apply(contents);
BENCHMARK_TEMPLATE(BM_Encoder, GRunLengthStage)->Apply(contents);
BENCHMARK_TEMPLATE(BM_Encoder, GDeltaRowStage)->Apply(contents);
BENCHMARK_TEMPLATE(BM_Encoder, GAdaptiveCompressionStage)->Apply(contents);
BENCHMARK_TEMPLATE(BM_Encoder, GInvertPadStage)->Apply(contents);

}  // namespace
