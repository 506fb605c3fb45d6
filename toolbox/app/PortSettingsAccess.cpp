/*
 * Checks the caller's token for the administrators group and, separately, loads the I/O utilities
 * library to get its registry object for the printer port. The two public functions share no state
 * and do not call each other. Both answer failure through their result, 0 or null, and report no
 * reason.
 */
#include "toolbox/app/PortSettingsAccess.h"

#include "platform/kvcommon/CSSystem.h"
#include "platform/modules/Modules.h"
#include "platform/security/Security.h"
#include "platform/win/Handles.h"
#include "platform/zio/IoUtilities.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/services/CToolboxCap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr const char* kIoUtilitiesLibrary = "KVZIOLIB.dll";
constexpr const char* kParallelPort = "LPT";
constexpr uint32_t kModelStringSize = 256;

bool tokenHasAdministrators(HANDLE token)
{
    DWORD needed = 0;
    // Called without a buffer, this is expected to fail and only reports the size needed.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    if (needed < sizeof(TOKEN_GROUPS)) return false;
    // Pointer-aligned room for the groups and their SIDs.
    std::vector<uintptr_t> buffer((needed + sizeof(uintptr_t) - 1) / sizeof(uintptr_t));
    if (!GetTokenInformation(
            token, TokenGroups, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(uintptr_t)), &needed))
        return false;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // Builds the well-known SID of the built-in administrators group, S-1-5-32-544; it must be
    // released with FreeSid.
    if (!AllocateAndInitializeSid(
            &nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return false;
    auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount && !found; ++i)
        found = EqualSid(groups->Groups[i].Sid, administrators);
    FreeSid(administrators);
    return found;
}

}  // namespace

int IsAdministrator()
{
    if (CSGetOSVersion() != kCSOsNT) return 1;
    HANDLE token = nullptr;
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
        // ERROR_NO_TOKEN means the thread is not impersonating anyone, so the process token
        // decides; with another error the answer is 0.
        if (GetLastError() != static_cast<DWORD>(ERROR_NO_TOKEN)) return 0;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token)) return 0;
    }
    bool administrator = tokenHasAdministrators(token);
    CloseHandle(token);
    return administrator ? 1 : 0;
}

CKVIORegistry* OpenPortRegistry()
{
    HMODULE library = LoadLibraryA(kIoUtilitiesLibrary);
    if (!library) return nullptr;
    auto start = reinterpret_cast<KVIoUtilitiesProc>(GetProcAddress(library, kKVIoUtilitiesEntry));
    auto modelRegistry = reinterpret_cast<KVIORegistryModelProc>(GetProcAddress(library, kKVIORegistryModelEntry));
    // The KVIORegistry entry is only required to exist and is not called here. The library is
    // released on this path alone, because the object returned below depends on it staying loaded.
    if (!GetProcAddress(library, kKVIORegistryEntry) || !start || !modelRegistry) {
        FreeLibrary(library);
        return nullptr;
    }
    start();
    std::string model = CapabilityString(FirstSupportedRealName(), eCapItem_ModelString, kModelStringSize);
    return modelRegistry(kParallelPort, model.c_str());
}
