// Packing the document settings into a DEVMODE and unpacking them again: the
// driver does this on every DEVMODE an application hands over or asks for,
// so a pack should stay in the tens of microseconds.
#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/GAttributeComposite.h"
#include "tests/driverui/DevModeTestDriver.h"
#include "tests/driverui/DevModeTestSupport.h"

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <memory>
#include <vector>

namespace {

struct DevModeBenchPrinter {
    kv::test::DevModeServices services;
    kv::test::DevModeTestDriver driver;
    std::unique_ptr<GAttributeComposite> settings {kv::test::DevModeTestDriver::makeDefaultSettings()};
};

DevModeBenchPrinter& devModeBenchPrinter()
{
    static DevModeBenchPrinter printer;
    return printer;
}

void BM_PackDefaultSettings(benchmark::State& state)
{
    DevModeBenchPrinter& printer = devModeBenchPrinter();
    GNTDevMode devmode(printer.driver, nullptr);
    std::vector<uint8_t> image(DevModeLayout::kTotalSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(devmode.packSettings(image.data(), printer.settings.get()));
}
BENCHMARK(BM_PackDefaultSettings);

void BM_UnpackDefaultSettings(benchmark::State& state)
{
    DevModeBenchPrinter& printer = devModeBenchPrinter();
    GNTDevMode devmode(printer.driver, nullptr);
    devmode.writeSettings(printer.settings.get());
    const auto* image = reinterpret_cast<const DEVMODEW*>(devmode.image());
    for (auto _ : state) {
        std::unique_ptr<GAttributeComposite> tree(devmode.unpackSettings(image));
        benchmark::DoNotOptimize(tree.get());
    }
}
BENCHMARK(BM_UnpackDefaultSettings);

// What packing cost with a fresh zlib state per call, for comparison.
void BM_CompressSerialisedSettingsFresh(benchmark::State& state)
{
    const std::vector<uint8_t> serialised = kv::test::serialisedTree(*devModeBenchPrinter().settings);
    std::vector<uint8_t> out(compressBound(serialised.size()));
    for (auto _ : state) {
        uLongf length = out.size();
        benchmark::DoNotOptimize(
            compress2(out.data(), &length, serialised.data(), serialised.size(), Z_DEFAULT_COMPRESSION));
    }
}
BENCHMARK(BM_CompressSerialisedSettingsFresh);

}  // namespace
