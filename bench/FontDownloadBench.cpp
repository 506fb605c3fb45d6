// TrueType soft fonts through the PCL XL generator into memory, on pages of
// 3000 characters (30 lines of 100) in DejaVu Sans: the first page of a job,
// which downloads the font and every glyph it uses, and a later page, whose
// glyphs are all in the printer already and only need checking.
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/fonts/GElementBlock.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFont.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/host/HostTTFilePool.h"
#include "engine/pdl/pclxl/GOcelune.h"
#include "engine/pdl/pclxl/GOceluneDownloadedFontRef.h"
#include "platform/fonts/FontFile.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kLines = 30;
constexpr int kLineLength = 100;

// A channel that throws the data away and keeps its length, so the figures show the generator and
// not a device.
class BenchChannel final : public GOutputChannel {
public:
    BenchChannel() : GOutputChannel(u"memory") { }
    uint16_t write(const void*, uint32_t length, uint32_t& written) override
    {
        // Reports the whole length as written, so the caller sees a complete write with nothing
        // left to send again.
        written = length;
        countWritten(length);
        bytes += length;
        return 0;
    }
    bool isGood() const override { return true; }
    // Runs on over all the jobs sent through this channel; it is not reset between passes.
    uint64_t bytes = 0;
};

// Western text: letters, digits, punctuation and accented letters.
std::vector<GTextString> pageLines()
{
    static const char16_t kAlphabet[] =
        u"The quick brown fox jumps over the lazy dog, 0123456789; ÀÉÎÕÜ àéîõü ÇçÑñ ßøæ (Größe) «Œuvre» €12.50!";
    std::vector<GTextString> lines;
    for (int line = 0; line < kLines; ++line) {
        std::vector<uint16_t> codes;
        for (int i = 0; i < kLineLength; ++i)
            codes.push_back(kAlphabet[(line * 7 + i) % (sizeof kAlphabet / sizeof kAlphabet[0] - 1)]);
        lines.emplace_back(new GElementBlock(GElementBlock::eWidth_Word, kLineLength, codes.data()),
            static_cast<uint16_t>(kLineLength), 2, 16);
    }
    return lines;
}

// DejaVu Sans in the process-wide pool, and a generator in a job.
struct FontJob {
    // The order matters: the file is registered to get its id, the pool is installed, and then the
    // font is made from a request that carries the id.
    FontJob()
    {
        id = kv::fonts::registerFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        (void)InstallTTFilePool(new kv::host::HostTTFilePool);
        GFontRequest request;
        request.fontId = id;
        request.info.emSize = 42;
        request.info.characterSet = 16;
        request.info.firstCharacter = 0x20;
        request.info.lastCharacter = 0xFFFD;
        request.info.faceName = "DejaVu Sans";
        font = std::make_unique<GTTFont>(request);
    }
    // Undoes the set-up in reverse, so the font goes while its pool exists, and the pool while the
    // file is still registered.
    ~FontJob()
    {
        font.reset();
        DestroyTTFilePool();
        kv::fonts::forgetFontFile(id);
    }
    // Begins a document on the counting channel; the channel is set before the visit, since the
    // generator gets it from the start command. True when the visit returns 0.
    bool start(GOcelune& generator)
    {
        GDocumentStart documentStart(u"Bench", u"", nullptr, 0);
        documentStart.setOutputChannel(&channel);
        return generator.visitDocumentStart(&documentStart) == 0;
    }
    void end(GOcelune& generator)
    {
        GDocumentEnd documentEnd(0);
        documentEnd.setState(nullptr);
        (void)generator.visitDocumentEnd(&documentEnd);
    }
    // Downloads what the page's lines need; false on a failure.
    bool page(GOcelune& generator, GOceluneDownloadedFontRef*& handle, const std::vector<GTextString>& lines)
    {
        // A null handle means the font is not in the printer yet. The first call downloads it and
        // fills in the caller's handle; later calls with that handle go straight to the glyphs.
        if (handle == nullptr && generator.downloadFont(*font, 16, 16, handle) != 0) return false;
        // Catches a download that reports success but leaves no handle, which the loop below would
        // dereference.
        if (handle == nullptr) return false;
        for (const GTextString& line : lines)
            if (generator.downloadMissingGlyphs(*font, *handle, line, line) != 0) return false;
        return true;
    }

    int32_t id = 0;
    std::unique_ptr<GTTFont> font;
    BenchChannel channel;
};

// Times a whole one-page job, from start to end, with a new generator in each pass so that nothing
// counts as downloaded before.
void BM_TrueTypeFirstPageDownloadsFontAndGlyphs(benchmark::State& state)
{
    FontJob job;
    // An id of 0 means the font file could not be registered, so the benchmark is skipped instead
    // of timing a page without its font.
    if (job.id == 0) return state.SkipWithError("no DejaVu Sans");
    const std::vector<GTextString> lines = pageLines();
    for (auto _ : state) {
        GOcelune generator("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
        if (!job.start(generator)) return state.SkipWithError("the job did not start");
        GOceluneDownloadedFontRef* handle = nullptr;
        if (!job.page(generator, handle, lines)) return state.SkipWithError("the download failed");
        job.end(generator);
        // The font object outlives the pass, so the download it holds is taken from it and
        // deleted; otherwise the next pass would begin with a leftover of this job.
        delete job.font->takeDownloadedFont();
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // The channel's total covers all passes, as this call expects, and includes what starting and
    // ending each document writes.
    state.SetBytesProcessed(static_cast<int64_t>(job.channel.bytes));
}
BENCHMARK(BM_TrueTypeFirstPageDownloadsFontAndGlyphs)->Unit(benchmark::kMicrosecond);

// Times the glyph check alone: one generator and one job serve all passes, and the page that
// downloads everything is sent before the loop.
void BM_TrueTypeLaterPageChecksGlyphsOnly(benchmark::State& state)
{
    FontJob job;
    if (job.id == 0) return state.SkipWithError("no DejaVu Sans");
    const std::vector<GTextString> lines = pageLines();
    GOcelune generator("PCLXL", nullptr, nullptr, 0, 64, 6, 2);
    if (!job.start(generator)) return state.SkipWithError("the job did not start");
    GOceluneDownloadedFontRef* handle = nullptr;
    if (!job.page(generator, handle, lines)) return state.SkipWithError("the download failed");
    // Taken after the first page, as the mark from which bytes sent by later pages are counted.
    const uint64_t downloaded = job.channel.bytes;
    // The handle is set by now, so each pass skips the font download and asks about the same 30
    // lines again.
    for (auto _ : state)
        if (!job.page(generator, handle, lines)) return state.SkipWithError("the check failed");
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Stays 0 as long as no glyph is sent twice. It is read before the job ends, so the closing
    // commands do not count.
    state.counters["new bytes"] = static_cast<double>(job.channel.bytes - downloaded);
    job.end(generator);
}
BENCHMARK(BM_TrueTypeLaterPageChecksGlyphsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
