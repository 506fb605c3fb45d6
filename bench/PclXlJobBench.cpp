// A 20-page vector document through a printer and its PCL XL generator
// into a memory channel, the same through a job context that the driver
// server registers for the Quillmark Q30/Q80 driver data file, and beside
// them the cost of the channel alone taking the same bytes in the
// generator's buffer-sized writes and of making the pages' commands. A
// text-heavy 20-page document (about 3000 characters a page, its fonts
// downloaded once) and the sample's image page go through the printer too,
// so that a text page can be set against a vector page; and a text file
// the way `kvprint --text` prints it.
#include "bench/JobContextRun.h"
#include "bench/MemoryChannel.h"
#include "bench/MemoryJobHost.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPrinter.h"
#include "engine/driver/GDriverServer.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/graphics/GState.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostServerKey.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleDocument.h"
#include "tools/kvprint/SampleJob.h"
#include "tools/kvprint/TextDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 20;
constexpr size_t kCharactersPerTextPage = 3000;

using bench::MemoryChannel;

void send(GPrinter& printer, GCommand* command)
{
    MHandle<GCommand> held(command);
    MHandle<GCommand> result(printer.process(held.get()));
    benchmark::DoNotOptimize(result.get());
}

using Pages = std::vector<std::unique_ptr<kvprint::PageCommands>>;

// One job of the given pages, each with commands of its own (made
// beforehand); answers the bytes written.
size_t printDocument(GPrinter& printer, const Pages& pages, MemoryChannel& channel)
{
    channel.data.clear();
    auto* settings = new GState;
    settings->insert(new GValueAttribute(0, eAttr_GrayscaleOutput));
    auto* start = new GDocumentStart(u"Sample", u"", nullptr, settings, 0);
    start->setOutputChannel(&channel);
    send(printer, start);
    for (const auto& page : pages) {
        send(printer, new GPageStart(0));
        for (const MHandle<GCommand>& command : page->commands())
            send(printer, command.get());
        send(printer, new GPageEnd(0));
    }
    auto* end = new GDocumentEnd(0);
    end->setState(nullptr);
    send(printer, end);
    return channel.data.size();
}

// A printer whose generator is the PCL XL generator.
MHandle<GPrinter> pclXlPrinter()
{
    MHandle<GPrinter> printer(new GPrinter);
    GOcelune prototype("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
    (void)printer->visitOcelune(&prototype);
    return printer;
}

Pages freshPages()
{
    Pages pages;
    for (int n = 0; n < kPages; ++n)
        pages.push_back(std::make_unique<kvprint::SamplePage>());
    return pages;
}

// The platform services and the TrueType pool the fonts of the text pages
// need, for the life of the object (those installed already stay).
class FontSetup {
public:
    FontSetup()
    {
        if (!GOSFactory::install(m_host.get())) m_host.reset();
        m_fonts.emplace();
    }
    ~FontSetup()
    {
        m_fonts.reset();
        if (m_host) GOSFactory::withdraw(m_host.get());
    }

private:
    std::unique_ptr<kv::host::HostOSFactory> m_host = std::make_unique<kv::host::HostOSFactory>();
    std::optional<kvprint::FontServices> m_fonts;
};

// A job's text pages with fonts of their own, as a new job has them.
struct TextJob {
    kvprint::SampleFonts fonts {nullptr};
    kvprint::TextSetter setter {fonts};
    Pages pages;

    TextJob()
    {
        static const std::string prose = kvprint::sampleProse(kPages, kCharactersPerTextPage);
        const kvprint::TextDocument document(setter, prose, kvprint::letterFrame(nullptr));
        for (int n = 0; n < document.pageCount(); ++n)
            pages.push_back(document.page(n));
    }
};

// Prints `make()`'s pages once per iteration (made while the clock is
// stopped) and reports pages and job bytes per second.
template <class Make>
void measurePages(benchmark::State& state, Make make)
{
    MHandle<GPrinter> printer = pclXlPrinter();
    MemoryChannel channel;
    size_t bytes = 0;
    size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto job = make();
        pages = job->pages.size();
        state.ResumeTiming();
        bytes = printDocument(*printer, job->pages, channel);
        state.PauseTiming();
        job.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * pages), benchmark::Counter::kIsRate);
    state.counters["job bytes"] = static_cast<double>(bytes);
}

void BM_PclXlDocumentThroughPrinter(benchmark::State& state)
{
    struct VectorJob {
        Pages pages = freshPages();
    };
    measurePages(state, [] { return std::make_unique<VectorJob>(); });
}
BENCHMARK(BM_PclXlDocumentThroughPrinter)->Unit(benchmark::kMicrosecond);

