// A Letter page at 600 dpi in render mode 3 through the rendering driver's
// entries in the simulated graphics engine (KVRNDR loaded by module name, its
// job spooled under a state root in /dev/shm, so into memory): vector
// drawing, text and an image, drawn by the engine into the driver's band
// bitmap of 24 or 8 bits a pixel, each band sent to the generator as one
// image. The time inside the entries is added up by entry, so that the
// engine's drawing (the drawing entries, which draw into the band through the
// engine) and the driver's band handling (DrvStartPage, DrvStartBanding,
// DrvNextBand and DrvSendPage: the bitmap made and erased, each band turned
// into a raster command, encoded and written) are reported apart; the rest
// is the engine's own replay of the page around the entries.
#include "bench/RenderBenchHost.h"
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/Winddi.h"
#include "tools/gdisim/SettingsDevMode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using bench::RenderBench;
using kv::gdi::DrawCall;

constexpr std::string_view kBandEntries[] = {"DrvStartPage", "DrvStartBanding", "DrvNextBand", "DrvSendPage"};
constexpr std::string_view kDrawingEntries[] = {"DrvBitBlt", "DrvCopyBits", "DrvStretchBlt", "DrvStrokePath",
    "DrvFillPath", "DrvStrokeAndFillPath", "DrvPaint", "DrvTextOut"};

// Letter at 600 dpi in render mode 3, the band bitmap 24-bit (colour mode 0)
// or 8-bit (colour mode 1); empty with the problem when it cannot be made.
std::vector<uint8_t> rasterDevMode(int bandBits, std::string& problem)
{
    DEVMODEW dm {};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY | DM_YRESOLUTION;
    dm.dmPaperSize = 1;
    dm.dmPrintQuality = dm.dmYResolution = 600;
    std::vector<uint8_t> bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    const int16_t colourMode = bandBits == 24 ? 0 : 1;
    return kv::gdi::settingsDevMode(
        bench::kRenderPrinter, bytes, {{"RenderMode", 3}, {"ColorMode", colourMode}}, problem)
        .value_or(std::vector<uint8_t> {});
}

// The page: lines, dashes, fills and a clipped fill, 16 lines of 11-point
// text, and a 1200 x 900 24-bit image beside a stretched one.
std::vector<DrawCall> rasterPage()
{
    std::vector<DrawCall> page;
    const auto stroke = [&](std::vector<POINTL> points, ULONG colour, float width) {
        DrawCall& call = page.emplace_back();
        call.kind = DrawCall::Kind::eStroke;
        call.figures = {std::move(points)};
        call.closed = false;
        call.colour = colour;
        call.width = width;
        return &call;
    };
    const auto fill = [&](std::vector<std::vector<POINTL>> figures, ULONG colour) {
        DrawCall& call = page.emplace_back();
        call.kind = DrawCall::Kind::eFill;
        call.figures = std::move(figures);
        call.colour = colour;
        return &call;
    };
    (void)stroke({{300, 300}, {4600, 300}}, 0, 0);
    (void)stroke({{300, 400}, {1500, 400}, {1500, 900}, {2600, 500}}, 0x808080, 8);
    (void)stroke({{300, 1100}, {900, 1500}, {1500, 1100}, {2100, 1500}}, 0xC00000, 24);
    stroke({{300, 1800}, {4600, 1800}}, 0, 0)->style = {1, 1};
    stroke({{300, 2150}, {4600, 2150}}, 0x0060A0, 16)->style = {96, 48};
    (void)fill({{{300, 2400}, {1300, 2400}, {1300, 3000}, {300, 3000}}}, 0xFFD000);
    (void)fill({{{2700, 2400}, {3700, 2400}, {3700, 3000}, {2700, 3000}},
                   {{2900, 2600}, {3500, 2600}, {3500, 2800}, {2900, 2800}}},
        0x6080FF);
    fill({{{200, 4400}, {4700, 4400}, {4700, 5300}, {200, 5300}}}, 0x40A040)->clip = {
        {300, 4500, 2000, 5200}, {2400, 4500, 4600, 5000}};

    // Sixteen lines of 11-point text: eight beside the images, eight below
    // the fills.
    for (LONG line = 0; line < 16; ++line) {
        DrawCall& text = page.emplace_back();
        text.kind = DrawCall::Kind::eText;
        text.text = u"Sphinx of black quartz, judge my vow ";
        text.text += static_cast<char16_t>(u'0' + line % 10);
        text.fontSize = 92;
        text.origin = line < 8 ? POINTL {2500, 3250 + line * 115} : POINTL {300, 5450 + (line - 8) * 115};
    }

    DrawCall& image = page.emplace_back();
    image.kind = DrawCall::Kind::eBitBlt;
    image.rect = {300, 3200, 1500, 4100};
    image.sourceSize = {1200, 900};
    for (LONG y = 0; y < image.sourceSize.cy; ++y)
        for (LONG x = 0; x < image.sourceSize.cx; ++x)
            image.sourcePixels.push_back(uint32_t(x * 255 / 1200) << 16 | uint32_t(y * 255 / 900) << 8 | 0x80);
    DrawCall& stretch = page.emplace_back();
    stretch.kind = DrawCall::Kind::eStretchBlt;
    stretch.rect = {1600, 3200, 2400, 4100};
    stretch.sourceSize = {8, 8};
    stretch.sourcePixels.assign(64, 0x808080);
    stretch.sourceRect = {0, 0, 8, 8};
    return page;
}

