// The text pages of the PCL XL text benchmark through the PCL 5e and the
// PCL XL generators in one run, into a memory channel: 20 pages of 3000
// characters each, in lines of 60 characters, every line one text command.
// In a printer-resident font, and in DejaVu Sans with Greek letters among
// the Latin ones: for PCL 5e as a TrueType soft font (a printer with
// universal downloads) and glyph by glyph through glyph fonts (the sample
// printer, without them).
#include "bench/MemoryChannel.h"
#include "engine/attributes/AttributeKeys.h"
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
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/osfactry.h"
#include "engine/graphics/GState.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/pdl/pcl5e/GPcl5e.h"
#include "platform/fonts/FontFile.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// 50 lines of 60 columns make the 3000 characters of a page; a job of 20 pages therefore sends
// 1000 text commands with 60000 characters.
constexpr int kPages = 20;
constexpr int kLines = 50;
constexpr int kColumns = 60;

// Chooses the generator and, for PCL 5e, the printer's configuration. The two PCL 5e values differ
// only in the capability entry that benchPrinter adds.
enum class Route {
    eXl,
    ePcl5eUniversal,
    ePcl5eGlyphs
};

// The common base of both text runs. The printer font run uses it as it stands; trueTypePages
// overrides the font, the character range and the resolution.
GFontRequest printerFontRequest()
{
    GFontRequest request;
    request.info.faceName = "Courier";
    request.info.weight = 400;
    request.info.characterSet = 4;
    request.info.emSize = 50;
    request.info.ascent = 40;
    request.info.maxCharWidth = 30;
    request.info.firstCharacter = 32;
    request.info.lastCharacter = 255;
    request.rendition.requestedWeight = 400;
    return request;
}

// The printer's fonts (Courier, named as each language's matcher wants it)
// and, for PCL 5e, whether it takes universal downloads.
GConfiguration* benchPrinter(Route route)
{
    auto* list = new GDeviceFontList(1);
    const char* faces = route == Route::eXl ? "Courier" : "Courier,";
    list->append(GDeviceFontDescription(faces, "#1B(s0p12h#HEIGHTv0s0b4099T", 4, {4}, 400, 0, 48, 1, 1, 0, 0, 0));
    auto* lists = new GDeviceFontListComposite;
    lists->insert(list);
    auto* configuration = new GConfiguration;
    configuration->insert(lists);
    // Only this route gets a capabilities group. Without it the same PCL 5e printer counts as one
    // that takes no universal downloads, which is what makes the glyph-by-glyph run differ.
    if (route == Route::ePcl5eUniversal) {
        auto* capabilities = new MPersistentComposite(eAttr_Capabilities);
        const uint32_t universal = 0;
        capabilities->insert(new GCapabilities(eAttr_CapabilityFlags, 16, &universal, 1));
        configuration->insert(capabilities);
    }
    return configuration;
}

// Hands the prototype to the visit method of its language directly. Both PCL 5e routes take the
// second branch and part only in the configuration. The prototype ends with its block, before the
// printer is returned.
MHandle<GPrinter> benchPrinterFor(Route route)
{
    MHandle<GPrinter> printer(new GPrinter);
    if (route == Route::eXl) {
        GOcelune prototype("PCLXL", nullptr, benchPrinter(route), 0, 64, 6, 2);
        (void)printer->visitOcelune(&prototype);
    } else {
        GPcl5e prototype("PCL", nullptr, benchPrinter(route), 0, 64, 6, 2);
        (void)printer->visitPcl5e(&prototype);
    }
    return printer;
}

// Takes over a newly made command: the handle releases it when the call ends, after the printer's
// answer has been held and let go.
void sendCommand(GPrinter& printer, GCommand* command)
{
    MHandle<GCommand> held(command);
    MHandle<GCommand> result(printer.process(held.get()));
    benchmark::DoNotOptimize(result.get());
}

// One job of text pages, each line made by `line` (row) and sent; answers
// the bytes written.
template <class MakeLine>
size_t printJob(GPrinter& printer, bench::MemoryChannel& channel, MakeLine line)
{
    // Empties the buffer but keeps its capacity, so the size answered at the end is that of this
    // job only, and the callers can add the jobs up.
    channel.data.clear();
    auto* start = new GDocumentStart(u"Text", u"", nullptr, new GState, 0);
    start->setOutputChannel(&channel);
    sendCommand(printer, start);
    for (int page = 0; page < kPages; ++page) {
        sendCommand(printer, new GPageStart(0));
        // The command for a row is made inside the timed job, so its allocation and its copy of
        // the font count towards the figure in both languages alike.
        for (int row = 0; row < kLines; ++row)
            sendCommand(printer, line(row));
        auto* end = new GPageEnd(0);
        end->setState(nullptr);
        sendCommand(printer, end);
    }
    auto* end = new GDocumentEnd(0);
    end->setState(nullptr);
    sendCommand(printer, end);
    return channel.data.size();
}

