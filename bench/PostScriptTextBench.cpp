// Text pages in DejaVu Sans downloaded once per job, through a printer into
// a memory channel: 20 pages of 3000 characters, lines of 60 Latin and
// Greek letters, through PostScript as Type 42 fonts and as Type 1 fonts,
// and through PCL XL in the same run. The building and encryption of Type 1
// charstrings is measured apart, over the glyphs of the text.
#include "bench/MemoryChannel.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/device/GPrinter.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/graphics/GState.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/pdl/postscript/GPostScript.h"
#include "engine/pdl/postscript/PSTrueTypeData.h"
#include "engine/pdl/postscript/PSType1.h"
#include "platform/fonts/FontFile.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Each page benchmark prints one fixed document again and again through a single printer, and the
// routes differ in the language prototype given to the printer and in the settings sent with the
// job. runTextPages sets up the font, the lines and the printer untimed, then times printJob,
// which sends a document start, the pages with their lines and a document end, and returns the
// size of what reached the memory channel. The charstring benchmark goes past the printer and
// calls the outline and encryption code directly on the same letters.
constexpr int kTextPages = 20;
constexpr int kLinesPerPage = 50;
constexpr int kCharactersPerLine = 60;

enum Route {
    eRoute_Type42,
    eRoute_Type1,
    eRoute_PclXl
};

// Takes over a newly made command: the handle holds it while the printer works on it, so callers
// pass a bare new and do not touch the pointer again.
void sendText(GPrinter& printer, GCommand* command)
{
    MHandle<GCommand> held(command);
    MHandle<GCommand> result(printer.process(held.get()));
    benchmark::DoNotOptimize(result.get());
}

// The lines' codes: Latin and Greek letters, 30 dots apart.
struct TextLines {
    // Both tables start with their 50 rows in place, because the constructor indexes a row before
    // it appends to it.
    std::vector<std::vector<uint16_t>> codes = std::vector<std::vector<uint16_t>>(kLinesPerPage);
    std::vector<std::vector<GPoint>> positions = std::vector<std::vector<GPoint>>(kLinesPerPage);

    TextLines()
    {
        for (int row = 0; row < kLinesPerPage; ++row) {
            for (int i = 0; i < kCharactersPerLine; ++i) {
                // Each row starts seven letters further on, and its 60 characters run past the 50
                // letters, so every line holds the whole set. In row 1, i = 0 gives letter 7, 'h',
                // and i = 43 gives 50 % 50 = 0, 'a' again. Letters 26 to 49 become codes 0x3B1 to
                // 0x3C8.
                const int letter = (row * 7 + i) % 50;
                codes[row].push_back(static_cast<uint16_t>(letter < 26 ? 'a' + letter : 0x3B1 + (letter - 26)));
                // The furthest position is x = 300 + 30 * 59 = 2070 and y = 300 + 100 * 49 = 5200,
                // well inside 16 bits.
                positions[row].emplace_back(static_cast<int16_t>(300 + 30 * i), static_cast<int16_t>(300 + 100 * row));
            }
        }
    }
};

// DejaVu Sans registered and its pool installed for the benchmark's life.
class DejaVu {
public:
    DejaVu()
    {
        m_id = kv::fonts::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        // An id of 0 means the file could not be registered. The font then stays null, which
        // callers test for, and the destructor makes the same test so that it does not destroy a
        // pool that was never installed here.
        if (m_id == 0) return;
        (void)InstallTTFilePool(new kv::host::HostTTFilePool);
        GFontRequest request;
        request.fontId = m_id;
        request.info.faceName = "DejaVu Sans";
        request.info.weight = 400;
        request.info.characterSet = 16;
        request.info.emSize = 50;
        request.info.firstCharacter = 32;
        request.info.lastCharacter = 0xFFFD;
        request.rendition.requestedWeight = 400;
        request.rendition.flags = 1;  // glyphs from the host
        m_font = std::make_unique<GTTFont>(request);
    }
    ~DejaVu()
    {
        // The font goes before the pool and the file it was set up over. Left to the member's own
        // destruction it would go after this body, when both are already gone.
        m_font.reset();
        if (m_id == 0) return;
        DestroyTTFilePool();
        kv::fonts::forgetFontFile(m_id);
    }
    // Null when registration failed; the object keeps ownership, so the pointer is good for as
    // long as this DejaVu lives.
    GTTFont* font() const { return m_font.get(); }

private:
    int32_t m_id = 0;
    std::unique_ptr<GTTFont> m_font;
};

