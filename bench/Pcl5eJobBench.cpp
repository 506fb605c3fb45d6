// The 20-page vector document through a printer with the PCL 5e generator
// and, in the same run, through one with the PCL XL generator, each into a
// memory channel: pages per second of the two languages side by side. The
// pages' commands are made while the clock is stopped.
#include "bench/MemoryChannel.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPrinter.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "tools/kvprint/SampleDocument.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kVectorPages = 20;

using Pages = std::vector<std::unique_ptr<kvprint::PageCommands>>;

// Holds the command and the printer's answer in handles until the end of the call. A new command
// is released then, while a page's command lives on through the handle its page keeps. That needs
// the count to sit in the object, because two handles are made from one raw pointer.
void sendTo(GPrinter& printer, GCommand* command)
{
    MHandle<GCommand> held(command);
    MHandle<GCommand> result(printer.process(held.get()));
    benchmark::DoNotOptimize(result.get());
}

// Sends one whole job in the order the generator needs: document start, then for each page its
// start, commands and end, then document end. The answer is the size of this job alone.
size_t printPages(GPrinter& printer, const Pages& pages, bench::MemoryChannel& channel)
{
    // Clearing keeps the vector's capacity, so once the first job has grown the buffer, later jobs
    // of the same size do not pay for growth.
    channel.data.clear();
    auto* settings = new GState;
    settings->insert(new GValueAttribute(0, eAttr_GrayscaleOutput));
    auto* start = new GDocumentStart(u"Sample", u"", nullptr, settings, 0);
    // The channel has to be set before the start command is sent, since the job's output goes
    // there. It stays the caller's and must outlive the job.
    start->setOutputChannel(&channel);
    sendTo(printer, start);
    for (const auto& page : pages) {
        sendTo(printer, new GPageStart(0));
        for (const MHandle<GCommand>& command : page->commands())
            sendTo(printer, command.get());
        sendTo(printer, new GPageEnd(0));
    }
    auto* end = new GDocumentEnd(0);
    end->setState(nullptr);
    sendTo(printer, end);
    return channel.data.size();
}

template <class Generator>
MHandle<GPrinter> printerWith(const char* name)
{
    MHandle<GPrinter> printer(new GPrinter);
    // The prototype is local and gone when the printer is returned, so nothing may rely on it
    // after its sendTo.
    Generator prototype(name, nullptr, nullptr, 0, 64, 6, 2);
    (void)prototype.sendTo(printer.get());
    return printer;
}

template <class Generator>
void measureVectorPages(benchmark::State& state, const char* name)
{
    MHandle<GPrinter> printer = printerWith<Generator>(name);
    bench::MemoryChannel channel;
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration prints newly made pages. They sit behind a pointer so that they can be
        // destroyed at a chosen point, with the clock stopped, instead of at the end of the scope
        // when it runs again.
        auto pages = std::make_unique<Pages>();
        for (int n = 0; n < kVectorPages; ++n)
            pages->push_back(std::make_unique<kvprint::SamplePage>());
        state.ResumeTiming();
        bytes = printPages(*printer, *pages, channel);
        state.PauseTiming();
        pages.reset();
        state.ResumeTiming();
    }
    // Takes the last job's size for every iteration, which holds because each job prints the same
    // pages.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // A rate counter is divided by the measured time: 100 iterations of 20 pages in half a second
    // show as 4000 pages/s.
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kVectorPages), benchmark::Counter::kIsRate);
    state.counters["job bytes"] = static_cast<double>(bytes);
}

void BM_Pcl5eVectorDocument(benchmark::State& state) { measureVectorPages<GPcl5e>(state, "PCL"); }
BENCHMARK(BM_Pcl5eVectorDocument)->Unit(benchmark::kMicrosecond);

void BM_PclXlVectorDocument(benchmark::State& state) { measureVectorPages<GOcelune>(state, "PCLXL"); }
BENCHMARK(BM_PclXlVectorDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
