#pragma once
// What the benchmarks of the rendering driver share: the Quillmark Q30/Q80
// installed in a private state root and KVRNDR loaded by module name, once
// for the program; and the Linux host's platform services making kvprint's
// job contexts with their jobs in memory, for the same pages made directly.
#include "bench/MemoryChannel.h"
#include "bench/MemoryJobHost.h"
#include "engine/host/HostOSFactory.h"
#include "engine/host/HostServerKey.h"
#include "platform/gdi/DriverHost.h"
#include "platform/spooler/SpoolerControl.h"
#include "tools/gdisim/PrinterInstall.h"
#include "tools/kvprint/PrintJobContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace bench {

inline constexpr char16_t kRenderPrinter[] = u"KV Quillmark Q30/Q80";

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
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;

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
        if (const auto failed = kv::gdi::installPrinter(kRenderPrinter, "quillmark-q30-q80", KV_BENCH_MODELS_DIR))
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

// One document of the pages through the device's entries; false when a
// call failed.
inline bool printDocument(kv::gdi::DeviceContext& device, const std::vector<std::vector<kv::gdi::DrawCall>>& pages)
{
    bool ok = device.startDoc(u"Bench");
    for (const auto& page : pages) {
        ok = ok && device.startPage();
        for (const auto& call : page)
            ok = ok && device.draw(call);
        ok = ok && device.sendPage();
    }
    return ok && device.endDoc();
}

// Times documents and the driver's entries within them: the share of a
// document's time spent inside the entries (the driver, with the engine and
// the spooler it calls), the rest being the simulated engine's own work
// around them (sources, glyph runs, surfaces). Reading the clock at every
// entry costs time of its own, so only one document in kSampleEvery (the
// first among them) has its entries timed, and the share is of those
// documents alone.
class EntryShare {
public:
    static constexpr uint64_t kSampleEvery = 16;

    explicit EntryShare(kv::gdi::DeviceContext& device) : m_device(device) { }
    ~EntryShare() { m_device.timeEntries(false); }
    EntryShare(const EntryShare&) = delete;
    EntryShare& operator=(const EntryShare&) = delete;

    template <class Document>
    bool time(Document document)
    {
        if (m_documents++ % kSampleEvery != 0) return document();
        m_device.timeEntries(true);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = document();
        m_sampled += std::chrono::steady_clock::now() - start;
        m_sampledCalls = 0;
        for (const auto& [name, time] : m_device.entryTimes()) {
            m_inEntries += time.spent;
            m_sampledCalls += time.calls;
        }
        m_device.timeEntries(false);
        return ok;
    }
    // The driver entries the last sampled document called.
    uint64_t callsPerDocument() const { return m_sampledCalls; }
    void report(benchmark::State& state) const
    {
        if (m_sampled.count() > 0)
            state.counters["in entries %"] = 100.0 * double(m_inEntries.count()) / double(m_sampled.count());
    }

private:
    kv::gdi::DeviceContext& m_device;
    uint64_t m_documents = 0;
    std::chrono::nanoseconds m_sampled {};    // the sampled documents
    std::chrono::nanoseconds m_inEntries {};  // inside their entries
    uint64_t m_sampledCalls = 0;
};

// The printer takes the jobs spooled so far, untimed, as a printer empties
// its queue: the spooler reads every queued job where the driver asks for the
// printer's state, so a queue that only grew would make each document dearer
// than the one before.
inline void takeJobs(benchmark::State& state)
{
    state.PauseTiming();
    (void)kv::platform::SpoolerControl::removeEndedJobs(kRenderPrinter);
    state.ResumeTiming();
}

// The bytes of the printer's ended jobs, read untimed, for the last document
// of a benchmark before its jobs are taken.
inline uint64_t endedJobBytes()
{
    uint64_t bytes = 0;
    for (const auto& job : kv::platform::SpoolerControl::jobs(kRenderPrinter))
        if (job.state != kv::platform::SpooledJobState::eSpooling) bytes += job.size;
    return bytes;
}

}  // namespace bench
