// A 20-page document through the rendering driver's entries in the simulated
// graphics engine (KVRNDR loaded by module name, its job spooled), against
// the same pages made directly in a job context as kvprint makes them, with
// the settings of the same DEVMODE, into a memory channel (both make the
// same job: compare their "job bytes"); and the set-up of a PDEV (the
// DEVMODE, the three stored settings groups and the spooler's forms) against
// a job context registered directly. The printer takes each spooled job, untimed. The spooler's state
// root lies in /dev/shm where it exists, so that both jobs go to memory. The
// pages carry no drawing yet: the difference is the cost of the entries and
// of the engine around them. The sample's vector page and image page (the
// drawing calls of tools/gdisim/scripts/sample.gdi) go the same two ways:
// through the entries, and as the engine commands the driver makes of them,
// made directly in a job context.
// A page of text goes through DrvTextOut as TrueType and as bitmap glyphs.
//
// The driver's debug heap: every C++ allocation of KVRNDR is one engine block
// (EngAllocMem), so the engine's count of them is the heap's block count. The
// sample pages report their blocks per page and the heap's share of the time:
// those blocks at the cost of one debug block made and freed, timed on the
// heap's own code (the driver's run-time sources, compiled into this program).
#include "bench/DrawCallPage.h"
#include "bench/JobContextRun.h"
#include "bench/RenderBenchHost.h"
#include "engine/device/GMedia.h"
#include "engine/driver/GDriverServer.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/foundation/osfactry.h"
#include "engine/host/HostServerKey.h"
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/Winddi.h"
#include "render/KMRuntime.h"
#include "tools/kvprint/PageCommands.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleJob.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 20;
using bench::MemoryJobHost;
using bench::RenderBench;
constexpr const char16_t* kPrinter = bench::kRenderPrinter;

// An A4 landscape DEVMODE of three copies.
std::vector<uint8_t> benchDevMode()
{
    DEVMODEW dm {};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm.dmOrientation = 2;
    dm.dmPaperSize = 9;
    dm.dmCopies = 3;
    std::vector<uint8_t> bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

// The blank document through the entries; "in entries %" is the share of
// its time spent inside the driver's entries, the rest being the simulated
// engine and spooler around them (the spooler's job records written at
// StartDocPrinter and EndDocPrinter above all).
void BM_DocumentThroughDriverEntries(benchmark::State& state)
{
    RenderBench& bench = RenderBench::instance();
    if (!bench.driver) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    // Untraced, as a real engine keeps no trace: the sampled documents count
    // the entries called.
    kv::gdi::DeviceContext device(*bench.driver, kPrinter);
    if (!device.enable(benchDevMode())) {
        state.SkipWithError("the PDEV was refused");
        return;
    }
    uint64_t jobBytes = 0;
    const uint32_t blocksBefore = kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory);
    bench::EntryShare share(device);
    for (auto _ : state) {
        const bool ok = share.time([&] {
            bool done = device.startDoc(u"Bench");
            for (int n = 0; done && n < kPages; ++n)
                done = device.startPage() && device.sendPage();
            return done && device.endDoc();
        });
        if (!ok) {
            state.SkipWithError("the job failed");
            break;
        }
        if (jobBytes == 0) {
            state.PauseTiming();
            jobBytes = bench::endedJobBytes();
            state.ResumeTiming();
        }
        bench::takeJobs(state);
    }
    const double blocks = kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory) - blocksBefore;
    share.report(state);
    device.disable();
    state.counters["DDI calls/page"] = static_cast<double>(share.callsPerDocument()) / kPages;
    state.counters["heap blocks/page"] = blocks / static_cast<double>(state.iterations() * kPages);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
    state.counters["job bytes"] = static_cast<double>(jobBytes);
}
BENCHMARK(BM_DocumentThroughDriverEntries)->Unit(benchmark::kMicrosecond);

