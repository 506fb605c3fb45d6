/*
 * Keeps one process-wide set of faults and a count of successful stores behind a mutex, which
 * updateState consults around each write.
 */
#include "platform/spooler/SpoolerFaults.h"

#include <csignal>
#include <mutex>
#include <unistd.h>

namespace kv::platform {

namespace {

std::mutex g_faultMutex;
SpoolerFaults g_faults;
uint32_t g_stores = 0;  // stores that succeeded since the faults were set

}  // namespace

void SpoolerFaults::set(const SpoolerFaults& faults)
{
    std::lock_guard<std::mutex> guard(g_faultMutex);
    g_faults = faults;
    g_stores = 0;
}

SpoolerFaults SpoolerFaults::current()
{
    std::lock_guard<std::mutex> guard(g_faultMutex);
    return g_faults;
}

bool SpoolerFaults::storeMayProceed()
{
    std::lock_guard<std::mutex> guard(g_faultMutex);
    // With a limit of 2, counts 0 and 1 pass; the third store is refused, and so are later ones,
    // because refusals leave the count at 2.
    return !g_faults.storesBeforeFailure || g_stores < *g_faults.storesBeforeFailure;
}

void SpoolerFaults::storeSucceeded()
{
    std::lock_guard<std::mutex> guard(g_faultMutex);
    ++g_stores;
    // Strikes before updateState announces, so the change is stored but its notices are never
    // sent.
    if (g_faults.storesBeforeKill && g_stores == *g_faults.storesBeforeKill) ::kill(::getpid(), SIGKILL);
}

}  // namespace kv::platform
