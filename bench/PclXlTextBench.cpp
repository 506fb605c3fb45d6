// Text pages through a printer and its PCL XL generator into a memory
// channel: 20 pages of about 3000 characters each, in lines of 60
// characters, every line one text command in a printer-resident font, and
// beside it the same pages with every line in a font of its own body, which
// the generator finds again in its list of fonts.
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/device/GPrinter.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/graphics/GBitmapFont.h"
#include "engine/graphics/GDeviceFontList.h"
#include "engine/graphics/GDeviceFontListComposite.h"
#include "engine/graphics/GFontRequest.h"
#include "engine/graphics/GState.h"
#include "engine/pdl/GOcelune.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kTextPages = 20;
constexpr int kLinesPerPage = 50;
constexpr int kCharactersPerLine = 60;

class TextMemoryChannel final : public GOutputChannel {
public:
    TextMemoryChannel() : GOutputChannel(u"memory") { data.reserve(1 << 20); }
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

// One job of text pages; each line's font is a copy of `font` (sharing its
// body) or, with `ownBodies`, a font of its own. Answers the bytes written.
size_t printTextDocument(GPrinter& printer, TextMemoryChannel& channel, const GBitmapFont& font, bool ownBodies,
    const std::string& line, const std::vector<int16_t>& widths)
{
    channel.data.clear();
    auto* start = new GDocumentStart(u"Text", u"", nullptr, new GState, 0);
    start->setOutputChannel(&channel);
    sendText(printer, start);
    for (int page = 0; page < kTextPages; ++page) {
        sendText(printer, new GPageStart(0));
        for (int row = 0; row < kLinesPerPage; ++row) {
            GFont* lineFont = ownBodies ? static_cast<GFont*>(new GBitmapFont(courierRequest()))
                                        : static_cast<GFont*>(new GBitmapFont(font));
            const uint32_t origin = 300u | (static_cast<uint32_t>(300 + row * 100) << 16);
            sendText(printer, new GTextStringGraphic(lineFont, 4, line.data(), widths.data(),
                                  static_cast<uint16_t>(line.size()), origin, nullptr, nullptr));
        }
        auto* end = new GPageEnd(0);
        end->setState(nullptr);
        sendText(printer, end);
    }
    auto* end = new GDocumentEnd(0);
    end->setState(nullptr);
    sendText(printer, end);
    return channel.data.size();
}

void runTextPages(benchmark::State& state, bool ownBodies)
{
    MHandle<GPrinter> printer(new GPrinter);
    GOcelune prototype("PCLXL", nullptr, courierPrinter(), 0, 64, 6, 2);
    (void)printer->visitOcelune(&prototype);
    TextMemoryChannel channel;
    const GBitmapFont font(courierRequest());
    std::string line;
    for (int i = 0; i < kCharactersPerLine; ++i)
        line.push_back(static_cast<char>('A' + i % 26));
    const std::vector<int16_t> widths(line.size(), 30);
    size_t bytes = 0;
    for (auto _ : state)
        bytes += printTextDocument(*printer, channel, font, ownBodies, line, widths);
    state.counters["pages/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kTextPages, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PclXlTextPagesInAPrinterFont(benchmark::State& state) { runTextPages(state, false); }
BENCHMARK(BM_PclXlTextPagesInAPrinterFont)->Unit(benchmark::kMillisecond);

void BM_PclXlTextPagesFontsMatchedInTheList(benchmark::State& state) { runTextPages(state, true); }
BENCHMARK(BM_PclXlTextPagesFontsMatchedInTheList)->Unit(benchmark::kMillisecond);

}  // namespace
