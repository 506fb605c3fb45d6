/*
 * Runs the purge hook and, when that is unset or frees nothing, the fatal-shutdown hook if
 * present.
 */
#include "engine/foundation/gbnewhnd.h"

#include "engine/foundation/GDriverServerHooks.h"

extern "C" uint32_t PurgeMemory()
{
    const GDriverServerHooks& hooks = GDriverServerHooks::current();
    const uint32_t freed = hooks.purgeMemory ? hooks.purgeMemory() : 0;
    if (freed != 0) return freed;
    if (hooks.fatalShutdown) hooks.fatalShutdown();
    return 0;
}
