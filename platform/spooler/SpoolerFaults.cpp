#include "platform/spooler/SpoolerFaults.h"

#include <mutex>

namespace kv::platform {

namespace {

std::mutex g_mutex;
SpoolerFaults g_faults;

}  // namespace

void SpoolerFaults::set(const SpoolerFaults& faults)
{
    std::lock_guard<std::mutex> guard(g_mutex);
    g_faults = faults;
}

SpoolerFaults SpoolerFaults::current()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_faults;
}

}  // namespace kv::platform
