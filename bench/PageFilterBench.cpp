// The 20-page sample through a job context that the driver server registers
// for the Quillmark Q30/Q80 driver data file, into memory as PCL XL: without
// page filters, then with each page filter taking part alone, then four
// pages a sheet with framed cells. A filter changes at most one attribute
// per command, so each one's cost per page is the difference to the first
// run divided by the pages. Last come four pages a sheet with a watermark
// over each sheet, and a watermark on every page alone; then the filters
// that hold pages back, spooling each page and the job's fonts to disk:
// reverse order (storing, the font file and the replay) and a booklet.
#include "bench/JobContextRun.h"
#include "bench/MemoryChannel.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/driver/GDriverServer.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostServerKey.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleFonts.h"
#include "tools/kvprint/SampleJob.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr int kPages = 20;

using bench::MemoryChannel;
using Values = kvprint::PrintJobContext::DocumentValues;
using Groups = kvprint::PrintJobContext::DocumentGroups;

// What each run asks of the page filters, as kvprint's options set it.
struct FilterCase {
    FilterCase(const char* name, Values values, Groups groups,
        std::optional<kvprint::WatermarkChoice> watermark = std::nullopt)
        : name(name), values(std::move(values)), groups(std::move(groups)), watermark(std::move(watermark))
    { }
    const char* name;
    Values values;
    Groups groups;
    std::optional<kvprint::WatermarkChoice> watermark;
};

const FilterCase kCases[] = {
    {"none", {}, {}},
    {"n-up 4", {}, {{eAttr_NupSettings, {{eAttr_PagesPerSheet, 4}, {eAttr_NupOption268, 0}, {eAttr_NupOption267, 0}}}}},
    {"scale 50 %", {{eAttr_ScalePercent, 50}}, {}},
    {"fit to A4", {{eAttr_FitToSize, 1}, {eAttr_FitToSizePaperSize, 23}, {eAttr_FitToSizeMode, 1}}, {}},
    {"emulated margins", {{eAttr_MediaPoolSelect711, 1}}, {}},
    {"back cover", {{eAttr_BackCover, 2}, {eAttr_BackCoverSource, 4}}, {}},
    {"n-up 4 framed", {},
        {{eAttr_NupSettings, {{eAttr_PagesPerSheet, 4}, {eAttr_NupOption268, 0}, {eAttr_NupOption267, 1}}}}},
    {"watermark", {}, {}, kvprint::WatermarkChoice {"DRAFT"}},
    {"n-up 4 and watermark", {},
        {{eAttr_NupSettings, {{eAttr_PagesPerSheet, 4}, {eAttr_NupOption268, 0}, {eAttr_NupOption267, 0}}}},
        kvprint::WatermarkChoice {"DRAFT"}},
    {"reverse order", {{eAttr_ReversePageOrder, 1}}, {}},
    {"booklet", {{eAttr_Booklet, 1}, {eAttr_BookletOption288, 0}, {eAttr_BookletPaperSize, 1}}, {}},
};

// The Linux host's services making kvprint's job contexts with one case's
// settings, with jobs into memory.
class FilterJobHost final : public kv::host::HostOSFactory {
public:
    explicit FilterJobHost(const FilterCase& filters) : m_filters(filters) { }
    GDriver* createDeviceObject(const GServerKey& key) override
    {
        const auto* printer = dynamic_cast<const kv::host::HostServerKey*>(&key);
        return printer ? new kvprint::PrintJobContext(*printer, m_filters.values, m_filters.groups, m_filters.watermark)
                       : nullptr;
    }
    RWWString& objectName(RWWString& name, GHostContext*) override { return name = RWWString(KV_BENCH_MODEL_FILE); }
    GOutputChannel* createOutputChannel(GHostContext*, const RWWString&, uint32_t) override
    {
        return new MemoryChannel(data);
    }
    std::vector<uint8_t> data;

private:
    const FilterCase& m_filters;
};

void BM_SampleThroughPageFilters(benchmark::State& state)
{
    const FilterCase& filters = kCases[state.range(0)];
    state.SetLabel(filters.name);
    bench::runThroughJobContext(
        state, new FilterJobHost(filters), u"Bench Q80", u"KV Quillmark Q30/Q80", kPages, [](GJobContext& context) {
            return [&context] { return kvprint::printSampleJob(context, u"memory", kPages); };
        });
}
BENCHMARK(BM_SampleThroughPageFilters)->DenseRange(0, std::size(kCases) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
