/*
 * Keeps one process-wide set of function pointers and forwards to them, so that callers need no
 * test of their own for a missing hook or context.
 */
#include "engine/device/GMediaSelectHook.h"

GMediaSelectHook& GMediaSelectHook::current()
{
    static GMediaSelectHook hook;
    return hook;
}

void GMediaSelectHook::select(GJobContext* context, GMedia& media, int32_t rotation)
{
    const auto hook = current().selectMedia;
    if (hook != nullptr && context != nullptr) hook(context, media, rotation);
}

std::optional<int32_t> GMediaSelectHook::value339(GJobContext* context)
{
    const auto hook = current().configValue339;
    if (hook == nullptr || context == nullptr) return std::nullopt;
    return hook(context);
}
