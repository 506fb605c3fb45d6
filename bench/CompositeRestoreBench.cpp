// Restoring a stored composite with many children: the time must grow with
// the number of children, not with its square.
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/MPersistentComposite.h"
#include "platform/rw/RWPersistence.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Builds a composite of `children` numbered longs and returns its stored bytes, or an empty string
// when saving fails.
std::string storedComposite(int64_t children)
{
    MPersistentComposite composite;
    // Reserving up front keeps the list from growing step by step while the children go in.
    composite.children().reserve(static_cast<uint32_t>(children));
    for (int64_t i = 0; i < children; ++i)
        composite.insert(new GPersistableLong(static_cast<int32_t>(i)));
    std::string bytes;
    if (!recursiveSaveToFileBytes(composite, bytes)) bytes.clear();
    return bytes;
}

void BM_RestoreComposite(benchmark::State& state)
{
    const std::string bytes = storedComposite(state.range(0));
    for (auto _ : state) {
        // The restored tree is freed at the end of each pass, so its destruction is timed along
        // with the restore.
        std::unique_ptr<RWCollectable> restored(
            recursiveRestoreFromFileBytes(bytes, [](const RWCollectable&) { return true; }));
        if (!restored) state.SkipWithError("composite not restored");
        benchmark::DoNotOptimize(restored.get());
    }
    // Items are children, so linear restoring shows as a steady items-per-second figure across the
    // three sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Each size doubles the one before: linear work doubles the time, quadratic work would make it
// four times as long.
BENCHMARK(BM_RestoreComposite)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