// The drawing calls of the sample's vector page and image page.
std::vector<std::vector<kv::gdi::DrawCall>> samplePages()
{
    using kv::gdi::DrawCall;
    const auto line = [](std::vector<POINTL> points, ULONG colour, float width = 0) {
        DrawCall call;
        call.kind = DrawCall::Kind::eStroke;
        call.figures = {std::move(points)};
        call.closed = false;
        call.colour = colour;
        call.width = width;
        return call;
    };
    const auto fill = [](std::vector<std::vector<POINTL>> figures, ULONG colour) {
        DrawCall call;
        call.kind = DrawCall::Kind::eFill;
        call.figures = std::move(figures);
        call.colour = colour;
        return call;
    };
    const auto image = [](RECTL rect, ULONG format) {
        DrawCall call;
        call.kind = DrawCall::Kind::eBitBlt;
        call.rect = rect;
        call.sourceFormat = format;
        call.sourceSize = {rect.right - rect.left, rect.bottom - rect.top};
        for (LONG y = 0; y < call.sourceSize.cy; ++y)
            for (LONG x = 0; x < call.sourceSize.cx; ++x)
                call.sourcePixels.push_back(uint32_t(x * 255 / call.sourceSize.cx) * 0x010101u);
        return call;
    };
    const std::vector<POINTL> circle {{1300, 3700}, {1300, 3424}, {1076, 3200}, {800, 3200}, {524, 3200}, {300, 3424},
        {300, 3700}, {300, 3976}, {524, 4200}, {800, 4200}, {1076, 4200}, {1300, 3976}, {1300, 3700}};
    std::vector<DrawCall> vector {line({{300, 300}, {4600, 300}}, 0),
        line({{300, 400}, {1500, 400}, {1500, 900}, {2600, 500}}, 0x808080, 8),
        line({{300, 1100}, {900, 1500}, {1500, 1100}, {2100, 1500}}, 0xC00000, 24),
        fill({{{300, 2400}, {1300, 2400}, {1300, 3000}, {300, 3000}}}, 0xFFD000),
        fill({{{2700, 2400}, {3700, 2400}, {3700, 3000}, {2700, 3000}},
                 {{2900, 2600}, {3500, 2600}, {3500, 2800}, {2900, 2800}}},
            0x6080FF)};
    DrawCall dotted = line({{300, 1800}, {4600, 1800}}, 0);
    dotted.style = {1, 1};
    vector.push_back(dotted);
    DrawCall dashed = line({{300, 2150}, {4600, 2150}}, 0x0060A0, 16);
    dashed.style = {96, 48};
    dashed.cap = ENDCAP_ROUND;
    vector.push_back(dashed);
    DrawCall ellipse = fill({circle}, 0xFF8040);
    ellipse.bezier = ellipse.ellipse = true;
    vector.push_back(ellipse);
    DrawCall clipped = fill({{{200, 4400}, {4700, 4400}, {4700, 5300}, {200, 5300}}}, 0x40A040);
    clipped.clip = {{300, 4500, 2000, 5200}, {2400, 4500, 4600, 5000}};
    vector.push_back(clipped);

    std::vector<DrawCall> images {image({300, 300, 800, 600}, BMF_1BPP), image({1000, 300, 1500, 600}, BMF_8BPP),
        image({1700, 300, 2200, 600}, BMF_24BPP)};
    DrawCall stretch;
    stretch.kind = DrawCall::Kind::eStretchBlt;
    stretch.rect = {300, 800, 1500, 1600};
    stretch.sourceSize = {8, 8};
    stretch.sourcePixels.assign(64, 0x808080);
    stretch.sourceRect = {0, 0, 8, 8};
    images.push_back(stretch);
    DrawCall clippedImage = image({300, 1800, 2200, 2300}, BMF_24BPP);
    clippedImage.clip = {{300, 1800, 1000, 2100}, {1200, 1900, 2200, 2300}};
    images.push_back(clippedImage);
    DrawCall hatched = fill({{{300, 2600}, {1000, 2600}, {1000, 3200}, {300, 3200}}}, 0);
    hatched.hatch = HS_CROSS;
    images.push_back(hatched);
    DrawCall patterned = fill({{{300, 3400}, {1000, 3400}, {1000, 4000}, {300, 4000}}}, 0x808080);
    patterned.patternFormat = BMF_8BPP;
    images.push_back(patterned);
    return {vector, images};
}

// Nanoseconds of one debug-heap block made and freed in the heap's own code,
// each found as the heap's before it is freed as the driver's operator
// delete does: rounds of 64 blocks of a spread of sizes freed newest first,
// beside 2000 live blocks that fill the heap's lists as a job's do.
double debugHeapBlockNanoseconds()
{
    static const double nanoseconds = [] {
        constexpr std::array<size_t, 8> kSizes {8, 24, 40, 64, 96, 160, 320, 1024};
        constexpr int kRounds = 4000;
        std::vector<void*> resident(2000);
        for (size_t i = 0; i < resident.size(); ++i)
            resident[i] = KMDebugMalloc(kSizes[i % kSizes.size()]);
        std::array<void*, 64> round {};
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < kRounds; ++r) {
            for (size_t i = 0; i < round.size(); ++i)
                round[i] = KMDebugMalloc(kSizes[(i + size_t(r)) % kSizes.size()]);
            // As the driver's operator delete: a block of the heap's own.
            for (size_t i = round.size(); i-- > 0;)
                (void)KMFreeIfDebugBlock(round[i]);
        }
        const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
        for (void* block : resident)
            KMDebugFree(block);
        return spent.count() / (double(kRounds) * double(round.size()));
    }();
    return nanoseconds;
}

