// Image pages through a printer and its PCL XL generator into a memory
// channel: a 1000 x 1000 colour photograph and a 2400 x 3000 one-bit page of
// text on one page, with run-length and with uncompressed rows, in colour
// and in gray (where the photograph is dithered to one bit). The same page
// through the PCL 5e generator, in colour (adaptive rows) and in black and
// white (dithered run-length rows), in the same run.
#include "bench/BenchImages.h"
#include "bench/BenchPages.h"
#include "bench/MemoryChannel.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/graphics/GColorVector.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "engine/raster/GBitmap.h"
#include "engine/raster/GDitherMatrix.h"
#include "engine/raster/GPaletteTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using bench::MemoryChannel;

constexpr int16_t kPhotoSide = 1000;
constexpr int16_t kTextWidth = 2400;
constexpr int16_t kTextHeight = 3000;

const GBitmap& photo()
{
    static const bench::Page page = bench::makePhoto(3, kPhotoSide, kPhotoSide);
    static const GBitmap bitmap = bench::borrowedBitmap(page, kPhotoSide, kPhotoSide);
    return bitmap;
}

// White paper and black ink: a set bit of the text page prints black.
GPaletteTable* paperAndInk()
{
    GRGBColor white(255, 255, 255, 255);
    GRGBColor black(0, 0, 0, 255);
    GColorVector colours;
    colours.append(&white);
    colours.append(&black);
    return new GPaletteTable(colours);
}

// The text page's bitmap; its top left 2400 x 3000 pixels are drawn.
const GBitmap& text()
{
    static const GBitmap bitmap =
        bench::borrowedBitmap(bench::textPage(), bench::kPageWidth, bench::kPageHeight, paperAndInk());
    return bitmap;
}

// The gray jobs' dither matrix.
GConfiguration* ditherConfiguration()
{
    auto* configuration = new GConfiguration;
    auto* matrices = new MPersistentComposite(eAttr_DitherMatrices);
    matrices->insert(new GDitherMatrix(bench::bayerMatrix()));
    configuration->insert(matrices);
    return configuration;
}

void send(GPrinter& printer, GCommand* command)
{
    MHandle<GCommand> held(command);
    MHandle<GCommand> result(printer.process(held.get()));
    benchmark::DoNotOptimize(result.get());
}

// One job of one image page; answers the bytes written.
// `colourMode`, when not negative, is the document's colour mode.
size_t printImagePage(
    GPrinter& printer, MemoryChannel& channel, bool colour, int16_t rowSetting, int16_t colourMode = -1)
{
    channel.data.clear();
    auto* settings = new GState;
    settings->insert(new GValueAttribute(colour ? 0 : 1, eAttr_GrayscaleOutput));
    settings->insert(new GValueAttribute(rowSetting, eAttr_RasterEncoding));
    if (colourMode >= 0) settings->insert(new GValueAttribute(colourMode, eAttr_ColorMode));
    auto* start = new GDocumentStart(u"Images", u"", nullptr, settings, 0);
    start->setOutputChannel(&channel);
    send(printer, start);
    send(printer, new GPageStart(0));
    send(printer,
        new GRasterGraphic(photo(), nullptr, GRect(0, 0, kPhotoSide, kPhotoSide),
            GRect(300, 300, 300 + 2 * kPhotoSide, 300 + 2 * kPhotoSide), GBitmap()));
    send(printer,
        new GRasterGraphic(text(), nullptr, GRect(0, 0, kTextWidth, kTextHeight),
            GRect(300, 2500, 300 + kTextWidth, 2500 + kTextHeight), GBitmap()));
    send(printer, new GPageEnd(0));
    auto* end = new GDocumentEnd(0);
    end->setState(nullptr);
    send(printer, end);
    return channel.data.size();
}

// Arguments: colour (1) or gray (0) output, and the document's row setting
// (3 run-length rows, 0 uncompressed rows).
void BM_PclXlImagePage(benchmark::State& state)
{
    const bool colour = state.range(0) != 0;
    MHandle<GPrinter> printer(new GPrinter);
    GOcelune prototype("PCLXL", nullptr, colour ? nullptr : ditherConfiguration(), 0, 64, 6, 2);
    (void)printer->visitOcelune(&prototype);
    MemoryChannel channel;
    size_t bytes = 0;
    for (auto _ : state)
        bytes = printImagePage(*printer, channel, colour, static_cast<int16_t>(state.range(1)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["job bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PclXlImagePage)
    ->ArgNames({"colour", "rows"})
    ->Args({1, 3})
    ->Args({1, 0})
    ->Args({0, 3})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Argument: colour (1, colour mode 0) or black and white (0, colour mode 3).
void BM_Pcl5eImagePage(benchmark::State& state)
{
    const bool colour = state.range(0) != 0;
    MHandle<GPrinter> printer(new GPrinter);
    GPcl5e prototype("PCL", nullptr, colour ? nullptr : ditherConfiguration(), 0, 64, 6, 2);
    (void)printer->visitPcl5e(&prototype);
    MemoryChannel channel;
    size_t bytes = 0;
    for (auto _ : state)
        bytes = printImagePage(*printer, channel, colour, 3, colour ? 0 : 3);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["job bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Pcl5eImagePage)->ArgNames({"colour"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
