// A 20-page document through the rendering driver's entries in the simulated
// graphics engine (KVRNDR loaded by module name, its job spooled), against
// the same pages made directly in a job context as kvprint makes them, into
// a memory channel; and, on its own, the set-up of a PDEV (the DEVMODE, the
// three stored settings groups and the spooler's forms). The spooler's state
// root lies in /dev/shm where it exists, so that both jobs go to memory. The
// pages carry no drawing yet: the difference is the cost of the entries and
// of the engine around them.
#include "bench/MemoryChannel.h"
#include "engine/driver/GDriverServer.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostServerKey.h"
#include "platform/gdi/DriverHost.h"
#include "platform/gdi/EngineControl.h"
#include "platform/gdi/Winddi.h"
#include "tools/gdisim/PrinterInstall.h"
#include "tools/kvprint/PageCommands.h"
#include "tools/kvprint/PrintJobContext.h"
#include "tools/kvprint/SampleJob.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPages = 20;
constexpr char16_t kPrinter[] = u"KV Quillmark Q30/Q80";

// A private state root for the program's run, in memory where it can be.
class BenchRoot {
public:
    BenchRoot()
    {
        const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        m_path = base / ("kv-render-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_path);
        ::setenv("KV_ROOT", m_path.c_str(), 1);
        ::setenv("KV_HOST_DRIVER_DIR", KV_BENCH_DRIVER_DIR, 1);
    }
    ~BenchRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::filesystem::path m_path;
};

// The driver loaded and the printer installed once for the program.
struct RenderBench {
    BenchRoot root;
    std::unique_ptr<kv::gdi::DriverLibrary> driver;
    std::string problem;

    RenderBench()
    {
        if (const auto failed = kv::gdi::installPrinter(kPrinter, "quillmark-q30-q80", KV_BENCH_MODELS_DIR))
            problem = *failed;
        else
            driver = kv::gdi::DriverLibrary::load("KVRNDR", problem);
    }
    static RenderBench& instance()
    {
        static RenderBench bench;
        return bench;
    }
};

// An A4 landscape DEVMODE of three copies.
std::vector<uint8_t> benchDevMode()
{
    DEVMODEW dm {};
    dm.dmSize = sizeof dm;
    dm.dmSpecVersion = 0x401;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm.dmOrientation = 2;
    dm.dmPaperSize = 9;
    dm.dmCopies = 3;
    std::vector<uint8_t> bytes(sizeof dm);
    std::memcpy(bytes.data(), &dm, sizeof dm);
    return bytes;
}

void BM_DocumentThroughDriverEntries(benchmark::State& state)
{
    RenderBench& bench = RenderBench::instance();
    if (!bench.driver) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    std::vector<std::string> calls;
    kv::gdi::DeviceContext device(*bench.driver, kPrinter, &calls);
    if (!device.enable(benchDevMode())) {
        state.SkipWithError("the PDEV was refused");
        return;
    }
    size_t perDocument = 0;
    for (auto _ : state) {
        calls.clear();
        bool ok = device.startDoc(u"Bench");
        for (int n = 0; ok && n < kPages; ++n)
            ok = device.startPage() && device.sendPage();
        ok = ok && device.endDoc();
        if (!ok) {
            state.SkipWithError("the job failed");
            break;
        }
        perDocument = calls.size();
    }
    device.disable();
    state.counters["DDI calls/page"] = static_cast<double>(perDocument) / kPages;
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DocumentThroughDriverEntries)->Unit(benchmark::kMicrosecond);

void BM_PdevSetUp(benchmark::State& state)
{
    RenderBench& bench = RenderBench::instance();
    if (!bench.driver) {
        state.SkipWithError(bench.problem.c_str());
        return;
    }
    const std::vector<uint8_t> devmode = benchDevMode();
    for (auto _ : state) {
        kv::gdi::DeviceContext device(*bench.driver, kPrinter);
        if (!device.enable(devmode)) {
            state.SkipWithError("the PDEV was refused");
            break;
        }
        device.disable();
    }
}
BENCHMARK(BM_PdevSetUp)->Unit(benchmark::kMicrosecond);

// The platform services of the Linux host, making kvprint's job contexts
// with jobs into memory.
class MemoryJobHost final : public kv::host::HostOSFactory {
public:
    GDriver* createDeviceObject(const GServerKey& key) override
    {
        const auto* printer = dynamic_cast<const kv::host::HostServerKey*>(&key);
        return printer ? new kvprint::PrintJobContext(*printer) : nullptr;
    }
    RWWString& objectName(RWWString& name, GHostContext*) override { return name = RWWString(KV_BENCH_MODEL_FILE); }
    GOutputChannel* createOutputChannel(GHostContext*, const RWWString&, uint32_t) override
    {
        return new bench::MemoryChannel(data);
    }
    std::vector<uint8_t> data;
};

class BlankPage final : public kvprint::PageCommands { };

void BM_DocumentDirectlyInJobContext(benchmark::State& state)
{
    auto* host = new MemoryJobHost;
    if (!GOSFactory::install(host)) {
        delete host;
        state.SkipWithError("the platform services are taken");
        return;
    }
    GSpoolerProvider provider;
    (void)GProviderList::instance().registerProvider(&provider, "Basic Spooler");
    {
        GDriverServer server;
        uint32_t handle = 0;
        GJobContext* context =
            server.registerContext(new kv::host::HostServerKey(u"Bench Q80", u"KV Quillmark Q30/Q80", u""), &handle);
        if (context == nullptr) {
            state.SkipWithError("the driver data file did not load");
        } else {
            for (auto _ : state) {
                host->data.clear();
                if (kvprint::printPages(
                        *context, u"memory", u"Bench", kPages, [](int) { return std::make_unique<BlankPage>(); })) {
                    state.SkipWithError("the job failed");
                    break;
                }
            }
            state.counters["pages/s"] =
                benchmark::Counter(static_cast<double>(state.iterations() * kPages), benchmark::Counter::kIsRate);
            (void)server.unregisterContext(handle);
        }
    }
    (void)GProviderList::instance().unregisterProvider("Basic Spooler");
    GOSFactory::withdraw(host);
    delete host;
}
BENCHMARK(BM_DocumentDirectlyInJobContext)->Unit(benchmark::kMicrosecond);

}  // namespace