// The sample's vector and image pages through the driver's entries.
void BM_SamplePagesThroughDriverEntries(benchmark::State& state)
{
    RenderBench& bench = RenderBench::instance();
    if (!bench.driver) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    const auto pages = samplePages();
    // Untraced, as a real engine keeps no trace: the sampled documents count
    // the entries called.
    kv::gdi::DeviceContext device(*bench.driver, kPrinter);
    if (!device.enable(benchDevMode())) {
        state.SkipWithError("the PDEV was refused");
        return;
    }
    const double blockNanoseconds = debugHeapBlockNanoseconds();
    uint64_t jobBytes = 0;
    const uint32_t blocksBefore = kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory);
    bench::EntryShare share(device);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!share.time([&] { return bench::printDocument(device, pages); })) {
            state.SkipWithError("the job failed");
            break;
        }
        if (jobBytes == 0) {
            state.PauseTiming();
            jobBytes = bench::endedJobBytes();
            state.ResumeTiming();
        }
        bench::takeJobs(state);
    }
    const std::chrono::duration<double, std::nano> spent = std::chrono::steady_clock::now() - start;
    const double blocks = kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory) - blocksBefore;
    share.report(state);
    device.disable();
    const double pageCount = static_cast<double>(state.iterations() * pages.size());
    state.counters["DDI calls/page"] =
        static_cast<double>(share.callsPerDocument()) / static_cast<double>(pages.size());
    state.counters["pages/s"] = benchmark::Counter(pageCount, benchmark::Counter::kIsRate);
    state.counters["heap blocks/page"] = blocks / pageCount;
    state.counters["heap ns/block"] = blockNanoseconds;
    state.counters["heap share %"] = spent.count() > 0 ? 100 * blocks * blockNanoseconds / spent.count() : 0;
    state.counters["job bytes"] = static_cast<double>(jobBytes);
}
BENCHMARK(BM_SamplePagesThroughDriverEntries)->Unit(benchmark::kMicrosecond);

// A page of text (40 lines of 75 characters) through DrvTextOut, at an em
// height in pixels: 92 (11 points at 600 dpi) prints a downloaded TrueType
// font, 75 (9 points) bitmap glyphs. Each iteration is one document of the
// page; the font objects live as long as the device context.
void BM_TextPageThroughDriverEntries(benchmark::State& state)
{
    RenderBench& bench = RenderBench::instance();
    if (!bench.driver) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    const auto em = static_cast<LONG>(state.range(0));
    std::vector<kv::gdi::DrawCall> page;
    size_t glyphs = 0;
    for (LONG line = 0; line < 40; ++line) {
        kv::gdi::DrawCall call;
        call.kind = kv::gdi::DrawCall::Kind::eText;
        call.text = u"The quick brown fox jumps over the lazy dog; sphinx of black quartz, judge ";
        call.text += static_cast<char16_t>(u'A' + line % 26);
        call.fontSize = em;
        call.origin = {300, 300 + line * (em + em / 4)};
        glyphs += call.text.size();
        page.push_back(std::move(call));
    }
    kv::gdi::DeviceContext device(*bench.driver, kPrinter);
    if (!device.enable(benchDevMode())) {
        state.SkipWithError("the PDEV was refused");
        return;
    }
    for (auto _ : state) {
        bool ok = device.startDoc(u"Bench") && device.startPage();
        for (const auto& call : page)
            ok = ok && device.draw(call);
        ok = ok && device.sendPage() && device.endDoc();
        if (!ok) {
            state.SkipWithError("the job failed");
            break;
        }
        bench::takeJobs(state);
    }
    device.disable();
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextPageThroughDriverEntries)->Arg(92)->Arg(75)->Unit(benchmark::kMicrosecond);

void BM_PdevSetUp(benchmark::State& state)
{
    RenderBench& bench = RenderBench::instance();
    if (!bench.driver) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    const std::vector<uint8_t> devmode = benchDevMode();
    for (auto _ : state) {
        kv::gdi::DeviceContext device(*bench.driver, kPrinter);
        if (!device.enable(devmode)) {
            state.SkipWithError("the PDEV was refused");
            break;
        }
        device.disable();
    }
}
BENCHMARK(BM_PdevSetUp)->Unit(benchmark::kMicrosecond);

