/*
 * Looks up strings and typed data in the resources of the module this code is part of, asking
 * SvcModule for its handle each time.
 */
#include "toolbox/services/SvcResources.h"

#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"

namespace kv::svc {

HMODULE SvcModule()
{
    static HMODULE module = kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&SvcModule));
    return module;
}

std::span<const uint8_t> FindSvcResource(uint16_t type, uint16_t id)
{
    HMODULE module = SvcModule();
    if (!module) return {};
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
    if (!found) return {};
    DWORD size = SizeofResource(module, found);
    // The span points at the resource's own bytes: nothing is copied here, so it holds while the
    // module stays loaded.
    auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    if (!bytes || size == 0) return {};
    return {bytes, size};
}

int LoadSvcString(uint32_t id, char* buffer, int size)
{
    if (!buffer || size <= 0) return 0;
    buffer[0] = 0;
    HMODULE module = SvcModule();
    return module ? LoadStringA(module, id, buffer, size) : 0;
}

}  // namespace kv::svc
