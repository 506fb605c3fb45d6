/*
 * Finds a module's resources by integer id, with resourceBytes giving the other functions a view
 * into the loaded module rather than a copy.
 */
#include "toolbox/app/ResourceLookups.h"

#include "platform/bytes/ByteReader.h"
#include "platform/resources/Resources.h"

namespace {

std::span<const uint8_t> resourceBytes(HMODULE module, uint32_t id, LPCSTR type)
{
    // MAKEINTRESOURCE carries 16 bits, so a larger id would be cut to a different one: 0x10001
    // would find resource 1.
    if (!module || id == 0 || id > 0xFFFF) return {};
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(static_cast<WORD>(id)), type);
    if (!found) return {};
    auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
    return bytes ? std::span<const uint8_t>(bytes, SizeofResource(module, found)) : std::span<const uint8_t>();
}

}  // namespace

std::span<const uint8_t> FindResourceData(HMODULE module, uint32_t resourceId)
{
    return resourceBytes(module, resourceId, RT_RCDATA);
}

uint32_t LookupResourcePair(HMODULE module, uint32_t resourceId, uint32_t key)
{
    kv::platform::ByteReader reader(FindResourceData(module, resourceId));
    uint32_t recordKey = 0, value = 0;
    // A record cut off at the end of the table stops the search and is not compared.
    while (reader.readU32(recordKey) && reader.readU32(value))
        if (recordKey == key) return value;
    return 0;
}

const void* LoadDialogTemplate(HMODULE module, uint32_t templateId)
{
    auto bytes = resourceBytes(module, templateId, RT_DIALOG);
    return bytes.empty() ? nullptr : bytes.data();
}