// The PDEV's twin made directly: a job context of the printer registered
// with the driver server, its job settings read and the A4 page's media
// made, then let go. With `fresh` 0 the server is the program's, as the
// driver's is, and keeps the context it let go for the next registration;
// with 1 each registration has a new server and reads the driver data file.
void BM_JobContextSetUp(benchmark::State& state)
{
    const bool fresh = state.range(0) != 0;
    auto* host = new MemoryJobHost(KV_BENCH_MODEL_FILE);
    if (!GOSFactory::install(host)) {
        delete host;
        state.SkipWithError("the platform services are taken");
        return;
    }
    GSpoolerProvider provider;
    (void)GProviderList::instance().registerProvider(&provider, "Basic Spooler");
    {
        std::optional<GDriverServer> kept;
        kept.emplace();
        for (auto _ : state) {
            if (fresh) {
                kept.reset();
                kept.emplace();
            }
            GDriverServer& server = *kept;
            uint32_t handle = 0;
            GJobContext* context = server.registerContext(
                new kv::host::HostServerKey(u"Bench Q80", u"KV Quillmark Q30/Q80", u""), &handle);
            if (context == nullptr) {
                state.SkipWithError("the driver data file did not load");
                break;
            }
            context->readJobSettings();
            const std::unique_ptr<GMedia> media(context->mediaForCode(9));
            benchmark::DoNotOptimize(media.get());
            (void)server.unregisterContext(handle);
        }
    }
    (void)GProviderList::instance().unregisterProvider("Basic Spooler");
    GOSFactory::withdraw(host);
    delete host;
}
BENCHMARK(BM_JobContextSetUp)->ArgName("fresh")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

class BlankPage final : public kvprint::PageCommands { };

// The direct twins print with the settings of the DEVMODE the driver's PDEV
// is enabled with, as kvprint takes a DEVMODE: the same job settings over
// the printer's, so that both ways make the same job. None when the context
// refused it.
std::optional<std::string> takeBenchDevMode(GJobContext& context)
{
    auto* own = dynamic_cast<kvprint::PrintJobContext*>(&context);
    if (own == nullptr) return "the job context is not kvprint's";
    return own->takeDevMode(benchDevMode());
}

// The failure of a job whose settings were refused.
std::optional<kvprint::JobFailure> refusedSettings() { return kvprint::JobFailure {0, "the DEVMODE", {}}; }

void BM_DocumentDirectlyInJobContext(benchmark::State& state)
{
    bench::runThroughJobContext(
        state, new MemoryJobHost(KV_BENCH_MODEL_FILE), u"Bench Q80", u"KV Quillmark Q30/Q80", kPages,
        [](GJobContext& context) {
            const bool taken = !takeBenchDevMode(context);
            return [&context, taken] {
                if (!taken) return refusedSettings();
                return kvprint::printPages(
                    context, u"memory", u"Bench", kPages, [](int) { return std::make_unique<BlankPage>(); });
            };
        },
        false);
}
BENCHMARK(BM_DocumentDirectlyInJobContext)->Unit(benchmark::kMicrosecond);

// The twin of BM_SamplePagesThroughDriverEntries: the same drawing calls,
// each made directly as the engine command the driver makes of it (see
// DrawCallPage.h), printed in a job context of the same printer. The pages
// are made anew for each document, as the driver makes its commands anew
// for each call.
void BM_SamplePagesDirectlyInJobContext(benchmark::State& state)
{
    const auto pages = samplePages();
    std::vector<bench::DrawCallPage::SourceRows> rows;
    for (const auto& page : pages)
        rows.push_back(bench::DrawCallPage::sourceRowsOf(page));
    bench::runThroughJobContext(
        state, new MemoryJobHost(KV_BENCH_MODEL_FILE), u"Bench Q80", u"KV Quillmark Q30/Q80",
        static_cast<int>(pages.size()),
        [&pages, &rows](GJobContext& context) {
            const bool taken = !takeBenchDevMode(context);
            return [&context, &pages, &rows, taken] {
                if (!taken) return refusedSettings();
                return kvprint::printPages(context, u"memory", u"Bench", static_cast<int>(pages.size()),
                    [&](int n) { return std::make_unique<bench::DrawCallPage>(pages[size_t(n)], rows[size_t(n)]); });
            };
        },
        false);
}
BENCHMARK(BM_SamplePagesDirectlyInJobContext)->Unit(benchmark::kMicrosecond);

}  // namespace
