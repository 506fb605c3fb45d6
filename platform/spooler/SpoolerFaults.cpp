#include "platform/spooler/SpoolerFaults.h"

#include <mutex>

namespace kv::platform {

namespace {

std::mutex g_faultMutex;
SpoolerFaults g_faults;

}  // namespace

void SpoolerFaults::set(const SpoolerFaults& faults)
{
    std::lock_guard<std::mutex> guard(g_faultMutex);
    g_faults = faults;
}

SpoolerFaults SpoolerFaults::current()
{
    std::lock_guard<std::mutex> guard(g_faultMutex);
    return g_faults;
}

}  // namespace kv::platform
