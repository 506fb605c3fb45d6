// Probes of the system the installer asks before it starts.
#include "platform/files/SystemInfo.h"
#include "platform/shell/ShellApi.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <string_view>

using namespace kv::setup;

namespace {

constexpr std::string_view kAcceptedServicePacks[] = {
    "Service Pack 1", "Service Pack 2", "Service Pack 3", "Service Pack 5", "Service Pack 6"};

}  // namespace

int32_t Testing() { return 1; }

int32_t KVIsProblematicSP()
{
    return Guarded(0, []() -> int32_t {
        OSVERSIONINFOA info {};
        info.dwOSVersionInfoSize = sizeof info;
        if (!GetVersionExA(&info) || !info.szCSDVersion[0]) return 0;
        std::string_view servicePack(info.szCSDVersion);
        for (std::string_view accepted : kAcceptedServicePacks)
            if (SameName(servicePack, accepted)) return 0;
        return 1;
    });
}

// The topic tells the user how to print a test page; nothing is printed here.
int32_t KVPrintTestPage(const char* helpFile, uint32_t context)
{
    return Guarded(0, [&]() -> int32_t { return WinHelpA(nullptr, helpFile, HELP_CONTEXT, context) ? 1 : 0; });
}
