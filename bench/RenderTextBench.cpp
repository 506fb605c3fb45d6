// A text-heavy document of 20 pages, 50 lines of 60 characters a page (3000
// characters), through the rendering driver's DrvTextOut in the simulated
// graphics engine, against the same runs made directly as text commands in a
// job context, as kvprint's text setter makes them (the way the driver sends
// a text call), both into memory. The driver's job also pays for the entries
// and for the engine around them: its glyph positions, its font objects and
// the glyph bits and font image it hands out. Each benchmark is counted in
// glyphs a second. At 600 dpi an em of 92 pixels (11 points) prints a
// downloaded TrueType font and one of 75 pixels (9 points) bitmap glyphs
// through the driver; the direct job prints both as the TrueType font it is
// given. The Chinese document (50 lines of 40 characters, code page 936, in
// the first member of the WenQuanYi Micro Hei collection) is counted apart.
#include "bench/JobContextRun.h"
#include "bench/RenderBenchHost.h"
#include "engine/driver/GJobContext.h"
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/Winddi.h"
#include "tools/kvprint/PageCommands.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleJob.h"
#include "tools/kvprint/TextSetter.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPages = 20;
constexpr int kLinesPerPage = 50;
constexpr int kLatinPerLine = 60;
constexpr int kChinesePerLine = 40;
constexpr char kCollection[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// The lines of one page: words of Latin text, each page starting elsewhere in
// them; or Chinese characters.
std::vector<std::u16string> latinLines(int page)
{
    static const std::u16string words = u"The printer driver sends each page as a stream of commands and fonts "
                                        u"with outlines that arrive once before their first use, while images "
                                        u"travel in blocks of rows; naïve café prices rose 12% in Zürich. ";
    std::vector<std::u16string> lines;
    for (int row = 0; row < kLinesPerPage; ++row) {
        std::u16string line;
        size_t at = static_cast<size_t>(page * 37 + row * 61) % words.size();
        while (line.size() < kLatinPerLine) {
            line += words[at];
            at = (at + 1) % words.size();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::u16string> chineseLines(int page)
{
    static const std::u16string characters =
        u"打印机驱动程序把每一页作为命令流发送字体在第一次使用之前到达图像以行块传输文本"
        u"中文简体字符集的双字节字符串在这个页面上";
    std::vector<std::u16string> lines;
    for (int row = 0; row < kLinesPerPage; ++row) {
        std::u16string line;
        size_t at = static_cast<size_t>(page * 11 + row * 7) % characters.size();
        while (line.size() < kChinesePerLine) {
            line += characters[at];
            at = (at + 1) % characters.size();
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

struct Document {
    std::vector<std::vector<std::u16string>> pages;
    size_t glyphs = 0;
};

Document document(bool chinese)
{
    Document made;
    for (int page = 0; page < kPages; ++page) {
        made.pages.push_back(chinese ? chineseLines(page) : latinLines(page));
        for (const auto& line : made.pages.back())
            made.glyphs += line.size();
    }
    return made;
}

int32_t baselineOf(int row, LONG em) { return 300 + em + row * (em + em / 4); }

// An A4 portrait DEVMODE at 600 dpi.
std::vector<uint8_t> textDevMode()
{
    DEVMODEW dm {};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
    dm.dmPaperSize = 9;
    dm.dmPrintQuality = 600;
    std::vector<uint8_t> bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

void setGlyphRate(benchmark::State& state, size_t glyphs)
{
    state.counters["glyphs/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * glyphs), benchmark::Counter::kIsRate);
}

// The document through DrvTextOut: each line one text call, in font objects
// that live as long as the device context.
void throughDrvTextOut(benchmark::State& state, bool chinese)
{
    bench::RenderBench& bench = bench::RenderBench::instance();
    if (!bench.driver) return state.SkipWithError(bench.problem.c_str());
    if (chinese && !std::filesystem::exists(kCollection)) return state.SkipWithError("no WenQuanYi Micro Hei");
    const auto em = static_cast<LONG>(state.range(0));
    const Document text = document(chinese);
    std::vector<std::vector<kv::gdi::DrawCall>> pages;
    for (const auto& lines : text.pages) {
        pages.emplace_back();
        for (size_t row = 0; row < lines.size(); ++row) {
            kv::gdi::DrawCall call;
            call.kind = kv::gdi::DrawCall::Kind::eText;
            call.text = lines[row];
            call.fontSize = em;
            call.origin = {300, baselineOf(static_cast<int>(row), em)};
            if (chinese) {
                call.font = kCollection;
                call.codePage = 936;
            }
            pages.back().push_back(std::move(call));
        }
    }
    // The engine frees each call's objects when the call returns instead of
    // holding them poisoned until the device closes, as tests have it.
    kv::gdi::EngineControl::setPoisoning(false);
    kv::gdi::DeviceContext device(*bench.driver, bench::kRenderPrinter);
    if (!device.enable(textDevMode())) return state.SkipWithError("the PDEV was refused");
    bench::EntryShare share(device);
    // The driver's debug-heap blocks: each C++ allocation of KVRNDR is one
    // engine block.
    const uint32_t blocksBefore = kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory);
    for (auto _ : state) {
        if (!share.time([&] { return bench::printDocument(device, pages); })) {
            state.SkipWithError(device.error().c_str());
            break;
        }
        bench::takeJobs(state);
    }
    const double blocks = kv::gdi::EngineControl::allocations(kv::gdi::AllocKind::eMemory) - blocksBefore;
    state.counters["heap blocks/line"] = blocks / (static_cast<double>(state.iterations()) * kPages * kLinesPerPage);
    share.report(state);
    device.disable();
    setGlyphRate(state, text.glyphs);
}

// A page of the document as text commands, one a line.
class TextPage final : public kvprint::PageCommands {
public:
    TextPage(kvprint::TextSetter& setter, const std::vector<std::u16string>& lines, int16_t em)
    {
        for (size_t row = 0; row < lines.size(); ++row)
            add(setter.run({}, em, lines[row], 300, baselineOf(static_cast<int>(row), em)));
    }
};

// The same runs made directly as text commands in a job context.
void directlyAsTextCommands(benchmark::State& state, bool chinese)
{
    const auto em = static_cast<int16_t>(state.range(0));
    const Document text = document(chinese);
    bench::runThroughJobContext(state, new bench::MemoryJobHost(KV_BENCH_MODEL_FILE), u"Bench Q80",
        bench::kRenderPrinter, kPages, [&](GJobContext& context) {
            auto fonts = std::make_shared<kvprint::SampleFonts>(&context);
            auto setter = std::make_shared<kvprint::TextSetter>(*fonts);
            return [&context, &text, fonts, setter, em] {
                return kvprint::printPages(context, u"memory", u"Bench", kPages,
                    [&](int n) { return std::make_unique<TextPage>(*setter, text.pages[size_t(n)], em); });
            };
        });
    setGlyphRate(state, text.glyphs);
}

void BM_TextDocumentThroughDrvTextOut(benchmark::State& state) { throughDrvTextOut(state, false); }
BENCHMARK(BM_TextDocumentThroughDrvTextOut)->Arg(92)->Arg(75)->Unit(benchmark::kMillisecond);

void BM_TextDocumentDirectlyAsTextCommands(benchmark::State& state) { directlyAsTextCommands(state, false); }
BENCHMARK(BM_TextDocumentDirectlyAsTextCommands)->Arg(92)->Arg(75)->Unit(benchmark::kMillisecond);

void BM_ChineseDocumentThroughDrvTextOut(benchmark::State& state) { throughDrvTextOut(state, true); }
BENCHMARK(BM_ChineseDocumentThroughDrvTextOut)->Arg(92)->Unit(benchmark::kMillisecond);

void BM_ChineseDocumentDirectlyAsTextCommands(benchmark::State& state) { directlyAsTextCommands(state, true); }
BENCHMARK(BM_ChineseDocumentDirectlyAsTextCommands)->Arg(92)->Unit(benchmark::kMillisecond);

}  // namespace
