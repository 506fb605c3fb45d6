// A 20-page vector document through a printer and its PCL XL generator
// into a memory channel, beside the cost of the channel alone taking the
// same bytes in the generator's buffer-sized writes.
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/AttributeKeys.h"
#include "engine/device/GPrinter.h"
#include "engine/device/GValueAttribute.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/GOcelune.h"
#include "tools/kvprint/SampleDocument.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kPages = 20;

// Keeps everything written in one growing buffer.
class MemoryChannel final : public GOutputChannel {
public:
    MemoryChannel() : GOutputChannel(u"memory") { data.reserve(1 << 20); }
    uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override
    {
        const auto* p = static_cast<const uint8_t*>(bytes);
        data.insert(data.end(), p, p + length);
        written = length;
        countWritten(length);
        return 0;
    }
    bool isGood() const override { return true; }
    std::vector<uint8_t> data;
};

void send(GPrinter& printer, GCommand* command)
{
    MHandle<GCommand> held(command);
    MHandle<GCommand> result(printer.process(held.get()));
    benchmark::DoNotOptimize(result.get());
}

// One job of kPages sample pages; answers the bytes written.
size_t printDocument(GPrinter& printer, const kvprint::SamplePage& page, MemoryChannel& channel)
{
    channel.data.clear();
    auto* settings = new GState;
    settings->insert(new GValueAttribute(0, eAttr_Key277));
    auto* start = new GDocumentStart(u"Sample", u"", nullptr, settings, 0);
    start->setOutputChannel(&channel);
    send(printer, start);
    for (int n = 0; n < kPages; ++n) {
        send(printer, new GPageStart(0));
        for (const MHandle<GCommand>& command : page.commands())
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

void BM_PclXlDocumentThroughPrinter(benchmark::State& state)
{
    const kvprint::SamplePage page;
    MHandle<GPrinter> printer = pclXlPrinter();
    MemoryChannel channel;
    size_t bytes = 0;
    for (auto _ : state)
        bytes = printDocument(*printer, page, channel);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
    state.counters["job bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PclXlDocumentThroughPrinter)->Unit(benchmark::kMicrosecond);

// The channel alone: the same document's bytes in 8192-byte writes.
void BM_MemoryChannelWritesTheSameBytes(benchmark::State& state)
{
    const kvprint::SamplePage page;
    MHandle<GPrinter> printer = pclXlPrinter();
    MemoryChannel source;
    (void)printDocument(*printer, page, source);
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
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemoryChannelWritesTheSameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
