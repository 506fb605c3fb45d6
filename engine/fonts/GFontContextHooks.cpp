/*
 * Keeps one set of hook pointers for the whole process, made on the first call of current(). Each
 * lookup tests its pointer before calling it, and the two that take a context also answer their
 * default for a null one.
 */
#include "engine/fonts/GFontContextHooks.h"

GFontContextHooks& GFontContextHooks::current()
{
    static GFontContextHooks hooks;
    return hooks;
}

uint32_t GFontContextHooks::handleOf(GJobContext* context)
{
    const GFontContextHooks& hooks = current();
    return context != nullptr && hooks.contextHandle != nullptr ? hooks.contextHandle(context) : 0;
}

GFontDatabase* GFontContextHooks::databaseOf(GJobContext* context)
{
    const GFontContextHooks& hooks = current();
    return context != nullptr && hooks.fontDatabase != nullptr ? hooks.fontDatabase(context) : nullptr;
}

GJobContext* GFontContextHooks::contextOf(uint32_t handle)
{
    const GFontContextHooks& hooks = current();
    return hooks.lookupContext != nullptr ? hooks.lookupContext(handle) : nullptr;
}