// Expects the sum over all iterations, not the size of one job: 10 iterations with 5000000 bytes
// in total give 500000 job bytes. The lower bound of 1 keeps the division defined when no
// iteration ran.
void countPages(benchmark::State& state, size_t bytes)
{
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kPages, benchmark::Counter::kIsRate);
    state.counters["job bytes"] =
        static_cast<double>(bytes) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void printerFontPages(benchmark::State& state, Route route)
{
    MHandle<GPrinter> printer = benchPrinterFor(route);
    bench::MemoryChannel channel;
    const GBitmapFont font(printerFontRequest());
    std::string line;
    // Runs through the alphabet again and again: 60 columns give A to Z twice and then A to H.
    for (int i = 0; i < kColumns; ++i)
        line.push_back(static_cast<char>('A' + i % 26));
    // One advance of 30 for each character, equal to the widest character in the font request. The
    // array must be as long as the line, since the command gets a single count for both.
    const std::vector<int16_t> widths(line.size(), 30);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes += printJob(*printer, channel, [&](int row) {
            // Packs the position into one word, x in the low 16 bits and y in the high 16. Row 0
            // is at (300, 300), or 0x012C012C, and row 49 at y = 300 + 4900 = 5200, which still
            // fits its half.
            const uint32_t origin = 300u | (static_cast<uint32_t>(300 + row * 100) << 16);
            // Each command gets its own copy of the font; the line and the widths are shared and
            // outlive the whole run.
            return new GTextStringGraphic(new GBitmapFont(font), 4, line.data(), widths.data(),
                static_cast<uint16_t>(line.size()), origin, nullptr, nullptr);
        });
    }
    countPages(state, bytes);
}

// Sets up in the order of dependence: the font file, the platform services, then the glyph file
// pool. The measured part has a scope of its own, so the fonts, the printer and the channel are
// gone before the pool and the font file are.
void trueTypePages(benchmark::State& state, Route route)
{
    const int32_t id = kv::fonts::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    // An id of 0 means the font could not be registered. Leaving here is complete, as nothing else
    // has been set up yet.
    if (id == 0) return state.SkipWithError("no DejaVu Sans");
    // The platform services rasterise the glyphs of the glyph fonts.
    kv::host::HostOSFactory factory;
    (void)GOSFactory::install(&factory);
    (void)InstallTTFilePool(new kv::host::HostTTFilePool);
    {
        GFontRequest request = printerFontRequest();
        request.fontId = id;
        request.info.faceName = "DejaVu Sans";
        request.info.characterSet = 16;
        // The base request stops at 255, but the Greek letters of this text start at 0x3B1, so the
        // range has to be widened.
        request.info.lastCharacter = 0xFFFD;
        request.info.xResolution = 600;
        request.info.yResolution = 600;
        request.rendition.flags = 1;  // no printer font
        const GTTFont font(request);
        // The codes and positions of all rows are built before the loop, so the run times the
        // printing and not the making of the text.
        std::vector<std::vector<uint16_t>> codes(kLines);
        std::vector<std::vector<GPoint>> positions(kLines);
        for (int row = 0; row < kLines; ++row) {
            for (int i = 0; i < kColumns; ++i) {
                // Picks from 26 Latin and 24 Greek letters. In row 0, columns 0 to 25 give a to z,
                // columns 26 to 49 give 0x3B1 to 0x3C8, and column 50 starts again at a. Each row
                // begins 7 letters further on, so row 1 starts with h; as 7 and 50 share no
                // factor, all 50 rows start differently.
                const int letter = (row * 7 + i) % 50;
                codes[row].push_back(static_cast<uint16_t>(letter < 26 ? 'a' + letter : 0x3B1 + (letter - 26)));
                // The same grid as in the printer font run, 30 across and 100 down. The largest
                // values, x = 2070 and y = 5200, fit the 16-bit coordinates.
                positions[row].emplace_back(static_cast<int16_t>(300 + 30 * i), static_cast<int16_t>(300 + 100 * row));
            }
        }
        MHandle<GPrinter> printer = benchPrinterFor(route);
        bench::MemoryChannel channel;
        size_t bytes = 0;
        for (auto _ : state) {
            // The codes and positions are passed as pointers into the vectors above, which do not
            // change while the jobs run.
            bytes += printJob(*printer, channel, [&](int row) {
                return new GTextStringGraphic(new GTTFont(font), codes[row].data(), 0, 16, positions[row].data(),
                    static_cast<uint16_t>(kColumns), nullptr);
            });
        }
        countPages(state, bytes);
    }
    // Taken down in reverse: first the pool, then the font file registered at the start.
    DestroyTTFilePool();
    kv::fonts::forgetFontFile(id);
}

void BM_TextInAPrinterFontPclXl(benchmark::State& state) { printerFontPages(state, Route::eXl); }
BENCHMARK(BM_TextInAPrinterFontPclXl)->Unit(benchmark::kMillisecond);

// The text needs no download here, so the route without universal downloads serves; both PCL 5e
// routes list the same printer font.
void BM_TextInAPrinterFontPcl5e(benchmark::State& state) { printerFontPages(state, Route::ePcl5eGlyphs); }
BENCHMARK(BM_TextInAPrinterFontPcl5e)->Unit(benchmark::kMillisecond);

void BM_TrueTypeTextPclXl(benchmark::State& state) { trueTypePages(state, Route::eXl); }
BENCHMARK(BM_TrueTypeTextPclXl)->Unit(benchmark::kMillisecond);

void BM_TrueTypeTextPcl5eSoftFont(benchmark::State& state) { trueTypePages(state, Route::ePcl5eUniversal); }
BENCHMARK(BM_TrueTypeTextPcl5eSoftFont)->Unit(benchmark::kMillisecond);

// Sends the same text as the soft font run to a printer without the capability entry, so the gap
// between the two is the cost of the route.
void BM_TrueTypeTextPcl5eGlyphByGlyph(benchmark::State& state) { trueTypePages(state, Route::ePcl5eGlyphs); }
BENCHMARK(BM_TrueTypeTextPcl5eGlyphByGlyph)->Unit(benchmark::kMillisecond);

}  // namespace