size_t printJob(
    GPrinter& printer, bench::MemoryChannel& channel, Route route, const GTTFont& font, const TextLines& lines)
{
    // Emptied first, so that the size returned at the end counts this job alone.
    channel.data.clear();
    auto* settings = new GState;
    // The two PostScript routes part here: format value 0 asks for Type 42 and 1 for Type 1. PCL
    // XL is sent an empty state.
    if (route != eRoute_PclXl) {
        settings->insert(new GValueAttribute(route == eRoute_Type42 ? 0 : 1, eAttr_PostScriptTrueTypeFormat));
        settings->insert(new GValueAttribute(0, eAttr_PostScriptErrorHandler));
    }
    auto* start = new GDocumentStart(u"Text", u"", nullptr, settings, 0);
    start->setOutputChannel(&channel);
    sendText(printer, start);
    for (int page = 0; page < kTextPages; ++page) {
        sendText(printer, new GPageStart(0));
        // Each line is a command of its own with its own copy of the font, 50 * 20 = 1000 of them
        // per job. The cast is there because the lines are const and the constructor takes the
        // codes by non-const pointer.
        for (int row = 0; row < kLinesPerPage; ++row)
            sendText(printer,
                new GTextStringGraphic(new GTTFont(font), const_cast<uint16_t*>(lines.codes[row].data()), 0, 16,
                    lines.positions[row].data(), static_cast<uint16_t>(kCharactersPerLine), nullptr));
        auto* end = new GPageEnd(0);
        end->setState(nullptr);
        sendText(printer, end);
    }
    auto* end = new GDocumentEnd(0);
    end->setState(nullptr);
    sendText(printer, end);
    return channel.data.size();
}

void runTextPages(benchmark::State& state, Route route)
{
    // Declared first so that it is destroyed last: the printer's handle is let go while the font
    // pool and the font file still exist.
    const DejaVu dejaVu;
    if (dejaVu.font() == nullptr) return state.SkipWithError("no DejaVu Sans");
    const TextLines lines;
    MHandle<GPrinter> printer(new GPrinter);
    // The prototype tells the printer which language to speak. It is a local of its branch and is
    // gone before the first job is printed.
    if (route == eRoute_PclXl) {
        GOcelune prototype("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
        (void)printer->visitOcelune(&prototype);
    } else {
        GPostScript prototype("POSTSCRIPT", nullptr, nullptr, 0, 64, 6, 2);
        (void)printer->visitPostScript(&prototype);
    }
    bench::MemoryChannel channel;
    size_t bytes = 0;
    for (auto _ : state)
        bytes += printJob(*printer, channel, route, *dejaVu.font(), lines);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kTextPages, benchmark::Counter::kIsRate);
    // The mean over the iterations, whereas the call below takes the sum, from which the library
    // works out bytes per second.
    state.counters["job bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void BM_PostScriptTextPagesType42(benchmark::State& state) { runTextPages(state, eRoute_Type42); }
BENCHMARK(BM_PostScriptTextPagesType42)->Unit(benchmark::kMillisecond);

void BM_PostScriptTextPagesType1(benchmark::State& state) { runTextPages(state, eRoute_Type1); }
BENCHMARK(BM_PostScriptTextPagesType1)->Unit(benchmark::kMillisecond);

void BM_PclXlTextPagesSameDocument(benchmark::State& state) { runTextPages(state, eRoute_PclXl); }
BENCHMARK(BM_PclXlTextPagesSameDocument)->Unit(benchmark::kMillisecond);

// The charstrings of the text's 50 glyphs: outlines read from the font's
// glyph data, built and encrypted. Glyphs per second.
void BM_Type1CharstringsBuiltAndEncrypted(benchmark::State& state)
{
    const DejaVu dejaVu;
    if (dejaVu.font() == nullptr) return state.SkipWithError("no DejaVu Sans");
    PSTrueTypeData data;
    if (!data.load(*dejaVu.font())) return state.SkipWithError("DejaVu Sans unreadable");
    std::vector<uint16_t> glyphs;
    // Looked up before the timed loop, so that mapping characters to glyphs is not measured. The
    // mapping is that of TextLines: letter 25 is 'z' and letter 26 is 0x3B1.
    for (int letter = 0; letter < 50; ++letter)
        glyphs.push_back(
            data.glyphForCharacter(static_cast<uint16_t>(letter < 26 ? 'a' + letter : 0x3B1 + letter - 26)));
    size_t bytes = 0;
    for (auto _ : state) {
        for (const uint16_t glyph : glyphs) {
            PSType1::GlyphOutline outline;
            (void)data.outline(glyph, outline);
            const std::vector<uint8_t> plain = PSType1::charstring(outline);
            // Two passes, as in a Type 1 font, where charstrings encrypted with their own key lie
            // inside the part encrypted for eexec. The second pass takes the first one's output
            // with an explicit length, since encrypted bytes may include zeros.
            const std::string encrypted = PSType1::encrypt(plain.data(), plain.size(), PSType1::kCharstringKey);
            const std::string hex = PSType1::encrypt(
                reinterpret_cast<const uint8_t*>(encrypted.data()), encrypted.size(), PSType1::kEexecKey);
            bytes += hex.size();
            // Keeps the compiler from dropping work whose result is otherwise used for its length
            // alone.
            benchmark::DoNotOptimize(hex.data());
        }
    }
    state.counters["glyphs/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(glyphs.size()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_Type1CharstringsBuiltAndEncrypted);

}  // namespace
