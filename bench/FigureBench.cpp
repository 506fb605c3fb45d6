// Figures on the paths that spool pages: a poly-line over the caller's
// points, its box, and its trip through the stored form.
#include "engine/commands/GPolyLineGraphic.h"
#include "platform/rw/RWPersistence.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Makes a repeatable zigzag of points. The remainders keep x below 4000 and y below 3000, within
// 16 bits: point 572 has 572 * 7 = 4004, so its x wraps to 4.
std::vector<GPoint> benchPoints(size_t count)
{
    std::vector<GPoint> points(count);
    for (size_t i = 0; i < count; ++i)
        points[i] = GPoint(static_cast<int16_t>(i * 7 % 4000), static_cast<int16_t>(i * 13 % 3000));
    return points;
}

// Times making a poly-line and asking for its box. The line is made anew in each pass, so no box
// worked out in an earlier pass can be reused.
void BM_PolyLineBoundingBox(benchmark::State& state)
{
    std::vector<GPoint> points = benchPoints(static_cast<size_t>(state.range(0)));
    const int32_t key = 0;
    for (auto _ : state) {
        GPolyLineGraphic line(GPointList(points.data(), static_cast<uint32_t>(points.size())), nullptr, key);
        benchmark::DoNotOptimize(line.boundingBox());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolyLineBoundingBox)->Arg(16)->Arg(4096);

// Times a full round trip through the stored form. The line is made once outside the loop, so its
// construction does not count.
void BM_PolyLineStoreAndRestore(benchmark::State& state)
{
    std::vector<GPoint> points = benchPoints(static_cast<size_t>(state.range(0)));
    const int32_t key = 0;
    const GPolyLineGraphic line(GPointList(points.data(), static_cast<uint32_t>(points.size())), nullptr, key);
    // Accepts whatever object the bytes hold, so the restore is not held up by a check of its
    // class.
    const auto anyObject = [](const RWCollectable&) { return true; };
    for (auto _ : state) {
        std::string bytes;
        if (!recursiveSaveToFileBytes(line, bytes)) state.SkipWithError("save failed");
        std::unique_ptr<RWCollectable> back(recursiveRestoreFromFileBytes(bytes, anyObject));
        benchmark::DoNotOptimize(back.get());
    }
    // Items are points, which makes the short and the long line comparable per point.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PolyLineStoreAndRestore)->Arg(16)->Arg(4096);

}  // namespace
