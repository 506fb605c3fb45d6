#pragma once
#include "engine/driver/GDriverServer.h"
#include "engine/driver/GJobContext.h"
#include "engine/foundation/GProviderList.h"
#include "engine/foundation/GSpoolerProvider.h"
#include "engine/foundation/osfactry.h"
#include "engine/host/HostServerKey.h"
#include "tools/kvprint/SampleFonts.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

namespace bench {

// Prints one job an iteration through the job context the driver server
// registers for `printer` of `driver`, with `host` as the platform services.
// `start(context)` is called once and answers the job, a callable answering 0
// on success; what it holds lives while the context does. The host is taken;
// its `data` holds each job's bytes. With `sampleFonts` the sample's fonts are
// installed around the run. Counts the bytes, the pages a second (`pages` a
// job) and a job's bytes.
template <class Host, class Start>
void runThroughJobContext(benchmark::State& state, Host* host, const char16_t* printer, const char16_t* driver,
    int pages, Start start, bool sampleFonts = true)
{
    if (!GOSFactory::install(host)) {
        delete host;
        state.SkipWithError("the platform services are taken");
        return;
    }
    std::optional<kvprint::FontServices> fonts;
    if (sampleFonts) fonts.emplace();
    GSpoolerProvider provider;
    (void)GProviderList::instance().registerProvider(&provider, "Basic Spooler");
    {
        GDriverServer server;
        uint32_t handle = 0;
        GJobContext* context = server.registerContext(new kv::host::HostServerKey(printer, driver, u""), &handle);
        if (context == nullptr) {
            state.SkipWithError("the driver data file did not load");
        } else {
            size_t bytes = 0;
            auto job = start(*context);
            for (auto _ : state) {
                host->data.clear();
                if (job()) {
                    state.SkipWithError("the job failed");
                    break;
                }
                bytes = host->data.size();
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
            state.counters["pages/s"] =
                benchmark::Counter(static_cast<double>(state.iterations() * pages), benchmark::Counter::kIsRate);
            state.counters["job bytes"] = static_cast<double>(bytes);
            (void)server.unregisterContext(handle);
        }
    }
    (void)GProviderList::instance().unregisterProvider("Basic Spooler");
    fonts.reset();
    GOSFactory::withdraw(host);
    delete host;
}

}  // namespace bench
