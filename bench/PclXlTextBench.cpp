// Text pages through a printer and its PCL XL generator into a memory
// channel: 20 pages of 3000 characters each, in lines of 60 characters,
// every line one text command. In a printer-resident font; the same with
// every line in a font of its own body, which the generator finds again in
// its list of fonts; and in DejaVu Sans downloaded as a TrueType soft font
// once per job, with Greek letters among the Latin ones, remapped to compact
// codes.
#include "bench/MemoryChannel.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/device/GPrinter.h"
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/graphics/GState.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "platform/fonts/FontFile.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTextPages = 20;
constexpr int kLinesPerPage = 50;
constexpr int kCharactersPerLine = 60;

GFontRequest courierRequest()
{
    GFontRequest request;
    request.info.faceName = "Courier";
    request.info.weight = 400;
    request.info.characterSet = 4;
    request.info.emSize = 50;
    request.info.firstCharacter = 32;
    request.info.lastCharacter = 255;
    request.rendition.requestedWeight = 400;
    request.rendition.flags = 2;  // printer-resident
    return request;
}

GConfiguration* courierPrinter()
{
    auto* list = new GDeviceFontList(1);
    list->append(GDeviceFontDescription("Courier", "Courier", 4, {4}, 400, 0, 48, 1, 1, 0, 0, 2));
    auto* lists = new GDeviceFontListComposite;
    lists->insert(list);
    auto* configuration = new GConfiguration;
    configuration->insert(lists);
    return configuration;
}

void sendText(GPrinter& printer, GCommand* command)
{
    MHandle<GCommand> held(command);
    MHandle<GCommand> result(printer.process(held.get()));
    benchmark::DoNotOptimize(result.get());
}

// One job of text pages, each line made by `line` (row) and sent.
template <class MakeLine>
size_t printTextJob(GPrinter& printer, bench::MemoryChannel& channel, MakeLine line)
{
    channel.data.clear();
    auto* start = new GDocumentStart(u"Text", u"", nullptr, new GState, 0);
    start->setOutputChannel(&channel);
    sendText(printer, start);
    for (int page = 0; page < kTextPages; ++page) {
        sendText(printer, new GPageStart(0));
        for (int row = 0; row < kLinesPerPage; ++row)
            sendText(printer, line(row));
        auto* end = new GPageEnd(0);
        end->setState(nullptr);
        sendText(printer, end);
    }
    auto* end = new GDocumentEnd(0);
    end->setState(nullptr);
    sendText(printer, end);
    return channel.data.size();
}

// One job of text pages; each line's font is a copy of `font` (sharing its
// body) or, with `ownBodies`, a font of its own. Answers the bytes written.
size_t printTextDocument(GPrinter& printer, bench::MemoryChannel& channel, const GBitmapFont& font, bool ownBodies,
    const std::string& line, const std::vector<int16_t>& widths)
{
    return printTextJob(printer, channel, [&](int row) {
        GFont* lineFont = ownBodies ? static_cast<GFont*>(new GBitmapFont(courierRequest()))
                                    : static_cast<GFont*>(new GBitmapFont(font));
        const uint32_t origin = 300u | (static_cast<uint32_t>(300 + row * 100) << 16);
        return new GTextStringGraphic(
            lineFont, 4, line.data(), widths.data(), static_cast<uint16_t>(line.size()), origin, nullptr, nullptr);
    });
}

void runTextPages(benchmark::State& state, bool ownBodies)
{
    MHandle<GPrinter> printer(new GPrinter);
    GOcelune prototype("PCLXL", nullptr, courierPrinter(), 0, 64, 6, 2);
    (void)printer->visitOcelune(&prototype);
    bench::MemoryChannel channel;
    const GBitmapFont font(courierRequest());
    std::string line;
    for (int i = 0; i < kCharactersPerLine; ++i)
        line.push_back(static_cast<char>('A' + i % 26));
    const std::vector<int16_t> widths(line.size(), 30);
    size_t bytes = 0;
    for (auto _ : state)
        bytes += printTextDocument(*printer, channel, font, ownBodies, line, widths);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTextPages, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PclXlTextPagesInAPrinterFont(benchmark::State& state) { runTextPages(state, false); }
BENCHMARK(BM_PclXlTextPagesInAPrinterFont)->Unit(benchmark::kMillisecond);

void BM_PclXlTextPagesFontsMatchedInTheList(benchmark::State& state) { runTextPages(state, true); }
BENCHMARK(BM_PclXlTextPagesFontsMatchedInTheList)->Unit(benchmark::kMillisecond);

// DejaVu Sans lines of Latin and Greek letters: the codes and positions the
// commands borrow.
void BM_PclXlTextPagesInATrueTypeFont(benchmark::State& state)
{
    const int32_t id = kv::fonts::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (id == 0) return state.SkipWithError("no DejaVu Sans");
    (void)InstallTTFilePool(new kv::host::HostTTFilePool);
    {
        GFontRequest request = courierRequest();
        request.fontId = id;
        request.info.faceName = "DejaVu Sans";
        request.info.characterSet = 16;
        request.info.lastCharacter = 0xFFFD;
        request.rendition.flags = 1;  // glyphs from the host
        const GTTFont font(request);
        std::vector<std::vector<uint16_t>> codes(kLinesPerPage);
        std::vector<std::vector<GPoint>> positions(kLinesPerPage);
        for (int row = 0; row < kLinesPerPage; ++row) {
            for (int i = 0; i < kCharactersPerLine; ++i) {
                const int letter = (row * 7 + i) % 50;
                codes[row].push_back(static_cast<uint16_t>(letter < 26 ? 'a' + letter : 0x3B1 + (letter - 26)));
                positions[row].emplace_back(static_cast<int16_t>(300 + 30 * i), static_cast<int16_t>(300 + 100 * row));
            }
        }
        MHandle<GPrinter> printer(new GPrinter);
        GOcelune prototype("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
        (void)printer->visitOcelune(&prototype);
        bench::MemoryChannel channel;
        size_t bytes = 0;
        for (auto _ : state) {
            bytes += printTextJob(*printer, channel, [&](int row) {
                return new GTextStringGraphic(new GTTFont(font), codes[row].data(), 0, 16, positions[row].data(),
                    static_cast<uint16_t>(kCharactersPerLine), nullptr);
            });
        }
        state.counters["pages/s"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * kTextPages, benchmark::Counter::kIsRate);
        state.SetBytesProcessed(static_cast<int64_t>(bytes));
    }
    DestroyTTFilePool();
    kv::fonts::forgetFontFile(id);
}
BENCHMARK(BM_PclXlTextPagesInATrueTypeFont)->Unit(benchmark::kMillisecond);

}  // namespace
