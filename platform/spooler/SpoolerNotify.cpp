/*
 * Passes spooler notices to the windows first and then to this process's hook, which a mutex
 * guards against replacement during the copy.
 */
#include "platform/spooler/SpoolerNotify.h"

#include "platform/host/ProcessMailbox.h"
#include "platform/spooler/SpoolerStore.h"

#include <mutex>

namespace kv::platform {

namespace {

std::mutex g_hookMutex;
SpoolerBroadcast g_hook;

}  // namespace

void setSpoolerBroadcast(SpoolerBroadcast hook)
{
    std::lock_guard<std::mutex> guard(g_hookMutex);
    g_hook = std::move(hook);
}

// Goes straight to announce without updateState, so the shared change count stays as it is.
void broadcastWinIniChange(const std::u16string& section) { spooler::announce({{kSpoolerWinIniChange, section}}); }

uint64_t spoolerChangeCount() { return spooler::loadState().changeCount; }

void spooler::announce(const std::vector<Notice>& notices)
{
    for (const auto& notice : notices)
        broadcastToWindows(notice.message, notice.text);
    // The hook runs from a copy with the mutex released, so it may itself call setSpoolerBroadcast
    // or cause another announcement without deadlock.
    SpoolerBroadcast hook;
    {
        std::lock_guard<std::mutex> guard(g_hookMutex);
        hook = g_hook;
    }
    if (!hook) return;
    // A window that fails to take the message must not fail the spooler call.
    for (const auto& notice : notices) {
        try {
            hook(notice.message, notice.text);
        } catch (...) { }
    }
}

}  // namespace kv::platform
