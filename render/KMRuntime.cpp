#include "render/KMRuntime.h"

#include "platform/gdi/Winddi.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

constexpr size_t kMaxExitHandlers = 64;
// The longest debug line passed on.
constexpr size_t kDebugLineChars = 512;

std::mutex gExitMutex;
std::vector<KMRoutine>& exitHandlers()
{
    static std::vector<KMRoutine> handlers;
    return handlers;
}

// The image's own initialisers: the state that lives from start-up to stop.
void clearExitHandlers()
{
    std::lock_guard guard(gExitMutex);
    exitHandlers().clear();
}

constexpr KMRoutine kInitTable[] = {clearExitHandlers};

}  // namespace

int KMRuntimeStart()
{
    KMCallInitTable(std::begin(kInitTable), std::end(kInitTable));
    return 1;
}

void KMCallInitTable(const KMRoutine* first, const KMRoutine* end)
{
    for (const KMRoutine* entry = first; entry != end; ++entry)
        if (*entry != nullptr) (*entry)();
}

int KMRuntimeStop()
{
    KMRunExitHandlers();
    return 1;
}

void KMRunExitHandlers()
{
    std::vector<KMRoutine> handlers;
    {
        std::lock_guard guard(gExitMutex);
        handlers.swap(exitHandlers());
    }
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
        (*it)();
}

int KMAtExit(KMRoutine handler)
{
    std::lock_guard guard(gExitMutex);
    if (handler == nullptr || exitHandlers().size() >= kMaxExitHandlers) return 0;
    exitHandlers().push_back(handler);
    return 1;
}

void KMDebugPrint(const char* format, ...)
{
    if (format == nullptr) return;
    char line[kDebugLineChars];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    EngDebugPrint("", "%s", line);
}