// The text-heavy document: 20 pages of about 3000 characters in DejaVu Sans.
void BM_PclXlTextDocumentThroughPrinter(benchmark::State& state)
{
    const FontSetup setup;
    measurePages(state, [] { return std::make_unique<TextJob>(); });
}
BENCHMARK(BM_PclXlTextDocumentThroughPrinter)->Unit(benchmark::kMicrosecond);

// The sample's image page: 1-bit, gray and colour pictures scaled and
// clipped, two pattern fills, and their captions.
void BM_PclXlImagePageThroughPrinter(benchmark::State& state)
{
    const FontSetup setup;
    struct ImageJob {
        kvprint::SampleFonts fonts {nullptr};
        kvprint::TextSetter setter {fonts};
        Pages pages;
    };
    measurePages(state, [] {
        auto job = std::make_unique<ImageJob>();
        job->pages.push_back(std::make_unique<kvprint::SampleImagePage>(job->setter));
        return job;
    });
}
BENCHMARK(BM_PclXlImagePageThroughPrinter)->Unit(benchmark::kMicrosecond);

// The channel alone: the same document's bytes in 8192-byte writes.
void BM_MemoryChannelWritesTheSameBytes(benchmark::State& state)
{
    MHandle<GPrinter> printer = pclXlPrinter();
    MemoryChannel source;
    (void)printDocument(*printer, freshPages(), source);
    MemoryChannel channel;
    for (auto _ : state) {
        channel.data.clear();
        for (size_t at = 0; at < source.data.size(); at += GOcelune::kStreamSize) {
            const size_t length = std::min<size_t>(GOcelune::kStreamSize, source.data.size() - at);
            uint32_t written = 0;
            benchmark::DoNotOptimize(channel.write(source.data.data() + at, static_cast<uint32_t>(length), written));
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * source.data.size()));
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemoryChannelWritesTheSameBytes)->Unit(benchmark::kMicrosecond);

// The whole rendering path as kvprint takes it: the job context builds the
// document and page states, makes the pages' commands (as an application
// would, page by page) and sends them into the printer's chain. The 20 pages
// are the sample document's four kinds in turn.
void BM_PclXlDocumentThroughJobContext(benchmark::State& state)
{
    bench::runThroughJobContext(state, new bench::MemoryJobHost(KV_BENCH_MODEL_FILE), u"Bench Q80",
        u"KV Quillmark Q30/Q80", kPages, [](GJobContext& context) {
            return [&context] { return kvprint::printSampleJob(context, u"memory", kPages); };
        });
}
BENCHMARK(BM_PclXlDocumentThroughJobContext)->Unit(benchmark::kMicrosecond);

// `pages` pages of `linesPerPage` lines of the sample prose, about 75
// characters a line, as a plain text file has them: each page ends with a
// form feed.
std::string proseLines(int pages, int linesPerPage)
{
    const std::string prose = kvprint::sampleProse(1, static_cast<size_t>(pages) * linesPerPage * 90);
    std::string text;
    size_t at = 0;
    for (int page = 0; page < pages; ++page) {
        for (int line = 0; line < linesPerPage; ++line) {
            size_t end = std::min(prose.size(), at + 75);
            while (end < prose.size() && prose[end] != ' ')
                ++end;
            std::string part = prose.substr(at, end - at);
            std::replace(part.begin(), part.end(), '\n', ' ');
            text += part + '\n';
            at = end + 1;
        }
        text += '\f';
    }
    return text;
}

// A text file's path as `kvprint --text` takes it: the job context, the
// text laid out page by page, each line's text command, the PCL XL
// generator, into memory. 20 pages of 60 lines; reports the time a page
// and the characters a second.
void BM_KvprintTextThroughJobContext(benchmark::State& state)
{
    constexpr int kLinesPerPage = 60;
    static const std::string text = proseLines(kPages, kLinesPerPage);
    const size_t characters = kvprint::decodeUtf8(text).size();
    bench::runThroughJobContext(state, new bench::MemoryJobHost(KV_BENCH_MODEL_FILE), u"Bench Q80",
        u"KV Quillmark Q30/Q80", kPages, [](GJobContext& context) {
            return [&context] { return kvprint::printTextJob(context, u"memory", u"Text", text); };
        });
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["page time"] =
        benchmark::Counter(iterations * kPages, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["chars/s"] =
        benchmark::Counter(iterations * static_cast<double>(characters), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KvprintTextThroughJobContext)->Unit(benchmark::kMicrosecond);

// Making the commands of the document's pages alone, which the job context
// run above includes.
void BM_MakeSamplePages(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(freshPages());
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MakeSamplePages)->Unit(benchmark::kMicrosecond);

}  // namespace