// Seconds inside the entry.
double secondsIn(const std::map<std::string_view, kv::gdi::DeviceContext::EntryTime>& times, std::string_view name)
{
    const auto at = times.find(name);
    return at != times.end() ? std::chrono::duration<double>(at->second.spent).count() : 0;
}

void BM_RasterPageThroughDriverEntries(benchmark::State& state)
{
    RenderBench& bench = RenderBench::instance();
    if (!bench.driver) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    std::string problem;
    const std::vector<uint8_t> devmode = rasterDevMode(static_cast<int>(state.range(0)), problem);
    if (devmode.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    const std::vector<DrawCall> page = rasterPage();
    kv::gdi::DeviceContext device(*bench.driver, bench::kRenderPrinter);
    if (!device.enable(devmode)) {
        state.SkipWithError("the PDEV was refused");
        return;
    }
    device.timeEntries(true);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!bench::printDocument(device, {page})) {
            state.SkipWithError("the job failed");
            break;
        }
        bench::takeJobs(state);
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto& times = device.entryTimes();
    const double pages = static_cast<double>(state.iterations());
    if (pages == 0) return;
    double drawing = 0, bands = 0, inEntries = 0;
    for (const std::string_view name : kDrawingEntries) {
        drawing += secondsIn(times, name);
        // Each drawing entry's share, in milliseconds a page.
        if (secondsIn(times, name) > 0) state.counters[std::string(name)] = 1000 * secondsIn(times, name) / pages;
    }
    for (const std::string_view name : kBandEntries)
        bands += secondsIn(times, name);
    for (const auto& [name, time] : times)
        inEntries += std::chrono::duration<double>(time.spent).count();
    const auto next = times.find("DrvNextBand");
    state.counters["pages/s"] = benchmark::Counter(pages, benchmark::Counter::kIsRate);
    state.counters["bands/page"] = next != times.end() ? static_cast<double>(next->second.calls) / pages : 0;
    state.counters["drawing ms/page"] = 1000 * drawing / pages;
    state.counters["bands ms/page"] = 1000 * bands / pages;
    state.counters["other entries ms/page"] = 1000 * (inEntries - drawing - bands) / pages;
    state.counters["engine replay ms/page"] = 1000 * (total - inEntries) / pages;
    device.timeEntries(false);
    device.disable();
}
BENCHMARK(BM_RasterPageThroughDriverEntries)->ArgName("bits")->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
