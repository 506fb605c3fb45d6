// The sample document through the job context that the driver server
// registers for each language's driver data file, into a memory channel:
// the 20-page vector sample and the sample's image page, in PostScript and
// in PCL XL in the same run, and the PostScript image page with its data in
// hexadecimal, ASCII85 and tagged binary apart. Pages per second and job
// bytes per second.
#include "bench/JobContextRun.h"
#include "bench/MemoryChannel.h"
#include "bench/MemoryJobHost.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/driver/GDriverServer.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostServerKey.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleDocument.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleJob.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kVectorPages = 20;
// The image page is page 3 of the sample's four kinds.
constexpr int kImagePageIndex = 3;

enum Language {
    eLanguage_PclXl,
    eLanguage_PostScript
};
// How the PostScript image data is sent.
enum Encoding {
    eEncoding_Hex,
    eEncoding_Ascii85,
    eEncoding_TaggedBinary
};

struct LanguageModel {
    const char16_t* printer;
    const char16_t* driver;
    const char16_t* file;
};

const LanguageModel kModels[] = {
    {u"Bench Q80", u"KV Quillmark Q30/Q80", KV_BENCH_PCLXL_MODEL_FILE},
    {u"Bench Q80 PS", u"KV Quillmark Q80 PS", KV_BENCH_POSTSCRIPT_MODEL_FILE},
};

// The document settings of each encoding: key 574 at 0 sends binary data
// in the tagged binary protocol, key 580 at 1 ASCII85.
std::vector<std::pair<int32_t, int16_t>> encodingSettings(Encoding encoding)
{
    switch (encoding) {
    case eEncoding_Ascii85:
        return {{eAttr_PostScriptDataProtocol, 1}, {eAttr_PostScriptAscii85, 1}};
    case eEncoding_TaggedBinary:
        return {{eAttr_PostScriptDataProtocol, 0}, {eAttr_PostScriptAscii85, 0}};
    case eEncoding_Hex:
        break;
    }
    return {{eAttr_PostScriptDataProtocol, 1}, {eAttr_PostScriptAscii85, 0}};
}

// Prints the pages `makePage` makes, `pages` of them, once per iteration
// through a job context for the language's model.
template <class MakePage>
void measureJobs(benchmark::State& state, Language language, Encoding encoding, int pages, MakePage makePage)
{
    const LanguageModel& model = kModels[language];
    auto* host = new bench::MemoryJobHost(model.file,
        language == eLanguage_PostScript ? encodingSettings(encoding) : std::vector<std::pair<int32_t, int16_t>> {});
    bench::runThroughJobContext(state, host, model.printer, model.driver, pages, [&](GJobContext& context) {
        auto document = std::make_shared<kvprint::SampleDocument>(&context);
        return [&context, &makePage, pages, document] {
            return kvprint::printPages(
                context, u"memory", u"Sample", pages, [&](int n) { return makePage(*document, n); });
        };
    });
}

void BM_VectorSampleThroughJobContext(benchmark::State& state)
{
    const auto language = static_cast<Language>(state.range(0));
    state.SetLabel(language == eLanguage_PostScript ? "PostScript" : "PCL XL");
    measureJobs(state, language, eEncoding_Hex, kVectorPages,
        [](kvprint::SampleDocument&, int) { return std::make_unique<kvprint::SamplePage>(); });
}
BENCHMARK(BM_VectorSampleThroughJobContext)
    ->Arg(eLanguage_PclXl)
    ->Arg(eLanguage_PostScript)
    ->Unit(benchmark::kMicrosecond);

void BM_ImagePageThroughJobContext(benchmark::State& state)
{
    const auto language = static_cast<Language>(state.range(0));
    const auto encoding = static_cast<Encoding>(state.range(1));
    const char* encodings[] = {"hexadecimal", "ASCII85", "tagged binary"};
    state.SetLabel(language == eLanguage_PostScript ? std::string("PostScript, ") + encodings[encoding] : "PCL XL");
    measureJobs(state, language, encoding, 1,
        [](kvprint::SampleDocument& document, int) { return document.page(kImagePageIndex); });
}
BENCHMARK(BM_ImagePageThroughJobContext)
    ->Args({eLanguage_PclXl, eEncoding_Hex})
    ->Args({eLanguage_PostScript, eEncoding_Hex})
    ->Args({eLanguage_PostScript, eEncoding_Ascii85})
    ->Args({eLanguage_PostScript, eEncoding_TaggedBinary})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
