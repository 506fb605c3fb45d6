/*
 * Keeps one process-wide set of hooks, created with null operations on first use.
 */
#include "engine/foundation/GDriverServerHooks.h"

GDriverServerHooks& GDriverServerHooks::current()
{
    static GDriverServerHooks hooks;
    return hooks;
}
